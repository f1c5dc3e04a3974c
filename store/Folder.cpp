/*
 * Guards saves and deletions by judging the folder first, then comparing what the server holds
 * with what the caller expects. Refusals stay in one process-wide map, which the refusing function
 * fills and clears and the lookup reads. The three checks keep no state and turn a failed fresh
 * read and a mismatch into the same sharing violation.
 */
#include "store/Folder.h"

#include <map>

#include "platform/InOut.h"

namespace store {

namespace {

std::map<std::string, platform::TFolderVerdict>& Refused() {
  static std::map<std::string, platform::TFolderVerdict> refused;
  return refused;
}

// The file changed behind the client's back: the step is not made, and the
// user sees what another program's hold shows, so that trying again works.
[[noreturn]] void Stale() { throw platform::EInOutError(platform::ioSharingViolation); }

}  // namespace

platform::TFolderVerdict RefuseUnsafeFolder(const std::string& path) {
  platform::TFolderVerdict v = platform::JudgeFolderOf(path);
  if (!v.Unsafe()) {
    Refused().erase(path);
    return v;
  }
  Refused()[path] = v;
  throw platform::EInOutError(platform::ioAccessDenied);
}

const platform::TFolderVerdict* UnsafeFolder(const std::string& path) {
  // The pointer leads into the map's own node: other paths' entries don't move it, a new refusal
  // of this path overwrites what it shows, and a safe verdict erases it.
  auto it = Refused().find(path);
  return it == Refused().end() ? nullptr : &it->second;
}

void CheckFreshSize(const std::string& path, std::int64_t size) {
  std::vector<unsigned char> beyond;
  long long fresh = -1;
  // With size 800 this asks for the byte at 800, so a file that has grown betrays itself by
  // returning one.
  if (!platform::FreshRead(path, size, 1, beyond, fresh)) Stale();
  if (fresh != size || !beyond.empty()) Stale();
}

void CheckReadBack(const std::string& path, std::int64_t offset,
                   const std::vector<std::uint8_t>& bytes) {
  std::vector<unsigned char> got;
  long long fresh = -1;
  // One byte more than written: nothing may follow the record.
  if (!platform::FreshRead(path, offset, bytes.size() + 1, got, fresh)) Stale();
  if (fresh != offset + static_cast<std::int64_t>(bytes.size()) ||
      got != std::vector<unsigned char>(bytes.begin(), bytes.end()))
    Stale();
}

void CheckFreshTail(platform::TByteFile& f, std::int64_t from) {
  const std::int64_t pos = f.FilePos();
  const std::int64_t size = f.FileSize();
  platform::CheckIO();
  // When `from` is at or past the end nothing is held, and one byte is still requested below.
  std::vector<std::uint8_t> held(static_cast<std::size_t>(size > from ? size - from : 0));
  f.Seek(from);
  platform::CheckIO();
  std::size_t done = 0;
  if (!held.empty()) f.BlockRead(held.data(), held.size(), done);
  platform::CheckIO();
  // Restored before the comparison, so a mismatch leaves the position intact too.
  f.Seek(pos);
  platform::CheckIO();
  std::vector<unsigned char> fresh;
  long long freshSize = -1;
  if (!platform::FreshRead(f.Name(), from, held.size() + 1, fresh, freshSize)) Stale();
  if (done != held.size() || freshSize != size ||
      fresh != std::vector<unsigned char>(held.begin(), held.end()))
    Stale();
}

}  // namespace store
