// A small program that saves through the store as Horalind does, so that
// tests can run several of them at once on one file, on one machine or
// through two mounts of a network volume.
//
//   store_writer save PATH WRITER COUNT [GO_FD]
//       waits until GO_FD reads end of file (all writers start together),
//       then saves until COUNT saves got through; every attempt gets a
//       record of its own (see SaveTags.h). Prints "ok N" for every
//       attempt that was saved and "busy N" for one the sharing lock
//       refused; any other failure ends it with exit code 2.
//   store_writer delete PATH COUNT
//       COUNT times, as the record browser does: opens the file, and when it
//       holds two records or more deletes the first; prints "deleted W N"
//       with the tag of the record it deleted, "busy" for an open the lock
//       refused and "stale" for a deletion refused because the client's view
//       was not the server's; any other failure ends it with exit code 2.
//   store_writer check PATH OUTPUT...
//       the file against the writers' and deleters' outputs (OUTPUT i is
//       writer i); exit 0 when every reported save is in it exactly once and
//       whole, and no record whose deletion was reported.
//   store_writer hold PATH
//       opens the file as the record browser does, prints "held", and
//       closes it when standard input ends.
//   store_writer once PATH
//       one save; prints "saved", or the failure's standard text with its
//       full stop and exits 1.
//   store_writer erase PATH
//       erases the file as the manager window does; prints "erased", or the
//       failure's standard text with its full stop and exits 1.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/InOut.h"
#include "SaveTags.h"
#include "store/Store.h"
#include "support/Files.h"

namespace {

int Save(const std::string& path, int writer, long count, int goFd) {
  if (goFd >= 0) {
    char c;
    while (::read(goFd, &c, 1) > 0) {
    }
    ::close(goFd);
  }
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  long saved = 0;
  for (std::uint32_t attempt = 0; saved < count; ++attempt) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "writer %d: only %ld saves in 120 s\n", writer, saved);
      std::fputs(out.c_str(), stdout);
      return 2;
    }
    try {
      store::AppendRecord(path, sharedtest::TaggedRecord(writer, attempt));
      out += "ok " + std::to_string(attempt) + "\n";
      ++saved;
    } catch (const platform::EInOutError& e) {
      if (e.ErrorCode != platform::ioSharingViolation) {
        std::fputs(out.c_str(), stdout);
        std::fprintf(stderr, "writer %d: attempt %u failed: %s.\n", writer, attempt,
                     platform::ErrorText(e.ErrorCode).c_str());
        return 2;
      }
      out += "busy " + std::to_string(attempt) + "\n";
    }
  }
  std::fputs(out.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

int Delete(const std::string& path, long count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::string out;
  int code = 0;
  for (long done = 0; done < count;) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "deleter: only %ld deletions in 120 s\n", done);
      code = 2;
      break;
    }
    store::TDatabaseHandle f;
    try {
      store::OpenDatabaseFile(f, path);
    } catch (const platform::EInOutError& e) {
      if (e.ErrorCode != platform::ioSharingViolation) {
        std::fprintf(stderr, "deleter: open failed: %s.\n", platform::ErrorText(e.ErrorCode).c_str());
        code = 2;
        break;
      }
      out += "busy\n";
      ::usleep(1000);
      continue;
    }
    try {
      const std::int32_t n = store::CountRecords(f);
      if (n >= 2) {
        store::TTimeRecord r{};
        store::SeekRecord(f, 0);
        store::ReadRecord(f, r);
        store::DeleteRecord(f, 0, n);
        const std::uint32_t attempt = (std::uint32_t{r.BeginHour} << 16) |
                                      (std::uint32_t{r.BeginMinute} << 8) | r.EndHour;
        out += "deleted " + std::to_string(r.User) + " " + std::to_string(attempt) + "\n";
        ++done;
      }
      store::CloseDatabaseFile(f);
      if (n < 2) ::usleep(2000);
    } catch (const platform::EInOutError& e) {
      if (f.IsOpen()) f.Close();
      platform::IOResult();
      if (e.ErrorCode != platform::ioSharingViolation) {
        std::fprintf(stderr, "deleter: deletion failed: %s.\n", platform::ErrorText(e.ErrorCode).c_str());
        code = 2;
        break;
      }
      out += "stale\n";
    }
  }
  std::fputs(out.c_str(), stdout);
  return std::fflush(stdout) == 0 ? code : 2;
}

int Check(const std::string& path, int argc, char** argv) {
  std::map<int, std::vector<std::uint32_t>> saves;
  std::set<sharedtest::Tag> deletions;
  for (int i = 0; i < argc; ++i) {
    saves[i] = sharedtest::ReportedSaves(argv[i]);
    for (const auto& t : sharedtest::ReportedDeletions(argv[i])) deletions.insert(t);
  }
  const sharedtest::TCheck c = sharedtest::CheckFile(testsupport::ReadBytes(path), saves, deletions);
  std::printf("%s: %s\n", path.c_str(), c.Text().c_str());
  return c.Good() ? 0 : 1;
}

int Hold(const std::string& path) {
  try {
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    std::printf("held\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    store::CloseDatabaseFile(f);
    return 0;
  } catch (const platform::EInOutError& e) {
    std::printf("%s.\n", platform::ErrorText(e.ErrorCode).c_str());
    return 1;
  }
}

int Once(const std::string& path) {
  try {
    store::AppendRecord(path, sharedtest::TaggedRecord(255, 0xFFFFFF));
    std::printf("saved\n");
    return 0;
  } catch (const platform::EInOutError& e) {
    std::printf("%s.\n", platform::ErrorText(e.ErrorCode).c_str());
    return 1;
  }
}

int Erase(const std::string& path) {
  const int code = store::EraseDatabase(path);
  if (code == 0) {
    std::printf("erased\n");
    return 0;
  }
  std::printf("%s.\n", platform::ErrorText(code).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "save" && (argc == 5 || argc == 6))
    return Save(argv[2], std::atoi(argv[3]), std::atol(argv[4]), argc == 6 ? std::atoi(argv[5]) : -1);
  if (mode == "delete" && argc == 4) return Delete(argv[2], std::atol(argv[3]));
  if (mode == "check" && argc >= 4) return Check(argv[2], argc - 3, argv + 3);
  if (mode == "hold" && argc == 3) return Hold(argv[2]);
  if (mode == "once" && argc == 3) return Once(argv[2]);
  if (mode == "erase" && argc == 3) return Erase(argv[2]);
  std::fprintf(stderr, "usage: store_writer save|delete|check|hold|once|erase PATH ...\n");
  return 64;
}
