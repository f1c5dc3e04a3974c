/*
 * Judges the mount that a folder lies on, and reads file ranges while trying to bypass the page
 * cache. For the verdict, statfs sorts out local file systems first; only network and FUSE types
 * go on to the mount table, where MountOf picks the entry and JudgeMount decides. FreshRead makes
 * a direct attempt and repeats it as an ordinary read where direct access is refused with EINVAL.
 */
#include "platform/Mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace platform {

TFolderVerdict JudgeFolderOf(const std::string& path) {
  // This default verdict is returned for local types and also when statfs, stat or realpath fails.
  TFolderVerdict safe;
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return safe;
  // Local file systems need no look at the mount table.
  constexpr unsigned long kNfs = 0x6969, kCifs = 0xFF534D42, kSmb2 = 0xFE534D42,
                          kFuse = 0x65735546, kSmb = 0x517B;
  // Where long has 32 bits, a value such as 0xFF534D42 is negative in f_type; the unsigned
  // comparison still matches it.
  const auto type = static_cast<unsigned long>(fs.f_type);
  if (type != kNfs && type != kCifs && type != kSmb2 && type != kFuse && type != kSmb) return safe;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return safe;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return safe;
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  const auto mounts = ParseMountInfo(text.str());
  const TMount* m = MountOf(mounts, real.get(), major(st.st_dev), minor(st.st_dev));
  // The type is already known to be a network or FUSE one, so a folder whose mount isn't found is
  // reported as remote.
  if (!m) {
    safe.remote = true;
    return safe;
  }
  // The volfile is read only if JudgeMount calls this; nullopt says that it could not be opened.
  return JudgeMount(mounts, *m, [&]() -> std::optional<std::string> {
    std::ifstream vf(m->point + "/.meta/graphs/active/volfile");
    if (!vf) return std::nullopt;
    std::stringstream s;
    s << vf.rdbuf();
    return s.str();
  });
}

// On success out may be shorter than count, and it is empty when offset is at or past the end. On
// failure size stays -1.
bool FreshRead(const std::string& path, long long offset, std::size_t count,
               std::vector<unsigned char>& out, long long& size) {
  out.clear();
  size = -1;
  if (offset < 0) return false;
  for (const bool direct : {true, false}) {
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (direct ? O_DIRECT : 0));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (direct && errno == EINVAL) continue;  // no O_DIRECT here (tmpfs, some FUSE)
      return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return false;
    }
    // O_DIRECT may want the block's alignment of the buffer and the range.
    constexpr std::size_t kAlign = 4096;
    // The range grows to whole blocks: offset 5000 and count 100 give from 4096, span 1004 and
    // length 4096.
    const long long from = offset - offset % static_cast<long long>(kAlign);
    const std::size_t span = static_cast<std::size_t>(offset - from) + count;
    const std::size_t length = (span + kAlign - 1) / kAlign * kAlign;
    void* raw = nullptr;
    if (::posix_memalign(&raw, kAlign, length) != 0) {
      ::close(fd);
      return false;
    }
    std::unique_ptr<unsigned char, decltype(&std::free)> buf(static_cast<unsigned char*>(raw),
                                                             &std::free);
    std::size_t got = 0;
    bool failed = false;
    while (got < length) {
      const ssize_t n = ::pread(fd, buf.get() + got, length - got, static_cast<off_t>(from) + got);
      if (n < 0) {
        if (errno == EINTR) continue;
        failed = true;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
      // A short direct read is the end of the file; the next would be misaligned.
      if (direct && got % kAlign != 0) break;
    }
    // Saved before the close, which may change errno.
    const int err = errno;
    ::close(fd);
    if (failed) {
      // Some file systems accept O_DIRECT in the open and refuse it only in the read.
      if (direct && err == EINVAL) continue;
      return false;
    }
    // The end the server has: where a short read stopped; past a full read
    // the size the fresh descriptor was given.
    const long long end = from + static_cast<long long>(got);
    // With from at 4096 and 1000 bytes read, the end is 5096. With nothing read, the end may lie
    // before from, so only fstat can tell it.
    if (got == 0) size = st.st_size;
    else if (got < length) size = end;
    else size = std::max<long long>(end, st.st_size);
    // Drops the bytes that alignment added in front. For offset 5000 in that 5096-byte file, skip
    // is 904 and 96 of the 100 wanted bytes remain.
    if (got > static_cast<std::size_t>(offset - from)) {
      const std::size_t skip = static_cast<std::size_t>(offset - from);
      const std::size_t n = std::min(count, got - skip);
      out.assign(buf.get() + skip, buf.get() + skip + n);
    }
    return true;
  }
  return false;
}

}  // namespace platform
