/*
 * Builds a small demo data set into a scratch directory and checks it from several sides. It
 * checks that every catalogue table, memo and index exists and matches the catalogue, and that
 * index keys equal keys recomputed from the stored bytes. It checks that scrambled customer fields
 * unscramble to plausible French data, that events, documents and order lines point at each other,
 * and that a build depends only on its seed. It also checks that an external Python reader, the
 * administration tool and the command-line tool agree with the data. The Table helper loads a
 * whole table into memory once and decodes fields by name on demand, and the DatasetTest fixture
 * rebuilds the data set before each of its tests.
 */
#include "tools/dataset/dataset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/store/dbf.h"
#include "platform/store/memo.h"
#include "platform/store/ntx.h"
#include "platform/testing/testutil.h"
#include "protection/customer_scramble.h"
#include "protection/keys.h"
#include "toolkit/catalogue.h"
#include "tools/dataset/french.h"

namespace veldor::dataset {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;
using test::ScratchDir;

// Every record of a table file, read through the table store.
struct Table {
  std::vector<store::FieldDef> fields;
  std::vector<std::string> records;  // raw bytes, deletion flag first
  // offset maps a field name to its byte position inside a raw record, and index maps it to its
  // position in fields; Get needs both, the first to find the bytes and the second to know how to
  // decode them.
  std::map<std::string, int> offset, index;

  // Reads the whole file at construction. A failed open records only a non-fatal failure, and
  // construction goes on.
  explicit Table(const std::string& path) {
    store::DbfFile f;
    EXPECT_TRUE(f.Open(path, store::OpenMode::kShared)) << path;
    fields = f.fields();
    for (size_t i = 0; i < fields.size(); ++i) {
      offset[fields[i].name] = f.offset(int(i));
      index[fields[i].name] = int(i);
    }
    const int64_t n = f.ReadCount();
    records.resize(size_t(n));
    // Store record numbers start at 1, so record r lands in slot r-1; callers translate index
    // entries' recno values the same way.
    for (int64_t r = 1; r <= n; ++r) f.ReadRecord(r, records[size_t(r - 1)]);
  }
  Value Get(size_t row, const std::string& name) const {
    const int i = index.at(name);
    // Decodes from the raw bytes at the field's offset. at() throws for a name the table lacks, so
    // a misspelt field becomes a test error rather than a silent wrong read.
    return store::DecodeField(fields[size_t(i)], records[row].data() + offset.at(name));
  }
  std::string Str(size_t row, const std::string& name) const { return Get(row, name).str(); }
  // Strips trailing spaces only, so a right-aligned value such as " 1" keeps its leading space.
  std::string Trim(size_t row, const std::string& name) const {
    std::string s = Str(row, name);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The first byte of every raw record is the deletion flag.
  bool Deleted(size_t row) const { return records[row][0] == store::kDeletedFlag; }
  size_t size() const { return records.size(); }
};

// 300 customers keep each build fast; tests that compare seeds pass their own, the others use seed
// 7.
DatasetOptions Small(uint64_t seed = 7) {
  DatasetOptions o;
  o.customers = 300;
  o.seed = seed;
  return o;
}

// Builds the small data set once per test; it takes a fraction of a second.
class DatasetTest : public ::testing::Test {
 protected:
  // Each test gets a fresh scratch directory holding a full build, together with the summary that
  // build returned.
  void SetUp() override { summary_ = BuildDataset(dir_.str(), Small()); }
  Table Open(const std::string& file) const { return Table(dir_ / (file + ".DBF")); }
  // Looks up a table's record count in the build summary and returns -1 for a file the summary
  // does not list, so a comparison with a real size then fails.
  int64_t Count(const std::string& file) const {
    for (const TableCount& t : summary_.tables)
      if (t.file == file) return t.records;
    return -1;
  }

