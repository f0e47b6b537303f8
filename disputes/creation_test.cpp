// Recording a contact or a dispute from the customer menu: the type menu,
// the code drawn from the configuration counter, the record, its event and
// the customer's dates; and two stations recording at the same moment.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "disputes/disputes.h"
#include "disputes/record_fixture.h"

namespace veldor::disputes {
namespace {

// The work areas of the catalogue the record tables open in.
constexpr int kLitigeArea = 20, kLitregArea = 21, kLitcodArea = 22;

using testing::ChooseType;
using testing::OpenForContact;
using testing::RecordFixture;

void ExpectRecordTablesClosed(Session& s) {
  for (int area : {kLitigeArea, kLitregArea, kLitcodArea}) EXPECT_EQ(s.ws.Area(area), nullptr) << area;
}

std::string Client(RecordFixture& f, std::string_view field) {
  const Value v = f.s.ws.Area(testing::kClientArea)->FieldGet(field);
  return v.is_str() ? v.str() : v.date().Dtos();
}

TEST(RecordContact, AVisitGetsItsCodeItsEventAndTheCustomersDates) {
  RecordFixture f(12);
  f.Customer(1);
  OpenForContact(f.s);
  // The writing date as proposed, a follow-up date, a comment, the alarm.
  f.Keys(ChooseType(1) + "{Enter}050424{Enter}Vu le gerant{CtrlW}{Esc}");
  const std::string before = test::SessionState(f.s);

  CRELIT(f.s, testing::CurrentCustomer(f.s));

  EXPECT_EQ(test::SessionState(f.s), before);
  ExpectRecordTablesClosed(f.s);
  // The menu, then the form in its window as the user met them.
  EXPECT_TRUE(f.device->Showed(3, "C O N T A C T  - CREATION"));
  EXPECT_TRUE(f.device->ShowedAnywhere("R E T O U R"));
  const std::vector<std::string> form = f.device->FrameWith("CREATION VISITE");
  ASSERT_FALSE(form.empty());
  const struct {
    int row, col;
    std::string text;
  } cells[] = {
      {2, 2, "DATE   : "},      {2, 12, "15/03/24"},   {2, 40, "ACTION AVANT LE :"},
      {4, 2, "CLIENT :"},       {4, 11, "C000000001"}, {4, 23, "SARL   DUPONT"},
      {6, 2, "VRP    :"},       {6, 11, "0042"},       {6, 17, "CODE :"},
      {6, 24, "950012"},        {6, 32, "TYPE :"},     {6, 39, "VISITE"},
      {11, 1, "COMMENTAIRE :"},
  };
  for (const auto& c : cells) EXPECT_EQ(form[size_t(c.row)].substr(size_t(c.col), c.text.size()), c.text) << c.text;
  EXPECT_EQ(form[8].find("FACTURE"), std::string::npos) << "a visit has no invoice";
  EXPECT_TRUE(f.device->Showed(23, 31, "   F1 pour Aide   "));
  EXPECT_TRUE(f.device->ShowedAnywhere("CONTACT ENREGISTRE"));

  const auto litige = f.Stored("LITIGE");
  ASSERT_EQ(litige.size(), 1u);
  EXPECT_EQ(litige[0].at("CODE"), "950012");
  EXPECT_EQ(litige[0].at("CLIENT"), "C000000001");
  EXPECT_EQ(litige[0].at("REGION"), "0042");
  EXPECT_EQ(litige[0].at("RESP"), "R042");
  EXPECT_EQ(litige[0].at("TYPE"), "VISITE");
  EXPECT_EQ(litige[0].at("D_ECR"), "20240315");
  EXPECT_EQ(litige[0].at("A_DATE"), "20240405");
  EXPECT_EQ(litige[0].at("COMMENTAIR"), "Vu le gerant");
  const auto event = f.Stored("EVENT");
  ASSERT_EQ(event.size(), 1u);
  EXPECT_EQ(event[0].at("REFCLI"), "C000000001");
  EXPECT_EQ(event[0].at("D_CRE"), "20240315");
  EXPECT_EQ(event[0].at("TYPE"), "VISITE");
  EXPECT_EQ(event[0].at("BONREF"), "950012");
  EXPECT_EQ(f.VisitNumber(), 13);
  EXPECT_EQ(Client(f, "DERNVISIT"), "20240315");
  EXPECT_EQ(Client(f, "RELANCE"), "20240405");
  EXPECT_EQ(Client(f, "CLISTATUS"), "1");
}

// A visit typed in late, dated before the customer's last visit (01/03/24):
// the last visit stays the latest one; its follow-up date (05/04/24),
// earlier than the customer's (10/04/24), comes forward, as a change of the
// record would bring it.
TEST(RecordContact, ABackdatedContactLeavesTheLastVisitAndBringsTheFollowUpForward) {
  RecordFixture f(12);
  f.Customer(1);
  OpenForContact(f.s);
  f.Keys(ChooseType(1) + "100224{Enter}050424{Enter}En retard{CtrlW}{Esc}");
  CRELIT(f.s, testing::CurrentCustomer(f.s));
  const auto litige = f.Stored("LITIGE");
  ASSERT_EQ(litige.size(), 1u);
  EXPECT_EQ(litige[0].at("D_ECR"), "20240210");
  EXPECT_EQ(f.Stored("EVENT").at(0).at("D_CRE"), "20240210");
  EXPECT_EQ(Client(f, "DERNVISIT"), "20240301");
  EXPECT_EQ(Client(f, "RELANCE"), "20240405");
  EXPECT_EQ(Client(f, "CLISTATUS"), "1");
}

TEST(RecordContact, EscOrTheReturnLineInTheTypeMenuCreatesNothing) {
  for (const char* keys : {"{Esc}", "{Enter}"}) {
    SCOPED_TRACE(keys);
    RecordFixture f(12);
    f.Customer(1);
    OpenForContact(f.s);
    f.Keys(keys);
    CRELIT(f.s, testing::CurrentCustomer(f.s));
    ExpectRecordTablesClosed(f.s);
    EXPECT_TRUE(f.Stored("LITIGE").empty());
    EXPECT_TRUE(f.Stored("EVENT").empty());
    EXPECT_EQ(f.VisitNumber(), 12) << "no number used";
    EXPECT_EQ(Client(f, "RELANCE"), "20240410");
    EXPECT_EQ(Client(f, "CLISTATUS"), " ");
  }
}

// The code from the counter, and the counter after it; Esc in the form
// keeps the record as appended (no follow-up date, which empties the
// customer's), with its event.
TEST(RecordContact, TheCodeComesFromTheCounterWhichWraps) {
  const struct {
    int counter;
    std::string code;
    int next;
  } cases[] = {
      {12, "950012", 13}, {9999, "959999", 1}, {0, "950001", 2},  // a new configuration record
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counter);
    RecordFixture f(c.counter);
    f.Customer(1);
    OpenForContact(f.s);
    f.Keys(ChooseType(2) + "{Esc}{Esc}");
    CRELIT(f.s, testing::CurrentCustomer(f.s));
    const auto litige = f.Stored("LITIGE");
    ASSERT_EQ(litige.size(), 1u);
    EXPECT_EQ(litige[0].at("CODE"), c.code);
    EXPECT_EQ(litige[0].at("TYPE"), "TELEPHONE");
    EXPECT_EQ(litige[0].at("A_DATE"), "        ");
    const auto event = f.Stored("EVENT");
    ASSERT_EQ(event.size(), 1u);
    EXPECT_EQ(event[0].at("BONREF"), c.code);
    EXPECT_EQ(f.VisitNumber(), c.next);
    EXPECT_EQ(Client(f, "DERNVISIT"), "20240315");
    EXPECT_EQ(Client(f, "RELANCE"), "        ");
  }
}

TEST(RecordContact, ADisputeTakesItsInvoiceAndAmount) {
  RecordFixture f(40);
  f.Customer(2);
  OpenForContact(f.s);
  f.Keys(ChooseType(3) + "{Enter}{Enter}F12345{Enter}1234.5{Enter}Relance faite{CtrlW}{Esc}");
  CRELIT(f.s, testing::CurrentCustomer(f.s));

  const std::vector<std::string> form = f.device->FrameWith("CREATION IMPAYEE");
  ASSERT_FALSE(form.empty());
  EXPECT_EQ(form[8].substr(2, 8), "FACTURE:");
  EXPECT_EQ(form[8].substr(22, 8), "MONTANT:");
  EXPECT_EQ(form[4].substr(23, 13), "SA     MARTIN") << "the abbreviation as wide as its field";
  const auto litige = f.Stored("LITIGE");
  ASSERT_EQ(litige.size(), 1u);
  EXPECT_EQ(litige[0].at("TYPE"), "IMPAYEE");
  EXPECT_EQ(litige[0].at("FACTURE"), "F12345");
  EXPECT_EQ(litige[0].at("MONTANT"), "1234.50");
  EXPECT_EQ(litige[0].at("COMMENTAIR"), "Relance faite");
  EXPECT_EQ(f.Stored("EVENT").at(0).at("TYPE"), "IMPAYEE");

  // Shown again, the amount stands in its field's width.
  f.Zoom(1, 1);
  EXPECT_EQ(f.At(8, 11, 9), "F12345   ");
  EXPECT_EQ(f.At(8, 31, 12), "     1234.50");
  LIT_CLOSE(f.s);
}

// Another station drawing its own number holds the configuration table:
// this one waits with its notice, then takes the number after the other's.
TEST(RecordContact, WaitsForTheConfigurationWhileAnotherStationHoldsIt) {
  RecordFixture f(12);
  f.Customer(1);
  OpenForContact(f.s);
  auto other = std::make_unique<store::Workspace>();
  ASSERT_TRUE(other->Use(f.Data("ATTACH.DBF"), "ATTACH", true));
  int waits = 0;
  f.device->at_wait = [&](const console::Screen& screen) {
    if (!screen.RowText(0).starts_with("VEROUILLAGE ATTACH")) return;
    ++waits;
    if (waits < 3) return;  // the other station takes its time
    other->Current().GoTop();
    other->Current().FieldPut("VISITNUM", Value::Num(13));
    other.reset();
  };
  f.Keys(ChooseType(1) + "{Esc}{Esc}");

  CRELIT(f.s, testing::CurrentCustomer(f.s));

  EXPECT_EQ(waits, 3);
  EXPECT_EQ(f.Stored("LITIGE").at(0).at("CODE"), "950013");
  EXPECT_EQ(f.Stored("EVENT").at(0).at("BONREF"), "950013");
  EXPECT_EQ(f.VisitNumber(), 14);
}

// One station recording `count` contacts for the customer of CLIENT record
// `customer`, as a process of its own over the shared data folder, once
// `start` is closed by the parent. Returns the process's exit status.
int Station(const test::StationDir& dir, int64_t customer, int count, int start) {
  try {
    char go = 0;
    if (read(start, &go, 1) < 0) return 3;
    std::string keys;
    for (int i = 0; i < count; ++i) keys += ChooseType(1) + "{Esc}{Esc}";
    // Every other station reaches the folder through the share's other client.
    const auto data = customer % 2 == 0 ? test::OtherClient(dir.data()) : dir.data();
    Session s(test::MakeDevice<test::PatientTypist>(keys), Paths(data, dir.local()), [] { return test::RigDate(); });
    s.ws.set_deleted(true);
    s.con.settings().confirm = true;
    s.pub.M_Reg = Value::Str("0042");
    toolkit::NET_USE(s, testing::kClientArea, "CLIENT", false, "CLIREF");
    s.ws.Current().Goto(customer);
    toolkit::REC_LOCK(s);
    for (int i = 0; i < count; ++i) {
      OpenForContact(s);
      CRELIT(s, testing::CurrentCustomer(s));
      s.ws.Close(testing::kEventArea);
    }
    s.ws.CloseAll();
    return 0;
  } catch (...) {
    return 2;
  }
}

TEST(RecordContact, TwoStationsAtTheSameMomentGetDistinctCodesAndEveryEvent) {
  constexpr int kEach = 25;
  RecordFixture f(9990);  // the counter wraps on the way
  f.s.ws.CloseAll();
  // The record tables' index files are there, as after a first contact.
  LIT_INIT(f.s);
  LIT_CLOSE(f.s);

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::vector<pid_t> stations;
  for (int64_t customer : {1, 2}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipe_fds[1]);
      _exit(Station(f.dir, customer, kEach, pipe_fds[0]));
    }
    stations.push_back(pid);
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);  // both stations start now
  for (pid_t pid : stations) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  const auto litige = f.Stored("LITIGE");
  const auto events = f.Stored("EVENT");
  ASSERT_EQ(litige.size(), size_t(2 * kEach));
  ASSERT_EQ(events.size(), size_t(2 * kEach));
  std::set<std::pair<std::string, std::string>> records, mirrored;
  for (const auto& r : litige) records.insert({r.at("CODE"), r.at("CLIENT")});
  for (const auto& e : events) mirrored.insert({e.at("BONREF"), e.at("REFCLI")});
  std::set<std::string> codes;
  for (const auto& [code, client] : records) codes.insert(code);
  EXPECT_EQ(codes.size(), size_t(2 * kEach)) << "a number was given twice";
  EXPECT_EQ(mirrored, records) << "every record has its event";
  EXPECT_EQ(codes.count("959999"), 1u);
  EXPECT_EQ(codes.count("950001"), 1u);
  EXPECT_EQ(f.VisitNumber(), 9990 + 2 * kEach - 9999);

  // The index files of both tables hold every record.
  store::Workspace other;
  other.Use(f.Data("EVENT.DBF"), "EVENT", false);
  other.Current().SetIndex(f.Data("EVENT.NTX"));
  other.Current().SetIndex(f.Data("EVECODE.NTX"));
  EXPECT_EQ(other.Current().VerifyOrder(1), "");
  EXPECT_EQ(other.Current().VerifyOrder(2), "");
  other.Select(2);
  other.Use(f.Data("LITIGE.DBF"), "LITIGE", false);
  for (const char* tag : {"LITIGE", "LITDATE", "LITCLI"}) other.Current().SetIndex(f.Data(std::string(tag) + ".NTX"));
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(other.Current().VerifyOrder(n), "") << n;
}

