/*
 * Compares the eight bytes at a file offset with those of a given record: a look at the path, an
 * open, a size check, one read.
 */
#include <cerrno>

#include "platform/Durable.h"
#include "platform/InOut.h"
#include "platform/RecordSteps.h"
#include "store/Store.h"

namespace store {

TRecordAt RecordAt(const std::string& path, std::int64_t offset,
                   const std::array<std::uint8_t, RecordSize>& bytes) {
  if (path.empty()) return TRecordAt::NoFile;
  // Gone, as opposed to there but not readable: a folder moved away counts as gone.
  const int look = platform::steps::LookAt(path);
  if (look == ENOENT || look == ENOTDIR) return TRecordAt::NoFile;
  platform::TLookFile f;
  const int code = f.Open(path);
  if (code != platform::ioOK) return TRecordAt::Unreadable;
  // An offset inside the signature holds no record, and the record must fit whole: at offset 14
  // the file needs 22 bytes.
  if (offset < SignatureSize || f.Size() < offset + RecordSize) return TRecordAt::NotThere;
  std::array<std::uint8_t, RecordSize> found{};
  std::size_t done = 0;
  if (f.ReadAt(offset, found.data(), found.size(), done) != platform::ioOK) return TRecordAt::Unreadable;
  return done == found.size() && found == bytes ? TRecordAt::There : TRecordAt::NotThere;
}

}  // namespace store
