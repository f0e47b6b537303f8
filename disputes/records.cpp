// Opening the contact and dispute tables, and the creation of a record.

#include <filesystem>
#include <string>

#include "disputes/disputes.h"
#include "toolkit/catalogue.h"
#include "toolkit/toolkit.h"

namespace veldor::disputes {
namespace {

constexpr int kWaitLitige = 30;  // wait value of the LITIGE opens
constexpr int kWaitOthers = 0;   // wait value of the LITREG and LITCOD opens

}  // namespace

bool LIT_INIT(Session& s) {
  const toolkit::TableDef& litige = *toolkit::FindTable("LITIGE");

  // Missing index files are built under an exclusive open: nobody may
  // append while the keys are read.
  toolkit::NET_USE(s, kLitigeArea, "LITIGE", true, kWaitLitige, "");
  for (const toolkit::IndexDef& ix : litige.indexes) {
    const std::filesystem::path file = s.paths.File(ix.tag, ".NTX");
    if (!std::filesystem::exists(file)) s.ws.Current().CreateIndex(file.string(), ix.key, false, ix.descending);
  }

  // The file lock keeps other stations from changing the table between the
  // attaching of one index file and the next.
  toolkit::NET_USE(s, kLitigeArea, "LITIGE", false, kWaitLitige, "");
  toolkit::FIL_LOCK(s);
  for (const toolkit::IndexDef& ix : litige.indexes) s.ws.Current().SetIndex(s.paths.File(ix.tag, ".NTX").string());
  s.ws.Current().SetOrder(1);
  s.ws.Current().Unlock();

  toolkit::NET_USE(s, kLitregArea, "LITREG", false, kWaitOthers, "");
  toolkit::NET_USE(s, kLitcodArea, "LITCOD", false, kWaitOthers, "");
  s.ws.Select(kLitigeArea);
  return true;
}

void LIT_CLOSE(Session& s) {
  for (const int area : {kLitigeArea, kLitregArea, kLitcodArea})
    if (s.ws.Area(area) != nullptr) s.ws.Close(area);
}

void CRELIT(Session& s) {
  toolkit::Pending("CRELIT");
  LIT_CLOSE(s);
}

void LITFMT(Session& s, RecordForm control) {
  toolkit::Pending("LITFMT");
  (void)s, (void)control;
}

void LECRAN(Session& s) {
  toolkit::Pending("LECRAN");
  (void)s;
}

void LITMENU(Session& s) {
  toolkit::Pending("LITMENU");
  (void)s;
}

void PRINT_L(Session& s) {
  toolkit::Pending("PRINT_L");
  (void)s;
}

bool IsDispute(std::string_view type) {
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return type == "IMPAYEE" || type == "LITIGE";
}

}  // namespace veldor::disputes
