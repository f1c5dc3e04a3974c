// Database files on disk for the store tests: a fresh directory per test and
// files built from pattern records whose bytes all differ.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "platform/InOut.h"
#include "store/Store.h"
#include "support/DatabaseFiles.h"
#include "support/Files.h"

namespace storetest {

using testsupport::Bytes;
using testsupport::DatabaseBytes;
using testsupport::PatternRecord;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::WriteBytes;

// The code a strict step threw, 0 when it went through.
inline int CodeOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const platform::EInOutError& e) {
    return e.ErrorCode;
  }
  return 0;
}

// The code and the text a strict step threw; 0 and empty when it went through.
inline std::pair<int, std::string> Thrown(const std::function<void()>& step) {
  try {
    step();
  } catch (const platform::EInOutError& e) {
    return {e.ErrorCode, e.what()};
  }
  return {0, ""};
}

// The bytes after a deletion of record i of n whole records.
inline Bytes WithoutRecord(Bytes b, std::int64_t i, std::int64_t n) {
  auto at = b.begin() + 6 + 8 * i;
  if (i + 1 == n) b.erase(at, b.end());
  else b.erase(at, at + 8);
  return b;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::faults::Clear();
    platform::IOResult();
  }
  void TearDown() override {
    platform::faults::Clear();
    platform::IOResult();
  }
  std::string File(const std::string& name) const { return dir.File(name); }

  testsupport::TempDir dir;
  std::string path = dir.File("ZEIT.TDB");
};

// A deletion of record i from a file of n records and `extra` bytes of an
// incomplete one behind them.
struct DeletionCase {
  std::int64_t n;
  int extra;
  std::int64_t i;
};

inline std::ostream& operator<<(std::ostream& os, const DeletionCase& c) {
  return os << c.n << " records +" << c.extra << ", delete " << c.i;
}

}  // namespace storetest
