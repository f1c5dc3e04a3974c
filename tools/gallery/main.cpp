// horalind-gallery [--dark] FOLDER: writes a picture of every window into
// FOLDER; with --dark under the colours of a dark desktop theme.
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <exception>

#include "tools/gallery/Gallery.h"

int main(int argc, char** argv) {
  const bool dark = argc == 3 && std::strcmp(argv[1], "--dark") == 0;
  if (argc != 2 && !dark) {
    std::fprintf(stderr, "usage: horalind-gallery [--dark] FOLDER\n");
    return 2;
  }
  const char* folder = argv[argc - 1];
  // Headless unless told otherwise, so the pictures do not depend on a desktop.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  try {
    const QPalette desktop = gallery::DarkDesktopPalette();
    for (const auto& p : gallery::WriteGallery(folder, dark ? &desktop : nullptr))
      std::printf("%s  %s  %dx%d\n", p.File.c_str(), p.Window.c_str(), p.Width, p.Height);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "horalind-gallery: %s\n", e.what());
    return 1;
  }
  return 0;
}
