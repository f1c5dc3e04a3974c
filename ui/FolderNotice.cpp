/*
 * Explains in German why a database's folder does not protect simultaneous saves, and shows that
 * in an error box. TellIfUnsafeFolder fetches the store's verdict on the path; UnsafeFolderText
 * turns its risk into a cause and a remedy, with Joined and Turned wording the settings. The paths
 * already told are kept until the process ends, so a repeated call for one of them shows nothing.
 */
#include "ui/FolderNotice.h"

#include <set>

#include "common/Boxes.h"
#include "store/Folder.h"
#include "store/CutPath.h"

namespace {

using platform::TFolderRisk;

// Commas separate the items and "und" comes before the last: a, b, c gives "a, b und c". One item
// stands alone, and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& items) {
  std::string s;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) s += i + 1 == items.size() ? " und " : ", ";
    s += items[i];
  }
  return s;
}

// "performance.quick-read on" becomes "performance.quick-read off", and so on.
std::string Turned(const std::string& setting) {
  // The last space parts name from value; without one the setting comes back unchanged.
  const auto sp = setting.rfind(' ');
  if (sp == std::string::npos) return setting;
  const std::string value = setting.substr(sp + 1);
  // Only the exact value "on" turns to "off"; every other value turns to "on".
  return setting.substr(0, sp + 1) + (value == "on" ? "off" : "on");
}

}  // namespace

std::string UnsafeFolderText(const std::string& shortPath, const platform::TFolderVerdict& v) {
  std::string why, change;
  switch (v.risk) {
    case TFolderRisk::CifsNoBrl:
    case TFolderRisk::CifsCache:
      why = "Die SMB-Freigabe " + v.source + " ist mit " + Joined(v.settings) + " eingebunden: ";
      why += v.risk == TFolderRisk::CifsNoBrl
                 ? "Sperren erreichen den Server nicht."
                 : "der Zwischenspeicher dieses Rechners liefert veraltete Dateigrößen.";
      change = "Die Freigabe auf jedem Rechner mit cache=none und ohne nobrl einbinden.";
      break;
    case TFolderRisk::NfsNoLock:
    case TFolderRisk::NfsLocalLock:
      why = "Die NFS-Freigabe " + v.source + " ist mit " + Joined(v.settings) +
            " eingebunden: Sperren gelten nur auf diesem Rechner.";
      change = "Die Freigabe ohne nolock und mit local_lock=none einbinden "
               "(NFSv3 braucht dazu rpc.statd auf Server und Rechner).";
      break;
    case TFolderRisk::NfsSameExportTwice:
      why = "Die NFSv4-Freigabe " + v.source + " ist auf diesem Rechner zweimal eingebunden (" +
            v.point + " und " + v.other + "): der Server hält beide für ein Programm.";
      change = "Die Freigabe nur einmal einbinden und alle Programme dieses Rechners den einen "
               "Ordner nutzen lassen.";
      break;
    case TFolderRisk::Sshfs:
      why = "Der Ordner ist mit sshfs eingebunden: sshfs gewährt jede Sperre auf diesem Rechner "
            "allein.";
      change = "Den Ordner über NFS oder SMB (cache=none) einbinden.";
      break;
    case TFolderRisk::GlusterCaches: {
      // A placeholder keeps the command below complete in form when the volume's name is not
      // known.
      const std::string vol = v.volume.empty() ? "VOLUME" : v.volume;
      why = "Das GlusterFS-Volume " + vol + " liefert alte Dateigrößen aus Zwischenspeichern (" +
            Joined(v.settings) + ").";
      std::vector<std::string> fixes;
      // For a volume gv0, "performance.quick-read on" gives "gluster volume set gv0
      // performance.quick-read off".
      for (const std::string& s : v.settings) fixes.push_back("gluster volume set " + vol + " " + Turned(s));
      change = "Auf dem Server: " + Joined(fixes) + ".";
      break;
    }
    case TFolderRisk::GlusterUnknown:
      why = "Die Einstellungen des GlusterFS-Volumes " + v.source +
            " lassen sich an diesem Ordner nicht lesen.";
      change = "Das Volume mit dem FUSE-Client einbinden (mount -t glusterfs HOST:/VOLUME ORDNER).";
      break;
    // Cause and remedy stay empty here, which leaves two blank lines in the text.
    case TFolderRisk::None:
      break;
  }
  return "Der Ordner dieser Datenbank schützt gleichzeitiges Speichern nicht:\n" + shortPath +
         "\n" + why + "\n" + change +
         "\nBis dahin speichert und löscht Horalind in diesem Ordner nicht.";
}

bool TellIfUnsafeFolder(const std::string& path, const std::string& first) {
  static std::set<std::string> told;
  const platform::TFolderVerdict* v = store::UnsafeFolder(path);
  // The verdict is tested before the insert, so a path without one is not marked as told and can
  // still get its notice later.
  if (!v || !told.insert(path).second) return false;
  common::ErrorBox(first + "\n" + UnsafeFolderText(store::CutPath(path), *v));
  return true;
}
