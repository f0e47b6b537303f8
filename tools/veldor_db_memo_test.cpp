// Six veldor-db processes appending records with memos to one table at
// once, as stations share a contact table: none refused, none lost.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/workspace.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

using test::RunTool;
using test::ScratchDir;
using test::ShellQuote;

TEST(VeldorDbMemo, SixWritersAppendingMemosAtOnceLoseAndRefuseNothing) {
  constexpr int kWriters = 6, kAppends = 60;
  ScratchDir dir;
  const std::string table = dir / "LITIGE.DBF";
  {
    Workspace ws;
    ws.CreateTable(table, {{"CODE", 'C', 8, 0}, {"COMMENTAIR", 'M', 10, 0}});
  }
  // Texts of one to three blocks, so that appends of several blocks
  // interleave with short ones.
  const auto text = [](int w, int i) {
    return "W" + std::to_string(w) + "-" + std::to_string(i) + std::string(size_t(i % 3) * 400, 'x');
  };
  std::string errors[kWriters];
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < kAppends; ++i) {
        const std::string code = std::to_string(w) + "-" + std::to_string(i);
        const test::ToolRun r = RunTool("veldor-db", "append " + ShellQuote(table) + " CODE=" + code + " " +
                                                         ShellQuote("COMMENTAIR=" + text(w, i)));
        if (r.status != 0) errors[w] += code + ": " + r.err;
      }
    });
  for (auto& t : writers) t.join();
  for (const std::string& e : errors) EXPECT_EQ(e, "");

  Workspace ws;
  ASSERT_TRUE(ws.Use(table, "", false));
  WorkArea& a = ws.Current();
  std::map<std::string, std::string> found;
  for (a.GoTop(); !a.Eof(); a.Skip(1)) found[a.FieldGet("CODE").str()] = a.FieldGet("COMMENTAIR").str();
  EXPECT_EQ(a.LastRec(), kWriters * kAppends);
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kAppends; ++i) {
      std::string code = std::to_string(w) + "-" + std::to_string(i);
      code.resize(8, ' ');
      EXPECT_EQ(found[code], text(w, i)) << code;
    }
}

}  // namespace
}  // namespace veldor::store
