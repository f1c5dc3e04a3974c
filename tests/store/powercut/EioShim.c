// Loaded with LD_PRELOAD: the Nth call of fdatasync or of fsync
// ($HORALIND_EIO_CALL, $HORALIND_EIO_NTH) fails with EIO without reaching
// the kernel, as a disk that lost the written pages would, and leaves the
// file $HORALIND_EIO_MARK behind to tell that it did.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static long calls;

static int Fails(const char* name) {
  const char* which = getenv("HORALIND_EIO_CALL");
  const char* nth = getenv("HORALIND_EIO_NTH");
  if (!which || !nth || strcmp(which, name) != 0 || ++calls != atol(nth)) return 0;
  const char* mark = getenv("HORALIND_EIO_MARK");
  if (mark) {
    int fd = (int)syscall(SYS_openat, AT_FDCWD, mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) syscall(SYS_close, fd);
  }
  errno = EIO;
  return 1;
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (Fails("fdatasync")) return -1;
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  return real(fd);
}

int fsync(int fd) {
  static int (*real)(int);
  if (Fails("fsync")) return -1;
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return real(fd);
}
