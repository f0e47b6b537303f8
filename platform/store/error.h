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

}  // namespace veldor::store
