/* A FUSE file system for tests: it passes every call through to a directory
 * but refuses every lock, POSIX, open-file-description and flock alike, with
 * ENOLCK, as an NFS mount without its lock service does.
 *
 *   nolockfs SOURCE_DIR MOUNT_POINT [fuse options]   (runs in the foreground)
 */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

static char source[PATH_MAX];

static void real(char out[PATH_MAX], const char *path) {
  snprintf(out, PATH_MAX, "%s%s", source, path);
}

static int fail(void) { return -errno; }

static void *nl_init(struct fuse_conn_info *conn, struct fuse_config *cfg) {
  /* The kernel must hand locks to us instead of keeping them itself. */
  if (conn->capable & FUSE_CAP_POSIX_LOCKS) conn->want |= FUSE_CAP_POSIX_LOCKS;
  if (conn->capable & FUSE_CAP_FLOCK_LOCKS) conn->want |= FUSE_CAP_FLOCK_LOCKS;
  cfg->use_ino = 1;
  /* An open file is removed at once, not renamed to a hidden name. */
  cfg->hard_remove = 1;
  /* No attribute cache: sizes come from the directory every time. */
  cfg->attr_timeout = 0;
  cfg->entry_timeout = 0;
  cfg->negative_timeout = 0;
  return NULL;
}

static int nl_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
  if (fi) return fstat((int)fi->fh, st) == 0 ? 0 : fail();
  char p[PATH_MAX];
  real(p, path);
  return lstat(p, st) == 0 ? 0 : fail();
}

static int nl_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t off,
                      struct fuse_file_info *fi, enum fuse_readdir_flags flags) {
  (void)off, (void)fi, (void)flags;
  char p[PATH_MAX];
  real(p, path);
  DIR *d = opendir(p);
  if (!d) return fail();
  for (struct dirent *e; (e = readdir(d));) {
    struct stat st = {0};
    st.st_ino = e->d_ino;
    st.st_mode = (mode_t)e->d_type << 12;
    if (fill(buf, e->d_name, &st, 0, 0)) break;
  }
  closedir(d);
  return 0;
}

static int nl_open(const char *path, struct fuse_file_info *fi) {
  char p[PATH_MAX];
  real(p, path);
  int fd = open(p, fi->flags & ~O_NONBLOCK);
  if (fd < 0) return fail();
  fi->fh = (uint64_t)fd;
  fi->direct_io = 1; /* every read and write reaches the directory */
  return 0;
}

static int nl_create(const char *path, mode_t mode, struct fuse_file_info *fi) {
  char p[PATH_MAX];
  real(p, path);
  int fd = open(p, fi->flags & ~O_NONBLOCK, mode);
  if (fd < 0) return fail();
  fi->fh = (uint64_t)fd;
  fi->direct_io = 1;
  return 0;
}

static int nl_read(const char *path, char *buf, size_t n, off_t off, struct fuse_file_info *fi) {
  (void)path;
  ssize_t r = pread((int)fi->fh, buf, n, off);
  return r < 0 ? fail() : (int)r;
}

static int nl_write(const char *path, const char *buf, size_t n, off_t off,
                    struct fuse_file_info *fi) {
  (void)path;
  ssize_t r = pwrite((int)fi->fh, buf, n, off);
  return r < 0 ? fail() : (int)r;
}

static int nl_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
  if (fi) return ftruncate((int)fi->fh, size) == 0 ? 0 : fail();
  char p[PATH_MAX];
  real(p, path);
  return truncate(p, size) == 0 ? 0 : fail();
}

static int nl_fsync(const char *path, int datasync, struct fuse_file_info *fi) {
  (void)path;
  int r = datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh);
  return r == 0 ? 0 : fail();
}

static int nl_release(const char *path, struct fuse_file_info *fi) {
  (void)path;
  close((int)fi->fh);
  return 0;
}

static int nl_unlink(const char *path) {
  char p[PATH_MAX];
  real(p, path);
  return unlink(p) == 0 ? 0 : fail();
}

static int nl_chmod(const char *path, mode_t mode, struct fuse_file_info *fi) {
  if (fi) return fchmod((int)fi->fh, mode) == 0 ? 0 : fail();
  char p[PATH_MAX];
  real(p, path);
  return chmod(p, mode) == 0 ? 0 : fail();
}

static int nl_utimens(const char *path, const struct timespec tv[2], struct fuse_file_info *fi) {
  if (fi) return futimens((int)fi->fh, tv) == 0 ? 0 : fail();
  char p[PATH_MAX];
  real(p, path);
  return utimensat(AT_FDCWD, p, tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : fail();
}

static int nl_lock(const char *path, struct fuse_file_info *fi, int cmd, struct flock *lk) {
  (void)path, (void)fi, (void)cmd, (void)lk;
  return -ENOLCK;
}

static int nl_flock(const char *path, struct fuse_file_info *fi, int op) {
  (void)path, (void)fi, (void)op;
  return -ENOLCK;
}

static const struct fuse_operations ops = {
    .init = nl_init,
    .getattr = nl_getattr,
    .readdir = nl_readdir,
    .open = nl_open,
    .create = nl_create,
    .read = nl_read,
    .write = nl_write,
    .truncate = nl_truncate,
    .fsync = nl_fsync,
    .release = nl_release,
    .unlink = nl_unlink,
    .chmod = nl_chmod,
    .utimens = nl_utimens,
    .lock = nl_lock,
    .flock = nl_flock,
};

int main(int argc, char **argv) {
  if (argc < 3 || !realpath(argv[1], source)) {
    fprintf(stderr, "usage: nolockfs SOURCE_DIR MOUNT_POINT [fuse options]\n");
    return 64;
  }
  /* fuse_main gets: program, mount point, -f, then the remaining options. */
  char *args[64];
  int n = 0;
  args[n++] = argv[0];
  args[n++] = argv[2];
  args[n++] = "-f";
  for (int i = 3; i < argc && n < 63; ++i) args[n++] = argv[i];
  args[n] = NULL;
  return fuse_main(n, args, &ops, NULL);
}
