/*
 * Describes, as constant arrays, each data file's fields, its indexes, the work area and alias it
 * opens under, and the work indexes built while running. Lookups scan these arrays linearly and
 * compare names case-insensitively with SameName. KeyMatches checks a key expression read from an
 * index file against the catalogued one after both pass through KeyForm, and also requires the
 * same direction. Def picks a table by the Table value's position in kTables, not by area number,
 * so that enum's order must follow the array's. Returned pointers and spans refer to static
 * storage and stay valid for the whole run.
 */
#include "toolkit/catalogue.h"

#include <array>
#include <cctype>
#include <string>

namespace veldor::toolkit {
namespace {

// Builders for FieldDef: C and N take their length, D is always 8 wide, L is 1 and M is 10.
constexpr FieldDef C(std::string_view name, int length) { return {name, 'C', length, 0}; }
constexpr FieldDef N(std::string_view name, int length, int decimals = 0) { return {name, 'N', length, decimals}; }
constexpr FieldDef D(std::string_view name) { return {name, 'D', 8, 0}; }
constexpr FieldDef L(std::string_view name) { return {name, 'L', 1, 0}; }
constexpr FieldDef M(std::string_view name) { return {name, 'M', 10, 0}; }

// Short marks for each IndexDef's origin: R for kRebuildable, S for kSupplied.
constexpr auto R = IndexOrigin::kRebuildable;
constexpr auto S = IndexOrigin::kSupplied;

// ---- Customers and prospects ------------------------------------------------

constexpr std::array kClientFields = {
    C("CLIREF", 10),  // "C" or "P", two of the department, two of the owner, five digits
    C("CLINOM", 35),    C("CLIABV", 6),    C("CLICONTACT", 30), C("CLICONTAC2", 30), C("CLIRUE", 35),
    C("CLIADS", 35),    C("CLICP", 5),     C("CLIVILLE", 35),   C("CLIBANK", 25),    C("CLIBANKADS", 35),
    C("CLIBCODE", 5),  // the four parts of a French bank account: 5, 5, 11, 2
    C("CLIBCGUI", 5),   C("CLIBNCPT", 11), C("CLIBRIB", 2),     C("CLIPHONE", 14),   C("CLIPHONED", 14),
    C("CLIPHONEV", 14), C("CLIFAX", 15),   C("CLIEMAIL", 40),   C("CLIPROFESS", 4),  C("CLISIRET", 14),
    C("CLITAILLE", 3),  C("DATE_CRE", 4),  // MMAA
    D("DCANNEE"),       D("DERNVISIT"),    D("RELANCE"),        M("COMMENTAIR"),     C("CLIRISQUE", 1),
    C("CLISTATUS", 1),  C("CLIREGION", 4), L("CLISCRAMBL"),     C("CNTRL", 10),      N("CLISOLDE", 12, 2),
    N("Q_1", 4),        N("Q_2", 4),       N("Q_3", 4),         N("Q_4", 4),         N("Q_5", 4),
    N("Q_6", 4),        N("Q_7", 4),       N("Q_8", 4),         C("QL_1", 15),       N("QC_1", 4),
    C("QL_2", 15),      N("QC_2", 4),      C("QL_3", 15),       N("QC_3", 4),        C("QL_4", 15),
    N("QC_4", 4),       C("QL_5", 15),     N("QC_5", 4),        C("QL_6", 15),       N("QC_6", 4),
    C("QL_7", 15),      N("QC_7", 4),      C("QL_8", 15),       N("QC_8", 4),
};

// The name index keys on the first five characters of CLINOM. The postcode index appends the first
// five characters of CLIVILLE.
constexpr std::array kClientIndexes = {
    IndexDef{"CLIREF", "CLIREF", false, R},
    IndexDef{"CLINOM", "SUBSTR(CLINOM,1,5)", false, R},
    IndexDef{"CLICP", "CLICP+SUBSTR(CLIVILLE,1,5)", false, R},
};

// ---- Articles, tariff, promotions ---------------------------------------------

constexpr std::array kStockFields = {
    C("STCOMMREF", 6),    C("STLIB", 30),   N("STPRIXV", 10, 2), N("STPRIXVNEW", 10, 2), N("STPRIXVTR", 10, 2),
    N("STCESSTR", 10, 2), N("POIDS", 7, 2), N("STTVA", 1),       C("STFAM_PROD", 4),
};

// Articles indexed by reference and by label, both ascending.
constexpr std::array kStockIndexes = {
    IndexDef{"STCREF", "STCOMMREF", false, R},
    IndexDef{"STRLIB", "STLIB", false, R},
};

// The system reads nothing of the tariff table; the builder writes a price list.
constexpr std::array kTarifFields = {
    C("ARTICLE", 6),
    N("PRIX", 10, 2),
};

// TARIFT's single index is marked supplied, not rebuildable.
constexpr std::array kTarifIndexes = {IndexDef{"TARIFT", "ARTICLE", false, S}};

constexpr std::array kPromosFields = {
    C("REFCLI", 10), C("ARTICLE", 6), N("PRIXPROMO", 10, 2), D("D_DEBUT"), D("D_FIN"),
};

// One key per customer and article, formed by concatenating REFCLI and ARTICLE.
constexpr std::array kPromosIndexes = {IndexDef{"PROMOS", "REFCLI+ARTICLE", false, S}};

// ---- Orders, invoices, credit notes: one header layout under the alias BON -----

constexpr std::array kHeaderFields = {
    C("COMMANDE", 6),   C("REFCLI", 10),     D("D_COMM"),       C("C_STATUS", 2),   N("EXPORT", 1),
    N("REM_SUP", 5, 2), N("MONTANT", 12, 2), C("REGION", 4),    C("COMMENT", 50),   C("COMMENT2", 50),
    C("CLI_COMM", 15),  D("D_LIVR"),         C("LIVR_NOM", 35), C("LIVR_RUE", 35),  C("LIVR_ADS", 35),
    C("LIVR_CP", 5),    C("LIVR_VILLE", 35), C("CP1", 1),       N("MECH1", 12, 2),  D("DECH1"),
    C("CP2", 1),        N("MECH2", 12, 2),   D("DECH2"),        C("CP3", 1),        N("MECH3", 12, 2),
    D("DECH3"),         C("CP4", 1),         N("MECH4", 12, 2), D("DECH4"),         C("CP5", 1),
    N("MECH5", 12, 2),  D("DECH5"),          C("CP6", 1),       N("MECH6", 12, 2),  D("DECH6"),
    C("CP7", 1),        N("MECH7", 12, 2),   D("DECH7"),        C("CP8", 1),        N("MECH8", 12, 2),
    D("DECH8"),         C("CP9", 1),         N("MECH9", 12, 2), D("DECH9"),         C("CP10", 1),
    N("MECH10", 12, 2), D("DECH10"),         C("CP11", 1),      N("MECH11", 12, 2), D("DECH11"),
    C("CP12", 1),       N("MECH12", 12, 2),  D("DECH12"),       C("REGL_GRP", 1),   N("TOT_POIDS", 10, 2),
    C("FACTURE", 6),    D("DFACT"),          C("ECH", 2),       L("RECH1"),
};

// Head office writes the keys of COM and FACTA in lower case.
constexpr std::array kComIndexes = {
    IndexDef{"COM", "commande", false, R},
    IndexDef{"COMCL", "refcli", false, R},
};
// FACT and AVO both key on FACTURE over the same header layout, under different tags.
constexpr std::array kFactIndexes = {IndexDef{"FACT", "FACTURE", false, S}};
constexpr std::array kAvoIndexes = {IndexDef{"AVREF", "FACTURE", false, S}};

// Order lines; the line work table C:TEMPLN has the same layout.
constexpr std::array kLineFields = {
    C("FACTURE", 6),  C("LIGNE", 2),        C("ARTICLE", 6), C("LIB", 30), N("QUANTITE", 8, 2), N("PU", 10, 2),
    C("REM_LINE", 2), N("PRIXREEL", 12, 2), N("REPORT", 2),  C("TYPE", 1), N("LINETVA", 1),     C("FAM_PROD", 4),
};

// The lower-case key is accepted because KeyForm upper-cases before comparing.
constexpr std::array kFactaIndexes = {IndexDef{"FACTR", "facture+ligne", false, R}};

// ---- Configuration --------------------------------------------------------------

constexpr std::array kAttachFields = {
    D("DATE_MAX"),   C("REGION", 4),  C("OWNER", 4),    C("PCON", 6),  // six key characters of codes 1..31
    L("LCD_SCREEN"), N("NUM_CLI", 5), N("VISITNUM", 4),
};

// ---- Events, contacts and disputes ---------------------------------------------

constexpr std::array kEventFields = {
    C("REFCLI", 10), D("D_CRE"), C("TYPE", 15),
    C("BONREF", 10),  // "FFFFFF/SS" for an invoice, else a number or a record code
};

// EVENT is the only descending index here, so matching an index file against it also needs
// descending true.
constexpr std::array kEventIndexes = {
    IndexDef{"EVENT", "REFCLI+DTOS(D_CRE)", true, R},  // a customer's events newest first
    IndexDef{"EVECODE", "BONREF", false, R},
};

constexpr std::array kLitigeFields = {
    C("CODE", 6),  // "95" and four digits
    C("CLIENT", 10), C("REGION", 4),  C("RESP", 4),        C("TYPE", 15),   D("D_ECR"),
    D("A_DATE"),     C("FACTURE", 9), N("MONTANT", 12, 2), M("COMMENTAIR"),
};

// Disputes indexed by code, action date and customer.
constexpr std::array kLitigeIndexes = {
    IndexDef{"LITIGE", "CODE", false, R},
    IndexDef{"LITDATE", "A_DATE", false, R},
    IndexDef{"LITCLI", "CLIENT", false, R},
};

// The system opens LITREG but reads none of its fields; the builder writes
// a list of regions.
constexpr std::array kLitregFields = {
    C("REGION", 4),
    C("LIBELLE", 30),
};

// CODE and LIBELLE are the two character fields KVOMENU requires of a code table.
constexpr std::array kLitcodFields = {
    C("CODE", 2), C("LIBELLE", 15),  // "VISITE", "TELEPHONE"..., "IMPAYEE", "LITIGE"
};

// ---- Work tables --------------------------------------------------------------

constexpr std::array kTempclinFields = {C("CLIREF", 10)};

// Short names for the open modes used in kTables.
constexpr auto kShared = OpenMode::kShared;
constexpr auto kExclusive = OpenMode::kExclusive;

// Each entry gives area, file, alias, open mode, a flag set only on the two C: work tables,
// indexes, fields and a note. Every area number appears once, so TableOfArea finds at most one
// table. COM, FACT and AVO share the alias BON and the header layout.
constexpr std::array kTables = {
    TableDef{1, "CLIENT", "CLIENT", kShared, false, kClientIndexes, kClientFields,
             "exclusive, without indexes, for the repair at start-up"},
    TableDef{2, "STOCK", "STOCK", kShared, false, kStockIndexes, kStockFields, {}},
    TableDef{3, "TARIFT", "TARIFT", kShared, false, kTarifIndexes, kTarifFields, {}},
    TableDef{4, "COM", "BON", kShared, false, kComIndexes, kHeaderFields, {}},
    TableDef{5, "FACTA", "FACTA", kShared, false, kFactaIndexes, kLineFields, {}},
    TableDef{6, "ATTACH", "ATTACH", kExclusive, false, {}, kAttachFields, "one record"},
    TableDef{8, "FACT", "BON", kShared, false, kFactIndexes, kHeaderFields, {}},
    TableDef{9, "AVO", "BON", kShared, false, kAvoIndexes, kHeaderFields, {}},
    TableDef{12, "EVENT", "EVENT", kShared, false, kEventIndexes, kEventFields, {}},
    TableDef{20, "LITIGE", "LITIGE", kShared, false, kLitigeIndexes, kLitigeFields,
             "exclusive, without indexes, while missing index files are built"},
    TableDef{21, "LITREG", "LITREG", kShared, false, {}, kLitregFields, {}},
    TableDef{22, "LITCOD", "LITCOD", kShared, false, {}, kLitcodFields, {}},
    TableDef{24, "PROMOS", "PROMOS", kShared, false, kPromosIndexes, kPromosFields, "stays open once opened"},
    TableDef{97,
             "C:TEMPLN",
             "TEMPLN",
             kExclusive,
             true,
             {},
             kLineFields,
             "a copy of one order's lines, erased when the line editor ends"},
    TableDef{99,
             kSelectionListFile,
             "TEMPCLIN",
             kExclusive,
             true,
             {},
             kTempclinFields,
             "the result of a customer search, related to CLIENT on CLIREF"},
};

// Work indexes give tag, file, key, a flag and the use. The tag TEMP appears twice, once on
// C:TEMPCLIN and once on CLIENT.
constexpr std::array kWorkIndexes = {
    WorkIndexDef{"TEMPCLIN", "C:TEMPCLIN", "CLIENT->CLICP", false, "route preparation"},
    WorkIndexDef{"TEMP", "C:TEMPCLIN", "CLIENT->CLIPROFESS", false, "customer list printout"},
    WorkIndexDef{"TEMP", "CLIENT", "CLICP+SUBSTR(CLIVILLE,1,5)", true, "route preparation"},
};

// Equal only at equal length, comparing ASCII letters without regard to case. Two empty names are
// equal.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A key expression as compared: upper case, no blanks, and no prefix
// naming the table ("COM->", "BON->") before a field.
std::string KeyForm(const TableDef& table, std::string_view key) {
  // Blanks are dropped and letters upper-cased, so "CLICP + SUBSTR(CLIVILLE,1,5)" compares equal
  // to the catalogued key.
  std::string out;
  for (char c : key)
    if (c != ' ') out.push_back(char(std::toupper(static_cast<unsigned char>(c))));
  // Both the file name and the alias are stripped. For the header tables, "COM->COMMANDE" and
  // "BON->COMMANDE" both reduce to "COMMANDE".
  for (std::string_view name : {table.file, table.alias}) {
    std::string prefix;
    for (char c : name) prefix.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    prefix += "->";
    // A prefix is erased only where a name starts, so "XCOM->A" is kept. After an erase the search
    // resumes at the same place, so "COM->COM->A" loses both prefixes. Otherwise it skips past the
    // prefix.
    for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at)) {
      const bool starts_name =
          at == 0 || !(std::isalnum(static_cast<unsigned char>(out[at - 1])) || out[at - 1] == '_');
      if (starts_name)
        out.erase(at, prefix.size());
      else
        at += prefix.size();
    }
  }
  return out;
}

}  // namespace

