/*
 * Warns in an error box that a database's folder locks no files.
 */
#include "ui/Notices.h"

#include <set>

#include "common/Boxes.h"
#include "store/CutPath.h"
#include "store/Store.h"

void TellIfUnguarded(const std::string& path, const std::string& before) {
  static std::set<std::string> told;
  // Unguarded is tested first, so a path with locks is not marked as told.
  if (!store::Unguarded(path) || !told.insert(path).second) return;
  common::ErrorBox((before.empty() ? "" : before + "\n") +
                   "Der Ordner dieser Datenbank sperrt keine Dateien:\n" + store::CutPath(path) +
                   "\nSpeichern oder löschen dort mehrere Programme zugleich, "
                   "können Zeitwerte verloren gehen.");
}
