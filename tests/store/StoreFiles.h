// Database files on disk for the store tests: a fresh directory per test and
// files built from numbered records whose bytes all differ.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/InOut.h"
#include "store/Store.h"

namespace storetest {

using Bytes = std::vector<std::uint8_t>;

// The code a strict step threw, 0 when it went through.
inline int CodeOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const platform::EInOutError& e) {
    return e.ErrorCode;
  }
  return 0;
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Byte j of record k; neighbouring records and positions differ, so a record
// that lands 1 or 8 bytes off its place shows.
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

// The bytes after a deletion of record i of n whole records.
inline Bytes WithoutRecord(Bytes b, std::int64_t i, std::int64_t n) {
  auto at = b.begin() + 6 + 8 * i;
  if (i + 1 == n) b.erase(at, b.end());
  else b.erase(at, at + 8);
  return b;
}

inline Bytes RecordBytes(const store::TTimeRecord& r) {
  return {r.User, r.BeginHour, r.BeginMinute, r.EndHour, r.EndMinute, r.Day, r.Month, r.Year};
}

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "horalind-store-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    path = (dir_ / "ZEIT.TDB").string();
  }
  ~StoreTest() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void SetUp() override {
    platform::faults::Clear();
    platform::IOResult();
  }
  void TearDown() override {
    platform::faults::Clear();
    platform::IOResult();
  }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
  std::string path;
};

}  // namespace storetest
