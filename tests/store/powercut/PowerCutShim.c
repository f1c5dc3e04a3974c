// Loaded with LD_PRELOAD into a process whose file changes a test wants to
// replay: every create, write, truncate, sync, rename and unlink under the
// directory $POWERCUT_DIR (by path, or by name in a directory opened there) is appended, after the call succeeded, to the log
// file $POWERCUT_LOG. Records: op (1 byte), path, second path (each a 4-byte
// length and the bytes), two 8-byte numbers, an 8-byte length and the data.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Stands in for the C library's file calls: each wrapper looks up the real function, calls it and
// logs the change once it has succeeded. Opening a watched path stores its name in fdPath, so
// later writes, truncations and syncs, which carry only a descriptor, can still be logged by name;
// close clears the slot. Calls that take a path are tested against the watched directory directly.
// The log itself is written through raw system calls, so it never passes through these wrappers.
// The values below go into the log as the op byte, so their order is part of its format.
enum { OpCreate = 1, OpWrite, OpTruncate, OpSync, OpDirSync, OpUnlink, OpRename };

#define MAX_FDS 4096
static char* fdPath[MAX_FDS];
static const char* watched;
static size_t watchedLen;
static int logFd = -1;

static void Init(void) {
  static int done;
  if (done) return;
  done = 1;
  watched = getenv("POWERCUT_DIR");
  const char* log = getenv("POWERCUT_LOG");
  if (watched && log) {
    watchedLen = strlen(watched);
    // If either variable is unset this line is not reached and logFd stays -1, which makes Watched
    // refuse every path. O_APPEND lets several processes, one after another, add to the same log.
    logFd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                         0644);
  }
}

static int Watched(const char* path) {
  Init();
  // The character after the prefix must end a path component: with /tmp/a watched, /tmp/a and
  // /tmp/a/f match but /tmp/ab does not. The comparison is of text, so another spelling of the
  // same directory does not match.
  return logFd >= 0 && path && strncmp(path, watched, watchedLen) == 0 &&
         (path[watchedLen] == '/' || path[watchedLen] == '\0');
}

static void Out(const void* p, size_t n) {
  const char* c = p;
  while (n > 0) {
    long w = syscall(SYS_write, logFd, c, n);
    // A partly written record would make everything after it unreadable, so the process stops
    // here.
    if (w <= 0) abort();
    c += w;
    n -= (size_t)w;
  }
}

static void Emit(uint8_t op, const char* path, const char* path2, int64_t a, int64_t b,
                 const void* data, uint64_t len) {
  // Strings go out without a terminator and numbers in the machine's own byte order. A create of
  // /w/f takes 33 fixed bytes plus 4 for the path, 37 in all.
  uint32_t l1 = (uint32_t)strlen(path), l2 = path2 ? (uint32_t)strlen(path2) : 0;
  Out(&op, 1);
  Out(&l1, 4);
  Out(path, l1);
  Out(&l2, 4);
  if (l2) Out(path2, l2);
  Out(&a, 8);
  Out(&b, 8);
  Out(&len, 8);
  if (len) Out(data, len);
}

#define REAL(name)                      \
  static __typeof__(&name) real_##name; \
  if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

// existed tells how things stood before the open: O_CREAT on an existing file logs no create, and
// O_TRUNC on a new one logs only the create.
static void Opened(int fd, const char* path, int flags, int existed) {
  if (fd < 0 || fd >= MAX_FDS || !Watched(path)) return;
  free(fdPath[fd]);
  fdPath[fd] = strdup(path);
  if ((flags & O_CREAT) && !existed) Emit(OpCreate, path, NULL, 0, 0, NULL, 0);
  if ((flags & O_TRUNC) && existed) Emit(OpTruncate, path, NULL, 0, 0, NULL, 0);
}

