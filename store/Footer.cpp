#include "store/Footer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/InOut.h"
#include "store/Record.h"
#include "store/Steps.h"

namespace store {

using namespace steps;

namespace {

// Earlier versions of the program wrote, past the file's end, a copy of
// everything behind the deleted record and then a footer that says where the
// copy belongs; only once both were on the disk were records moved down, and
// the final cut removed the copy with the last, now doubled, record. A crash
// therefore left either the old file, or the old file with a footer by which
// the next open finishes the deletion or undoes it. No deletion writes one
// any more (a power cut could leave the grown file's new bytes as zeros),
// but files such a crash left are still settled.
//
// Footer, 40 bytes at the next multiple of 64 behind the copy, numbers
// little-endian: magic (8), position of the deleted record (8), the file's
// size before the deletion (8), a hash of the copy (8, 0 while the copy is
// being written) and a hash of the first 32 bytes.
constexpr std::size_t kFooterSize = DeletionFooterSize;
constexpr std::uint8_t kFooterMagic[8] = {0xA7, 'H', 'o', 'r', 'D', 'e', 'l', 0x1A};

// The 64-bit hash those versions put in the footer, fed in pieces whose
// lengths are multiples of 8, the last one excepted (xxHash64's round with a
// final mix of its own, so no library computes the same value).
class Hash64 {
 public:
  void Add(const std::uint8_t* p, std::size_t n) {
    length_ += n;
    // Locals, since the bytes could alias the members as far as the
    // compiler knows.
    std::uint64_t a0 = acc_[0], a1 = acc_[1], a2 = acc_[2], a3 = acc_[3];
    std::size_t k = 0;
    for (; k + 32 <= n; k += 32) {
      a0 = Round(a0, Word(p + k));
      a1 = Round(a1, Word(p + k + 8));
      a2 = Round(a2, Word(p + k + 16));
      a3 = Round(a3, Word(p + k + 24));
    }
    for (; k + 8 <= n; k += 8) a0 = Round(a0, Word(p + k));
    for (; k < n; ++k) a1 = Round(a1, p[k]);
    acc_[0] = a0;
    acc_[1] = a1;
    acc_[2] = a2;
    acc_[3] = a3;
  }
  std::uint64_t Value() const {
    std::uint64_t h = length_;
    for (auto a : acc_) h = Round(h, a);
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h | 1;  // never 0, which marks a copy still being written
  }

 private:
  static constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ULL, kP2 = 0xC2B2AE3D27D4EB4FULL,
                                 kP3 = 0x165667B19E3779F9ULL;
  // Little-endian, so that a file settles the same on any machine.
  static std::uint64_t Word(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
  }
  static std::uint64_t Round(std::uint64_t acc, std::uint64_t w) {
    acc += w * kP2;
    acc = (acc << 31) | (acc >> 33);
    return acc * kP1;
  }
  std::uint64_t acc_[4] = {kP1, kP2, kP3, kP1 ^ kP2};
  std::uint64_t length_ = 0;
};

struct Footer {
  std::int64_t at = 0;       // position of the deleted record
  std::int64_t oldSize = 0;  // the file's size before the deletion
  std::uint64_t copyHash = 0;

  std::int64_t TailLength() const { return oldSize - at - RecordSize; }
  std::int64_t CopyAt() const { return oldSize; }
  // On a boundary of 64 bytes, so that the footer never straddles a page
  // (or a disk sector) and a kill cannot leave half of it written.
  std::int64_t FooterAt() const { return (oldSize + TailLength() + 63) / 64 * 64; }

  // The footer that ends a file of this size, if these bytes are one.
  static bool Parse(const std::uint8_t* b, std::int64_t fileSize, Footer& out) {
    if (!std::equal(std::begin(kFooterMagic), std::end(kFooterMagic), b)) return false;
    Hash64 h;
    h.Add(b, 32);
    if (Get(b + 32) != h.Value()) return false;
    Footer f;
    const std::uint64_t at = Get(b + 8), oldSize = Get(b + 16);
    if (at > static_cast<std::uint64_t>(fileSize) || oldSize > static_cast<std::uint64_t>(fileSize))
      return false;
    f.at = static_cast<std::int64_t>(at);
    f.oldSize = static_cast<std::int64_t>(oldSize);
    f.copyHash = Get(b + 24);
    if (f.TailLength() <= 0 || f.FooterAt() + static_cast<std::int64_t>(kFooterSize) != fileSize)
      return false;
    out = f;
    return true;
  }

