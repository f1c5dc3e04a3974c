// What the deletion's journal and the corrections' journal share: the
// little-endian numbers of their headers, the checksum of their saved bytes,
// the pieces they are read in, reading at an offset from an open file, and
// the steps that roll back from, settle and remove a journal, none of them
// through a link planted under its name.
#pragma once

#include <xxhash.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "platform/ByteFile.h"
#include "platform/Durable.h"
#include "platform/InOut.h"

namespace store::journalparts {

inline void Put(std::uint8_t* p, std::uint64_t v) {
  for (int j = 0; j < 8; ++j) p[j] = static_cast<std::uint8_t>(v >> (8 * j));
}

inline std::uint64_t Get(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int j = 7; j >= 0; --j) v = (v << 8) | p[j];
  return v;
}

// Saved bytes up to this size are read once and held; more go in pieces.
inline constexpr std::int64_t kPiece = std::int64_t{16} << 20;

inline std::size_t PieceOf(std::int64_t left) {
  return static_cast<std::size_t>(std::min(left, kPiece));
}

struct HashState {
  HashState() : s(XXH3_createState()) {
    if (!s) throw std::bad_alloc();
    XXH3_64bits_reset(s);
  }
  ~HashState() { XXH3_freeState(s); }
  // A copy would free the state twice.
  HashState(const HashState&) = delete;
  HashState& operator=(const HashState&) = delete;
  void Add(const std::uint8_t* p, std::size_t n) { XXH3_64bits_update(s, p, n); }
  std::uint64_t Value() const { return XXH3_64bits_digest(s); }
  XXH3_state_t* s;
};

// Reads exactly count bytes at an offset; 0 or the code of the failure (100
// when the file ends sooner).
using ReadAt = std::function<int(std::int64_t, std::uint8_t*, std::size_t)>;

inline ReadAt ReaderOf(platform::TByteFile& f) {
  return [&f](std::int64_t at, std::uint8_t* buf, std::size_t count) {
    std::size_t done = 0;
    f.Seek(at);
    if (platform::PendingIOResult() == 0) f.BlockRead(buf, count, done);
    const int code = platform::IOResult();
    return code != 0 ? code : done < count ? platform::ioReadBeyondEof : 0;
  };
}

inline ReadAt ReaderOf(platform::TLookFile& f) {
  return [&f](std::int64_t at, std::uint8_t* buf, std::size_t count) {
    std::size_t done = 0;
    const int code = f.ReadAt(at, buf, count, done);
    return code != 0 ? code : done < count ? platform::ioReadBeyondEof : 0;
  };
}

// Removes a journal the database does not depend on yet; failures are not
// reported (the first one is), and a journal left behind is one the next
// open removes or rolls back to the file as it is.
void DropJournal(platform::TByteFile& journal, const std::string& path);

// After a failed step on the database: `writeBack` puts the old bytes back
// from the journal at path, on the disk, then the journal is dropped. False
// when that failed; the journal then stays for the next open.
bool RollBackAfterFailure(const std::string& path,
                          const std::function<void(platform::TByteFile&)>& writeBack);

// Hands the journal at path to `settle`, which writes back what the
// database needs, and removes the journal; false when `settle` finds it is
// not its kind of journal, which then stays as it is. Strict; a failure
// leaves the journal for the next attempt.
bool SettleJournal(const std::string& path,
                   const std::function<bool(platform::TByteFile&)>& settle);

}  // namespace store::journalparts