static int Exists(const char* path) {
  struct stat st;
  return syscall(SYS_newfstatat, AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Existence must be asked before the real open, which may itself create the file.
#define OPEN_BODY(realname)                                   \
  mode_t mode = 0;                                            \
  if (flags & (O_CREAT | O_TMPFILE)) {                        \
    va_list ap;                                               \
    va_start(ap, flags);                                      \
    mode = va_arg(ap, mode_t);                                \
    va_end(ap);                                               \
  }                                                           \
  const int existed = Watched(path) ? Exists(path) : 1;       \
  REAL(realname);                                     \
  int fd = real_##realname(path, flags, mode);                \
  Opened(fd, path, flags, existed);                           \
  return fd;

int open(const char* path, int flags, ...) { OPEN_BODY(open) }
int open64(const char* path, int flags, ...) { OPEN_BODY(open64) }

static const char* PathOf(int fd);

// A name relative to a directory the process opened under the watched one,
// as a path; NULL where that directory is not known. Freed by the caller.
static char* FullPath(int dirfd, const char* path) {
  if (dirfd == AT_FDCWD || path[0] == '/') return strdup(path);
  const char* dir = PathOf(dirfd);
  if (!dir) return NULL;
  // Two extra bytes hold the slash and the terminator: /w and f need 2 + 1 + 2 = 5.
  char* full = malloc(strlen(dir) + strlen(path) + 2);
  if (full) {
    strcpy(full, dir);
    strcat(full, "/");
    strcat(full, path);
  }
  return full;
}

int openat(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  char* full = FullPath(dirfd, path);
  const int existed = full && Watched(full) ? Exists(full) : 1;
  REAL(openat);
  int fd = real_openat(dirfd, path, flags, mode);
  if (full) Opened(fd, full, flags, existed);
  free(full);
  return fd;
}

int close(int fd) {
  REAL(close);
  if (fd >= 0 && fd < MAX_FDS) {
    free(fdPath[fd]);
    // Cleared before the real close, since afterwards another thread could be given the same
    // number and lose its entry.
    fdPath[fd] = NULL;
  }
  return real_close(fd);
}

static const char* PathOf(int fd) { return fd >= 0 && fd < MAX_FDS ? fdPath[fd] : NULL; }

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
  REAL(pwrite);
  ssize_t r = real_pwrite(fd, buf, n, off);
  // Logs r bytes, not n, so a short write records only what was accepted.
  if (r > 0 && PathOf(fd)) Emit(OpWrite, PathOf(fd), NULL, off, 0, buf, (uint64_t)r);
  return r;
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) { return pwrite(fd, buf, n, off); }

ssize_t write(int fd, const void* buf, size_t n) {
  REAL(write);
  // Read beforehand because the write moves the position.
  off_t at = PathOf(fd) ? lseek(fd, 0, SEEK_CUR) : 0;
  ssize_t r = real_write(fd, buf, n);
  if (r > 0 && PathOf(fd)) Emit(OpWrite, PathOf(fd), NULL, at, 0, buf, (uint64_t)r);
  return r;
}

int ftruncate(int fd, off_t len) {
  REAL(ftruncate);
  int r = real_ftruncate(fd, len);
  if (r == 0 && PathOf(fd)) Emit(OpTruncate, PathOf(fd), NULL, len, 0, NULL, 0);
  return r;
}

int ftruncate64(int fd, off_t len) { return ftruncate(fd, len); }

static void Synced(int fd) {
  const char* p = PathOf(fd);
  if (!p) return;
  struct stat st;
  // A directory's sync concerns names rather than contents, so it gets its own op.
  const int dir = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  Emit(dir ? OpDirSync : OpSync, p, NULL, 0, 0, NULL, 0);
}

int fsync(int fd) {
  REAL(fsync);
  int r = real_fsync(fd);
  if (r == 0) Synced(fd);
  return r;
}

int fdatasync(int fd) {
  REAL(fdatasync);
  int r = real_fdatasync(fd);
  if (r == 0) Synced(fd);
  return r;
}

int unlink(const char* path) {
  REAL(unlink);
  int r = real_unlink(path);
  if (r == 0 && Watched(path)) Emit(OpUnlink, path, NULL, 0, 0, NULL, 0);
  return r;
}

int unlinkat(int dirfd, const char* path, int flags) {
  REAL(unlinkat);
  char* full = FullPath(dirfd, path);
  int r = real_unlinkat(dirfd, path, flags);
  if (r == 0 && full && Watched(full)) Emit(OpUnlink, full, NULL, 0, 0, NULL, 0);
  free(full);
  return r;
}

int rename(const char* from, const char* to) {
  REAL(rename);
  int r = real_rename(from, to);
  // One watched end is enough, so moves into or out of the directory are logged too.
  if (r == 0 && (Watched(from) || Watched(to))) Emit(OpRename, from, to, 0, 0, NULL, 0);
  return r;
}