  ScratchDir dir_;
  DatasetSummary summary_;
};

TEST_F(DatasetTest, EveryTableMemoAndIndexOfTheCatalogueIsWrittenAndSound) {
  size_t index_files = 0;
  for (const toolkit::TableDef& def : toolkit::Tables()) {
    // Work files are left out of this check.
    if (def.work_file) continue;
    SCOPED_TRACE(std::string(def.file));
    const std::string file(def.file);
    ASSERT_TRUE(fs::exists(dir_ / (file + ".DBF")));
    const Table t = Open(file);
    EXPECT_GT(t.size(), 0u);
    // The number of records on disk must match the summary's count for that table.
    EXPECT_EQ(int64_t(t.size()), Count(file));
    ASSERT_EQ(t.fields.size(), def.fields.size());
    for (size_t i = 0; i < def.fields.size(); ++i) {
      EXPECT_EQ(t.fields[i].name, def.fields[i].name);
      EXPECT_EQ(t.fields[i].type, def.fields[i].type);
      // The catalogue's widths, but head office's narrower article reference.
      const DatasetOptions defaults;
      const auto narrower = defaults.widths.find(def.fields[i].name);
      // A field named in the default options' widths map takes that width instead of the catalogue
      // length; every other field keeps the catalogue's.
      EXPECT_EQ(t.fields[i].len, narrower == defaults.widths.end() ? def.fields[i].length : narrower->second);
    }
    EXPECT_EQ(fs::exists(dir_ / (file + ".DBT")), def.has_memo());
    if (def.has_memo()) {
      // Every memo block a record names must be readable.
      store::MemoFile memo;
      ASSERT_TRUE(memo.Open(dir_ / (file + ".DBT"), store::OpenMode::kShared));
      int memos = 0;
      for (size_t r = 0; r < t.size(); ++r) {
        // COMMENTAIR holds a memo block number, and 0 means the record has no memo.
        const uint32_t block = uint32_t(t.Get(r, "COMMENTAIR").num());
        if (block == 0) continue;
        EXPECT_FALSE(memo.Read(block).empty());
        ++memos;
      }
      // At least one record must carry a memo, so an all-zero column cannot pass.
      EXPECT_GT(memos, 0);
    }
    for (const toolkit::IndexDef& ix : def.indexes) {
      SCOPED_TRACE(std::string(ix.tag));
      const std::string path = dir_ / (std::string(ix.tag) + ".NTX");
      store::NtxIndex ntx;
      ASSERT_TRUE(ntx.Open(path, store::OpenMode::kShared));
      EXPECT_EQ(ntx.header().key_expr, ix.key);
      EXPECT_EQ(ntx.descending(), ix.descending);
      const std::vector<store::NtxEntry> entries = ntx.Check();
      // The index must hold exactly one entry per stored record.
      ASSERT_EQ(entries.size(), t.size());  // one key per record, deleted ones included
      std::set<uint32_t> recnos;
      for (const store::NtxEntry& e : entries) recnos.insert(e.recno);
      // Together with the equal sizes above, no record number may appear twice.
      EXPECT_EQ(recnos.size(), t.size());
      if (ix.descending) {
        // Only the two ends are compared, a quick check of the sort direction; the full order of
        // EVENT is checked in the next test.
        EXPECT_GE(entries.front().key, entries.back().key);
      } else {
        EXPECT_LE(entries.front().key, entries.back().key);
      }
      ++index_files;
    }
  }
  // The number of index files checked across all tables must equal the number the summary reports.
  EXPECT_EQ(index_files, summary_.indexes.size());
}

TEST_F(DatasetTest, IndexKeysAreTheCatalogueKeysOfTheStoredRecords) {
  // Computed here by hand from the stored bytes, not through the expression
  // engine that built them.
  const Table client = Open("CLIENT");
  // Pairs an index tag with a function that rebuilds its key from a 0-based row.
  struct Case {
    std::string tag;
    std::function<std::string(size_t)> key;
  };
  // CLINOM and CLIVILLE are among the scrambled customer fields, so these keys are built from the
  // scrambled bytes as stored, not from clear text.
  const std::vector<Case> cases = {
      {"CLIREF", [&](size_t r) { return client.Str(r, "CLIREF"); }},
      {"CLINOM", [&](size_t r) { return client.Str(r, "CLINOM").substr(0, 5); }},
      {"CLICP", [&](size_t r) { return client.Str(r, "CLICP") + client.Str(r, "CLIVILLE").substr(0, 5); }},
  };
  for (const Case& c : cases) {
    store::NtxIndex ntx;
    ASSERT_TRUE(ntx.Open(dir_ / (c.tag + ".NTX"), store::OpenMode::kShared));
    // Entries carry 1-based record numbers. ASSERT stops at the first mismatch, so one wrong key
    // does not flood the log.
    for (const store::NtxEntry& e : ntx.Check()) ASSERT_EQ(e.key, c.key(e.recno - 1)) << c.tag << " " << e.recno;
  }
  const Table event = Open("EVENT");
  store::NtxIndex ntx;
  ASSERT_TRUE(ntx.Open(dir_ / "EVENT.NTX", store::OpenMode::kShared));
  std::string previous;
  for (const store::NtxEntry& e : ntx.Check()) {
    // The EVENT key is the customer reference followed by the creation date as Dtos digits.
    ASSERT_EQ(e.key, event.Str(e.recno - 1, "REFCLI") + event.Get(e.recno - 1, "D_CRE").date().Dtos());
    if (!previous.empty()) {
      ASSERT_GE(previous, e.key);  // newest first
    }
    previous = e.key;
  }
}

TEST_F(DatasetTest, EveryCustomerUnscramblesUnderThePasswordKey) {
  const Table attach = Open("ATTACH");
  // ATTACH holds exactly one record.
  ASSERT_EQ(attach.size(), 1u);
  // PCON must equal what RANDOM returns for the key derived from password "1234", with arguments 6
  // and 31. The customers below are unscrambled with the same 1234.
  EXPECT_EQ(attach.Str(0, "PCON"), RANDOM(PasswordKey("1234"), 6, 31));
  // DATE_MAX must fall after the reference date of the build.
  EXPECT_GT(attach.Get(0, "DATE_MAX").date(), summary_.reference);

  std::map<std::string, std::set<std::string>> towns;  // name -> postal codes
  // One town name can have several postal codes, as LYON does, so each name maps to a set of
  // codes.
  for (const Town& t : Towns()) towns[std::string(t.name)].insert(std::string(t.cp));
  // Accepts only upper-case letters, digits and the punctuation that names and streets use. Under
  // the C locale isupper covers A to Z only, so any accented or lower-case byte fails.
  auto plain = [](const std::string& s) {
    for (unsigned char c : s)
      if (!(std::isupper(c) || std::isdigit(c) || c == ' ' || c == '-' || c == '\'' || c == '.' || c == '(' ||
            c == ')'))
        return false;
    return true;
  };

  const Table client = Open("CLIENT");
  std::set<std::string> refs, statuses, risks, activities;
  for (size_t r = 0; r < client.size(); ++r) {
    SCOPED_TRACE(client.Str(r, "CLIREF"));
    EXPECT_TRUE(client.Get(r, "CLISCRAMBL").logical());
    std::vector<NamedText> fields;
    for (const ScrambledField& f : CustomerScrambledFields())
      fields.push_back({f.name, client.Str(r, std::string(f.name))});
    // Kept so the scrambled values can be compared with the unscrambled ones below.
    const std::vector<NamedText> stored = fields;
    // Unscrambles with key 1234 and the 1-based record number, so row 0 is record 1.
    UnscrambleCustomerFields(fields, 1234, int64_t(r + 1));
    std::map<std::string, std::string> clear;
    for (const NamedText& t : fields) {
      std::string v = t.value;
      while (!v.empty() && v.back() == ' ') v.pop_back();
      clear[std::string(t.name)] = v;
    }
    EXPECT_NE(stored[0].value, fields[0].value);  // the name is not stored in clear
    EXPECT_TRUE(plain(clear["CLINOM"])) << clear["CLINOM"];
    EXPECT_TRUE(plain(clear["CLIRUE"])) << clear["CLIRUE"];
    EXPECT_TRUE(plain(clear["CLICONTACT"])) << clear["CLICONTACT"];
    ASSERT_TRUE(towns.count(clear["CLIVILLE"])) << clear["CLIVILLE"];
    // The postal code is read as stored, not from the unscrambled fields, and must be one of the
    // codes listed for the unscrambled town.
    EXPECT_TRUE(towns[clear["CLIVILLE"]].count(client.Str(r, "CLICP")));
    EXPECT_EQ(clear["CLIPHONE"].size(), 14u);
    EXPECT_EQ(clear["CLIPHONE"][0], '0');
    // SIRET is optional; when present it has exactly 14 characters.
    EXPECT_TRUE(clear["CLISIRET"].empty() || clear["CLISIRET"].size() == 14u);
    EXPECT_TRUE(clear["CLIEMAIL"].empty() || clear["CLIEMAIL"].find('@') != std::string::npos);

    const std::string ref = client.Str(r, "CLIREF");
    EXPECT_TRUE(ref[0] == 'C' || ref[0] == 'P');
    // The second and third characters of the reference repeat the first two digits of the postal
    // code. For example, postal code 38000 needs a reference such as "C38..." or "P38...".
    EXPECT_EQ(ref.substr(1, 2), client.Str(r, "CLICP").substr(0, 2));
    refs.insert(ref);
    statuses.insert(client.Str(r, "CLISTATUS"));
    risks.insert(client.Str(r, "CLIRISQUE"));
    activities.insert(client.Trim(r, "CLIPROFESS"));
  }
  // A set as large as the table means no two customers share a reference.
  EXPECT_EQ(refs.size(), client.size());
  // Exactly these three status values must occur, a single space among them.
  EXPECT_EQ(statuses, (std::set<std::string>{" ", "1", "3"}));
  EXPECT_TRUE(risks.count("E"));
  // At least one customer has no activity, since Trim turns a blank code into an empty string.
  EXPECT_TRUE(activities.count(""));
  // Every code is followed by a comma and the lookup is for a + ",", so "PEIN" matches through
  // "PEIN,".
  const std::string valid = "MACO,COUV,PEIN,FACA,CHAR,ISOL,PLAT,INDU,LOCA,DIVS,CETC,";
  for (const std::string& a : activities) {
    EXPECT_TRUE(a.empty() || valid.find(a + ",") != std::string::npos) << a;
  }
}

TEST_F(DatasetTest, EventsPointAtTheirDocumentsAndOrdersEndWithTheAddLine) {
  const Table client = Open("CLIENT"), event = Open("EVENT"), fact = Open("FACT"), avo = Open("AVO"), com = Open("COM"),
              facta = Open("FACTA"), litige = Open("LITIGE"), litcod = Open("LITCOD");
  std::set<std::string> refs;
  for (size_t r = 0; r < client.size(); ++r) refs.insert(client.Str(r, "CLIREF"));
  std::map<std::string, std::string> owner;  // document key -> customer
  // Keys take a one-letter prefix per table so that equal numbers in different tables do not
  // collide. Invoices also append ECH, so FACTURE "123456" with ECH "01" gives "F12345601".
  for (size_t r = 0; r < fact.size(); ++r)
    owner["F" + fact.Str(r, "FACTURE") + fact.Str(r, "ECH")] = fact.Str(r, "REFCLI");
  for (size_t r = 0; r < avo.size(); ++r) owner["A" + avo.Str(r, "FACTURE")] = avo.Str(r, "REFCLI");
  // Deleted orders are left out, so an event that points at a deleted order fails below.
  for (size_t r = 0; r < com.size(); ++r)
    if (!com.Deleted(r)) owner["C" + com.Str(r, "COMMANDE")] = com.Str(r, "REFCLI");
  for (size_t r = 0; r < litige.size(); ++r) owner["L" + litige.Str(r, "CODE")] = litige.Str(r, "CLIENT");
  std::set<std::string> contact_types;
  // Contact types are the trimmed LITCOD labels, and both IMPAYEE and LITIGE must be among them.
  for (size_t r = 0; r < litcod.size(); ++r) contact_types.insert(litcod.Trim(r, "LIBELLE"));
  EXPECT_TRUE(contact_types.count("IMPAYEE") && contact_types.count("LITIGE"));

  std::set<std::string> types;
  for (size_t r = 0; r < event.size(); ++r) {
    const std::string type = event.Trim(r, "TYPE"), bonref = event.Str(r, "BONREF");
    types.insert(type);
    std::string key;
    if (type == "FACTURE") {
      // An invoice BONREF is six characters, a '/', then two more, so "123456/01" becomes
      // "F12345601", the same form as the keys built above.
      EXPECT_EQ(bonref[6], '/');
      key = "F" + bonref.substr(0, 6) + bonref.substr(7, 2);
    } else if (type == "AVOIR") {
      key = "A" + bonref.substr(0, 6);
    } else if (type == "COMMANDE") {
      key = "C" + bonref.substr(0, 6);
    } else {
      // Any other type must be a LITCOD label, and its event points at a LITIGE record by code.
      EXPECT_TRUE(contact_types.count(type)) << type;
      key = "L" + bonref.substr(0, 6);
    }
    ASSERT_TRUE(owner.count(key)) << key;
    // The event's customer must be the customer who owns the document.
    EXPECT_EQ(owner[key], event.Str(r, "REFCLI")) << key;
    EXPECT_TRUE(refs.count(event.Str(r, "REFCLI")));
  }
  EXPECT_GE(types.size(), 6u);  // the three documents and several contact types
  EXPECT_TRUE(types.count("FACTURE") && types.count("AVOIR") && types.count("COMMANDE"));

  // Lines of each order: numbered from " 1", the "+" line "99" last; "*" and
  // "-" lines among them somewhere in the book; several order statuses.
  std::map<std::string, std::vector<size_t>> lines;
  std::set<char> kinds;
  for (size_t r = 0; r < facta.size(); ++r) {
    // Rows are grouped per order in file order, so front and back below are the first and last
    // FACTA rows of that order.
    lines[facta.Str(r, "FACTURE")].push_back(r);
    kinds.insert(facta.Str(r, "ARTICLE")[0]);
  }
  std::set<std::string> statuses;
  for (size_t r = 0; r < com.size(); ++r) {
    const std::string number = com.Str(r, "COMMANDE");
    statuses.insert(com.Str(r, "C_STATUS"));
    // Every order, deleted or not, must have lines.
    ASSERT_TRUE(lines.count(number)) << number;
    const std::vector<size_t>& l = lines[number];
    EXPECT_EQ(facta.Str(l.back(), "ARTICLE")[0], '+');
    EXPECT_EQ(facta.Str(l.back(), "LIGNE"), "99");
    // LIGNE is two characters wide and right-aligned, hence " 1" with a leading space.
    EXPECT_EQ(facta.Str(l.front(), "LIGNE"), " 1");
  }
  EXPECT_TRUE(kinds.count('*') && kinds.count('-') && kinds.count('+'));
  EXPECT_GE(statuses.size(), 3u);
  // Among the statuses, "00" must occur.
  EXPECT_TRUE(statuses.count("00"));
}

TEST(Dataset, SameSeedSameBytesOtherSeedOtherData) {
  ScratchDir a, b, c;
  BuildDataset(a.str(), Small(11));
  BuildDataset(b.str(), Small(11));
  BuildDataset(c.str(), Small(12));
  size_t files = 0;
  // Each file of build a must be byte-identical to the file of the same name in build b.
  for (const fs::directory_entry& e : fs::directory_iterator(a.str())) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(ReadBytes(e.path().string()), ReadBytes(b / name)) << name;
    ++files;
  }
  // b must hold as many files as a, so it has no extra file that a lacks.
  EXPECT_EQ(files, size_t(std::distance(fs::directory_iterator(b.str()), fs::directory_iterator())));
  // A different seed must at least change CLIENT.DBF.
  EXPECT_NE(ReadBytes(a / "CLIENT.DBF"), ReadBytes(c / "CLIENT.DBF"));
}

TEST(Dataset, RefusesOutOfRangeCounts) {
  ScratchDir d;
  // Zero, a negative count and one above kMaxCustomers must each throw invalid_argument.
  for (int64_t n : {int64_t(0), int64_t(-5), kMaxCustomers + 1}) {
    DatasetOptions o;
    o.customers = n;
    EXPECT_THROW(BuildDataset(d.str(), o), std::invalid_argument) << n;
  }
  // The lower bound itself is accepted: one customer gives a one-record CLIENT table.
  DatasetOptions one;
  one.customers = 1;
  const DatasetSummary s = BuildDataset(d.str(), one);
  EXPECT_EQ(Table(d / "CLIENT.DBF").size(), 1u);
  // Options that set no date leave the build on the default reference date.
  EXPECT_EQ(s.reference, DefaultReferenceDate());
}

// The independent reader must see what the table store wrote: the same
// record counts, field values and memo texts.
TEST(Dataset, IndependentReaderReadsEveryTable) {
  std::string python;
  // Tries the interpreter found on PATH, then the usual absolute path; either one must be able to
  // import dbfread.
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    const std::string probe = std::string(candidate) + " -c 'import dbfread' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) {
      python = candidate;
      break;
    }
  }
  if (python.empty()) GTEST_SKIP() << "no python3 with dbfread";
  ScratchDir d;
  const DatasetSummary s = BuildDataset(d.str(), Small());
  const std::string script = d / "read.py";
  // For each table the script prints the name without ".DBF", the record count including deleted
  // records, and the number of records with a non-empty COMMENTAIR. It then prints a STOCK1 line
  // with the first stock record's reference and its price to two decimals.
  std::ofstream(script) << "import sys, glob, os\n"
                           "from dbfread import DBF\n"
                           "for f in sorted(glob.glob(os.path.join(sys.argv[1], '*.DBF'))):\n"
                           "    t = DBF(f, encoding='cp850', load=True, char_decode_errors='replace')\n"
                           "    memo = sum(1 for r in t.records if r.get('COMMENTAIR'))\n"
                           "    print(os.path.basename(f)[:-4], len(t.records) + len(t.deleted), memo)\n"
                           "c = DBF(os.path.join(sys.argv[1], 'STOCK.DBF'), load=True)\n"
                           "print('STOCK1', c.records[0]['STCOMMREF'], '%.2f' % c.records[0]['STPRIXV'])\n";
  const std::string out_path = d / "out.txt";
  // stdout and stderr both go to out.txt, which is shown in the message if the script fails.
  ASSERT_EQ(std::system((python + " " + script + " " + d.str() + " > " + out_path + " 2>&1").c_str()), 0)
      << ReadBytes(out_path);
  std::map<std::string, std::pair<int64_t, int64_t>> seen;
  std::ifstream in(out_path);
  std::string name, stock_ref, stock_price;
  int64_t n = 0, memos = 0;
  // Each line is a name followed by two numbers, except STOCK1, which carries a reference and a
  // price.
  while (in >> name) {
    if (name == "STOCK1") {
      in >> stock_ref >> stock_price;
      continue;
    }
    in >> n >> memos;
    seen[name] = {n, memos};
  }
  for (const TableCount& t : s.tables) {
    ASSERT_TRUE(seen.count(t.file)) << t.file;
    // Counts include deleted records on both sides: dbfread lists them separately, and the script
    // adds them back.
    EXPECT_EQ(seen[t.file].first, t.records) << t.file;
  }
  // CLIENT and LITIGE must each have memo text that dbfread can read.
  EXPECT_GT(seen["CLIENT"].second, 0);
  EXPECT_GT(seen["LITIGE"].second, 0);
  const Table stock(d / "STOCK.DBF");
  EXPECT_EQ(stock_ref, stock.Str(0, "STCOMMREF"));
  char price[32];
  // Formatted with the same "%.2f" as the script so that the strings compare equal; for example,
  // 450 gives "450.00".
  std::snprintf(price, sizeof price, "%.2f", stock.Get(0, "STPRIXV").num());
  EXPECT_EQ(stock_price, price);
}

