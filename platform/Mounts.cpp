/*
 * Turns the text of mountinfo into records, finds the one a path lies on, and judges from its type
 * and options whether locks or caches there are a risk. MountOf takes the list that ParseMountInfo
 * made and returns a pointer into it, so the list must stay unchanged while the pointer is in use.
 * JudgeMount needs the whole list as well, because one NFS risk lies in a second mount. Nothing is
 * kept between calls.
 */
#include "platform/Mounts.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace platform {

namespace {

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string Unescape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
      // A first digit of at most 3 keeps the value within one byte. \040 gives 0 * 64 + 4 * 8 + 0
      // = 32, a space; a backslash without three such digits is copied as it stands.
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// An empty text gives no parts, and a separator at the end adds no empty one; "a,,b" does give an
// empty part in the middle.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) parts.push_back(cur);
  return parts;
}

// The value of key=value among comma-separated options; nullopt when absent.
std::optional<std::string> Option(const std::string& options, const std::string& key) {
  for (const std::string& o : Split(options, ',')) {
    // A bare key such as nolock is present with an empty value, which Has tells apart from
    // nullopt.
    if (o == key) return std::string();
    // The "=" must follow the key directly: vers finds 4.2 in "vers=4.2" but passes over
    // "versx=1".
    if (o.size() > key.size() && o.compare(0, key.size(), key) == 0 && o[key.size()] == '=')
      return o.substr(key.size() + 1);
  }
  return std::nullopt;
}

bool Has(const TMount& m, const std::string& key) {
  return Option(m.superOptions, key).has_value() || Option(m.options, key).has_value();
}

// The superblock's options go first; those of the single mount count where the superblock does not
// name the key.
std::optional<std::string> Value(const TMount& m, const std::string& key) {
  if (auto v = Option(m.superOptions, key)) return v;
  return Option(m.options, key);
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// "host:/a/b" into host and path; a path below another one's is part of it.
bool SameExport(const std::string& a, const std::string& b) {
  // The last colon splits, so the colons inside a bracketed IPv6 host stay with the host.
  const auto ca = a.rfind(':'), cb = b.rfind(':');
  if (ca == std::string::npos || cb == std::string::npos) return a == b;
  if (a.compare(0, ca, b, 0, cb) != 0) return false;
  auto path = [](const std::string& s, std::size_t c) {
    std::string p = s.substr(c + 1);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  };
  const std::string pa = path(a, ca), pb = path(b, cb);
  // The added slash keeps the match to whole components: /srv/data is within /srv, /srv2 is not.
  // The test runs both ways, so the order of the two exports does not matter.
  auto within = [](const std::string& inner, const std::string& outer) {
    return inner == outer || outer == "/" || StartsWith(inner, outer + "/");
  };
  return within(pa, pb) || within(pb, pa);
}

// The translators of a client volfile: type -> its options ("key value").
struct TXlator {
  std::string type;
  std::vector<std::pair<std::string, std::string>> options;
};

// Collects the lines between "volume" and "end-volume" into one record. A block without its end is
// dropped, and topName stays as it was when no finished block is of type debug/io-stats.
std::vector<TXlator> ParseVolfile(const std::string& text, std::string& topName) {
  std::vector<TXlator> xs;
  std::istringstream in(text);
  std::string line;
  TXlator cur;
  std::string curName;
  bool inside = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string w;
    if (!(words >> w)) continue;
    if (w == "volume") {
      inside = true;
      cur = {};
      words >> curName;
    } else if (w == "type" && inside) {
      words >> cur.type;
    } else if (w == "option" && inside) {
      std::string k, v;
      words >> k;
      // Skips the blanks before the value, then takes the rest of the line, so a value may hold
      // blanks itself.
      std::getline(words >> std::ws, v);
      cur.options.emplace_back(k, v);
    } else if (w == "end-volume" && inside) {
      inside = false;
      // io-stats sits on top and carries the volume's name.
      if (cur.type == "debug/io-stats") topName = curName;
      xs.push_back(cur);
    }
  }
  return xs;
}

bool IsOn(const std::string& v) { return v == "on" || v == "true" || v == "yes" || v == "enable" || v == "1"; }

void JudgeGluster(TFolderVerdict& v, const std::optional<std::string>& volfile) {
  // A text without "end-volume" has no finished block, so it counts as unknown and not as free of
  // caches.
  if (!volfile || volfile->find("end-volume") == std::string::npos) {
    v.risk = TFolderRisk::GlusterUnknown;
    return;
  }
  std::string name;
  const auto xs = ParseVolfile(*volfile, name);
  v.volume = name;
  for (const TXlator& x : xs) {
    if (x.type == "performance/quick-read") v.settings.push_back("performance.quick-read on");
    if (x.type == "performance/io-cache") v.settings.push_back("performance.io-cache on");
    if (x.type == "performance/md-cache") {
      // A missing option counts as off, and of several the last decides. Off adds two settings,
      // since both names are reported for this one translator.
      bool invalidation = false;
      for (const auto& [k, val] : x.options)
        if (k == "cache-invalidation") invalidation = IsOn(val);
      if (!invalidation) {
        v.settings.push_back("features.cache-invalidation off");
        v.settings.push_back("performance.cache-invalidation off");
      }
    }
  }
  if (!v.settings.empty()) v.risk = TFolderRisk::GlusterCaches;
}

}  // namespace

