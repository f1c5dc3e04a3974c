// The deletion footer of earlier versions of the program: a deletion that
// moved records first wrote, past the file's end, a copy of everything behind
// the deleted record and a footer that says where the copy belongs. The next
// store operation that opens a file ending in one finishes that deletion or
// undoes it; no deletion writes one any more (see Journal.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ByteFile.h"

namespace store {

// The block a deletion moves the records behind the deleted one in.
inline constexpr std::size_t DeleteBufferSize = 100000;

// A file whose last DeletionFooterSize bytes are a footer holds more than
// records until the next store operation that opens it settles it.
inline constexpr std::size_t DeletionFooterSize = 40;
bool EndsInDeletionFooter(const std::uint8_t* last, std::int64_t fileSize);

namespace footer {

// Brings a file a crash left with a footer back to the old contents or the
// new ones and puts the position back at 0; any other file is left alone.
// Strict; a failure leaves the footer, and with it the next attempt.
void Settle(platform::TByteFile& f);

}  // namespace footer
}  // namespace store