// The administration tool, which compares each index with keys it computes
// itself through a work area, agrees with every index file.
TEST_F(DatasetTest, AdministrationToolFindsEveryIndexSound) {
  if (!fs::exists(test::ToolPath("veldor-db"))) GTEST_SKIP() << "veldor-db not built";
  for (const toolkit::TableDef& def : toolkit::Tables()) {
    // Tables without index files have nothing to check.
    if (def.work_file || def.indexes.empty()) continue;
    // One run per table: "check", the table, then each of its index files, every path
    // shell-quoted.
    std::string args = "check " + test::ShellQuote(dir_ / (std::string(def.file) + ".DBF"));
    for (const toolkit::IndexDef& ix : def.indexes)
      args += " " + test::ShellQuote(dir_ / (std::string(ix.tag) + ".NTX"));
    const test::ToolRun r = test::RunTool("veldor-db", args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    size_t oks = 0;
    // Counts each ": ok," in the output, and one is expected per index file.
    for (size_t at = r.out.find(": ok,"); at != std::string::npos; at = r.out.find(": ok,", at + 1)) ++oks;
    EXPECT_EQ(oks, def.indexes.size()) << r.out;
  }
}

// The command line: its options reach the data set, and mistakes are refused
// with the usage and exit status 1.
TEST(VeldorDemo, OptionsAndMistakes) {
  if (!fs::exists(test::ToolPath("veldor-demo"))) GTEST_SKIP() << "veldor-demo not built";
  ScratchDir d;
  const std::string target = d / "demo";
  // Builds 25 customers with seed 3 and the date 2025-01-15.
  ASSERT_EQ(test::RunTool("veldor-demo", target + " --customers 25 --seed 3 --date 20250115").status, 0);
  EXPECT_EQ(Table(target + "/CLIENT.DBF").size(), 25u);
  // DATE_MAX lands one year after the --date value, so 20250115 gives 2026-01-15.
  EXPECT_EQ(Table(target + "/ATTACH.DBF").Get(0, "DATE_MAX").date(), Date::FromYmd(2026, 1, 15));

  // The mistakes are no arguments, zero or non-numeric customers, --seed without a value, an
  // impossible month, an unknown option and an extra operand. Each must exit non-zero and print
  // the usage line on stderr.
  for (const std::string& args :
       {std::string(""), target + " --customers 0", target + " --customers x", target + " --seed",
        target + " --date 20251399", target + " --what 1", target + " other"}) {
    const test::ToolRun r = test::RunTool("veldor-demo", args);
    EXPECT_NE(r.status, 0) << args;
    EXPECT_NE(r.err.find("usage: veldor-demo"), std::string::npos) << args;
  }
}

}  // namespace
}  // namespace veldor::dataset
