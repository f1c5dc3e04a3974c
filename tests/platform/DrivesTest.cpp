// Drives from the mount table, the bounded probe and the directory listing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/ByteFile.h"
#include "platform/Drives.h"
#include "platform/InOut.h"
#include "support/Files.h"

namespace {

namespace fs = std::filesystem;
using platform::TMountEntry;
using Strings = std::vector<std::string>;

TEST(WorkingDrives, KeepsTheMountsAUserWorksInAndLeavesSystemOnesOut) {
  const std::vector<TMountEntry> table = {
      {"/", "overlay"},                      // a container's root is still the root
      {"/proc", "proc"},
      {"/sys", "sysfs"},
      {"/sys/fs/cgroup", "cgroup2"},
      {"/dev/pts", "devpts"},
      {"/run", "tmpfs"},
      {"/run/user/1000", "tmpfs"},
      {"/dev/shm", "tmpfs"},
      {"/boot", "ext4"},                     // no place users work in
      {"/snap/core/17", "squashfs"},
      {"/home", "ext4"},                     // holds home
      {"/media/anna/USB STICK", "vfat"},
      {"/mnt/backup", "ext4"},
      {"/mnt/overlay-layer", "overlay"},
      {"/run/media/anna/CARD", "exfat"},
      {"/media", "tmpfs"},                   // the place itself is no drive
      {"/mnt/backup", "ext4"},               // mounted twice, listed once
      {"/mediaplayer", "ext4"},              // only a name that starts alike
  };
  EXPECT_EQ(platform::WorkingDrives(table, "/home/anna"),
            (Strings{"/", "/home", "/media/anna/USB STICK", "/mnt/backup", "/run/media/anna/CARD"}));
  // Home on the root file system adds nothing.
  EXPECT_EQ(platform::WorkingDrives({{"/", "ext4"}, {"/proc", "proc"}}, "/root"), Strings{"/"});
  // An empty table still has the system drive.
  EXPECT_EQ(platform::WorkingDrives({}, ""), Strings{"/"});
}

TEST(ReadMountTable, ReadsEscapedMountPointsAndTypes) {
  testsupport::TempDir dir;
  const std::string file = dir.File("mounts");
  std::ofstream(file) << "/dev/sda1 / ext4 rw 0 0\n"
                         "proc /proc proc rw 0 0\n"
                         "/dev/sdb1 /media/anna/USB\\040STICK vfat rw 0 0\n";
  const auto table = platform::ReadMountTable(file);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[2].MountPoint, "/media/anna/USB STICK");
  EXPECT_EQ(table[2].Type, "vfat");
  EXPECT_TRUE(platform::ReadMountTable(dir.File("none")).empty());
  // This system's own table holds the proc file system it is read from (a
  // root mount it may lack: in a chroot or container "/" need not be one).
  const auto own = platform::ReadMountTable();
  EXPECT_TRUE(std::any_of(own.begin(), own.end(),
                          [](auto& e) { return e.MountPoint == "/proc" && e.Type == "proc"; }));
}

TEST(DriveOf, TakesTheLongestMountPointByWholeComponents) {
  const Strings drives = {"/", "/home", "/media/usb"};
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/"},
      {"/etc", "/"},
      {"/home", "/home"},
      {"/home/anna/zeit", "/home"},
      {"/homework", "/"},
      {"/media/usb", "/media/usb"},
      {"/media/usb/a", "/media/usb"},
      {"/media/usb2", "/"},
  };
  for (auto [path, drive] : cases) EXPECT_EQ(platform::DriveOf(path, drives), drive) << path;
}

TEST(PathRoot, IsTheSlashOfAnAbsolutePathAndJoinsKeepOneSeparator) {
  EXPECT_EQ(platform::PathRoot("/home/user"), "/");
  EXPECT_EQ(platform::PathRoot("daten/ZEIT.TDB"), "");
  EXPECT_EQ(platform::JoinPath("/", "home"), "/home");
  EXPECT_EQ(platform::JoinPath("/home", "user"), "/home/user");
}

