#include "platform/console/console.h"

#include <gtest/gtest.h>

#include "platform/console/headless.h"

namespace veldor::console {
namespace {

TEST(ConsoleTest, Builds) {
  Console c(std::make_unique<HeadlessBackend>());
  c.Say(0, 0, "x");
  EXPECT_EQ(c.screen().Text(0, 0, 1), "x");
}

}  // namespace
}  // namespace veldor::console