// True when any field is a memo. Among the catalogued tables, CLIENT and LITIGE have one.
bool TableDef::has_memo() const {
  for (const FieldDef& f : fields)
    if (f.type == 'M') return true;
  return false;
}

// Returns the first field whose name matches case-insensitively, or nullptr.
const FieldDef* TableDef::FindField(std::string_view name) const {
  for (const FieldDef& f : fields)
    if (SameName(f.name, name)) return &f;
  return nullptr;
}

std::span<const TableDef> Tables() { return kTables; }

// Indexes kTables by the enum's value, which is a position in the array.
const TableDef& Def(Table table) { return kTables[size_t(table)]; }

// Looks up an index by tag within one table only. Tags repeated across tables, such as TEMP, do
// not collide here.
const IndexDef* FindIndex(const TableDef& table, std::string_view tag) {
  for (const IndexDef& ix : table.indexes)
    if (SameName(ix.tag, tag)) return &ix;
  return nullptr;
}

// The direction must match exactly. The keys are compared after KeyForm, using this table's file
// and alias as prefixes.
bool KeyMatches(const TableDef& table, const IndexDef& index, std::string_view key_in_file, bool descending) {
  return descending == index.descending && KeyForm(table, key_in_file) == KeyForm(table, index.key);
}

// Matches the file entry as written, so the work table is found as "C:TEMPLN", not "TEMPLN".
const TableDef* FindTable(std::string_view file) {
  for (const TableDef& t : kTables)
    if (SameName(t.file, file)) return &t;
  return nullptr;
}

// Returns nullptr for areas with no table, such as 7 or 10.
const TableDef* TableOfArea(int area) {
  for (const TableDef& t : kTables)
    if (t.area == area) return &t;
  return nullptr;
}

// Exposes the work index definitions as a read-only view over the static array.
std::span<const WorkIndexDef> WorkIndexes() { return kWorkIndexes; }

}  // namespace veldor::toolkit
