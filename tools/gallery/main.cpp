// horalind-gallery FOLDER: writes a picture of every window into FOLDER.
#include <QApplication>

#include <cstdio>
#include <exception>

#include "tools/gallery/Gallery.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: horalind-gallery FOLDER\n");
    return 2;
  }
  // Headless unless told otherwise, so the pictures do not depend on a desktop.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  try {
    for (const auto& p : gallery::WriteGallery(argv[1]))
      std::printf("%s  %s  %dx%d\n", p.File.c_str(), p.Window.c_str(), p.Width, p.Height);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "horalind-gallery: %s\n", e.what());
    return 1;
  }
  return 0;
}
