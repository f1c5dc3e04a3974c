// The yardstick: what a user sees of the start-up and nothing more, in plain
// Qt Widgets. A splash window (picture, four lines of text, a gauge) whose
// gauge is painted seven times, 0 % to 100 %; then the splash is hidden and
// a main window with nine text buttons is shown.
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

namespace {

// Paints lets main tell whether the exposure has already drawn the 0 % state; Percent takes effect
// only at the next paint.
class TBar : public QWidget {
 public:
  TBar(QWidget* parent) : QWidget(parent) {}
  int Percent = 0;
  int Paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++Paints;
    QPainter p(this);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // The inside lies one pixel within the frame. At a width of 345 it is 343 wide, so 33 % gives
    // done 113 pixels and rest the other 230. At 0 % done is empty and its right() is left() - 1,
    // so rest starts at the left edge.
    const QRect done(inner.left(), inner.top(), inner.width() * Percent / 100, inner.height());
    const QRect rest(done.right() + 1, inner.top(), inner.width() - done.width(), inner.height());
    p.fillRect(rest, Qt::white);
    p.fillRect(done, Qt::black);
    const QString text = QString::number(Percent) + QLatin1Char('%');
    // The same text is drawn twice in the same place, each time clipped to one part, so a digit
    // across the boundary is black on the white side and white on the black side.
    p.setClipRect(rest);
    p.drawText(inner, Qt::AlignCenter, text);
    p.setClipRect(done);
    p.setPen(Qt::white);
    p.drawText(inner, Qt::AlignCenter, text);
  }
};

QPixmap Face() {
  QPixmap pm(133, 133);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::blue, 4));
  p.drawEllipse(QRectF(4, 4, 125, 125));
  p.setPen(QPen(Qt::red, 5));
  p.drawLine(QPointF(66.5, 66.5), QPointF(66.5, 30));
  p.drawLine(QPointF(66.5, 66.5), QPointF(96, 80));
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(QPointF(66.5, 66.5), QPointF(40, 110));
  return pm;
}

// The label belongs to parent, which deletes it. The text must be UTF-8, since one of the lines
// holds an umlaut.
QLabel* Line(QWidget* parent, int top, int height, const char* text, int px, bool italic) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(144, top, 193, height);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(px);
  font.setBold(true);
  font.setItalic(italic);
  label->setFont(font);
  return label;
}

}  // namespace

int main(int argc, char** argv) {
  // QApplication keeps a reference to this count, so it must outlive qtApp. At most the program
  // name is passed on.
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication qtApp(qtArgc, argv);
  // The program's texts are drawn in Liberation Sans throughout.
  QFont small(QStringLiteral("Liberation Sans"));
  small.setPixelSize(11);

  QWidget splash(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  splash.setWindowTitle(QStringLiteral("Initialisierung ..."));
  splash.setFixedSize(346, 185);
  splash.move(200, 110);
  splash.setFont(small);
  QPalette white = splash.palette();
  white.setColor(QPalette::Window, Qt::white);
  splash.setPalette(white);
  splash.setAutoFillBackground(true);
  auto* picture = new QLabel(&splash);
  picture->setGeometry(0, 0, 137, 137);
  picture->setAlignment(Qt::AlignCenter);
  picture->setPixmap(Face());
  Line(&splash, 8, 23, "Horalind", 19, true);
  Line(&splash, 40, 30, "Version 1.00B", 12, true);
  Line(&splash, 72, 16, "Zeiterfassung für Projekte", 13, true);
  Line(&splash, 88, 16, "Arbeitszeit im Blick", 13, false);
  auto* bar = new TBar(&splash);
  bar->setGeometry(0, 144, 345, 41);

  splash.show();
  // No event loop yet: the exposure paints the splash; paint it at once if
  // it did not.
  while (!splash.windowHandle()->isExposed())
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  if (bar->Paints == 0) splash.repaint();
  // repaint() draws before it returns, whereas update() would wait for an event loop that is not
  // running yet, and steps could merge into one paint.
  for (int percent : {16, 33, 50, 66, 83, 100}) {
    bar->Percent = percent;
    bar->repaint();
  }
  splash.hide();

  QWidget main;
  main.setWindowTitle(QStringLiteral("Horalind"));
  // TFrameWatch times the first window mapped at exactly this size, so the 346 x 185 splash is
  // passed over. With another size here, Launch would wait until its 20 s limit.
  main.setFixedSize(189, 354);
  main.move(388, 169);
  main.setFont(small);
  const struct {
    int left, top;
    const char* text;
  } buttons[] = {{8, 12, "Datenbank erstellen"}, {8, 44, "Datenbank öffnen"},
                 {8, 76, "Datenbank löschen"},   {8, 124, "Arbeit starten"},
                 {8, 156, "Arbeit stoppen"},     {9, 203, "Datensätze zeigen"},
                 {9, 251, "&About"},             {9, 283, "Hilfe"},
                 {8, 324, "Beenden"}};
  // Children created before show() appear together with the window; added later, each would need a
  // show() of its own.
  for (const auto& b : buttons)
    (new QPushButton(QString::fromUtf8(b.text), &main))->setGeometry(b.left, b.top, 169, 25);
  main.show();
  return QApplication::exec();
}
