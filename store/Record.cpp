/*
 * Turns a record into its eight file bytes in field order and back, without checking any value.
 */
#include "store/Record.h"

namespace store {

std::array<std::uint8_t, RecordSize> EncodeRecord(const TTimeRecord& r) {
  return {r.User, r.BeginHour, r.BeginMinute, r.EndHour, r.EndMinute, r.Day, r.Month, r.Year};
}

TTimeRecord DecodeRecord(const std::uint8_t* b) {
  return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]};
}

}  // namespace store
