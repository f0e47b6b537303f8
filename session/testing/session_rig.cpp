#include "session/testing/session_rig.h"

namespace veldor::test {

StationDir::StationDir(std::string_view tag) : ScratchDir(tag) {
  std::filesystem::create_directories(data());
  std::filesystem::create_directories(local());
}

Date RigDate() { return Date::FromYmd(2024, 3, 15); }

}  // namespace veldor::test
