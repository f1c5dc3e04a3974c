// Which mount a database's folder lies on, and whether that mount lets two
// programs save into one file at once without either noticing: mounts that
// grant every lock on the client alone, or whose caches hand out sizes and
// bytes older than the server's, so that a save under the lock still writes
// over another one's record.
//
// The answer comes from /proc/self/mountinfo and from the file system
// itself (statfs; a GlusterFS mount's own .meta tree, which shows the
// client's translators and their options).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One line of /proc/self/mountinfo, with its octal escapes undone.
struct TMount {
  int id = 0;
  int parent = 0;
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;          // the part of the file system mounted here
  std::string point;         // where it is mounted
  std::string options;       // the mount's own options
  std::string fsType;        // "nfs4", "cifs", "fuse.sshfs", "fuse.glusterfs", ...
  std::string source;        // "server:/export", "//server/share", "VOLHOST:/VOL"
  std::string superOptions;  // the file system's options: cache=, nobrl, local_lock=, ...
};

std::vector<TMount> ParseMountInfo(const std::string& text);

// The mount on top at the canonical path, among those of the file system
// with these device numbers; null when none fits.
const TMount* MountOf(const std::vector<TMount>& mounts, const std::string& canonicalPath,
                      unsigned major, unsigned minor);

enum class TFolderRisk {
  None,
  CifsNoBrl,           // locks stay on the client
  CifsCache,           // a cache mode other than none: stale sizes and bytes
  NfsNoLock,           // nolock: locks stay on the client
  NfsLocalLock,        // local_lock=posix or all
  NfsSameExportTwice,  // NFSv4: the server takes both mounts for one client
  Sshfs,               // every lock is granted on the client
  GlusterCaches,       // the volume's translators serve old sizes or bytes
  GlusterUnknown,      // the volume's settings cannot be read from the mount
};

struct TFolderVerdict {
  TFolderRisk risk = TFolderRisk::None;
  std::string fsType;
  std::string point;   // mount point of the folder
  std::string source;
  // What is wrong, as the mount or the volume names it: "nobrl",
  // "cache=strict", "local_lock=posix", "performance.quick-read on", ...
  std::vector<std::string> settings;
  std::string other;   // NfsSameExportTwice: the other mount point
  std::string volume;  // GlusterFS: the volume's name
  // A network or FUSE file system, whatever the risk: the store then reads
  // back what it wrote.
  bool remote = false;
  bool Unsafe() const { return risk != TFolderRisk::None; }
};

// GlusterFS' client graph as its .meta/graphs/active/volfile gives it.
// readVolfile returns nothing when the mount has no such tree.
TFolderVerdict JudgeMount(const std::vector<TMount>& mounts, const TMount& m,
                          const std::function<std::optional<std::string>()>& readVolfile);

// The folder of the file at path, as this process sees it now. A path that
// does not exist, or whose mount cannot be found, is judged safe: the step
// that follows fails on its own.
TFolderVerdict JudgeFolderOf(const std::string& path);

// Reads count bytes at offset through a descriptor of its own, opened now
// and bypassing the client's page cache where the file system allows it
// (O_DIRECT), so that a network client asks its server. size is the
// file's size as that descriptor sees it. False when the file cannot be
// read that way.
bool FreshRead(const std::string& path, long long offset, std::size_t count,
               std::vector<unsigned char>& out, long long& size);

}  // namespace platform
