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

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/common/date.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/store/error.h"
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

// A scratch folder holding "data" (the data folder, on the share when the
// tests run on one) and a station's "local" drive "C:" (always on the local
// disk), both made at once.
class StationDir : public ScratchDir {
 public:
  explicit StationDir(std::string_view tag = "station");
  std::filesystem::path data() const { return path() / "data"; }
  std::filesystem::path local() const { return local_.path() / "local"; }

 private:
  ScratchDir local_;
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

// A patient typist who keeps the rows of the screen, and whether the cursor
// showed, at every wait for a key, so that a window or an alarm gone by the
// end of a run can still be asserted; `at_wait` runs at every wait, timed or
// not, with the screen then shown (what another station does meanwhile).
class WatchingTypist : public PatientTypist {
 public:
  using PatientTypist::PatientTypist;
  int ReadKey(int timeout_ms) override {
    if (at_wait) at_wait(presented());
    if (timeout_ms < 0) {
      std::vector<std::string> rows;
      for (int r = 0; r < console::Screen::kRows; ++r) rows.push_back(presented().RowText(r));
      frames.push_back(std::move(rows));
      cursor.push_back(presented().cursor_visible);
    }
    return PatientTypist::ReadKey(timeout_ms);
  }
  // How many screens shown at a wait had `text` at (row, col).
  int CountShowing(int row, int col, std::string_view text) const {
    return int(std::count_if(frames.begin(), frames.end(), [&](const auto& f) {
      return f[size_t(row)].compare(size_t(col), text.size(), text) == 0;
    }));
  }
  // Whether some screen shown at a wait had `text` at (row, col).
  bool Showed(int row, int col, std::string_view text) const { return CountShowing(row, col, text) > 0; }
  // Whether some screen shown at a wait had `text` somewhere on `row`.
  bool Showed(int row, std::string_view text) const {
    return std::any_of(frames.begin(), frames.end(),
                       [&](const auto& f) { return f[size_t(row)].find(text) != std::string::npos; });
  }
  // Whether some screen shown at a wait had `text` anywhere.
  bool ShowedAnywhere(std::string_view text) const { return !FrameWith(text).empty(); }
  // The first screen shown at a wait that had `text` somewhere; empty when
  // none had.
  std::vector<std::string> FrameWith(std::string_view text) const {
    for (const auto& f : frames)
      for (const std::string& row : f)
        if (row.find(text) != std::string::npos) return f;
    return {};
  }

  std::vector<std::vector<std::string>> frames;  // the rows' text at each wait
  std::vector<bool> cursor;                      // whether the cursor showed then
  std::function<void(const console::Screen&)> at_wait;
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
  // Puts the card's customer in place as the main loop hands it over: the
  // open CLIENT area selected on record r and locked, its reference in
  // fref. The fixtures store their customers in clear, so the record is
  // as the card shows it.
  store::WorkArea& CardCustomer(int64_t r) {
    if (!s.ws.Select("CLIENT")) throw store::StoreError("CLIENT", "the customer table is not open");
    store::WorkArea& c = s.ws.Current();
    c.Goto(r);
    c.RLock();
    s.pub.fref = c.FieldGet("CLIREF").str();
    return c;
  }

  StationDir dir;
  Device* device;  // owned by s.con
  Session s;
};

}  // namespace veldor::test
