/*
 * Splits record paths into their parts and replaces a record's text on the disk. ReplaceRecord
 * first goes through ByRename, which leaves the old record untouched until a synced copy takes
 * over its name; InPlace is the second way, for an existing record where no new file can be made.
 * Both report through holds as well as an errno, because the text can be in place while a later
 * sync fails.
 */
#include "session/RunningFiles.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/RecordSteps.h"
#include "session/RunningSession.h"

namespace session::files {

namespace st = platform::steps;

std::string Parent(const std::string& path) {
  const std::size_t slash = path.find_last_of(st::Separators);
  if (slash == std::string::npos) return ".";
  // A root keeps its separator: "/", or a drive's "C:\".
  const bool drive = st::Separator == '\\' && slash == 2 && path[1] == ':';
  if (slash == 0 || drive) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string Base(const std::string& recordPath) {
  // The path must end in RecordSuffix, since its length is cut off unchecked:
  // running-12-ab.session gives running-12-ab.
  return recordPath.substr(0, recordPath.size() - std::strlen(RecordSuffix));
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

namespace {

int ByRename(const std::string& path, const std::string& text, bool& holds) {
  const std::string temp = Base(path) + TempSuffix;
  int fd = -1;
  if (const int err = st::OpenFile(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600, fd))
    return err;
  int err = st::WriteAll(fd, text.data(), text.size());
  // The data first: a rename that reaches the disk before it would leave an empty record.
  if (err == 0) err = st::SyncFile(fd);
  const int closed = st::CloseFile(fd);
  if (err == 0) err = closed;
  if (err == 0) err = st::RenameFile(temp, path);
  if (err != 0) {
    st::RemoveFile(temp);
    return err;
  }
  // From here path names the new text, so a failing directory sync returns an error with holds
  // true and ReplaceRecord does not go on to InPlace.
  holds = true;
  return st::SyncDirectory(Parent(path));
}

int InPlace(const std::string& path, const std::string& text, bool& holds) {
  int fd = -1;
  // Without O_CREAT only a record already there is changed.
  if (const int err = st::OpenFile(path, O_WRONLY | O_NOFOLLOW, 0, fd)) return err;
  int err = st::OverwriteAll(fd, text.data(), text.size());
  if (err == 0) holds = true;
  if (err == 0) err = st::SyncFile(fd);
  const int closed = st::CloseFile(fd);
  return err != 0 ? err : closed;
}

}  // namespace

int ReplaceRecord(const std::string& path, const std::string& text, bool& holds) {
  holds = false;
  const int err = ByRename(path, text, holds);
  if (err == 0 || holds) return err;
  // A folder that refuses new files may still let the record itself be changed.
  if (err != EACCES && err != EPERM && err != ENOSPC && err != EDQUOT) return err;
  if (st::LookAt(path) != 0) return err;
  // If this fails too, the caller gets the errno that stopped the rename.
  return InPlace(path, text, holds) == 0 ? 0 : err;
}

}  // namespace session::files
