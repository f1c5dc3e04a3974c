// Window manager hints and the server-side background, written straight to
// the X server: Qt asks for a resizable window and gives the server no
// background, so a freshly mapped window shows black until its first paint.
// Natively on Wayland: the edge of a frameless window, and its place where
// the compositor takes one.
#include "forms/WindowHints.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEvent>
#include <QFocusFrame>
#include <QGuiApplication>
#include <QObject>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/Colours.h"
#include "platform/Compositor.h"

namespace forms {

namespace {

constexpr unsigned kHintsFunctions = 1u << 0;
constexpr unsigned kHintsDecorations = 1u << 1;
constexpr unsigned kFunctionMove = 1u << 2;
constexpr unsigned kDecorationBorder = 1u << 1;
constexpr unsigned kDecorationTitle = 1u << 3;

// Flags, functions, decorations, input mode, status: the function move
// alone, the decorations border and title alone.
struct TMotifHints {
  std::uint32_t flags, functions, decorations, inputMode, status;
};
constexpr TMotifHints kTitleOnly{kHintsFunctions | kHintsDecorations, kFunctionMove,
                                 kDecorationBorder | kDecorationTitle, 0, 0};

xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t MotifHintsAtom(xcb_connection_t* c) {
  static xcb_atom_t atom = [c] {
    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
  }();
  return atom;
}

// Shift of the lowest set bit of a colour mask, and the mask's width.
void MaskShape(std::uint32_t mask, int& shift, int& bits) {
  shift = 0;
  bits = 0;
  if (!mask) return;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++shift;
  }
  while (mask & 1u) {
    mask >>= 1;
    ++bits;
  }
}

std::uint32_t Channel(int value8, std::uint32_t mask) {
  int shift, bits;
  MaskShape(mask, shift, bits);
  if (!bits) return 0;
  const std::uint32_t scaled = bits >= 8 ? std::uint32_t(value8) << (bits - 8)
                                         : std::uint32_t(value8) >> (8 - bits);
  return (scaled << shift) & mask;
}

// The colour masks of a window's visual; true colour visuals only, which is
// what Qt creates its windows with.
struct TVisualShape {
  bool Usable = false;
  std::uint32_t Red = 0, Green = 0, Blue = 0;
  bool Alpha = false;  // 32 bits deep: alpha in the bits the masks leave free
};

// One round trip to the server.
TVisualShape ShapeOf(xcb_connection_t* c, xcb_window_t window) {
  TVisualShape shape;
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  if (!attributes) return shape;
  const xcb_visualid_t visual = attributes->visual;
  std::free(attributes);
  for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem;
       xcb_screen_next(&screens)) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
         xcb_depth_next(&depths)) {
      for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
           xcb_visualtype_next(&visuals)) {
        const xcb_visualtype_t* v = visuals.data;
        if (v->visual_id != visual) continue;
        if (v->_class != XCB_VISUAL_CLASS_TRUE_COLOR && v->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)
          return shape;
        shape = {true, v->red_mask, v->green_mask, v->blue_mask, depths.data->depth == 32};
        return shape;
      }
    }
  }
  return shape;
}

std::uint32_t PixelIn(const TVisualShape& shape, const QColor& colour) {
  std::uint32_t pixel = Channel(colour.red(), shape.Red) | Channel(colour.green(), shape.Green) |
                        Channel(colour.blue(), shape.Blue);
  if (shape.Alpha) pixel |= ~(shape.Red | shape.Green | shape.Blue);
  return pixel;
}

// Qt writes its own hints when it creates the native window; this writes
// ours over them before every map. The visual of a native window never
// changes, so the server is asked for it once per native window, not at
// every show.
class THintsKeeper : public QObject {
 public:
  explicit THintsKeeper(QWidget* window) : QObject(window), window_(window) {}

  void Apply() {
    QWidget* window = window_;
    if (!window->isWindow() || !window->testAttribute(Qt::WA_WState_Created)) return;
    xcb_connection_t* c = X11Connection();
    if (!c) return;
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    if (!id) return;
    const TMotifHints& h = kTitleOnly;
    const std::uint32_t data[5] = {h.flags, h.functions, h.decorations, h.inputMode, h.status};
    if (xcb_atom_t motif = MotifHintsAtom(c))
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, 5, data);
    if (id != shapeOf_) {
      shape_ = ShapeOf(c, id);
      shapeOf_ = id;
    }
    if (shape_.Usable) {
      const std::uint32_t pixel = PixelIn(shape_, ServerBackground(window));
      xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXEL, &pixel);
    }
    xcb_flush(c);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ &&
        (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange))
      Apply();
    return false;
  }

 private:
  QWidget* window_;
  xcb_window_t shapeOf_ = 0;  // the native window shape_ belongs to
  TVisualShape shape_;
};

