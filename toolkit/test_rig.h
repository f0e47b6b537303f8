#pragma once
// The session rig of the toolkit's tests: its device also remembers each
// wait for a key.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/headless.h"
#include "session/guards.h"
#include "session/testing/session_rig.h"

namespace veldor::toolkit::testing {

// The headless device, also remembering each wait for a key: its time-out
// and what row 0 showed when it began (the lock notices live there).
class RecordingBackend : public console::HeadlessBackend {
 public:
  struct Wait {
    int timeout_ms;
    std::string row0;
  };
  RecordingBackend(std::vector<int> keys, Options options) : HeadlessBackend(std::move(keys), options) {}
  void Present(const console::Screen& s) override {
    row0_ = s.RowText(0);
    HeadlessBackend::Present(s);
  }
  int ReadKey(int timeout_ms) override {
    waits.push_back({timeout_ms, row0_});
    if (on_wait) on_wait(int(waits.size()));
    return HeadlessBackend::ReadKey(timeout_ms);
  }
  std::vector<Wait> waits;
  // Called at each wait with the number of waits so far: lets a test make
  // another user act at a chosen moment without threads.
  std::function<void(int)> on_wait;

 private:
  std::string row0_;
};

// The session rig with the recording device, and the code tables the
// toolkit's menus read.
class Rig : public test::SessionRig<RecordingBackend> {
 public:
  // sleep: timed waits sleep for real when the script has no key left (the
  // lock tests need the other holder to get time to let go).
  explicit Rig(std::string_view script = "", bool sleep = false, bool color = true)
      : SessionRig(test::MakeDevice<RecordingBackend>(script, {.color = color, .sleep = sleep})) {}

  // Creates `file` (".DBF" added) in the data folder with CODE C(code_len)
  // and LIBELLE C(20), one record per code ("LIBELLE " + code).
  void MakeCodeTable(std::string_view file, const std::vector<std::string>& codes, int code_len = 2) {
    const std::string path = Data(std::string(file) + ".DBF");
    const AreaGuard home(s);
    s.ws.CreateTable(path, {{"CODE", 'C', code_len, 0}, {"LIBELLE", 'C', 20, 0}});
    s.ws.Select(0);
    s.ws.Use(path, "", true);
    for (const std::string& code : codes) {
      s.ws.Current().AppendBlank();
      s.ws.Current().FieldPut("CODE", Value::Str(code));
      s.ws.Current().FieldPut("LIBELLE", Value::Str("LIBELLE " + code));
    }
    s.ws.Close();
  }
};

}  // namespace veldor::toolkit::testing
