// Loaded with LD_PRELOAD into horalind-report: from the first read of a
// file's records (at byte 6) on, fstat shows the file's change time one
// second later, as after a change that set size and modification time back.
// The report then sees the file changed once. With REPORT_SHIM_EVERY set,
// every reading of the records moves it on again, so the file never keeps
// still.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static long shift;

static void Read(off_t at) {
  if (at == 6 && (shift == 0 || getenv("REPORT_SHIM_EVERY"))) ++shift;
}

ssize_t pread(int fd, void* buf, size_t n, off_t at) {
  static ssize_t (*real)(int, void*, size_t, off_t);
  if (!real) real = (ssize_t(*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread");
  Read(at);
  return real(fd, buf, n, at);
}

ssize_t pread64(int fd, void* buf, size_t n, off64_t at) {
  static ssize_t (*real)(int, void*, size_t, off64_t);
  if (!real) real = (ssize_t(*)(int, void*, size_t, off64_t))dlsym(RTLD_NEXT, "pread64");
  Read(at);
  return real(fd, buf, n, at);
}

int fstat(int fd, struct stat* st) {
  static int (*real)(int, struct stat*);
  if (!real) real = (int (*)(int, struct stat*))dlsym(RTLD_NEXT, "fstat");
  const int r = real(fd, st);
  if (r == 0 && S_ISREG(st->st_mode)) st->st_ctim.tv_sec += shift;
  return r;
}

int fstat64(int fd, struct stat64* st) {
  static int (*real)(int, struct stat64*);
  if (!real) real = (int (*)(int, struct stat64*))dlsym(RTLD_NEXT, "fstat64");
  const int r = real(fd, st);
  if (r == 0 && S_ISREG(st->st_mode)) st->st_ctim.tv_sec += shift;
  return r;
}
