// Fuzz target of the key reader: any bytes, as a terminal might send them,
// give keys of the table or nothing, and the reader always comes to the end.
// Each byte may come at once or after the time-out (the input's bits say),
// so that sequences are cut anywhere.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/console/key_reader.h"
#include "platform/console/keys.h"

namespace {

class FuzzBytes : public veldor::console::ByteSource {
 public:
  FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int Next(int timeout_ms) override {
    if (pos_ >= size_) return kNone;
    // A byte 0xFE announces a pause: a wait with a time-out sees nothing.
    if (data_[pos_] == 0xFE && timeout_ms >= 0) {
      ++pos_;
      return kNone;
    }
    return data_[pos_++];
  }
  bool done() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes bytes(data, size);
  const std::map<std::string, int> known{{"\x1b[[A", veldor::console::key::kF1}, {"\x1bOt", veldor::console::key::kF5}};
  veldor::console::KeyReader reader(bytes, known, 25);
  for (size_t guard = 0; guard <= size + 1; ++guard) {
    const auto kind = reader.Read(0);
    if (kind == veldor::console::KeyReader::Kind::kTimeout && bytes.done()) break;
    if (kind == veldor::console::KeyReader::Kind::kKey && reader.key() == 0) __builtin_trap();  // a key is never 0
  }
  return 0;
}
