#pragma once
// A small customer file for the selection's tests: CLIENT with its three
// index files attached as orders, ATTACH and an empty EVENT, written in the
// session rig's data folder, customers stored scrambled under the key 1234.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/expr.h"
#include "platform/store/ntx_build.h"
#include "platform/store/ntx_key.h"
#include "protection/protection.h"
#include "session/testing/session_rig.h"
#include "toolkit/catalogue.h"

namespace veldor::customers::testing {

inline constexpr double kKey = 1234;

// One customer in clear: field name -> value; fields not named stay blank.
using Row = std::map<std::string, Value>;

inline Row Customer(std::string ref, std::string name, std::string cp, std::string town = "MONTPELLIER") {
  return {{"CLIREF", Value::Str(std::move(ref))},
          {"CLINOM", Value::Str(std::move(name))},
          {"CLICP", Value::Str(std::move(cp))},
          {"CLIVILLE", Value::Str(std::move(town))},
          {"CLISTATUS", Value::Str(" ")}};
}

class Fixture : public test::SessionRig<test::PatientTypist> {
 public:
  // widths: field name -> width replacing the catalogue's (head office's
  // tables may differ).
  explicit Fixture(const std::vector<Row>& rows, std::map<std::string, int> widths = {}, int64_t num_cli = 1) {
    MakeClient(rows, widths);
    MakeAttach(num_cli);
    MakeEvents();
    s.pub.SEED = kKey;
    s.pub.F_Ran = RANDOM(kKey, kFixedPadLength, kPadRange);
    s.pub.M_Resp = Value::Str("R07A");
    s.ws.set_deleted(true);
    s.ws.set_exact(true);
    s.ws.Select(1);
    s.ws.Use(Data("CLIENT.DBF"), "CLIENT", false);
    // Orders 1-3 as the start-up attaches them.
    for (const char* tag : {"CLIREF", "CLINOM", "CLICP"}) s.ws.Current().SetIndex(Data(std::string(tag) + ".NTX"));
  }
  // The references of the result table open in area 99, in record order.
  std::vector<std::string> Result() {
    std::vector<std::string> refs;
    store::WorkArea* t = s.ws.Area("TEMPCLIN");
    if (t == nullptr) return refs;
    for (int64_t r = 1; r <= t->LastRec(); ++r) {
      t->Goto(r);
      std::string ref = t->FieldGet("CLIREF").str();
      refs.push_back(ref.substr(0, ref.find_last_not_of(' ') + 1));
    }
    return refs;
  }

  // The clear value of a field of record r of CLIENT (the record is read,
  // not changed).
  std::string Clear(int64_t r, std::string_view field) {
    store::WorkArea& c = *s.ws.Area("CLIENT");
    c.Goto(r);
    std::string v = c.FieldGet(field).str();
    if (c.FieldGet("CLISCRAMBL").logical()) {
      const ScrambledField* f = FindScrambledField(field);
      if (f) v = UnscrambleCustomerField(*f, v, MakeCustomerPads(kKey, r));
    }
    return v.substr(0, v.find_last_not_of(' ') + 1);
  }

 private:
  static std::vector<store::FieldDef> Layout(std::string_view table, const std::map<std::string, int>& widths) {
    std::vector<store::FieldDef> fields;
    for (const toolkit::FieldDef& f : toolkit::FindTable(table)->fields) {
      store::FieldDef d{std::string(f.name), f.type, f.length, f.decimals};
      if (auto w = widths.find(d.name); w != widths.end()) d.len = w->second;
      fields.push_back(d);
    }
    return fields;
  }

  // Writes the rows scrambled, then the index files from their catalogue
  // key expressions.
  void MakeClient(const std::vector<Row>& rows, const std::map<std::string, int>& widths) {
    const std::string path = Data("CLIENT.DBF");
    s.ws.CreateTable(path, Layout("CLIENT", widths));
    s.ws.Select(1);
    s.ws.Use(path, "CLIENT", true);
    store::WorkArea& c = s.ws.Current();
    for (const Row& row : rows) {
      c.AppendBlank();
      for (const auto& [name, value] : row) {
        if (name == "DELETED") {
          c.Delete();
          continue;
        }
        c.FieldPut(name, value);
      }
      c.FieldPut("CLISCRAMBL", Value::Bool(false));
      SCRAM_CLI(s, kKey);
    }
    c.Commit();
    s.ws.set_deleted(false);
    for (const toolkit::IndexDef& ix : toolkit::FindTable("CLIENT")->indexes) {
      const store::Expr key = store::Expr::Compile(ix.key, s.ws, c.number());
      c.Goto(0);
      const store::NtxKeySpec spec = store::KeySpecOf(key.Eval(s.ws));
      store::NtxOptions options;
      options.key_expr = std::string(ix.key);
      options.key_size = spec.size;
      store::NtxBuilder builder(Data(std::string(ix.tag) + ".NTX"), options);
      for (int64_t r = 1; r <= c.LastRec(); ++r) {
        c.Goto(r);
        builder.Add(store::EncodeKey(key.Eval(s.ws), spec.size, 0), uint32_t(r));
      }
      builder.Finish();
    }
    s.ws.Close();
  }

  void MakeAttach(int64_t num_cli) {
    const std::string path = Data("ATTACH.DBF");
    s.ws.CreateTable(path, Layout("ATTACH", {}));
    s.ws.Select(6);
    s.ws.Use(path, "ATTACH", true);
    s.ws.Current().AppendBlank();
    s.ws.Current().FieldPut("OWNER", Value::Str("R07A"));
    s.ws.Current().FieldPut("NUM_CLI", Value::Num(double(num_cli)));
    s.ws.Close();
  }

  // An empty EVENT with its index files: the card of a created customer
  // looks up the last visit there.
  void MakeEvents() {
    const std::string path = Data("EVENT.DBF");
    s.ws.CreateTable(path, Layout("EVENT", {}));
    s.ws.Select(7);
    s.ws.Use(path, "EVENT", true);
    for (const toolkit::IndexDef& ix : toolkit::FindTable("EVENT")->indexes)
      s.ws.Current().CreateIndex(Data(std::string(ix.tag) + ".NTX"), ix.key, false, ix.descending);
    s.ws.Close();
  }
};

}  // namespace veldor::customers::testing