std::vector<TMount> ParseMountInfo(const std::string& text) {
  std::vector<TMount> mounts;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<std::string> w;
    std::string word;
    while (f >> word) w.push_back(word);
    // id parent major:minor root point options [optional...] - type source super
    std::size_t dash = 0;
    // The number of optional fields varies, so the type is found by the dash. It can stand at
    // index 6 at the earliest, which leaves 0 free to mean not found.
    for (std::size_t i = 6; i < w.size(); ++i)
      if (w[i] == "-") {
        dash = i;
        break;
      }
    // Type and source must follow the dash; the superblock's options may be missing and are then
    // empty.
    if (dash == 0 || dash + 2 >= w.size()) continue;
    TMount m;
    char* end = nullptr;
    m.id = static_cast<int>(std::strtol(w[0].c_str(), &end, 10));
    m.parent = static_cast<int>(std::strtol(w[1].c_str(), &end, 10));
    const auto colon = w[2].find(':');
    if (colon == std::string::npos) continue;
    // "0:45" gives major 0 and minor 45.
    m.major = static_cast<unsigned>(std::strtoul(w[2].substr(0, colon).c_str(), &end, 10));
    m.minor = static_cast<unsigned>(std::strtoul(w[2].substr(colon + 1).c_str(), &end, 10));
    m.root = Unescape(w[3]);
    m.point = Unescape(w[4]);
    m.options = w[5];
    m.fsType = Unescape(w[dash + 1]);
    m.source = Unescape(w[dash + 2]);
    m.superOptions = dash + 3 < w.size() ? w[dash + 3] : "";
    mounts.push_back(m);
  }
  return mounts;
}

// Compares the path as text, so it must have its symbolic links resolved. The device numbers rule
// out mounts of other file systems; of / and /home on the same device, /home/a/db gets /home. Null
// when no mount fits.
const TMount* MountOf(const std::vector<TMount>& mounts, const std::string& canonicalPath,
                      unsigned major, unsigned minor) {
  const TMount* best = nullptr;
  for (const TMount& m : mounts) {
    if (m.major != major || m.minor != minor) continue;
    const bool within = m.point == "/" || canonicalPath == m.point ||
                        StartsWith(canonicalPath, m.point + "/");
    if (!within) continue;
    // The longest point wins; of equal ones the later is mounted on top.
    if (!best || m.point.size() >= best->point.size()) best = &m;
  }
  return best;
}

TFolderVerdict JudgeMount(const std::vector<TMount>& mounts, const TMount& m,
                          const std::function<std::optional<std::string>()>& readVolfile) {
  TFolderVerdict v;
  v.fsType = m.fsType;
  v.point = m.point;
  v.source = m.source;
  const std::string& t = m.fsType;
  v.remote = t == "nfs" || t == "nfs4" || t == "cifs" || t == "smb3" || StartsWith(t, "fuse");
  if (t == "cifs" || t == "smb3") {
    // The missing byte-range locks weigh more than the cache, so they set the risk first.
    // "nobrl,cache=loose" ends as CifsNoBrl with both settings listed.
    if (Has(m, "nobrl")) {
      v.risk = TFolderRisk::CifsNoBrl;
      v.settings.push_back("nobrl");
    }
    // The kernel shows its cache mode; without one it is the default, strict.
    const std::string cache = Value(m, "cache").value_or("strict");
    // Any mode but none counts, the assumed strict included, so a mount that names no cache mode
    // is reported as well.
    if (cache != "none") {
      if (v.risk == TFolderRisk::None) v.risk = TFolderRisk::CifsCache;
      v.settings.push_back("cache=" + cache);
    }
  } else if (t == "nfs" || t == "nfs4") {
    if (Has(m, "nolock")) {
      v.risk = TFolderRisk::NfsNoLock;
      v.settings.push_back("nolock");
    }
    const std::string local = Value(m, "local_lock").value_or("none");
    // posix and all keep byte-range locks on this machine, where other clients do not see them;
    // the value flock does not concern them and passes.
    if (local == "posix" || local == "all") {
      if (v.risk == TFolderRisk::None) v.risk = TFolderRisk::NfsLocalLock;
      v.settings.push_back("local_lock=" + local);
    }
    // Without the option the type decides: 4 for nfs4, 3 for nfs. The test below looks at the
    // first character, so 4.2 counts as 4.
    const std::string vers = Value(m, "vers").value_or(t == "nfs4" ? "4" : "3");
    if (v.risk == TFolderRisk::None && (t == "nfs4" || StartsWith(vers, "4"))) {
      // One superblock shares one cache; two are two clients to the
      // kernel, yet one to the server, which then recalls nothing.
      for (const TMount& o : mounts) {
        // Passes over the mount itself and others of the same device, such as bind mounts, which
        // share its superblock.
        if (&o == &m || (o.major == m.major && o.minor == m.minor)) continue;
        const std::string ov = Value(o, "vers").value_or(o.fsType == "nfs4" ? "4" : "3");
        if ((o.fsType == "nfs4" || (o.fsType == "nfs" && StartsWith(ov, "4"))) &&
            SameExport(o.source, m.source)) {
          v.risk = TFolderRisk::NfsSameExportTwice;
          v.other = o.point;
          break;
        }
      }
    }
  } else if (t == "fuse.sshfs" || t == "sshfs") {
    v.risk = TFolderRisk::Sshfs;
  } else if (t == "fuse.glusterfs" || t == "glusterfs") {
    // The volfile is fetched for Gluster alone. Without a reader function it counts as missing,
    // and the verdict is GlusterUnknown.
    JudgeGluster(v, readVolfile ? readVolfile() : std::nullopt);
  }
  return v;
}

}  // namespace platform
