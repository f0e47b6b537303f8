#pragma once
// A Session for the tests of screens and routines: the headless console
// playing a script of keys, over a scratch folder that holds the data folder
// and the local drive, with a clock fixed on one day. Platform-level helpers
// (scratch folders, file bytes, running the tools) are in
// `platform/testing/testutil.h`.
//
//   veldor::test::SessionRig<> rig;               // or SessionRig<MyDevice>
//   rig.s.ws.CreateTable(rig.Data("STOCK.DBF"), fields);
//   rig.Keys("DUPONT{Enter}");
//   SOME_SCREEN(rig.s);
//   EXPECT_EQ(rig.At(3, 10, 6), "DUPONT");
//
// A subsystem's fixture derives from SessionRig<Device> and writes its
// tables in its constructor; a test program links `veldor_session_testing`.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/common/date.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/testing/testutil.h"
#include "session/session.h"

namespace veldor::test {

// What a screen must leave as it found it, as one line of text so that a
// failing comparison shows what changed: the selected work area, the
// colour, whether the cursor shows, the console's settings, whether Esc
// ends a form read, the display burst depth and the bound keys.
//
//   const std::string before = SessionState(rig.s);
//   EXPECT_THROW(SOME_SCREEN(rig.s), console::KeysExhausted);
//   EXPECT_EQ(SessionState(rig.s), before);
std::string SessionState(Session& s);

// A scratch folder holding "data" (the data folder) and "local" (the local
// drive "C:"), both made at once.
class StationDir : public ScratchDir {
 public:
  explicit StationDir(std::string_view tag = "station");
  std::filesystem::path data() const { return path() / "data"; }
  std::filesystem::path local() const { return path() / "local"; }
};

// The day a rig's clock says unless told otherwise: Friday 15 March 2024.
Date RigDate();

// A typist who waits for each prompt: keys of the script are read only by
// waits without limit, and a timed wait gets no key, so a pause of a screen
// (a pressed button shown for a moment) never eats the next answer.
class PatientTypist : public console::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  int ReadKey(int timeout_ms) override { return timeout_ms < 0 ? HeadlessBackend::ReadKey(timeout_ms) : 0; }
};

// A headless device of type Device playing `script`; timed waits do not
// sleep unless options say so.
template <class Device = console::HeadlessBackend>
std::unique_ptr<Device> MakeDevice(std::string_view script = "",
                                   console::HeadlessBackend::Options options = {.color = true, .sleep = false}) {
  return std::make_unique<Device>(console::Keys(script), options);
}

// The session over a fresh StationDir. The device stays owned by the
// session's console; `device` points at it for the test to read or feed.
// Tables left open are closed before the folder goes.
template <class Device = console::HeadlessBackend>
class SessionRig {
 public:
  explicit SessionRig(std::unique_ptr<Device> d = MakeDevice<Device>(), Date today = RigDate())
      : device(d.get()), s(std::move(d), Paths(dir.data(), dir.local()), [today] { return today; }) {}
  ~SessionRig() { s.ws.CloseAll(); }
  SessionRig(const SessionRig&) = delete;
  SessionRig& operator=(const SessionRig&) = delete;

  // The path of a file of the data folder, or of the local drive.
  std::string Data(std::string_view file) const { return (dir.data() / file).string(); }
  std::string Local(std::string_view file) const { return (dir.local() / file).string(); }
  // len bytes of the screen model from (row, col), and one cell's parts.
  std::string At(int row, int col, int len) const { return s.con.screen().Text(row, col, len); }
  uint8_t AttrAt(int row, int col) const { return s.con.screen().at(row, col).attr; }
  uint8_t CharAt(int row, int col) const { return s.con.screen().at(row, col).ch; }
  // Adds keys to the end of the script.
  void Keys(std::string_view script) { device->AddKeys(console::Keys(script)); }

  StationDir dir;
  Device* device;  // owned by s.con
  Session s;
};

}  // namespace veldor::test