bool NativeWayland() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The edge of a frameless window: a one-pixel line along the rim of its
// client area, drawn over whatever lies there, in front of every control.
// A frame, as Qt counts it, so that screen readers do not find an unnamed
// control in every window; it follows the window, not a widget.
class TEdge : public QFocusFrame {
 public:
  explicit TEdge(QWidget* window) : QFocusFrame(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    window->installEventFilter(this);
    Follow();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Controls made after the edge would lie over it; the show raises it.
    if (watched == parent() && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
      Follow();
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    const QColor ground = parentWidget()->palette().color(QPalette::Window);
    const QColor line = ContrastRatio(Qt::black, ground) >= ContrastRatio(Qt::white, ground)
                            ? QColor(Qt::black)
                            : QColor(Qt::white);
    QPainter painter(this);
    painter.setPen(line);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  void Follow() {
    setGeometry(parentWidget()->rect());
    raise();
    show();
  }
};

// KWin takes no place from a client, but runs scripts it is handed over
// the session bus, and a script may move a window.
namespace kwin {

const QString kService = QStringLiteral("org.kde.KWin");

QDBusMessage Scripting(const char* method) {
  return QDBusMessage::createMethodCall(kService, QStringLiteral("/Scripting"),
                                        QStringLiteral("org.kde.kwin.Scripting"),
                                        QLatin1String(method));
}

// The scripts handed over and not yet taken back, by their names and files.
struct TLoaded {
  QString name;
  std::string file;
};
std::vector<TLoaded>& Loaded() {
  static std::vector<TLoaded> loaded;
  return loaded;
}

void TakeBack(const TLoaded& script) {
  QDBusMessage unload = Scripting("unloadScript");
  unload << script.name;
  QDBusConnection::sessionBus().call(unload, QDBus::NoBlock);
  platform::RemoveScriptFile(script.file);
}

void TakeBackAll() {
  for (const TLoaded& script : Loaded()) TakeBack(script);
  Loaded().clear();
}

// Asks KWin to move the window with the keyboard, if it is this one, to
// left, top. False where no KWin answers or it refuses the script.
bool Place(QWidget* window, int left, int top) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // Asked before any file is written, and no longer than the calls to KWin wait.
  QDBusMessage has = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  has << kService;
  const QDBusMessage owned = bus.call(has, QDBus::Block, 1000);
  if (owned.type() != QDBusMessage::ReplyMessage || !owned.arguments().value(0).toBool())
    return false;
  static int sequence = 0;
  const qint64 pid = QCoreApplication::applicationPid();
  const QSize size = window->frameGeometry().size();
  TLoaded script{QStringLiteral("horalind-place-%1-%2").arg(pid).arg(++sequence),
                 platform::WriteScriptFile(platform::KWinPlacementScript(
                     long(pid), size.width(), size.height(), left, top))};
  if (script.file.empty()) return false;
  QDBusMessage load = Scripting("loadScript");
  load << QString::fromStdString(script.file) << script.name;
  // A compositor that hangs must not hang the program's windows with it.
  const QDBusMessage loaded = bus.call(load, QDBus::Block, 1000);
  if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toInt() < 0) {
    platform::RemoveScriptFile(script.file);
    return false;
  }
  // The program ends its own event loop, so Qt's end is the last moment.
  static const bool atEnd = (qAddPostRoutine(&TakeBackAll), true);
  (void)atEnd;
  Loaded().push_back(script);
  bus.call(Scripting("start"), QDBus::NoBlock);
  // KWin reads the file on a thread of its own once the script starts, so
  // the file goes a while later; the script has long been done by then.
  QTimer::singleShot(5000, qApp, [name = script.name] {
    auto& all = Loaded();
    for (auto it = all.begin(); it != all.end(); ++it)
      if (it->name == name) {
        TakeBack(*it);
        all.erase(it);
        return;
      }
  });
  return true;
}

}  // namespace kwin

// Puts a window at its place once the compositor has it on the screen:
// sway and KWin map a window and give it the keyboard, and only a mapped
// window can be moved, so the window's first activation after a show is the
// moment. Later activations leave it where the user may have moved it.
class TPlaceKeeper : public QObject {
 public:
  TPlaceKeeper(QWidget* window, int left, int top)
      : QObject(window), window_(window), left_(left), top_(top) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    if (event->type() == QEvent::Show) {
      pending_ = true;
    } else if (event->type() == QEvent::WindowActivate && pending_) {
      pending_ = false;
      // Only the program's own floating window with the keyboard: sway
      // takes no window id from a client, and a tiled window keeps its tile.
      if (!platform::SwayCommand("[pid=" + std::to_string(QCoreApplication::applicationPid()) +
                                 " con_id=__focused__ floating] move absolute position " +
                                 std::to_string(left_) + " " + std::to_string(top_)))
        kwin::Place(window_, left_, top_);
    }
    return false;
  }

 private:
  QWidget* window_;
  int left_, top_;
  bool pending_ = false;
};

// The window's own child of that kind, if it has one (they carry no meta
// object of their own, so qobject_cast cannot tell them apart).
template <class T>
T* ChildOf(QWidget* window) {
  for (QObject* child : window->children())
    if (auto* own = dynamic_cast<T*>(child)) return own;
  return nullptr;
}

}  // namespace

void PlainOnWayland(QWidget* window) {
  if (!window || !NativeWayland()) return;
  if (!(window->windowFlags() & Qt::FramelessWindowHint))
    window->setWindowFlag(Qt::FramelessWindowHint, true);
  if (!ChildOf<TEdge>(window)) new TEdge(window);
}

void KeepPlaceOnWayland(QWidget* window, int left, int top) {
  if (!window || !NativeWayland()) return;
  delete ChildOf<TPlaceKeeper>(window);
  new TPlaceKeeper(window, left, top);
}

void ChooseWindowSystem() {
  const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                       qgetenv("XDG_SESSION_TYPE") == "wayland";
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    if (!wayland) return;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
      qputenv("QT_QPA_PLATFORM", "xcb");
      return;
    }
  } else if (!qgetenv("QT_QPA_PLATFORM").startsWith("wayland")) {
    return;
  }
  // Native Wayland, chosen by the user or the only way there is.
  if (!qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION") &&
      !qEnvironmentVariableIsSet("QT_WAYLAND_DECORATION"))
    qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
}

QColor ServerBackground(const QWidget* window) {
  return window->palette().color(QPalette::Window);
}

void KeepTitleOnly(QWidget* window) {
  if (!window) return;
  auto* keeper = new THintsKeeper(window);
  window->installEventFilter(keeper);
  keeper->Apply();
}

}  // namespace forms
