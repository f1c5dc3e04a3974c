// Writes the files the examples of horalind-report(1) read, through the
// store as the window program writes them: two projects, a damaged file, and
// a project whose deletion was killed halfway, with its journal beside it.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/Journal.h"
#include "store/Store.h"
#include "support/KilledDeletion.h"

namespace {

store::TTimeRecord Rec(int user, int bh, int bm, int eh, int em, int day, int month, int year) {
  auto b = [](int v) { return static_cast<std::uint8_t>(v); };
  return {b(user), b(bh), b(bm), b(eh), b(em), b(day), b(month), b(year)};
}

const std::vector<store::TTimeRecord> kProject1 = {
    Rec(1, 8, 10, 9, 40, 5, 3, 98),   Rec(2, 22, 0, 2, 0, 29, 12, 24), Rec(1, 8, 0, 12, 0, 30, 12, 24),
    Rec(2, 23, 30, 0, 15, 1, 1, 25),  Rec(1, 12, 0, 11, 59, 31, 12, 24), Rec(7, 8, 50, 9, 10, 1, 1, 25)};
const std::vector<store::TTimeRecord> kProject2 = {
    Rec(1, 9, 0, 10, 30, 31, 12, 24), Rec(2, 7, 15, 16, 45, 2, 1, 25), Rec(3, 10, 0, 11, 0, 1, 1, 21)};
// A start at 24:00 on 31.02.23, and a session across midnight.
const std::vector<store::TTimeRecord> kDamaged = {Rec(1, 24, 0, 10, 0, 31, 2, 23),
                                                  Rec(2, 23, 30, 0, 15, 2, 1, 23)};

void Make(const std::string& path, const std::vector<store::TTimeRecord>& records) {
  std::remove(path.c_str());
  std::remove((path + "-journal").c_str());
  if (store::CreateDatabaseFile(path) != 0) throw std::runtime_error("cannot create " + path);
  for (const auto& r : records) store::AppendRecord(path, r);
}

// Kills the deletion of record 0 at each point in turn until one leaves a
// whole journal beside the file.
bool BreakOffDeletion(const std::string& path) {
  for (long point = 1; point < 100; ++point) {
    Make(path, kProject2);
    if (testsupport::DeleteFirstKilledAt(path, point) != testsupport::TDeletionEnd::Killed)
      return false;  // it ran through
    if (store::FindBrokenOffDeletion(path) == store::TBrokenOffDeletion::RollBack) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: man_examples DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  try {
    Make(dir + "PROJEKT1.TDB", kProject1);
    Make(dir + "PROJEKT2.TDB", kProject2);
    Make(dir + "KAPUTT.TDB", kDamaged);
    // Three bytes of a record that was never finished.
    if (FILE* f = std::fopen((dir + "KAPUTT.TDB").c_str(), "ab")) {
      std::fwrite("\x01\x02\x03", 1, 3, f);
      std::fclose(f);
    } else {
      throw std::runtime_error("cannot append to KAPUTT.TDB");
    }
    if (!BreakOffDeletion(dir + "PROJEKT3.TDB")) throw std::runtime_error("no deletion left a journal");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "man_examples: %s\n", e.what());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "man_examples: the store failed\n");
    return 1;
  }
  return 0;
}
