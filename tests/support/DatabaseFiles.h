// The bytes of database files: the signature, then 8-byte records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "store/Store.h"
#include "support/Files.h"

namespace testsupport {

inline Bytes RecordBytes(const store::TTimeRecord& r) {
  return {r.User, r.BeginHour, r.BeginMinute, r.EndHour, r.EndMinute, r.Day, r.Month, r.Year};
}

// The signature followed by these records.
inline Bytes DatabaseBytes(const std::vector<store::TTimeRecord>& records) {
  Bytes b(std::begin(store::Signature), std::end(store::Signature));
  for (const auto& r : records) {
    const Bytes rb = RecordBytes(r);
    b.insert(b.end(), rb.begin(), rb.end());
  }
  return b;
}

// Byte j of pattern record k; neighbouring records and positions differ, so a
// record that lands 1 or 8 bytes off its place shows.
inline std::uint8_t PatternByte(std::int64_t k, int j) {
  auto x = static_cast<std::uint32_t>(k * 8 + j + 1);
  x ^= x >> 11;
  x *= 2654435761u;
  return static_cast<std::uint8_t>(x >> 24);
}

inline store::TTimeRecord PatternRecord(std::int64_t k) {
  return {PatternByte(k, 0), PatternByte(k, 1), PatternByte(k, 2), PatternByte(k, 3),
          PatternByte(k, 4), PatternByte(k, 5), PatternByte(k, 6), PatternByte(k, 7)};
}

// The signature, n pattern records, then `extra` bytes of an incomplete record.
inline Bytes DatabaseBytes(std::int64_t n, int extra = 0) {
  Bytes b(std::begin(store::Signature), std::end(store::Signature));
  b.reserve(b.size() + static_cast<std::size_t>(n * 8 + extra));
  for (std::int64_t k = 0; k < n; ++k)
    for (int j = 0; j < 8; ++j) b.push_back(PatternByte(k, j));
  for (int j = 0; j < extra; ++j) b.push_back(static_cast<std::uint8_t>(0xA0 + j));
  return b;
}

// The first `size` bytes of a file of pattern records: below 6, part of the
// signature.
inline Bytes DatabaseOfSize(std::size_t size) {
  Bytes b = DatabaseBytes(static_cast<std::int64_t>(size / 8 + 1));
  b.resize(size);
  return b;
}

}  // namespace testsupport
