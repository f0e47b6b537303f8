#pragma once
// A small data set of every table of the catalogue, a session over it on the
// headless console, and a console device that keeps every frame shown.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "protection/protection.h"
#include "session/session.h"
#include "session/testing/session_rig.h"
#include "toolkit/catalogue.h"

namespace veldor::scenario {

namespace fs = std::filesystem;

// The fixture's password and its key.
inline constexpr std::string_view kPassword = "1234";
inline constexpr double kKey = 1234;
inline constexpr std::string_view kRegion = "0047";

using test::ReadBytes;
using test::StationDir;

// The headless device, keeping a copy of every screen presented.
class RecordingBackend : public console::HeadlessBackend {
 public:
  explicit RecordingBackend(std::vector<int> keys, Options options = {}) : HeadlessBackend(std::move(keys), options) {}
  void Present(const console::Screen& s) override {
    HeadlessBackend::Present(s);
    frames_.push_back(s);
  }
  const std::vector<console::Screen>& frames() const { return frames_; }
  // True when some frame showed `text` at (row, col).
  bool Showed(int row, int col, std::string_view text) const {
    for (const console::Screen& f : frames_)
      if (f.Text(row, col, int(text.size())) == text) return true;
    return false;
  }
  // True when some frame showed `text` anywhere.
  bool ShowedAnywhere(std::string_view text) const { return ShowedIn(frames_, text); }
  // The same over frames kept after the device went.
  static bool ShowedIn(const std::vector<console::Screen>& frames, std::string_view text) {
    for (const console::Screen& f : frames)
      for (int r = 0; r < console::Screen::kRows; ++r)
        if (f.RowText(r).find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::vector<console::Screen> frames_;
};

// One customer of the fixture, in clear.
struct Customer {
  std::string ref, name, town, street, phone, cp;
  bool left_clear = false;  // stored in clear, as after a crash with its card open
};

inline std::vector<Customer> DefaultCustomers() {
  return {
      {"C6901001", "DUPONT MENUISERIE ET FILS SARL DE LYON NORD", "LYON", "12 RUE DES TANNEURS", "0478000001", "69001"},
      {"C6901002", "MARTIN PLOMBERIE", "VILLEURBANNE", "3 AVENUE JEAN JAURES", "0478000002", "69100"},
      {"C6901003", "DUPONT ELECTRICITE", "LYON", "8 QUAI SAINT VINCENT", "0478000003", "69001"},
      {"C3801004", "BERNARD CARRELAGE", "GRENOBLE", "1 PLACE VICTOR HUGO", "0476000004", "38000"},
  };
}

// What the fixture's tables look like.
struct DataSetOptions {
  std::vector<Customer> customers = DefaultCustomers();
  std::map<std::string, int> widths;  // field name -> head office's width instead of the catalogue's
  std::string check = RANDOM(kKey, kCheckLength, kPadRange);  // ATTACH->PCON
};

// Writes every table of the catalogue (work files excepted) into `dir`:
// ATTACH with one record, CLIENT with the customers (scrambled under kKey
// unless left clear), the others empty. Index files are not written.
inline void WriteDataSet(const fs::path& dir, const DataSetOptions& o) {
  store::Workspace ws;
  for (const toolkit::TableDef& t : toolkit::Tables()) {
    if (t.work_file) continue;
    std::vector<store::FieldDef> fields;
    for (const toolkit::FieldDef& f : t.fields) {
      auto w = o.widths.find(std::string(f.name));
      fields.push_back({std::string(f.name), f.type, w != o.widths.end() ? w->second : f.length, f.decimals});
    }
    ws.CreateTable((dir / (std::string(t.file) + ".DBF")).string(), fields);
  }
  ws.Select(1);
  ws.Use((dir / "ATTACH.DBF").string(), {}, true);
  store::WorkArea& attach = ws.Current();
  attach.AppendBlank();
  attach.FieldPut("DATE_MAX", Value::Dat(Date::FromYmd(2026, 12, 31)));
  attach.FieldPut("REGION", Value::Str(std::string(kRegion)));
  attach.FieldPut("OWNER", Value::Str("R07A"));
  attach.FieldPut("PCON", Value::Str(o.check));
  attach.FieldPut("LCD_SCREEN", Value::Bool(false));
  ws.Use((dir / "CLIENT.DBF").string(), {}, true);
  store::WorkArea& client = ws.Current();
  for (const Customer& c : o.customers) {
    client.AppendBlank();
    std::vector<NamedText> texts = {
        {"CLINOM", c.name}, {"CLIVILLE", c.town}, {"CLIRUE", c.street}, {"CLIPHONE", c.phone}};
    for (NamedText& t : texts) {
      const int width = client.Fields()[client.FieldPos(t.name)].len;
      t.value.resize(width, ' ');
    }
    if (!c.left_clear) ScrambleCustomerFields(texts, kKey, client.RecNo());
    for (const NamedText& t : texts) client.FieldPut(t.name, Value::Str(t.value));
    client.FieldPut("CLIREF", Value::Str(c.ref));
    client.FieldPut("CLICP", Value::Str(c.cp));
    client.FieldPut("CLISCRAMBL", Value::Bool(!c.left_clear));
  }
  ws.CloseAll();
}

// A session over the data folder and local drive of `dir`, playing `script`.
struct ScriptedRun {
  RecordingBackend* device;  // owned by the session's console
  std::unique_ptr<Session> session;
};

inline ScriptedRun StartRun(const StationDir& dir, std::string_view script, bool color = true) {
  auto device =
      std::make_unique<RecordingBackend>(console::Keys(script), console::HeadlessBackend::Options{color, false});
  RecordingBackend* raw = device.get();
  auto session = std::make_unique<Session>(std::move(device), Paths(dir.data(), dir.local()),
                                           [] { return Date::FromYmd(2026, 11, 2); });
  return {raw, std::move(session)};
}

}  // namespace veldor::scenario
