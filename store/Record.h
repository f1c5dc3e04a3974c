// The database file's format: the signature "TIME00", then 8-byte records,
// with nothing else in the file: no count, no version, no checksum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace store {

struct TTimeRecord {
  std::uint8_t User = 0;
  std::uint8_t BeginHour = 0;
  std::uint8_t BeginMinute = 0;
  std::uint8_t EndHour = 0;
  std::uint8_t EndMinute = 0;
  std::uint8_t Day = 0;
  std::uint8_t Month = 0;
  std::uint8_t Year = 0;
  bool operator==(const TTimeRecord&) const = default;
};

inline constexpr int SignatureSize = 6;
inline constexpr int RecordSize = 8;
inline constexpr std::uint8_t Signature[SignatureSize] = {84, 73, 77, 69, 48, 48};

// The record's bytes in field order, as they stand in the file. Inline: the
// report decodes every record of a file.
inline std::array<std::uint8_t, RecordSize> EncodeRecord(const TTimeRecord& r) {
  return {r.User, r.BeginHour, r.BeginMinute, r.EndHour, r.EndMinute, r.Day, r.Month, r.Year};
}
inline TTimeRecord DecodeRecord(const std::uint8_t* b) {
  return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]};
}

// Byte position of record i.
constexpr std::int64_t RecordPosition(std::int64_t i) { return SignatureSize + RecordSize * i; }
// Whole records in a file of this size (none below 14 bytes).
constexpr std::int64_t RecordCountOfSize(std::int64_t size) {
  return size > SignatureSize ? (size - SignatureSize) / RecordSize : 0;
}
// Bytes of an incomplete record at the end, the torn tail a full disk or an
// older program can leave; they stay where they are.
constexpr std::int64_t TornTailOfSize(std::int64_t size) {
  return size > SignatureSize ? (size - SignatureSize) % RecordSize : 0;
}

}  // namespace store
