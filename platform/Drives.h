// Drives as the dialogs offer them. This system has no drive letters: a
// drive is a mount point that holds directories a user works in ("/", the
// home file system, removable and hand-made mounts under /media, /mnt and
// /run/media), named by its mount point. Listing the drives reads the mount
// table only and touches no drive; the probes wait a bounded time at most.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

// One line of the mount table.
struct TMountEntry {
  std::string MountPoint;
  std::string Type;
};

// The drives the system offers, with the test seam below.
class TDrives {
 public:
  virtual ~TDrives() = default;
  // The drives by mount point, sorted; "/" is always among them.
  virtual std::vector<std::string> List() = 0;
  // True when the drive is still mounted and its root can be listed.
  // Shows nothing and returns within about ProbeBoundMs.
  virtual bool Probe(const std::string& drive) = 0;
  // The drive to fall back on after one that is not ready.
  virtual std::string SystemDrive() { return "/"; }
};

inline constexpr int ProbeBoundMs = 2000;
// Between a directory and a name; a drive's root ends with it, no other
// directory does.
#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// The drives of this system, read from /proc/self/mounts.
TDrives& Drives();
// Test seam: the drives the program sees; nullptr puts the system's back.
// Returns the one that was in force.
TDrives* SetDrives(TDrives* drives);

// The mount table in the format of /proc/self/mounts; empty when unreadable.
std::vector<TMountEntry> ReadMountTable(const std::string& file = "/proc/self/mounts");
// The entries that are drives: "/", the mount that holds home, and those
// below /media, /mnt and /run/media that are no pseudo file system. Sorted,
// without duplicates.
std::vector<std::string> WorkingDrives(const std::vector<TMountEntry>& table,
                                       const std::string& home);
// The drive of drives that holds path: the longest mount point that is a
// leading run of its components; "/" when none is.
std::string DriveOf(const std::string& path, const std::vector<std::string>& drives);

// Whether a root directory can be listed: true when it opens and reads
// without failure, whether or not it holds an entry.
using TRootLister = std::function<bool(const std::string& root)>;
bool ListRoot(const std::string& root);
// Runs lister in a child process and gives up after boundMs, so that a
// medium that does not answer cannot hold the caller. A lister that does
// not end in time counts as not ready.
bool ProbeWithin(const std::string& root, int boundMs, const TRootLister& lister = ListRoot);
// The probe of a drive: still among the drives mounted now (an unmounted
// medium leaves its empty mount point behind) and its root listed in time.
bool ProbeDrive(const std::vector<std::string>& mountedNow, const std::string& drive,
                int boundMs, const TRootLister& lister = ListRoot);

// The root a path starts with: "/" on this system; on Windows a drive's
// root ("C:\") or a share's ("\\server\share\"). Empty for a relative path.
std::string PathRoot(const std::string& path);
// A directory and a name in it, with one separator between them: a root
// ends with its own.
std::string JoinPath(const std::string& dir, const std::string& name);

// The process's current directory; "/" when it cannot be told.
std::string CurrentDirectory();
// The home directory of the user running the program, from the user data
// base; empty when there is none.
std::string HomeDirectory();

// The names of dir's subdirectories in the order the file system gives
// them; hidden ones (a leading ".") are left out, links to directories are
// kept. Reads dir alone, never the subdirectories. False when dir cannot be
// read; names then holds what was read.
bool ListSubdirectories(const std::string& dir, std::vector<std::string>& names);

}  // namespace platform