// Forks one Station per customer, all starting at once, and waits for them.
void RunStations(const test::StationDir& dir, const std::vector<int64_t>& customers, int each) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::vector<pid_t> stations;
  for (int64_t customer : customers) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipe_fds[1]);
      _exit(Station(dir, customer, each, pipe_fds[0]));
    }
    stations.push_back(pid);
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  for (pid_t pid : stations) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A counter left blank or at zero (a configuration rewritten by hand, or
// a new one over old records) never hands out a code a record carries:
// two stations recording at once after it go on past the highest code,
// and a counter put back onto live codes passes over them.
TEST(RecordContact, ABlankOrZeroCounterNeverGivesALiveCode) {
  for (const bool blank : {true, false}) {
    SCOPED_TRACE(blank ? "blank" : "zero");
    RecordFixture f(1);
    f.s.ws.CloseAll();
    LIT_INIT(f.s);
    LIT_CLOSE(f.s);
    RunStations(f.dir, {1}, 3);  // 950001 to 950003
    {
      store::Workspace ws;
      ws.Use(f.Data("ATTACH.DBF"), "ATTACH", true);
      ws.Current().GoTop();
      ws.Current().FieldPut("VISITNUM", blank ? Value() : Value::Num(0));
      ws.CloseAll();
    }
    RunStations(f.dir, {1, 2}, 2);
    std::set<std::string> codes;
    for (const auto& r : f.Stored("LITIGE")) codes.insert(r.at("CODE"));
    EXPECT_EQ(codes, (std::set<std::string>{"950001", "950002", "950003", "950004", "950005", "950006", "950007"}));

    // The counter put back on live codes: they are passed over.
    {
      store::Workspace ws;
      ws.Use(f.Data("ATTACH.DBF"), "ATTACH", true);
      ws.Current().GoTop();
      ws.Current().FieldPut("VISITNUM", Value::Num(6));
      ws.CloseAll();
    }
    RunStations(f.dir, {2}, 1);
    codes.clear();
    for (const auto& r : f.Stored("LITIGE")) codes.insert(r.at("CODE"));
    EXPECT_EQ(codes.size(), 8u);
    EXPECT_EQ(codes.count("950008"), 1u);
    EXPECT_EQ(f.VisitNumber(), 9);
  }
}

}  // namespace
}  // namespace veldor::disputes
