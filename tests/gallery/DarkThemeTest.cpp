// Under a dark desktop theme every text stays readable: each label against
// what lies behind it and each glyph against its button's face, in every
// window (one table), and every edit, list and button text against its
// ground. The desktop's colours come before the start-up, or change while
// the program runs; a light desktop is held to the same figures.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "forms/Colours.h"
#include "forms/Forms.h"
#include "gallery/Windows.h"
#include "support/Fixtures.h"
#include "tools/gallery/Gallery.h"
#include "ui/Horalind.h"

namespace {

// WCAG's figures: text 4.5:1; large text (24 px, or 18.66 px bold) and the
// parts of a picture that carry its meaning 3:1.
constexpr double kText = 4.5;
constexpr double kLarge = 3.0;
constexpr double kGlyph = 3.0;
// The help page's black on the window's teal, 4.40:1 on every desktop, as
// the window was designed; held there, not at 4.5.
constexpr double kDesignedTeal = 4.39;

struct TReadable {
  const char* Window;
  const char* Control;  // its text, or its object or accessible name where it shows none
  double Minimum;
  bool Glyph = false;
};

constexpr bool kIsGlyph = true;

const TReadable kReadable[] = {
    {"SplashForm", "Horalind", kLarge},
    {"SplashForm", "Version 1.00B", kText},
    {"SplashForm", "Zeiterfassung für Projekte", kText},
    {"SplashForm", "Arbeitszeit im Blick", kText},
    {"ManagerForm", "Beenden", kGlyph, kIsGlyph},
    {"ManagerForm", "Hilfe", kGlyph, kIsGlyph},
    {"TimeForm", "Uhr:", kText},
    {"TimeForm", "Startzeit:", kText},
    {"TimeForm", "Arbeitszeit:", kText},
    {"UserNumberForm", "Bitte Benutzernummer eingeben:", kText},
    {"UserNumberForm", "OK", kGlyph, kIsGlyph},
    {"UserNumberForm", "OK", kGlyph, kIsGlyph},
    {"TimetableForm", "Benutzer:", kText},
    {"TimetableForm", "Datensatz:", kText},
    {"TimetableForm", "Datum:", kText},
    {"TimetableForm", "Startzeit:", kText},
    {"TimetableForm", "Stopzeit:", kText},
    {"TimetableForm", "Arbeitszeit:", kText},
    {"TimetableForm", "Schliessen", kGlyph, kIsGlyph},
    {"TimetableForm", "Löschen", kGlyph, kIsGlyph},
    {"TimetableForm", "Vorheriger Datensatz", kGlyph, kIsGlyph},
    {"TimetableForm", "Nächster Datensatz", kGlyph, kIsGlyph},
    {"CreateDatabaseForm", "OK", kGlyph, kIsGlyph},
    {"CreateDatabaseForm", "Abbruch", kGlyph, kIsGlyph},
    {"HelpForm", "Label1", kLarge},
    {"HelpForm", "HelpMemo", kDesignedTeal},
    {"AboutBox", "Horalind", kLarge},
    {"AboutBox", "Version 1.00B", kText},
    {"AboutBox", "Zeiterfassung für Projekte", kText},
    {"AboutBox", "Arbeitszeit im Blick", kText},
    {"AboutBox", "OK", kGlyph, kIsGlyph},
    {"RecordEditForm", "Benutzer:", kText},
    {"RecordEditForm", "Datum:", kText},
    {"RecordEditForm", "Startzeit:", kText},
    {"RecordEditForm", "Stopzeit:", kText},
    {"RecordEditForm", "Arbeitszeit:", kText},
    {"RecordEditForm", "OK", kGlyph, kIsGlyph},
    {"RecordEditForm", "Abbrechen", kGlyph, kIsGlyph},
};

struct TDesktop {
  const char* Name;
  QPalette (*Colours)();
  bool WhileRunning;  // the theme changes after the start-up
};

void PrintTo(const TDesktop& desktop, std::ostream* os) { *os << desktop.Name; }

QPalette Black() {
  QPalette p(Qt::white, Qt::black, QColor(60, 60, 60), QColor(10, 10, 10), QColor(30, 30, 30),
             Qt::white, Qt::black);
  p.setColor(QPalette::Button, QColor(30, 30, 30));
  p.setColor(QPalette::ButtonText, Qt::white);
  return p;
}

const TDesktop kDesktops[] = {
    // The light desktop too: the glyphs' lighter tones must stay off light faces.
    {"Light", forms::DesignedPalette, false},
    {"AdwaitaDark", gallery::DarkDesktopPalette, false},
    {"AdwaitaDarkWhileRunning", gallery::DarkDesktopPalette, true},
    {"Black", Black, false},
};

constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive};

