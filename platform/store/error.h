#pragma once
// The error the table store raises for a file it cannot use.

#include <stdexcept>
#include <string>

namespace veldor::store {

// A damaged, missing or unreadable file, or an I/O failure. The message
// always names the file, so that the user can tell head office which one.
class StoreError : public std::runtime_error {
 public:
  StoreError(const std::string& file, const std::string& what) : std::runtime_error(file + ": " + what), file_(file) {}
  const std::string& file() const { return file_; }

 private:
  std::string file_;  // path of the file at fault
};

// The words of a StoreError raised when the file share showed this station
// another state of a file than the one other stations wrote (a stale count
// under a lock): the share's settings, not the file, are at fault.
inline constexpr const char* kShareOutOfStep = "the file share does not keep the stations in step";

}  // namespace veldor::store
