#include "session/testing/session_rig.h"

#include <cstdlib>

namespace veldor::test {

StationDir::StationDir(std::string_view tag) : ScratchDir(tag), local_(tag, Place::kLocal) {
  std::filesystem::create_directories(data());
  std::filesystem::create_directories(local());
  // On the share, the verdict `make test-share` got from its check of the
  // share before the tests, as head office leaves it in a data folder.
  if (const char* verdict = std::getenv("VELDOR_SHARE_VERDICT"); verdict != nullptr && OnShare())
    std::filesystem::copy_file(verdict, data() / std::filesystem::path(verdict).filename());
}

Date RigDate() { return Date::FromYmd(2024, 3, 15); }

std::string SessionState(Session& s) {
  console::Console& con = s.con;
  const console::Console::Settings& set = con.settings();
  std::string out = "area " + std::to_string(s.ws.Selected()) + ", colour " + con.Color() + ", cursor " +
                    (con.CursorOn() ? "on" : "off") + ", settings " + (set.confirm ? "C" : "c") +
                    (set.scoreboard ? "S" : "s") + (set.wrap ? "W" : "w") + (set.intensity ? "I" : "i") +
                    (set.insert ? "N" : "n") + ", escape " + (s.GetList.escape() ? "on" : "off") + ", burst " +
                    std::to_string(con.DispDepth()) + ", keys";
  for (int n = 1; n <= 10; ++n)
    if (con.KeyBinding(console::key::F(n)) != nullptr) out += " F" + std::to_string(n);
  if (con.KeyBinding(console::key::kEnter) != nullptr) out += " Enter";
  return out;
}

}  // namespace veldor::test
