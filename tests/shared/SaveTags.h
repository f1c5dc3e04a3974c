// Records that say who saved them: the writer's number, the number of the
// attempt and four check bytes made from both, so that a record that was
// torn, written over or shifted off the 8-byte grid shows. Plain C++.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "store/Store.h"

namespace sharedtest {

using Tag = std::pair<int, std::uint32_t>;  // writer, attempt

inline std::uint32_t CheckWord(int writer, std::uint32_t attempt) {
  std::uint32_t x = static_cast<std::uint32_t>(writer) * 0x9E3779B1u ^ (attempt + 0x7F4A7C15u);
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}

inline store::TTimeRecord TaggedRecord(int writer, std::uint32_t attempt) {
  const std::uint32_t c = CheckWord(writer, attempt);
  return {static_cast<std::uint8_t>(writer),      static_cast<std::uint8_t>(attempt >> 16),
          static_cast<std::uint8_t>(attempt >> 8), static_cast<std::uint8_t>(attempt),
          static_cast<std::uint8_t>(c >> 24),      static_cast<std::uint8_t>(c >> 16),
          static_cast<std::uint8_t>(c >> 8),       static_cast<std::uint8_t>(c)};
}

// The attempts a writer reported as saved: lines "ok N" of its output.
inline std::vector<std::uint32_t> ReportedSaves(const std::string& outputFile) {
  std::ifstream in(outputFile);
  std::vector<std::uint32_t> saved;
  std::string word;
  std::uint32_t n = 0;
  while (in >> word >> n)
    if (word == "ok") saved.push_back(n);
  return saved;
}

// The records a deleter reported as deleted: lines "deleted W N".
inline std::set<Tag> ReportedDeletions(const std::string& outputFile) {
  std::ifstream in(outputFile);
  std::set<Tag> tags;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    int w = 0;
    std::uint32_t n = 0;
    if (words >> word >> w >> n && word == "deleted") tags.insert({w, n});
  }
  return tags;
}

struct TCheck {
  std::int64_t size = 0;
  bool signature = false;
  bool onGrid = false;             // 6 + 8 n bytes
  std::int64_t records = 0;        // whole records in the file
  std::int64_t reported = 0;       // saves the writers reported
  std::int64_t missing = 0;        // reported, not in the file
  std::int64_t twice = 0;          // in the file more than once
  std::int64_t unreported = 0;     // whole and tagged, but never reported
  std::int64_t torn = 0;           // no record any writer wrote
  std::int64_t firstBad = -1;      // number of the first torn record
  std::int64_t deleted = 0;        // reported deletions
  std::int64_t undeleted = 0;      // reported as deleted, still in the file

  bool Good() const {
    return signature && onGrid && reported > 0 && missing == 0 && twice == 0 &&
           unreported == 0 && torn == 0 && undeleted == 0;
  }
  std::string Text() const {
    std::ostringstream s;
    s << size << " bytes, " << records << " records, " << reported << " reported saves; "
      << (signature ? "" : "no signature, ") << (onGrid ? "" : "off the 8-byte grid, ")
      << missing << " missing, " << twice << " more than once, " << unreported
      << " never reported, " << torn << " torn";
    if (firstBad >= 0) s << " (first at record " << firstBad << ")";
    if (deleted > 0) s << "; " << deleted << " deletions, " << undeleted << " of them undone";
    return s.str();
  }
};

// Every reported save is in the file exactly once and whole, unless its
// deletion was reported, and then it is gone; nothing else is there.
// saves: per writer number, the attempts it reported as saved.
inline TCheck CheckFile(const std::vector<std::uint8_t>& bytes,
                        const std::map<int, std::vector<std::uint32_t>>& saves,
                        const std::set<Tag>& deletions = {}) {
  TCheck c;
  c.size = static_cast<std::int64_t>(bytes.size());
  c.signature = bytes.size() >= store::SignatureSize &&
                std::equal(std::begin(store::Signature), std::end(store::Signature), bytes.begin());
  c.onGrid = c.size >= store::SignatureSize && (c.size - store::SignatureSize) % store::RecordSize == 0;
  std::map<Tag, int> found;
  for (std::size_t at = store::SignatureSize; at + store::RecordSize <= bytes.size();
       at += store::RecordSize) {
    const std::uint8_t* p = bytes.data() + at;
    const int writer = p[0];
    const std::uint32_t attempt = (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    const store::TTimeRecord expect = TaggedRecord(writer, attempt);
    const std::uint8_t want[store::RecordSize] = {expect.User,      expect.BeginHour, expect.BeginMinute,
                                                  expect.EndHour,   expect.EndMinute, expect.Day,
                                                  expect.Month,     expect.Year};
    if (!std::equal(want, want + store::RecordSize, p)) {
      if (c.firstBad < 0) c.firstBad = c.records;
      ++c.torn;
    } else {
      ++found[{writer, attempt}];
    }
    ++c.records;
  }
  std::set<Tag> reported;
  for (const auto& [writer, list] : saves)
    for (auto a : list) reported.insert({writer, a});
  c.reported = static_cast<std::int64_t>(reported.size());
  c.deleted = static_cast<std::int64_t>(deletions.size());
  for (const auto& t : reported) {
    auto it = found.find(t);
    if (deletions.count(t)) {
      if (it != found.end()) ++c.undeleted;
    } else if (it == found.end()) {
      ++c.missing;
    }
  }
  // A deleted record that was never reported as saved is one too many.
  for (const auto& t : deletions)
    if (!reported.count(t)) ++c.unreported;
  for (const auto& [t, n] : found) {
    if (n > 1) c.twice += n - 1;
    if (!reported.count(t)) ++c.unreported;
  }
  return c;
}

}  // namespace sharedtest
