// The running program names its launcher entry and shows the clock face as
// every window's icon, and the icon files show the same clock face.
#include <gtest/gtest.h>

#include <QColor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>

#include <cstdlib>
#include <string>
#include <vector>

#include "forms/Forms.h"
#include "ui/ClockFace.h"
#include "ui/Horalind.h"

namespace {

TEST(DesktopIdentity, ProgramNamesItsEntryAndEveryWindowCarriesTheClockFace) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  char name[] = "horalind";
  char* argv[] = {name, nullptr};
  std::string desktopName;
  std::vector<std::string> withoutIcon;
  int windows = 0;
  RunHoralind(1, argv, [&] {
    desktopName = QGuiApplication::desktopFileName().toStdString();
    const QImage face = ClockFacePicture().toImage().convertToFormat(QImage::Format_RGB32);
    for (forms::TForm* form : forms::Application->Forms()) {
      ++windows;
      const QImage icon = form->windowIcon()
                              .pixmap(ClockFaceSize, ClockFaceSize)
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
      if (icon != face) withoutIcon.push_back(form->Caption());
    }
    forms::Application->Terminate();
  });
  EXPECT_EQ(desktopName, "de.horalind.Horalind");
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(
      std::string(HORALIND_SOURCE_DIR) + "/desktop/" + desktopName + ".desktop")))
      << "no launcher entry of that name";
  EXPECT_EQ(windows, 8) << "every window of the program";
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
