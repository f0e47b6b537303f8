#pragma once
// A session on the headless console over a scratch data folder, for the
// toolkit's tests.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/attr.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "session/session.h"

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

// A fresh folder holding the data folder and the local drive, removed with
// everything in it when the rig dies; a session over it with a fixed date.
class Rig {
 public:
  // sleep: timed waits sleep for real when the script has no key left (the
  // lock tests need the other holder to get time to let go).
  explicit Rig(std::string_view script = "", bool sleep = false, bool color = true)
      : root_(MakeRoot()), s(Make(script, sleep, color, &device), Paths(root_ / "data", root_ / "local"),
                             [] { return Date::FromYmd(2024, 3, 15); }) {}
  ~Rig() {
    s.ws.CloseAll();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  std::string At(int row, int col, int len) const { return s.con.screen().Text(row, col, len); }
  uint8_t AttrAt(int row, int col) const { return s.con.screen().at(row, col).attr; }
  uint8_t CharAt(int row, int col) const { return s.con.screen().at(row, col).ch; }
  std::string Data(std::string_view file) const { return (root_ / "data" / file).string(); }
  void AddKeys(std::string_view script) { device->AddKeys(console::Keys(script)); }

  // Creates `file` (".DBF" added) in the data folder with CODE C(code_len)
  // and LIBELLE C(20), one record per code ("LIBELLE " + code).
  void MakeCodeTable(std::string_view file, const std::vector<std::string>& codes, int code_len = 2) {
    const std::string path = Data(std::string(file) + ".DBF");
    const int home = s.ws.Selected();
    s.ws.CreateTable(path, {{"CODE", 'C', code_len, 0}, {"LIBELLE", 'C', 20, 0}});
    s.ws.Select(0);
    s.ws.Use(path, "", true);
    for (const std::string& code : codes) {
      s.ws.Current().AppendBlank();
      s.ws.Current().FieldPut("CODE", Value::Str(code));
      s.ws.Current().FieldPut("LIBELLE", Value::Str("LIBELLE " + code));
    }
    s.ws.Close();
    s.ws.Select(home);
  }

 private:
  static std::filesystem::path MakeRoot() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "veldor-toolkit-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    std::filesystem::create_directories(std::filesystem::path(tmpl) / "data");
    std::filesystem::create_directories(std::filesystem::path(tmpl) / "local");
    return tmpl;
  }
  static std::unique_ptr<console::Backend> Make(std::string_view script, bool sleep, bool color,
                                                RecordingBackend** out) {
    console::HeadlessBackend::Options options;
    options.sleep = sleep;
    options.color = color;
    auto b = std::make_unique<RecordingBackend>(console::Keys(script), options);
    *out = b.get();
    return b;
  }

  std::filesystem::path root_;

 public:
  RecordingBackend* device = nullptr;
  Session s;
};

}  // namespace veldor::toolkit::testing
