// What the record steps do the same on every system; the system calls are
// in posix/ and win32/ (RecordStepsSystem.h).
#include "platform/RecordSteps.h"

#include "platform/Faults.h"
#include "platform/RecordStepsSystem.h"

namespace platform::steps {

bool Injected(int& err) {
  int code = 0;
  if (!faults::Inject(code)) return false;
  err = code;
  return true;
}

int SyncDirectory(const std::string& dir) {
  if (int err = 0; Injected(err)) return err;
  return SyncDirectoryUncounted(dir);
}

int ReadSmallFile(const std::string& path, std::size_t limit, std::string& text) {
  text.clear();
  if (int err = 0; Injected(err)) return err;
  int fd;
  if (const int err = OpenFile(path, O_RDONLY | O_NOFOLLOW, 0, fd)) return err;
  char buffer[4096];
  for (;;) {
    std::size_t n = 0;
    if (const int err = ReadSome(fd, buffer, sizeof buffer, n)) {
      CloseFile(fd);
      return err;
    }
    if (n == 0) break;
    text.append(buffer, n);
    if (text.size() > limit) {
      CloseFile(fd);
      return EFBIG;
    }
  }
  CloseFile(fd);
  return 0;
}

}  // namespace platform::steps
