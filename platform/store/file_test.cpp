#include "platform/store/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/store/error.h"
#include "platform/testing/testutil.h"

namespace veldor::store {
namespace {

using test::ScratchDir;

std::string ReadBack(const File& f, uint64_t offset, size_t n) {
  std::string s(n, '\0');
  s.resize(f.ReadAt(offset, s.data(), n));
  return s;
}

// What another program sees with a plain positioned read.
std::string RawRead(const std::string& path, uint64_t offset, size_t n) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::string s(n, '\0');
  const ssize_t got = ::pread(fd, s.data(), n, off_t(offset));
  ::close(fd);
  s.resize(got > 0 ? size_t(got) : 0);
  return s;
}

TEST(File, TheFirstPageIsTheSameBytesForEveryHolderAtEveryMoment) {
  // Header writes and reads go through the mapped first page; other
  // holders, in this process or another, read and write it with positioned
  // calls, and each sees the other's bytes at once.
  ScratchDir dir;
  const std::string path = dir / "t.dat";
  File a;
  a.Create(path);
  a.WriteAt(0, "0123456789", 10);
  a.Close();
  ASSERT_TRUE(a.Open(path, OpenMode::kShared));
  File b;
  ASSERT_TRUE(b.Open(path, OpenMode::kShared));
  EXPECT_EQ(ReadBack(a, 0, 10), "0123456789");
  a.WriteAt(2, "ab", 2);
  EXPECT_EQ(RawRead(path, 0, 10), "01ab456789");
  EXPECT_EQ(ReadBack(b, 2, 3), "ab4");
  b.WriteAt(4, "cd", 2);
  EXPECT_EQ(ReadBack(a, 0, 10), "01abcd6789");

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    const bool ok = fd >= 0 && ::pwrite(fd, "XY", 2, 8) == 2;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadBack(a, 0, 10), "01abcd67XY");

  // Past the bytes the file had when its page was mapped, a write grows the
  // file and a read is short at its end, as positioned calls are.
  a.WriteAt(9, "!!!", 3);
  EXPECT_EQ(a.Size(), 12u);
  EXPECT_EQ(RawRead(path, 0, 20), "01abcd67X!!!");
  EXPECT_EQ(ReadBack(b, 8, 10), "X!!!");
}

TEST(File, ACutFileAndAReadOnlyOpenStayWithinWhatTheFileAllows) {
  ScratchDir dir;
  const std::string path = dir / "t.dat";
  File a;
  a.Create(path);
  a.WriteAt(0, "0123456789", 10);
  EXPECT_EQ(ReadBack(a, 0, 4), "0123");
  a.Truncate(3);
  EXPECT_EQ(ReadBack(a, 0, 10), "012");
  a.Truncate(0);
  EXPECT_EQ(ReadBack(a, 0, 10), "");
  a.WriteAt(0, "abcdef", 6);
  EXPECT_EQ(ReadBack(a, 0, 10), "abcdef");
  a.Close();

  File r;
  ASSERT_TRUE(r.Open(path, OpenMode::kReadOnly));
  EXPECT_EQ(ReadBack(r, 1, 3), "bcd");
  EXPECT_THROW(r.WriteAt(0, "z", 1), StoreError);
  EXPECT_EQ(RawRead(path, 0, 6), "abcdef");
}

}  // namespace
}  // namespace veldor::store