TEST(ListRoot, ReadableRootsAreReadyEvenWhenEmpty) {
  testsupport::TempDir dir;
  fs::create_directory(dir.File("empty"));
  fs::create_directory(dir.File("full"));
  std::ofstream(dir.File("full/a")) << "x";
  std::ofstream(dir.File("file")) << "x";
  EXPECT_TRUE(platform::ListRoot(dir.File("empty")));
  EXPECT_TRUE(platform::ListRoot(dir.File("full")));
  EXPECT_FALSE(platform::ListRoot(dir.File("missing")));
  EXPECT_FALSE(platform::ListRoot(dir.File("file")));
  EXPECT_TRUE(platform::ProbeWithin(dir.File("full"), platform::ProbeBoundMs));
  EXPECT_FALSE(platform::ProbeWithin(dir.File("missing"), platform::ProbeBoundMs));
}

TEST(ListRoot, ARootTheUserMayNotReadIsNotReady) {
  testsupport::TempDir dir;
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  const std::string root = dir.File("closed");
  fs::create_directory(root);
  fs::permissions(root, fs::perms::none);
  const auto run = testsupport::RunWithoutPrivileges(
      root, [&] { return platform::ProbeWithin(root, platform::ProbeBoundMs) ? 1 : 0; });
  ASSERT_TRUE(run.skipped.empty()) << run.skipped;
  EXPECT_EQ(run.code, 0);
  // The same user reads it once it is open to all.
  fs::permissions(root, fs::perms::all);
  EXPECT_EQ(testsupport::RunWithoutPrivileges(root, [&] {
              return platform::ProbeWithin(root, platform::ProbeBoundMs) ? 1 : 0;
            }).code,
            1);
}

TEST(ProbeWithin, GivesUpOnAMediumThatNeverAnswers) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const bool ready = platform::ProbeWithin("/", platform::ProbeBoundMs, [](const std::string&) {
    for (;;) ::pause();
    return true;
  });
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_FALSE(ready);
  EXPECT_GE(ms, platform::ProbeBoundMs - 50);
  EXPECT_LT(ms, platform::ProbeBoundMs + 1500) << "the probe is bounded";
  // A lister that dies gives no answer and no hang either.
  EXPECT_FALSE(platform::ProbeWithin("/", platform::ProbeBoundMs, [](const std::string&) {
    ::raise(SIGKILL);
    return true;
  }));
}

// The probe's child holds none of the program's files: one stuck on a dead
// medium would otherwise keep a held database's share lock after the
// program let go of it.
TEST(ProbeWithin, TheChildHoldsNoFileOfTheProgram) {
  testsupport::TempDir dir;
  const std::string path = dir.File("ZEIT.TDB");
  testsupport::WriteBytes(path, {84, 73, 77, 69, 48, 48});
  platform::TByteFile held;
  held.Assign(path);
  held.Reset();
  ASSERT_EQ(platform::IOResult(), 0);
  const std::string target = std::filesystem::canonical(path).string();
  const bool none = platform::ProbeWithin("/", platform::ProbeBoundMs, [&](const std::string&) {
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (std::filesystem::read_symlink(fd.path(), ec).string() == target) return false;
    }
    return true;
  });
  held.Close();
  EXPECT_TRUE(none);
}

TEST(ProbeDrive, AnUnmountedDriveIsNotReadyThoughItsMountPointRemains) {
  testsupport::TempDir dir;
  const std::string point = dir.Path().string();
  EXPECT_TRUE(platform::ProbeDrive({"/", point}, point, platform::ProbeBoundMs));
  EXPECT_FALSE(platform::ProbeDrive({"/"}, point, platform::ProbeBoundMs));
}

TEST(ListSubdirectories, GivesDirectoriesAndLinksToThemButNoHiddenOnesOrFiles) {
  testsupport::TempDir dir;
  for (const char* d : {"b", "A", ".hidden", "c d"}) fs::create_directory(dir.File(d));
  std::ofstream(dir.File("file")) << "x";
  fs::create_directory_symlink(dir.File("b"), dir.File("link"));
  fs::create_symlink(dir.File("file"), dir.File("filelink"));
  fs::create_symlink(dir.File("nothing"), dir.File("dangling"));
  Strings names;
  ASSERT_TRUE(platform::ListSubdirectories(dir.Path().string(), names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{"A", "b", "c d", "link"}));
  EXPECT_FALSE(platform::ListSubdirectories(dir.File("missing"), names));
  EXPECT_TRUE(names.empty());
}

}  // namespace
