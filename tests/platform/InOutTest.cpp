/*
 * Checks the single pending I/O error code, which SetIOError leaves behind and IOResult or CheckIO
 * takes away, along with the text for a code and the translation of errno values. The pending code
 * outlives the test that set it, so the fixture empties it before and after its tests; the two
 * table tests only pass values in and do without it.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/ByteFile.h"
#include "platform/InOut.h"

namespace platform {
namespace {

class PendingCode : public ::testing::Test {
 protected:
  // Reading is what clears the code, so the result is dropped on purpose.
  void SetUp() override { IOResult(); }
  void TearDown() override { IOResult(); }
};

TEST(ErrorTextTest, NamedCodesAndFallback) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {2, "File not found"},         {3, "Invalid filename"},
      {4, "Too many open files"},    {5, "File access denied"},
      {100, "Read beyond end of file"}, {101, "Disk full"},
      {106, "Invalid numeric input"}, {32, "I/O error 32"},
      {103, "I/O error 103"},        {131, "I/O error 131"},
      {1005, "I/O error 1005"},      {-1, "I/O error -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ErrorText(c.code), c.text);
    EInOutError e(c.code);
    EXPECT_STREQ(e.what(), c.text);
    EXPECT_EQ(e.ErrorCode, c.code);
  }
}

TEST_F(PendingCode, IOResultReadsAndClears) {
  SetIOError(2);
  EXPECT_EQ(PendingIOResult(), 2);
  EXPECT_EQ(PendingIOResult(), 2);  // looking does not clear
  EXPECT_EQ(IOResult(), 2);
  EXPECT_EQ(IOResult(), 0);
}

// SetIOError(ioOK) is no reset: 32 replaces 2, and the success after it leaves 32 for the next
// reader.
TEST_F(PendingCode, LaterFailureReplacesAndSuccessKeeps) {
  SetIOError(2);
  SetIOError(32);
  SetIOError(ioOK);
  EXPECT_EQ(IOResult(), 32);
}

TEST_F(PendingCode, CheckIOThrowsPendingCodeAndClearsIt) {
  EXPECT_NO_THROW(CheckIO());
  SetIOError(103);
  try {
    CheckIO();
    FAIL() << "CheckIO did not throw";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 103);
    EXPECT_STREQ(e.what(), "I/O error 103");
  }
  EXPECT_EQ(PendingIOResult(), 0);
  EXPECT_NO_THROW(CheckIO());
}

// An errno value without a code of its own becomes 1000 plus itself. EIO is 5 on Linux and so
// gives 1005, which can't be mixed up with 5, "File access denied".
TEST(CodeFromErrnoTest, MapsToProgramCodes) {
  const struct {
    int err;
    int code;
  } cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},   {ENFILE, 4},
      {EACCES, 5},   {EPERM, 5},   {EROFS, 5},        {EISDIR, 5},   {ENOSPC, 101},
      {EFBIG, 101},  {EIO, 1000 + EIO}, {EBUSY, 1000 + EBUSY},
#ifdef EDQUOT
      {EDQUOT, 101},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(CodeFromErrno(c.err), c.code);
  }
}

}  // namespace
}  // namespace platform
