// Strict file steps shared by the store's own files: each throws
// platform::EInOutError when the step failed. Not part of the store's API.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ByteFile.h"
#include "platform/InOut.h"

namespace store::steps {

// The platform's names every file of the store uses.
using platform::CheckIO;
using platform::EInOutError;
using platform::IOResult;
using platform::TByteFile;

// The last code an unguarded step left must not surface in another handler.
inline void Consume() { platform::IOResult(); }

inline void SeekTo(platform::TByteFile& f, std::int64_t pos) {
  f.Seek(pos);
  platform::CheckIO();
}

// A block read that finds no byte at all fails as a byte read there would.
inline void ReadBlock(platform::TByteFile& f, std::uint8_t* buf, std::size_t count,
                      std::size_t& done) {
  f.BlockRead(buf, count, done);
  platform::CheckIO();
  if (done == 0 && count > 0) {
    platform::SetIOError(platform::ioReadBeyondEof);
    platform::CheckIO();
  }
}

// Reads all count bytes or fails with 100.
inline void ReadExactly(platform::TByteFile& f, std::uint8_t* buf, std::size_t count) {
  std::size_t got = 0;
  ReadBlock(f, buf, count, got);
  if (got < count) {
    platform::SetIOError(platform::ioReadBeyondEof);
    platform::CheckIO();
  }
}

inline void WriteBlock(platform::TByteFile& f, const std::uint8_t* buf, std::size_t count) {
  std::size_t done = 0;
  f.BlockWrite(buf, count, done);
  platform::CheckIO();
}

inline void SyncFile(platform::TByteFile& f) {
  f.Sync();
  platform::CheckIO();
}

inline void CutAt(platform::TByteFile& f, std::int64_t pos) {
  SeekTo(f, pos);
  f.Truncate();
  platform::CheckIO();
}

}  // namespace store::steps
