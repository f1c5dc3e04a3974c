// The read-only view's one open on Windows: the look for a broken-off
// deletion goes through the handle the view holds, not through the name.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "OldFooterFiles.h"
#include "platform/ReadOnly.h"
#include "platform/win32/Wide.h"
#include "store/Journal.h"
#include "support/DatabaseFiles.h"
#include "support/Files.h"

namespace {

TEST(WindowsReadOnlyTest, TheLookBesideTheFileGoesThroughTheHeldHandle) {
  testsupport::TempDir dir;
  const std::string path = dir.Path().string() + "\\ZEIT.TDB";
  testsupport::WriteBytes(path, storetest::OldFooterFiles().front().bytes);

  platform::TReadOnlyFile file;
  ASSERT_EQ(file.Open(path), 0);
  const int fd = file.Descriptor();
  ASSERT_GE(fd, 0);
  platform::TFileKey byName, byDescriptor;
  ASSERT_EQ(platform::FileKeyOfPath(path, byName), 0);
  ASSERT_EQ(platform::FileKeyOfDescriptor(fd, byDescriptor), 0);
  EXPECT_FALSE(byName < byDescriptor || byDescriptor < byName);
  EXPECT_EQ(store::FindBrokenOffDeletion(path, fd), store::TBrokenOffDeletion::Footer);

  // Moved away while held, and a plain file under the name: only the held
  // handle still reaches the one with the footer.
  ASSERT_TRUE(::MoveFileW(platform::win32::Wide(path).c_str(),
                          platform::win32::Wide(path + ".alt").c_str()));
  testsupport::WriteBytes(path, testsupport::DatabaseBytes(3));
  EXPECT_EQ(store::FindBrokenOffDeletion(path), store::TBrokenOffDeletion::None);
  EXPECT_EQ(store::FindBrokenOffDeletion(path, fd), store::TBrokenOffDeletion::Footer);
  file.Close();
  EXPECT_EQ(file.Descriptor(), -1);
}

}  // namespace
