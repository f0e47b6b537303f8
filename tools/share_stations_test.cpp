// Four stations changing the same tables through veldor-db at once, two
// through each client of the file share when the tests run on one (`make
// test-share`), all on the local disk otherwise: appends with a memo,
// appends with three indexes, and changes of the records appended. Every
// change the tool reported as done must be in the files afterwards, and
// every index exact.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/share_probe.h"
#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

using test::RunTool;
using test::ScratchDir;
using test::ShellQuote;

constexpr int kStations = 4;
constexpr int kRounds = 30;

// What one station was told of its work.
struct Told {
  int operations = 0;
  int refused = 0;
  std::vector<std::string> refusals;              // the first few, for the report
  std::map<std::string, std::string> memo_names;  // NOM -> NOTE, appends reported done
  std::map<std::string, int> indexed;             // NOM -> VAL, appends and changes reported done
};

std::string Trim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void Refused(Told& told, const test::ToolRun& r) {
  ++told.refused;
  if (told.refusals.size() < 3) told.refusals.push_back(r.err);
}

// One station's rounds, through the folder `dir` (its client's mount).
Told Work(const std::string& dir, int station) {
  Told told;
  const std::string memo = ShellQuote(dir + "/M.DBF"), table = ShellQuote(dir + "/X.DBF");
  std::string indexes;
  for (const char* tag : {"X1", "X2", "X3"}) indexes += " --index " + ShellQuote(dir + "/" + tag + ".NTX");
  for (int i = 0; i < kRounds; ++i) {
    const std::string name = "S" + std::to_string(station) + "-" + std::to_string(i);
    ++told.operations;
    test::ToolRun r = RunTool("veldor-db", "append " + memo + " NOM=" + name + " " + ShellQuote("NOTE=memo " + name));
    if (r.status == 0)
      told.memo_names[name] = "memo " + name;
    else
      Refused(told, r);

    ++told.operations;
    r = RunTool("veldor-db", "append " + table + indexes + " NOM=" + name + " CP=" + std::to_string(69000 + i) +
                                 " VAL=" + std::to_string(i));
    if (r.status != 0) {
      Refused(told, r);
      continue;
    }
    told.indexed[name] = i;
    const std::string recno = Trim(r.out.substr(0, r.out.find('\n')));

    ++told.operations;
    r = RunTool("veldor-db", "set " + table + indexes + " " + recno + " VAL=" + std::to_string(1000 + i) +
                                 " CP=" + std::to_string(38000 + i));
    if (r.status == 0)
      told.indexed[name] = 1000 + i;
    else
      Refused(told, r);
  }
  return told;
}

TEST(ShareStations, ChangesReportedDoneAreAllInTheFilesAndEveryIndexIsExact) {
  ScratchDir dir("share-stations");
  {
    Workspace ws;
    ws.CreateTable(dir / "M.DBF", {{"NOM", 'C', 12, 0}, {"NOTE", 'M', 10, 0}});
    ws.CreateTable(dir / "X.DBF", {{"NOM", 'C', 12, 0}, {"CP", 'C', 5, 0}, {"VAL", 'N', 6, 0}});
  }
  for (const auto& [tag, key] :
       std::map<std::string, std::string>{{"X1", "NOM"}, {"X2", "CP+NOM"}, {"X3", "STR(VAL,6)+NOM"}}) {
    const test::ToolRun r = RunTool("veldor-db", "index " + ShellQuote(dir / "X.DBF") + " " +
                                                     ShellQuote(dir / (tag + ".NTX")) + " " + ShellQuote(key));
    ASSERT_EQ(r.status, 0) << r.err;
  }

  std::vector<Told> told(kStations);
  {
    std::vector<std::jthread> stations;
    for (int s = 0; s < kStations; ++s)
      stations.emplace_back([&, s] {
        // Stations 1 and 3 go through the share's other client.
        told[size_t(s)] = Work(s % 2 == 0 ? dir.str() : test::OtherClient(dir.path()).string(), s);
      });
  }

  int operations = 0, refused = 0, lost = 0;
  std::map<std::string, std::string> notes;
  std::map<std::string, int> values;
  {
    Workspace ws;
    ws.set_deleted(true);
    ASSERT_TRUE(ws.Use(dir / "M.DBF"));
    for (WorkArea& a = ws.Current(); !a.Eof(); a.Skip())
      notes[Trim(a.FieldGet("NOM").str())] = a.FieldGet("NOTE").str();
    ws.Select(2);
    ASSERT_TRUE(ws.Use(dir / "X.DBF"));
    for (WorkArea& a = ws.Current(); !a.Eof(); a.Skip()) {
      const std::string name = Trim(a.FieldGet("NOM").str());
      EXPECT_FALSE(values.contains(name)) << name << " appended twice";
      values[name] = int(a.FieldGet("VAL").num());
    }
  }
  for (const Told& t : told) {
    operations += t.operations;
    refused += t.refused;
    for (const std::string& why : t.refusals) ADD_FAILURE() << "refused: " << why;
    for (const auto& [name, note] : t.memo_names) {
      const auto found = notes.find(name);
      if (found == notes.end() || found->second != note) {
        ++lost;
        ADD_FAILURE() << name << " (memo table) reported done, then gone";
      }
    }
    for (const auto& [name, value] : t.indexed) {
      const auto found = values.find(name);
      if (found == values.end() || found->second != value) {
        ++lost;
        ADD_FAILURE() << name << " (indexed table) reported done with " << value << ", found "
                      << (found == values.end() ? std::string("nothing") : std::to_string(found->second));
      }
    }
  }
  const test::ToolRun check =
      RunTool("veldor-db", "check " + ShellQuote(dir / "X.DBF") + " " + ShellQuote(dir / "X1.NTX") + " " +
                               ShellQuote(dir / "X2.NTX") + " " + ShellQuote(dir / "X3.NTX"));
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  std::printf("share stations (%s): %d operations, %d refused, %d lost, indexes %s\n",
              test::OnShare() ? "two clients of the share" : "one local disk", operations, refused, lost,
              check.status == 0 ? "exact" : "FAULTY");
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(lost, 0);
}

// Head office's check, one station on each client at once: they count up
// together, find the folder fit (a local disk or the share in the settings
// the tests mount it with), and leave nothing behind but the verdict.
TEST(ShareCheck, TwoStationsFindTheFolderFitAndLeaveOnlyTheVerdict) {
  ScratchDir dir("share-check");
  test::ToolRun runs[2];
  {
    std::jthread other([&] {
      runs[1] =
          RunTool("veldor-db", "share-check " + ShellQuote(test::OtherClient(dir.path()).string()) + " --rounds 40");
    });
    runs[0] = RunTool("veldor-db", "share-check " + ShellQuote(dir.str()) + " --rounds 40");
  }
  for (const test::ToolRun& r : runs) {
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("took 40 turns"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("share-check: fit:"), std::string::npos) << r.out;
  }
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{kShareVerdictFile});
  const auto verdict = ReadShareVerdict(dir.str());
  ASSERT_TRUE(verdict.has_value());
  EXPECT_TRUE(verdict->fit);
  EXPECT_EQ(verdict->file_system, test::OnShare() ? "fuse" : "local");
  EXPECT_EQ(verdict->date.size(), 19u);
}

}  // namespace
}  // namespace veldor::store
