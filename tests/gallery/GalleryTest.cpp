// The gallery writes one picture per window, of the window's client area,
// and the pictures under docs/ still have the sizes of today's windows.
#include <gtest/gtest.h>

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QPalette>
#include <QSize>
#include <QString>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gallery/LayoutTable.h"
#include "gallery/Windows.h"
#include "support/Fixtures.h"
#include "tools/gallery/Gallery.h"

namespace {

// Every test gets a gallery of its own, written anew into a temporary directory, so no test
// depends on pictures another one left behind.
class GalleryTest : public ::testing::Test {
 protected:
  // The globals are reset before the pictures are written, because the gallery is drawn from the
  // program's global state. The map keeps one picture per window name: should two carry the same
  // name, the later replaces the earlier there, while the vector keeps both.
  void SetUp() override {
    testsupport::ResetGlobals();
    pictures = gallery::WriteGallery(dir.Path().string());
    for (const auto& p : pictures) byWindow[p.Window] = p;
  }
  void TearDown() override { testsupport::ResetGlobals(); }

  // A file that is absent or cannot be decoded gives a null QImage rather than an exception, so a
  // caller that wants a clear message tests isNull() first.
  QImage Load(const gallery::TPicture& p) const {
    return QImage(QString::fromStdString(dir.File(p.File)));
  }

  testsupport::TempDir dir;
  std::vector<gallery::TPicture> pictures;
  std::map<std::string, gallery::TPicture> byWindow;
};

TEST_F(GalleryTest, EveryWindowAtItsClientArea) {
  for (const auto& row : layout::kDesigned) {
    // Only a window's own row carries the same text twice. The row SplashForm/Image1 is skipped
    // here; SplashForm/SplashForm goes on. Making one side a std::string compares the characters,
    // not the two pointers.
    if (std::string(row.Window) != row.Control) continue;
    auto it = byWindow.find(row.Window);
    if (it == byWindow.end()) {
      ADD_FAILURE() << "no picture of " << row.Window;
      continue;
    }
    const QImage image = Load(it->second);
    ASSERT_FALSE(image.isNull()) << it->second.File << " is not a readable PNG";
    EXPECT_EQ(image.width(), row.Width) << it->second.File;
    EXPECT_EQ(image.height(), row.Height) << it->second.File;
  }
  // The two boxes have no row in the layout table, so there is no exact size to compare. The
  // bounds only rule out an empty or collapsed picture.
  for (const char* box : {"ErrorBox", "ConfirmBox"}) {
    auto it = byWindow.find(box);
    ASSERT_NE(it, byWindow.end()) << "no picture of the " << box;
    const QImage image = Load(it->second);
    ASSERT_FALSE(image.isNull()) << it->second.File;
    EXPECT_GT(image.width(), 100) << it->second.File;
    EXPECT_GT(image.height(), 40) << it->second.File;
  }
}

TEST_F(GalleryTest, SplashPictureHalfWay) {
  const QImage splash = Load(byWindow.at("SplashForm"));
  // The gauge's bar, 345 wide from 0 at 144..185: black up to the middle, then white.
  EXPECT_EQ(QColor(splash.pixel(60, 164)), QColor(Qt::black));
  // The bar's middle is near column 172, so column 300 is in the unfilled half and column 60 in
  // the filled one.
  EXPECT_EQ(QColor(splash.pixel(300, 164)), QColor(Qt::white));
}

// The dark pictures beside them: the same windows at the same sizes.
TEST_F(GalleryTest, CommittedDarkPicturesMatchTheWindows) {
  testsupport::TempDir darkDir;
  const QPalette desktop = gallery::DarkDesktopPalette();
  const auto dark = gallery::WriteGallery(darkDir.Path().string(), &desktop);
  ASSERT_EQ(dark.size(), pictures.size());
  const std::string docs = std::string(HORALIND_SOURCE_DIR) + "/docs/gallery/dark/";
  for (const auto& p : dark) {
    const QImage committed(QString::fromStdString(docs + p.File));
    if (committed.isNull()) {
      ADD_FAILURE() << "docs/gallery/dark/" << p.File
                    << " is missing: cmake --build build --target gallery";
      continue;
    }
    EXPECT_EQ(committed.size(), QSize(p.Width, p.Height)) << "docs/gallery/dark/" << p.File;
  }
}

TEST_F(GalleryTest, CommittedPicturesMatchTheWindows) {
  const std::string docs = std::string(HORALIND_SOURCE_DIR) + "/docs/gallery/";
  std::set<std::string> files;
  for (const auto& p : pictures) {
    // insert() reports false for a name already in the set. Two windows sharing a file name would
    // overwrite each other's picture, and the size check alone could miss that.
    EXPECT_TRUE(files.insert(p.File).second) << p.File << " written twice";
    const QImage committed(QString::fromStdString(docs + p.File));
    if (committed.isNull()) {
      ADD_FAILURE() << "docs/gallery/" << p.File
                    << " is missing: cmake --build build --target gallery";
      continue;
    }
    EXPECT_EQ(committed.width(), p.Width) << "docs/gallery/" << p.File << " is out of date";
    EXPECT_EQ(committed.height(), p.Height) << "docs/gallery/" << p.File << " is out of date";
  }
}

}  // namespace
