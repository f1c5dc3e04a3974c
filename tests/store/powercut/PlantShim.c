// Loaded with LD_PRELOAD: the first fdatasync or fsync of the file
// $HORALIND_PLANT_SYNC made while a regular file lies at $HORALIND_PLANT_JOURNAL
// fails with EIO without reaching the kernel; right before it returns, that
// file goes to $HORALIND_PLANT_ASIDE and a symbolic link to
// $HORALIND_PLANT_TARGET takes its name, as somebody who may write the folder
// could do at that moment.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static int Plants(int fd) {
  static int done;
  const char* sync = getenv("HORALIND_PLANT_SYNC");
  const char* journal = getenv("HORALIND_PLANT_JOURNAL");
  const char* aside = getenv("HORALIND_PLANT_ASIDE");
  const char* target = getenv("HORALIND_PLANT_TARGET");
  if (done || !sync || !journal || !aside || !target) return 0;
  struct stat of, want, at;
  if (fstat(fd, &of) != 0 || stat(sync, &want) != 0 || of.st_dev != want.st_dev ||
      of.st_ino != want.st_ino || lstat(journal, &at) != 0 || !S_ISREG(at.st_mode))
    return 0;
  done = 1;
  if (rename(journal, aside) != 0 || symlink(target, journal) != 0) {
    perror("plant");
    _exit(99);
  }
  errno = EIO;
  return 1;
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (Plants(fd)) return -1;
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  return real(fd);
}

int fsync(int fd) {
  static int (*real)(int);
  if (Plants(fd)) return -1;
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return real(fd);
}
