// The running program names its launcher entry and shows the clock face as
// every window's icon, and the icon files show the same clock face.
#include <gtest/gtest.h>

#include <QColor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/Forms.h"
#include "ui/ClockFace.h"
#include "ui/Horalind.h"

namespace {

// Mean difference per colour channel of two pictures of one size, 0 to 255.
double MeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 255;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * x.width() * x.height());
}

TEST(DesktopIdentity, ProgramNamesItsEntryAndEveryWindowCarriesTheClockFace) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  char name[] = "horalind";
  char* argv[] = {name, nullptr};
  std::string desktopName;
  std::vector<std::string> withoutIcon;
  int windows = 0;
  QList<QSize> sizes;
  double blankDifference = 0;
  RunHoralind(1, argv, [&] {
    desktopName = QGuiApplication::desktopFileName().toStdString();
    const QImage face = ClockFacePicture().toImage();
    for (forms::TForm* form : forms::Application->Forms()) {
      ++windows;
      // Each size the icon holds is the clock face at that size.
      const QIcon icon = form->windowIcon();
      bool carries = !icon.availableSizes().isEmpty();
      for (const QSize& size : icon.availableSizes()) {
        const QImage shown = icon.pixmap(size).toImage();
        const QImage expected = face.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        carries = carries && MeanDifference(shown, expected) < 6;
      }
      if (!carries) withoutIcon.push_back(form->Caption());
      sizes = icon.availableSizes();
      std::sort(sizes.begin(), sizes.end(),
                [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
    }
    QImage blank(16, 16, QImage::Format_RGB32);
    blank.fill(Qt::white);
    blankDifference =
        MeanDifference(blank, face.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    forms::Application->Terminate();
  });
  EXPECT_EQ(desktopName, "de.horalind.Horalind");
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(
      std::string(HORALIND_SOURCE_DIR) + "/desktop/" + desktopName + ".desktop")))
      << "no launcher entry of that name";
  EXPECT_EQ(windows, 9) << "every window of the program, the correction dialog included";
  // Small enough that sending it with every window costs little, large
  // enough for a window manager's task switcher.
  EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
  // The measure tells the clock face from a blank icon at the smallest size.
  EXPECT_GT(blankDifference, 6);
  EXPECT_TRUE(withoutIcon.empty()) << withoutIcon.size() << " windows without the clock face, first "
                                   << (withoutIcon.empty() ? "" : withoutIcon.front());
}

// The icon drawn from the SVG at build time against the splash's own picture.
TEST(DesktopIdentity, IconFileShowsTheSplashClockFace) {
  const QImage icon(HORALIND_ICON_128);
  ASSERT_FALSE(icon.isNull()) << "no icon at " << HORALIND_ICON_128;
  ASSERT_EQ(icon.size(), QSize(128, 128));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "icon";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  const QImage face = ClockFacePicture()
                          .toImage()
                          .scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB32);
  const QImage drawn = icon.convertToFormat(QImage::Format_RGB32);
  // Mean difference per colour channel over the inked pixels (those not
  // white in either picture): small for the same picture drawn twice, large
  // as soon as a hand, the dial or the colours differ.
  double sum = 0;
  int inked = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const QColor a(face.pixel(x, y)), b(drawn.pixel(x, y));
      const auto white = [](const QColor& c) {
        return c.red() > 200 && c.green() > 200 && c.blue() > 200;
      };
      if (white(a) && white(b)) continue;
      ++inked;
      sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
             std::abs(a.blue() - b.blue());
    }
  ASSERT_GT(inked, 128 * 4);
  EXPECT_LT(sum / (inked * 3.0), 22.0);
}

}  // namespace
