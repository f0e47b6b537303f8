/*
 * Builds a repeatable demo data set in which every random choice is drawn from one seeded Rng in a
 * fixed order, so the same seed and reference date give the same records. BuildDataset checks the
 * options and creates a Builder that holds one TableWriter per table. Run writes the price list
 * and lookup tables, then takes the customers one at a time. For each customer it writes the
 * invoices, credit notes, orders with their lines, contacts and promotions first, and then the
 * customer record, whose dates and balance come from those documents. Invoice, credit, order and
 * contact numbers come from counters the Builder keeps across customers, and once the builder is
 * gone, the indexes of every non-work table are built from the files written.
 */
#include "tools/dataset/dataset.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "protection/customer_scramble.h"
#include "protection/keys.h"
#include "toolkit/catalogue.h"
#include "tools/dataset/french.h"
#include "tools/dataset/rng.h"
#include "tools/dataset/table_writer.h"

namespace veldor::dataset {
namespace {

using toolkit::FindTable;

// Added to historic amounts, and to orders only when their EXPORT flag is 1.
constexpr double kVatRate = 0.206;
constexpr int kHistoryDays = 5 * 365;  // how far back dates of the book go

// Document numbering: each kind has its own range, wide enough for the
// largest data set that keeps within the field widths.
constexpr int64_t kFirstInvoice = 100001;  // six digits
// Once the invoice counter passes this, WriteInvoice writes nothing and returns an empty Date.
constexpr int64_t kLastInvoice = 699999;
constexpr int64_t kFirstCredit = 700001;  // six digits, apart from invoices
// Past this, WriteCredit writes nothing.
constexpr int64_t kLastCredit = 799999;
// Past this, WriteOrder writes nothing and returns an empty date with a zero amount.
constexpr int64_t kLastOrder = 99999;  // "C" and five digits
constexpr int kLastVisit = 9999;       // contact codes "95" + four digits wrap here

// Other representatives whose customers appear in the book.
constexpr std::string_view kOtherOwners[] = {"R12B", "R03C"};

// Contact types, in the order the type menu lists them; the last two are the
// dispute types.
constexpr std::string_view kContactTypes[] = {"VISITE",        "TELEPHONE", "COURRIER", "FAX",
                                              "DEMONSTRATION", "SALON",     "IMPAYEE",  "LITIGE"};
// Contact types are drawn from the first six entries, and disputes from these last two.
constexpr int kDisputeTypes = 2;

struct Region {
  std::string_view code, label;
};
// Written as they stand to LITREG by WriteContactTypes.
constexpr Region kRegions[] = {{"0047", "RHONE - AIN"},
                               {"0048", "ISERE - SAVOIES"},
                               {"0051", "LOIRE"},
                               {"0052", "DROME - ARDECHE"},
                               {"0055", "SAONE-ET-LOIRE"}};

// The second pair of digits of a telephone number in each department.
std::string_view PhoneArea(std::string_view cp) {
  // Only the first two characters of the postcode are used; departments not listed fall back to
  // "85".
  const std::string_view dept = cp.substr(0, 2);
  if (dept == "69") return "78";
  if (dept == "38") return "76";
  if (dept == "42") return "77";
  if (dept == "01") return "74";
  if (dept == "73") return "79";
  if (dept == "74") return "50";
  if (dept == "26") return "75";
  return "85";
}

// Each of the n characters is drawn on its own, so leading zeros are kept and n = 0 gives an empty
// string.
std::string Digits(Rng& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char('0' + rng.Below(10));
  return s;
}

std::string Padded(int64_t v, int width) {
  char buf[32];
  // The width is given through the star, so 42 at width 5 gives "00042"; a value wider than width
  // is printed in full.
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
  return buf;
}

std::string RightAligned(int64_t v, int width) {
  char buf[32];
  // Pads with spaces instead of zeros, so 7 at width 2 gives " 7".
  std::snprintf(buf, sizeof buf, "%*lld", width, static_cast<long long>(v));
  return buf;
}

// Rounds to cents with std::round, so halves go away from zero: 2.345 becomes 2.35 unless the
// double product falls just below the half.
double Round2(double x) { return std::round(x * 100) / 100; }

// Luhn check digit that makes `digits` + it a valid Luhn number.
char LuhnDigit(const std::string& digits) {
  int sum = 0;
  bool dbl = true;  // the digit before the check digit is doubled
  // Walks from the rightmost digit, starting with doubling and alternating after each one. For
  // "12", the 2 doubles to 4 and the 1 stays 1, giving sum 5 and check digit 5, so "125" passes.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it, dbl = !dbl) {
    int d = *it - '0';
    if (dbl) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  // The outer % 10 turns a sum that is already a multiple of ten into check digit 0 instead of 10.
  return char('0' + (10 - sum % 10) % 10);
}

// A SIRET whose SIREN part and whole number pass the Luhn check, as real
// ones do (apart from a few historic exceptions).
std::string Siret(Rng& rng) {
  std::string siren = Digits(rng, 8);
  // Forces a non-zero first digit so the SIREN has all nine significant digits.
  siren[0] = char('1' + rng.Below(9));
  siren += LuhnDigit(siren);
  // A nine-digit SIREN, "000", one establishment digit from 1 to 4 and a final Luhn digit over all
  // thirteen make fourteen digits.
  std::string s = siren + "000" + char('1' + rng.Below(4));
  return s + LuhnDigit(s);
}

// The key of a French bank account identifier (97 - (89 b + 15 g + 3 c) mod 97).
std::string RibKey(const std::string& bank, const std::string& branch, const std::string& account) {
  // The five-, five- and eleven-digit strings fit in long long. For bank 00000, branch 00000 and
  // account 00000000001, r is 3 and the key is "94".
  const long long r = (89 * std::stoll(bank) + 15 * std::stoll(branch) + 3 * std::stoll(account)) % 97;
  return Padded(97 - r, 2);
}

std::string Phone(Rng& rng, std::string_view prefix, std::string_view area) {
  // Gives "prefix area" followed by three pairs of digits, such as "04 78 12 34 56" for a prefix
  // of "04" in department 69.
  std::string s = std::string(prefix) + " " + std::string(area);
  for (int i = 0; i < 3; ++i) s.append(" ").append(Digits(rng, 2));
  return s;
}

std::string Mobile(Rng& rng) {
  // Starts with "06" seven times in ten, otherwise "07", then adds four random pairs.
  std::string s = rng.Percent(70) ? "06" : "07";
  for (int i = 0; i < 4; ++i) s += " " + Digits(rng, 2);
  return s;
}

// Lower-case letters and digits of a name, for e-mail addresses.
std::string Slug(std::string_view name, size_t max) {
  std::string s;
  for (char c : name) {
    // Letters and digits are kept in lower case. Runs of spaces and hyphens become a single
    // hyphen, and none is added at the start.
    if (std::isalnum(static_cast<unsigned char>(c)))
      s += char(std::tolower(static_cast<unsigned char>(c)));
    else if ((c == ' ' || c == '-') && !s.empty() && s.back() != '-')
      s += '-';
    // The length is checked after each character, so the slug never grows past max; trailing
    // hyphens are then removed and can leave it shorter. "DUPONT ET FILS" gives "dupont-et-fils".
    if (s.size() >= max) break;
  }
  while (!s.empty() && s.back() == '-') s.pop_back();
  return s;
}

std::string Lines(Rng& rng, std::span<const std::string_view> from, int lo, int hi) {
  std::string text;
  // Between is inclusive, so lo = 1 and hi = 4 give one to four lines, joined by CRLF with no
  // break after the last.
  const int n = int(rng.Between(lo, hi));
  for (int i = 0; i < n; ++i) {
    if (i) text += "\r\n";
    text += from[rng.Below(from.size())];
  }
  return text;
}

// Inclusive of both ends, since the offset runs from 0 to to - from days.
Date RandomDay(Rng& rng, Date from, Date to) { return from + rng.Between(0, to - from); }

// Four digits: the month, then the year modulo 100, so month 3 of a year ending in 07 gives
// "0307".
std::string Mmaa(Date d) { return Padded(d.month(), 2) + Padded(d.year() % 100, 2); }

// Article references are five characters, as head office's are: one
// narrower than the order lines' ARTICLE, which also holds the six-character
// miscellaneous article "999999" (STOCK's width is an option).
constexpr int kArticleRefWidth = 5;

// One article of the price list.
struct Article {
  std::string ref, label, family;
  double price, new_price, cession, weight;
  int vat;
};

// Produces one article per label and size of every family, in family, label, size order. Every
// draw of an article by index depends on this order.
std::vector<Article> MakeArticles() {
  std::vector<Article> out;
  int fi = 0;
  for (const ArticleFamily& f : ArticleFamilies()) {
    ++fi;
    for (size_t li = 0; li < f.labels.size(); ++li) {
      for (size_t si = 0; si < f.sizes.size(); ++si) {
        Article a;
        // For family 2, label 3 and size 1 the reference is 2301, written as "02301".
        a.ref = Padded(fi * 1000 + int(li + 1) * 100 + int(si + 1), kArticleRefWidth);
        a.label = std::string(f.labels[li]) + " " + std::string(f.sizes[si]);
        a.family = std::string(f.code);
        // Prices end in .90 as a price list's do; bigger variants cost more.
        const double raw = f.base_price * (1 + 0.55 * double(si)) * (1 + 0.12 * double(li));
        // For a base price of 10 with size index 1 and label index 0, raw is 15.5, so the price is
        // 15.90, the new price floor(16.12) + 0.90 = 16.90, and the cession price 15.90 × 0.68
        // rounded, 10.81.
        a.price = std::floor(raw) + 0.90;
        a.new_price = std::floor(raw * 1.04) + 0.90;
        a.cession = Round2(a.price * 0.68);
        a.weight = Round2(f.base_weight * (1 + 0.5 * double(si)));
        a.vat = 1;
        out.push_back(std::move(a));
      }
    }
  }
  return out;
}

// The clear text of one customer, kept for the documents that copy it.
struct Customer {
  // The phone field holds the main number; WriteOrder copies it into the order comment.
  std::string ref, name, street, line2, cp, town, phone;
  bool prospect = false;
  // False for the three percent of customers whose status is "3"; they get no invoices, orders or
  // contacts.
  bool live = true;
};

// Everything the builder writes, open at once so that one pass over the
// customers writes each customer's documents beside it.
class Builder {
 public:
  // Members are set up in declaration order. The Rng comes before the articles, and each writer is
  // bound to its catalogue table, whose lookup must succeed since it is dereferenced, along with
  // the width overrides from the options.
  Builder(const std::string& dir, const DatasetOptions& o, Date ref)
      : o_(o),
        ref_(ref),
        rng_(o.seed ^ 0x5645'4C44'4F52'0001ULL),
        articles_(MakeArticles()),
        client_(dir, *FindTable("CLIENT"), ref, o.widths),
        stock_(dir, *FindTable("STOCK"), ref, o.widths),
        tarif_(dir, *FindTable("TARIFT"), ref, o.widths),
        com_(dir, *FindTable("COM"), ref, o.widths),
        facta_(dir, *FindTable("FACTA"), ref, o.widths),
        attach_(dir, *FindTable("ATTACH"), ref, o.widths),
        fact_(dir, *FindTable("FACT"), ref, o.widths),
        avo_(dir, *FindTable("AVO"), ref, o.widths),
        event_(dir, *FindTable("EVENT"), ref, o.widths),
        litige_(dir, *FindTable("LITIGE"), ref, o.widths),
        litreg_(dir, *FindTable("LITREG"), ref, o.widths),
        litcod_(dir, *FindTable("LITCOD"), ref, o.widths),
        promos_(dir, *FindTable("PROMOS"), ref, o.widths) {}

  // ATTACH is written last because its VISITNUM is the contact counter after all customers. Finish
  // is called on every writer before the counts are read.
  void Run() {
    WriteArticles();
    WriteContactTypes();
    for (int64_t i = 0; i < o_.customers; ++i) WriteCustomer(i);
    WriteAttach();
    for (TableWriter* w : Writers()) w->Finish();
  }

  // BuildDataset takes the summary's table list from these writers, in this order.
  std::vector<TableWriter*> Writers() {
    return {&client_, &stock_, &tarif_,  &com_,    &facta_,  &attach_, &fact_,
            &avo_,    &event_, &litige_, &litreg_, &litcod_, &promos_};
  }

 private:
  void WriteArticles() {
    for (const Article& a : articles_) {
      stock_.Begin();
      stock_.Text("STCOMMREF", a.ref);
      stock_.Text("STLIB", a.label);
      stock_.Number("STPRIXV", a.price);
      stock_.Number("STPRIXVNEW", a.new_price);
      // The price is written under both STPRIXV and STPRIXVTR, while TARIFT receives the new price
      // instead.
      stock_.Number("STPRIXVTR", a.price);
      stock_.Number("STCESSTR", a.cession);
      stock_.Number("POIDS", a.weight);
      stock_.Number("STTVA", a.vat);
      stock_.Text("STFAM_PROD", a.family);
      stock_.Append();
      tarif_.Begin();
      tarif_.Text("ARTICLE", a.ref);
      tarif_.Number("PRIX", a.new_price);
      tarif_.Append();
    }
  }

  void WriteContactTypes() {
    int code = 0;
    for (std::string_view t : kContactTypes) {
      litcod_.Begin();
      // Codes run from "01" to "08" in the order of kContactTypes.
      litcod_.Text("CODE", Padded(++code, 2));
      litcod_.Text("LIBELLE", t);
      litcod_.Append();
    }
    for (const Region& r : kRegions) {
      litreg_.Begin();
      litreg_.Text("REGION", r.code);
      litreg_.Text("LIBELLE", r.label);
      litreg_.Append();
    }
  }

  void WriteAttach() {
    attach_.Begin();
    // Set one year after the reference date.
    attach_.Day("DATE_MAX", ref_ + 365);
    attach_.Text("REGION", kRepresentative);
    attach_.Text("OWNER", kOwner);
    attach_.Text("PCON", RANDOM(PasswordKey(kDemoPassword), 6, kPadRange));
    attach_.Flag("LCD_SCREEN", false);
    // Stored as the customer count plus one, capped at 99999 by the min. For 500 customers it is
    // 501.
    attach_.Number("NUM_CLI", double(std::min<int64_t>(o_.customers % 100000 + 1, 99999)));
    attach_.Number("VISITNUM", visit_);
    attach_.Append();
  }

  std::string PersonName() {
    // The title follows the first-name list: "MME " for the 35 percent drawn as women, "M. "
    // otherwise.
    const bool woman = rng_.Percent(35);
    const std::string_view first = woman ? Pick(FemaleFirstNames()) : Pick(MaleFirstNames());
    return std::string(woman ? "MME " : "M. ") + std::string(first) + " " + std::string(Pick(Surnames()));
  }

  template <typename T>
  const T& Pick(std::span<const T> items) {
    return rng_.Pick(items);
  }

  void WriteCustomer(int64_t n) {
    Rng& r = rng_;
    // Every draw below is taken from rng_ in a fixed sequence, so adding or moving a draw changes
    // every record that follows for the same seed.
    Customer c;
    c.prospect = r.Percent(20);
    const Town& town = Pick(Towns());
    c.cp = std::string(town.cp);
    c.town = std::string(town.name);
    // Kind, department, two digits of the creating owner, five digits: the
    // owner digits step on every hundred thousand so that references stay unique.
    c.ref = std::string(c.prospect ? "P" : "C") + c.cp.substr(0, 2) + Padded(7 + n / 100000, 2) + Padded(n % 100000, 5);

    const std::string_view surname = Pick(Surnames());
    const Trade& trade = Pick(Trades());
    std::string form;
    // Cases 0 and 1 draw a legal form. Case 5 leaves the form empty, so CLIABV is written blank.
    switch (r.Below(8)) {
      case 0:
      case 1:
        form = std::string(Pick(LegalForms()));
        c.name = std::string(surname) + " " + std::string(trade.words);
        break;
      case 2:
        form = "SARL";
        c.name = std::string(surname) + " ET FILS";
        break;
      case 3:
        form = "SA";
        c.name = std::string(trade.words) + " " + std::string(surname);
        break;
      case 4:
        form = "ETS";
        c.name = std::string(surname) + " FRERES";
        break;
      case 5: c.name = "ENTREPRISE " + std::string(surname); break;
      case 6:
        form = "SARL";
        c.name = std::string(surname) + "-" + std::string(Pick(Surnames()));
        break;
      default:
        form = "EI";
        c.name = std::string(surname) + " " + std::string(Pick(MaleFirstNames()));
        break;
    }
    // Eighty-five percent of streets start with a number from 1 to 140.
    c.street = (r.Percent(85) ? std::to_string(r.Between(1, 140)) + " " : std::string()) +
               std::string(Pick(StreetKinds())) + " " + std::string(Pick(StreetNames()));
    // A second line is drawn 25 percent of the time. Otherwise, 8 percent of the rest get a
    // post-office box number.
    if (r.Percent(25))
      c.line2 = std::string(Pick(SecondLines()));
    else if (r.Percent(8))
      c.line2 = "BP " + std::to_string(r.Between(1, 400));
    c.phone = Phone(r, town.phone, PhoneArea(town.cp));

    const int status_roll = int(r.Below(100));
    c.live = status_roll >= 3;
    // A roll below 3 gives "3", from 3 to 12 gives "1", and the rest give a blank.
    const std::string status = status_roll < 3 ? "3" : status_roll < 13 ? "1" : " ";

    // Documents first: the customer's dates follow from them.
    Date last_order, last_visit, follow_up;
    double balance = 0;
    // Only live customers who are not prospects get invoices (zero to three), a credit note (8
    // percent) or an order in progress (25 percent). The latest date of an invoiced order or of
    // the order in progress becomes DCANNEE.
    if (!c.prospect && c.live) {
      const int invoices = int(r.Below(4));
      for (int k = 0; k < invoices; ++k) last_order = std::max(last_order, WriteInvoice(c));
      if (r.Percent(8)) WriteCredit(c);
      if (r.Percent(25)) {
        const auto [day, amount] = WriteOrder(c);
        last_order = std::max(last_order, day);
        // A deleted order adds 0 here, though its date still counts toward the last order date.
        balance += amount;
      }
    }
    if (c.live) {
      // Prospects get zero to two contacts, customers zero to three. The follow-up date is taken
      // from the contact with the latest written date.
      const int contacts = int(r.Below(c.prospect ? 3 : 4));
      for (int k = 0; k < contacts; ++k) {
        const auto [written, action] = WriteContact(c);
        if (written > last_visit) {
          last_visit = written;
          follow_up = action;
        }
      }
    }
    // Customers with no contact still get a last visit half the time, and a follow-up date 40
    // percent of the time.
    if (last_visit.empty() && r.Percent(50)) last_visit = RandomDay(r, ref_ - kHistoryDays, ref_ - 1);
    if (follow_up.empty() && r.Percent(40)) follow_up = RandomDay(r, ref_ - 365, ref_ + 90);
    if (r.Percent(6)) WritePromotions(c);

    TableWriter& w = client_;
    w.Begin();
    w.Text("CLIREF", c.ref);
    w.Text("CLINOM", c.name);
    w.Text("CLIABV", form);
    w.Text("CLICONTACT", PersonName());
    if (r.Percent(40)) w.Text("CLICONTAC2", PersonName());
    w.Text("CLIRUE", c.street);
    w.Text("CLIADS", c.line2);
    w.Text("CLICP", c.cp);
    w.Text("CLIVILLE", c.town);
    if (r.Percent(75)) {
      // The key is computed from the same digits written below, so the bank identifier stays
      // consistent.
      const std::string bank = Digits(r, 5), branch = Digits(r, 5), account = Digits(r, 11);
      w.Text("CLIBANK", Pick(Banks()));
      w.Text("CLIBANKADS", "AGENCE DE " + std::string(Pick(Towns()).name));
      w.Text("CLIBCODE", bank);
      w.Text("CLIBCGUI", branch);
      w.Text("CLIBNCPT", account);
      w.Text("CLIBRIB", RibKey(bank, branch, account));
    }
    w.Text("CLIPHONE", c.phone);
    if (r.Percent(30)) w.Text("CLIPHONED", Phone(r, town.phone, PhoneArea(town.cp)));
    if (r.Percent(60)) w.Text("CLIPHONEV", Mobile(r));
    if (r.Percent(50)) w.Text("CLIFAX", Phone(r, town.phone, PhoneArea(town.cp)));
    if (r.Percent(60)) {
      const std::string domain = Slug(c.name, 24) + ".fr";
      w.Text("CLIEMAIL", (r.Percent(50) ? std::string("contact") : Slug(surname, 12)) + "@" + domain);
    }
    // One customer in ten gets an empty trade code.
    w.Text("CLIPROFESS", r.Percent(10) ? std::string_view() : trade.code);
    // Every customer gets a SIRET, and so do half of the prospects.
    if (!c.prospect || r.Percent(50)) w.Text("CLISIRET", Siret(r));
    // Seventy percent fall in 1–12, 80 percent of the rest in 13–60 (24 percent overall), and the
    // remaining 6 percent in 61–450.
    const int64_t size = r.Percent(70) ? r.Between(1, 12) : r.Percent(80) ? r.Between(13, 60) : r.Between(61, 450);
    w.Text("CLITAILLE", RightAligned(size, 3));
    // The creation month lies between twenty years and thirty days before the reference date.
    w.Text("DATE_CRE", Mmaa(RandomDay(r, ref_ - 20 * 365, ref_ - 30)));
    w.Day("DCANNEE", last_order);
    w.Day("DERNVISIT", last_visit);
    w.Day("RELANCE", follow_up);
    if (r.Percent(70)) w.Memo("COMMENTAIR", Lines(r, CommentLines(), 1, 10));
    // Four percent get a risk code: "E" half of these times, "C" or "R" a quarter each.
    if (r.Percent(4)) w.Text("CLIRISQUE", r.Percent(50) ? "E" : r.Percent(50) ? "C" : "R");
    w.Text("CLISTATUS", status);
    w.Text("CLIREGION", r.Percent(90) ? kOwner : kOtherOwners[r.Below(std::size(kOtherOwners))]);
    // A random number below one billion, zero-padded to ten digits.
    w.Text("CNTRL", Padded(int64_t(r.Below(1000000000)), 10));
    w.Number("CLISOLDE", balance);
    const bool equipped = r.Percent(55);
    // Each of the eight slots always gets Q_ and QC_ values, zero when not drawn. Only equipped
    // customers can get nonzero counts or a competitor label.
    for (int k = 1; k <= 8; ++k) {
      const std::string d = std::to_string(k);
      w.Number("Q_" + d, equipped && r.Percent(35) ? double(r.Between(1, 40)) : 0);
      if (equipped && r.Percent(15)) {
        // The label index starts from the slot number and moves 0 to 2 places forward, wrapping
        // around the label list.
        w.Text("QL_" + d, CompetitorLabels()[(size_t(k) - 1 + r.Below(3)) % CompetitorLabels().size()]);
        w.Number("QC_" + d, double(r.Between(1, 12)));
      } else {
        w.Number("QC_" + d, 0);
      }
    }
    // Must come after every field is set and before Append. The number passed is the position the
    // record will take, one past the records already written, so customer records must be appended
    // in this order.
    ScrambleRecord(w, w.count() + 1);
    w.Append();
  }

  // Stores the identifying fields under the data set's key, as the
  // application keeps every record at rest.
  void ScrambleRecord(TableWriter& w, int64_t recno) {
    std::vector<NamedText> fields;
    // Reads back the clear values already set in the record for each field the scramble list
    // names, scrambles them together with the key and record number, and overwrites them.
    for (const ScrambledField& f : CustomerScrambledFields()) fields.push_back({f.name, std::string(w.Get(f.name))});
    ScrambleCustomerFields(fields, kDemoKey, recno);
    for (const NamedText& t : fields) w.Text(t.name, t.value);
    w.Flag("CLISCRAMBL", true);
  }

  // Writes one EVENT record per invoice, credit note, order that is not deleted, and contact, with
  // the document's reference in BONREF.
  void Event(const Customer& c, Date day, std::string_view type, std::string_view bonref) {
    event_.Begin();
    event_.Text("REFCLI", c.ref);
    event_.Day("D_CRE", day);
    event_.Text("TYPE", type);
    event_.Text("BONREF", bonref);
    event_.Append();
  }

  // The header fields every document of a customer shares.
  void Header(TableWriter& w, const Customer& c, Date day, double amount, int export_flag, double discount) {
    w.Text("REFCLI", c.ref);
    w.Day("D_COMM", day);
    w.Number("EXPORT", export_flag);
    w.Number("REM_SUP", discount);
    w.Number("MONTANT", amount);
    w.Text("REGION", kRepresentative);
    // Forty percent of documents get "CH. " followed by the first twelve characters of a street
    // name.
    if (rng_.Percent(40)) w.Text("CLI_COMM", "CH. " + std::string(Pick(StreetNames())).substr(0, 12));
    if (rng_.Percent(50)) {
      // Half the documents copy the customer's name and address as the delivery address.
      w.Text("LIVR_NOM", c.name);
      w.Text("LIVR_RUE", c.street);
      w.Text("LIVR_ADS", c.line2);
      w.Text("LIVR_CP", c.cp);
      w.Text("LIVR_VILLE", c.town);
    }
  }

  // A historic amount including VAT, as if from one to five article lines.
  std::pair<double, double> HistoricAmount() {
    double net = 0, weight = 0;
    const int lines = int(rng_.Between(1, 5));
    for (int k = 0; k < lines; ++k) {
      const Article& a = articles_[rng_.Below(articles_.size())];
      // Articles dearer than 300 are drawn in quantities from 1 to 3, all others from 1 to 12.
      const int64_t q = rng_.Between(1, a.price > 300 ? 3 : 12);
      net += a.price * double(q);
      weight += a.weight * double(q);
    }
    // Returns the amount including VAT and the total weight.
    return {Round2(net * (1 + kVatRate)), weight};
  }

  // Due dates: one to three instalments adding up to `total`.
  void DueDates(TableWriter& w, Date from, double total) {
    const int n = rng_.Percent(75) ? 1 : int(rng_.Between(2, 3));
    // One code is used for every instalment: "C" half the time, then "T" or "V" a quarter each.
    const std::string code = rng_.Percent(50) ? "C" : rng_.Percent(50) ? "T" : "V";
    double left = total;
    for (int k = 1; k <= n; ++k) {
      const std::string d = std::to_string(k);
      // Every part but the last is total / n rounded, and the last takes what is left, so the
      // parts add up: 100 over three gives 33.33, 33.33 and 33.34.
      const double part = k == n ? Round2(left) : Round2(total / n);
      left -= part;
      w.Text("CP" + d, code);
      w.Number("MECH" + d, part);
      // Instalment k falls due 30 × k days after the start date.
      w.Day("DECH" + d, from + 30 * k);
    }
  }

  Date WriteInvoice(const Customer& c) {
    if (invoice_ > kLastInvoice) return Date();
    const std::string number = std::to_string(invoice_++);
    const std::string suffix = rng_.Percent(90) ? "01" : "02";
    const Date billed = RandomDay(rng_, ref_ - kHistoryDays, ref_ - 1);
    // The order date is 2 to 20 days before the billing date, and this order date is what the
    // caller uses as the last order date.
    const Date ordered = billed - rng_.Between(2, 20);
    const auto [amount, weight] = HistoricAmount();
    const double discount = rng_.Percent(10) ? 5 : 0;
    TableWriter& w = fact_;
    w.Begin();
    // The order number is random and not taken from the order counter.
    w.Text("COMMANDE", "C" + Digits(rng_, 5));
    Header(w, c, ordered, amount, rng_.Percent(97) ? 1 : 0, discount);
    w.Text("C_STATUS", rng_.Percent(90) ? "60" : "50");
    w.Text("FACTURE", number);
    w.Text("ECH", suffix);
    w.Day("DFACT", billed);
    w.Number("TOT_POIDS", weight);
    // The due dates share the amount after the 5 percent discount, when one is drawn.
    DueDates(w, billed, Round2(amount * (1 - discount / 100)));
    // Marked only when the first due date, 30 days after billing, lies before the reference date,
    // and then 95 percent of the time.
    w.Flag("RECH1", billed + 30 < ref_ && rng_.Percent(95));
    w.Append();
    Event(c, billed, "FACTURE", number + "/" + suffix);
    return ordered;
  }

  void WriteCredit(const Customer& c) {
    if (credit_ > kLastCredit) return;
    const std::string number = std::to_string(credit_++);
    const Date day = RandomDay(rng_, ref_ - kHistoryDays, ref_ - 1);
    const auto [amount, weight] = HistoricAmount();
    TableWriter& w = avo_;
    w.Begin();
    // The credit amount is 30 percent of a historic amount.
    Header(w, c, day, Round2(amount * 0.3), 1, 0);
    w.Text("C_STATUS", "60");
    w.Text("FACTURE", number);
    w.Day("DFACT", day);
    w.Number("TOT_POIDS", 0);
    w.Flag("RECH1", true);
    w.Append();
    Event(c, day, "AVOIR", number);
  }

  // An order in progress with its lines; returns its date and the amount it
  // adds to the customer's balance (its amount to invoice).
  std::pair<Date, double> WriteOrder(const Customer& c) {
    if (order_ > kLastOrder) return {Date(), 0};
    const std::string number = "C" + Padded(order_++, 5);
    // Orders fall in the sixty days up to and including the reference date.
    const Date day = RandomDay(rng_, ref_ - 60, ref_);
    const int age = int(ref_ - day);
    // Orders under ten days old get "00". Older ones get "09" 40 percent of the time, "10" for 60
    // percent of the rest, and "15" otherwise. Any status can then be replaced by "40" four
    // percent of the time.
    std::string status = age < 10 ? "00" : rng_.Percent(40) ? "09" : rng_.Percent(60) ? "10" : "15";
    if (rng_.Percent(4)) status = "40";
    // Only orders with status "09" can be deleted, one in ten of them.
    const bool deleted = status == "09" && rng_.Percent(10);
    const int export_flag = rng_.Percent(97) ? 1 : 0;
    // The extra discount is a multiple of 2.5 from 2.5 to 12.5, or zero.
    const double discount = rng_.Percent(15) ? double(rng_.Between(1, 5)) * 2.5 : 0;

    // Lines: articles, now and then a text line or a line without price, and
    // the "+" line last.
    double net = 0, weight = 0;
    int line = 0;
    const int articles = int(rng_.Between(1, 6));
    for (int k = 0; k < articles; ++k) {
      // Fifteen percent of the time, a text line is inserted before the article line; it takes the
      // next line number.
      if (rng_.Percent(15)) Line(number, ++line, "*", std::string(Pick(OrderTextLines())), deleted);
      const Article& a = articles_[rng_.Below(articles_.size())];
      const int64_t q = rng_.Between(1, a.price > 300 ? 3 : 12);
      const int rem = rng_.Percent(70) ? 0 : int(rng_.Between(1, 6)) * 5;
      // The line discount is 0 or 5 to 30 percent. A price of 15.90 with 10 percent off and
      // quantity 2 gives 28.62.
      const double real = Round2(a.price * (100 - rem) / 100 * double(q));
      facta_.Begin();
      LineHead(number, ++line, a.ref, a.label);
      facta_.Number("QUANTITE", double(q));
      facta_.Number("PU", a.price);
      facta_.Text("REM_LINE", Padded(rem, 2));
      facta_.Number("PRIXREEL", real);
      // Lines of deleted orders get 99; otherwise 10 percent get 98.
      facta_.Number("REPORT", deleted ? 99 : rng_.Percent(10) ? 98 : 0);
      facta_.Number("LINETVA", a.vat);
      facta_.Text("FAM_PROD", a.family);
      // Lines of a deleted order are also marked as deleted records only when the order falls in
      // the same month as the reference date.
      if (deleted && int(ref_.month()) == int(day.month())) facta_.MarkDeleted();
      facta_.Append();
      net += real;
      weight += a.weight * double(q);
    }
    if (rng_.Percent(10)) Line(number, ++line, "-", "REPRISE ANCIEN MATERIEL", deleted);
    // The "+" line always carries number 99 and is never marked with REPORT 99, even on a deleted
    // order.
    Line(number, 99, "+", "", false);

    const double amount = Round2(net * (1 + (export_flag ? kVatRate : 0)));
    TableWriter& w = com_;
    w.Begin();
    w.Text("COMMANDE", number);
    Header(w, c, day, amount, export_flag, discount);
    w.Text("C_STATUS", status);
    w.Text("COMMENT", "TEL:" + c.phone);
    if (rng_.Percent(30)) w.Text("COMMENT2", OrderTextLines()[rng_.Below(OrderTextLines().size())]);
    w.Day("D_LIVR", day + rng_.Between(7, 30));
    w.Number("TOT_POIDS", weight);
    // What the customer owes for it: the amount less the extra discount, as
    // the order's save adds it to the balance and its due dates add up to.
    // Rounded in exact decimals, half away from zero, as the order's save
    // rounds it (a double product may fall just short of a half cent).
    const int64_t cents = std::llround(amount * 100), tenths_of_percent = std::llround(discount * 10);
    // Worked in integers: for 123.45 with 7.5 percent, 12345 × 925 + 500 = 11419625, divided by
    // 1000 gives 11419, so 114.19. With 1.00 and 2.5 percent, 97.5 cents rounds to 0.98.
    const double to_invoice = double((cents * (1000 - tenths_of_percent) + 500) / 1000) / 100;
    DueDates(w, day, to_invoice);
    w.Flag("RECH1", false);
    if (deleted) w.MarkDeleted();
    w.Append();
    // Deleted orders get no event and return 0 as the amount to invoice.
    if (!deleted) Event(c, day, "COMMANDE", number);
    return {day, deleted ? 0 : to_invoice};
  }

  void LineHead(const std::string& order, int line, std::string_view article, std::string_view label) {
    facta_.Text("FACTURE", order);
    facta_.Text("LIGNE", RightAligned(line, 2));
    facta_.Text("ARTICLE", article);
    facta_.Text("LIB", label);
    facta_.Text("TYPE", "1");
  }

  // A special line: "*" text, "-" without price, "+" the line for adding.
  void Line(const std::string& order, int line, std::string_view kind, const std::string& label, bool deleted) {
    facta_.Begin();
    LineHead(order, line, kind, label);
    facta_.Number("QUANTITE", 0);
    facta_.Number("PU", 0);
    facta_.Text("REM_LINE", "00");
    facta_.Number("PRIXREEL", 0);
    facta_.Number("REPORT", deleted && kind != "+" ? 99 : 0);
    facta_.Number("LINETVA", 1);
    facta_.Append();
  }

  // A contact or dispute with its event; returns its date and follow-up date.
  std::pair<Date, Date> WriteContact(const Customer& c) {
    // Only customers who are not prospects can have disputes, 10 percent of their contacts.
    const bool dispute = !c.prospect && rng_.Percent(10);
    const size_t types = std::size(kContactTypes);
    const std::string_view type = dispute ? kContactTypes[types - kDisputeTypes + rng_.Below(kDisputeTypes)]
                                          : kContactTypes[rng_.Below(types - kDisputeTypes)];
    const std::string code = "95" + Padded(visit_, 4);
    // The counter runs up to 9999 and then starts again at 1, so contact codes repeat in very
    // large data sets.
    visit_ = visit_ < kLastVisit ? visit_ + 1 : 1;
    const Date written = RandomDay(rng_, ref_ - kHistoryDays, ref_);
    // Seventy percent of contacts get an action date 7 to 90 days after they are written.
    const Date action = rng_.Percent(70) ? written + rng_.Between(7, 90) : Date();
    TableWriter& w = litige_;
    w.Begin();
    w.Text("CODE", code);
    w.Text("CLIENT", c.ref);
    w.Text("REGION", kRepresentative);
    w.Text("RESP", kOwner);
    w.Text("TYPE", type);
    w.Day("D_ECR", written);
    w.Day("A_DATE", action);
    if (dispute) {
      // Cites an invoice number already issued. If none has been issued yet, the max makes the
      // range just the first invoice number.
      w.Text("FACTURE", std::to_string(rng_.Between(kFirstInvoice, std::max(kFirstInvoice, invoice_ - 1))) + "/01");
      w.Number("MONTANT", Round2(double(rng_.Between(5000, 500000)) / 100));
      w.Memo("COMMENTAIR", Lines(rng_, DisputeLines(), 1, 4));
    } else {
      w.Number("MONTANT", 0);
      if (rng_.Percent(80)) w.Memo("COMMENTAIR", Lines(rng_, ContactLines(), 1, 4));
    }
    w.Append();
    Event(c, written, type, code);
    return {written, action};
  }

  // Promotion prices on a few articles, some current, some past or to come.
  void WritePromotions(const Customer& c) {
    const int n = int(rng_.Between(1, 3));
    // The articles are taken seven places apart from a random start, wrapping around the price
    // list.
    const size_t first = rng_.Below(articles_.size());
    for (int k = 0; k < n; ++k) {
      const Article& a = articles_[(first + size_t(k) * 7) % articles_.size()];
      Date from, to;
      // Case 0 (a quarter) is a promotion already over, case 1 (a quarter) one still to come, and
      // the other two cases (half) one running at the reference date.
      switch (rng_.Below(4)) {
        case 0:
          from = ref_ - rng_.Between(60, 400);
          to = from + rng_.Between(14, 45);
          break;  // over
        case 1:
          from = ref_ + rng_.Between(5, 60);
          to = from + rng_.Between(14, 60);
          break;  // to come
        default:
          from = ref_ - rng_.Between(0, 30);
          to = ref_ + rng_.Between(0, 90);
          break;  // running
      }
      promos_.Begin();
      promos_.Text("REFCLI", c.ref);
      promos_.Text("ARTICLE", a.ref);
      // The price is 80 to 91 percent of the list price, floored and ending in .50: 15.90 at 80
      // percent gives 12.72, so 12.50.
      promos_.Number("PRIXPROMO", std::floor(a.price * (0.80 + 0.01 * double(rng_.Below(12)))) + 0.50);
      promos_.Day("D_DEBUT", from);
      promos_.Day("D_FIN", to);
      promos_.Append();
    }
  }

  DatasetOptions o_;
  Date ref_;
  Rng rng_;
  std::vector<Article> articles_;
  // Document counters carried across all customers, so numbers are unique in each data set.
  int64_t invoice_ = kFirstInvoice;
  int64_t credit_ = kFirstCredit;
  int64_t order_ = 1;
  int visit_ = 1;
  TableWriter client_, stock_, tarif_, com_, facta_, attach_, fact_, avo_, event_, litige_, litreg_, litcod_, promos_;
};

}  // namespace

Date DefaultReferenceDate() { return Date::FromYmd(2026, 11, 2); }

DatasetSummary BuildDataset(const std::string& dir, const DatasetOptions& options) {
  // Checked before any file is created, so an out-of-range count writes nothing.
  if (options.customers < 1 || options.customers > kMaxCustomers)
    throw std::invalid_argument("customers must be between 1 and " + std::to_string(kMaxCustomers));
  DatasetSummary s;
  s.reference = options.reference.empty() ? DefaultReferenceDate() : options.reference;
  {
    // The block ends the builder's life, and so its writers', before any index is built from the
    // tables.
    Builder b(dir, options, s.reference);
    b.Run();
    for (TableWriter* w : b.Writers()) {
      // Each table's name in the summary is its file name without directory or extension.
      const std::string name = std::filesystem::path(w->path()).stem().string();
      s.tables.push_back({name, w->count()});
    }
  }
  for (const toolkit::TableDef& t : toolkit::Tables()) {
    // Work files get no index, just as they get no table here.
    if (t.work_file) continue;
    for (IndexBuilt& ix : BuildTableIndexes(dir, t, options.index_memory)) s.indexes.push_back(std::move(ix));
  }
  return s;
}

}  // namespace veldor::dataset