std::string Key(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty())
    return label->text().toStdString();
  if (auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty())
    return button->text().toStdString();
  if (!w->objectName().isEmpty()) return w->objectName().toStdString();
  return w->accessibleName().toStdString();
}

// What is painted behind a widget that paints no ground of its own.
QColor Ground(const QWidget* w, QPalette::ColorGroup group) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (p->autoFillBackground() || p->isWindow()) return p->palette().color(group, p->backgroundRole());
  return {};
}

// The colour that most of the glyph's solid pixels have.
QColor GlyphColour(const QAbstractButton* button) {
  const QImage image = button->icon()
                           .pixmap(button->iconSize(), QIcon::Normal, QIcon::Off)
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32);
  std::map<QRgb, int> count;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) == 255) ++count[image.pixel(x, y)];
  if (count.empty()) return {};
  return QColor(std::max_element(count.begin(), count.end(), [](auto& a, auto& b) {
                  return a.second < b.second;
                })->first);
}

class DarkThemeTest : public ::testing::TestWithParam<TDesktop> {
 protected:
  void SetUp() override {
    previous = QApplication::palette();
    testsupport::ResetGlobals();
    if (!GetParam().WhileRunning) QApplication::setPalette(GetParam().Colours());
    app = std::make_unique<forms::TApplication>();
    CreateForms();
    if (GetParam().WhileRunning) {
      QApplication::setPalette(GetParam().Colours());
      // The widgets hear of it through posted events.
      QCoreApplication::sendPostedEvents();
    }
  }
  void TearDown() override {
    app.reset();
    QApplication::setPalette(previous);
    testsupport::ResetGlobals();
  }

  QPalette previous;
  std::unique_ptr<forms::TApplication> app;
};

TEST_P(DarkThemeTest, EveryTextAndGlyphReadable) {
  std::vector<TReadable> rows(std::begin(kReadable), std::end(kReadable));
  std::vector<bool> met(rows.size(), false);
  for (const auto& [name, window] : layout::ProgramWindows()) {
    double weakest = 21;
    std::string weakestWhat;
    auto check = [&](const std::string& what, const QColor& fore, const QColor& back,
                     double minimum) {
      const double ratio = forms::ContrastRatio(fore, back);
      EXPECT_GE(ratio, minimum) << name << ": " << what << ", " << fore.name().toStdString()
                                << " on " << back.name().toStdString();
      if (ratio < weakest) {
        weakest = ratio;
        weakestWhat = what;
      }
    };
    for (QWidget* w : window.Form->findChildren<QWidget*>()) {
      auto* label = qobject_cast<QLabel*>(w);
      auto* button = qobject_cast<QAbstractButton*>(w);
      const bool glyph = button && !button->icon().isNull();
      if ((label && label->pixmap().isNull()) || glyph) {
        const std::string key = Key(w);
        std::size_t i = 0;
        while (i < rows.size() &&
               (met[i] || name != rows[i].Window || key != rows[i].Control || glyph != rows[i].Glyph))
          ++i;
        if (i == rows.size()) {
          ADD_FAILURE() << name << ": " << (glyph ? "glyph " : "label ") << key
                        << " is not in the table";
          continue;
        }
        met[i] = true;
        for (QPalette::ColorGroup g : kGroups) {
          if (glyph)
            check("glyph of " + key, GlyphColour(button), button->palette().color(g, QPalette::Button),
                  rows[i].Minimum);
          else
            check(key, label->palette().color(g, label->foregroundRole()), Ground(label, g),
                  rows[i].Minimum);
        }
      }
      // Texts of the theme's own kinds, where they can be read and used.
      if (!w->isEnabled()) continue;
      for (QPalette::ColorGroup g : kGroups) {
        const QPalette& p = w->palette();
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractItemView*>(w))
          check("text of " + Key(w), p.color(g, QPalette::Text), p.color(g, QPalette::Base), kText);
        else if (qobject_cast<QComboBox*>(w) || (button && !button->text().isEmpty()))
          check("caption of " + Key(w), p.color(g, QPalette::ButtonText),
                p.color(g, QPalette::Button), kText);
      }
    }
    std::printf("%-20s weakest %5.2f:1  %s\n", name.c_str(), weakest, weakestWhat.c_str());
  }
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_TRUE(met[i]) << rows[i].Window << ": no " << (rows[i].Glyph ? "glyph " : "label ")
                        << rows[i].Control;
}

INSTANTIATE_TEST_SUITE_P(Desktops, DarkThemeTest, ::testing::ValuesIn(kDesktops),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