 private:
  static void Put(std::uint8_t* p, std::uint64_t v) {
    for (int j = 0; j < 8; ++j) p[j] = static_cast<std::uint8_t>(v >> (8 * j));
  }
  static std::uint64_t Get(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int j = 7; j >= 0; --j) v = (v << 8) | p[j];
    return v;
  }
};

// Reads len bytes from `from` on in pieces of the buffer and hands each
// piece, with its offset from `from`, to `piece`. Strict.
template <class Piece>
void ForEachPiece(TByteFile& f, std::vector<std::uint8_t>& buf, std::int64_t from,
                  std::int64_t len, Piece piece) {
  for (std::int64_t done = 0; done < len;) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(len - done, static_cast<std::int64_t>(buf.size())));
    SeekTo(f, from + done);
    std::size_t got = 0;
    ReadBlock(f, buf.data(), want, got);
    if (got < want) {
      platform::SetIOError(platform::ioReadBeyondEof);
      CheckIO();
    }
    piece(done, got);
    done += static_cast<std::int64_t>(got);
  }
}

// Copies len bytes from `from` to `to` in pieces of the buffer; the ranges
// must not overlap. Strict.
void CopyRange(TByteFile& f, std::vector<std::uint8_t>& buf, std::int64_t from, std::int64_t to,
               std::int64_t len) {
  ForEachPiece(f, buf, from, len, [&](std::int64_t done, std::size_t got) {
    SeekTo(f, to + done);
    WriteBlock(f, buf.data(), got);
  });
}

std::uint64_t HashRange(TByteFile& f, std::vector<std::uint8_t>& buf, std::int64_t from,
                        std::int64_t len) {
  Hash64 hash;
  ForEachPiece(f, buf, from, len,
               [&](std::int64_t, std::size_t got) { hash.Add(buf.data(), got); });
  return hash.Value();
}

// Brings a file that a crash left in the middle of a deletion back to the
// old contents or the new ones, and puts the position back at 0. A file
// without a footer is left alone. Strict; a failure leaves the footer, and
// with it the next attempt.
void Recover(TByteFile& f) {
  const std::int64_t size = f.FileSize();
  CheckIO();
  if (size < static_cast<std::int64_t>(kFooterSize)) return;
  std::array<std::uint8_t, kFooterSize> tail{};
  SeekTo(f, size - static_cast<std::int64_t>(kFooterSize));
  std::size_t got = 0;
  ReadBlock(f, tail.data(), tail.size(), got);
  Footer footer;
  if (got != tail.size() || !Footer::Parse(tail.data(), size, footer)) {
    SeekTo(f, 0);
    return;
  }
  std::vector<std::uint8_t> buf(DeleteBufferSize);
  const std::int64_t len = footer.TailLength();
  if (footer.copyHash != 0 && HashRange(f, buf, footer.CopyAt(), len) == footer.copyHash) {
    // The copy is whole, so records may have moved: finish the deletion.
    CopyRange(f, buf, footer.CopyAt(), footer.at, len);
    SyncFile(f);
    CutAt(f, footer.at + len);
  } else {
    // The copy was still being written; the records are where they were.
    CutAt(f, footer.oldSize);
  }
  SeekTo(f, 0);
}

}  // namespace

bool EndsInDeletionFooter(const std::uint8_t* last, std::int64_t fileSize) {
  Footer footer;
  return fileSize >= static_cast<std::int64_t>(kFooterSize) &&
         Footer::Parse(last, fileSize, footer);
}

namespace footer {

void Settle(TByteFile& f) { Recover(f); }

}  // namespace footer
}  // namespace store
