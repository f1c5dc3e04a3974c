// The mount of a database's folder: the mount table as the kernel writes it,
// and the verdict on the usual ways teams mount a shared folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Mounts.h"
#include "support/Files.h"

namespace {

using platform::TFolderRisk;
using platform::TMount;

// Each line holds id, parent, major:minor, the root inside the file system, the mount point and
// its options, then optional fields up to a lone dash, then type, source and superblock options.
// The lines differ where a parser can slip: none, one or two optional fields, a root other than /,
// and a space written as \040. /mnt/a appears twice, as 0:47 and 0:49, so the path alone can't
// tell these two mounts apart.
const char* kTable =
    "26 32 0:24 / /proc rw,relatime - proc proc rw\n"
    "32 2 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
    "97 32 0:47 / /mnt/a rw,relatime shared:50 master:3 - cifs //srv/share rw,vers=3.1.1,"
    "cache=strict,username=u,uid=0,addr=10.0.0.1,soft,nounix,serverino,actimeo=1\n"
    "98 32 0:48 /sub /mnt/my\\040share rw,relatime - nfs4 srv:/export rw,vers=4.2,"
    "rsize=1048576,hard,proto=tcp,local_lock=none,addr=10.0.0.1\n"
    "99 32 0:49 / /mnt/a rw,relatime - tmpfs tmpfs rw\n";

TEST(MountsTest, TheTableIsReadAsTheKernelWritesIt) {
  const auto m = platform::ParseMountInfo(kTable);
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[2].id, 97);
  EXPECT_EQ(m[2].parent, 32);
  EXPECT_EQ(m[2].major, 0u);
  EXPECT_EQ(m[2].minor, 47u);
  EXPECT_EQ(m[2].point, "/mnt/a");
  EXPECT_EQ(m[2].fsType, "cifs");  // after two optional fields
  EXPECT_EQ(m[2].source, "//srv/share");
  EXPECT_NE(m[2].superOptions.find("cache=strict"), std::string::npos);
  EXPECT_EQ(m[3].root, "/sub");
  EXPECT_EQ(m[3].point, "/mnt/my share");
  EXPECT_EQ(m[1].major, 254u);
  // A line cut short is no mount.
  EXPECT_TRUE(platform::ParseMountInfo("40 32 0:50 / /x rw - ext4\n").empty());
}

// A mount must match by device and by whole path components. /home/ZEIT.TDB lies under / by its
// path, but no line has device 0:99, so the answer is null and not the root mount.
TEST(MountsTest, TheFolderLiesOnTheLongestMountOfItsDevice) {
  const auto m = platform::ParseMountInfo(kTable);
  struct Case {
    const char* path;
    unsigned major, minor;
    const char* point;  // nullptr: none
    const char* type;
  } cases[] = {
      {"/mnt/a/ZEIT.TDB", 0, 47, "/mnt/a", "cifs"},
      // Mounted over by the tmpfs: the device says which one the file is on.
      {"/mnt/a/ZEIT.TDB", 0, 49, "/mnt/a", "tmpfs"},
      {"/mnt/my share/p/ZEIT.TDB", 0, 48, "/mnt/my share", "nfs4"},
      {"/mnt/ab/ZEIT.TDB", 254, 0, "/", "ext4"},  // /mnt/a is no prefix of /mnt/ab
      {"/home/ZEIT.TDB", 254, 0, "/", "ext4"},
      {"/home/ZEIT.TDB", 0, 99, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const TMount* found = platform::MountOf(m, c.path, c.major, c.minor);
    if (!c.point) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    // Ends the whole test, not just this case, because the next lines dereference the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->point, c.point);
    EXPECT_EQ(found->fsType, c.type);
  }
}

// A client volfile as GlusterFS 10 hands it out for a volume with its
// default settings, and the same with the README's three settings.
const char* kDefaultVolfile =
    "volume v-client-0\n    type protocol/client\n    option remote-host 10.0.0.1\nend-volume\n\n"
    "volume v-write-behind\n    type performance/write-behind\n    subvolumes v-client-0\nend-volume\n\n"
    "volume v-quick-read\n    type performance/quick-read\n    subvolumes v-write-behind\nend-volume\n\n"
    "volume v-md-cache\n    type performance/md-cache\n    subvolumes v-quick-read\nend-volume\n\n"
    "volume v\n    type debug/io-stats\n    option log-level INFO\n    subvolumes v-md-cache\nend-volume\n";
// Against the default file, quick-read is gone and md-cache has cache-invalidation on, which
// clears the three settings the default verdict lists. Write-behind is missing here too, but the
// default verdict doesn't name it, so it plays no part.
const char* kReadmeVolfile =
    "volume v-client-0\n    type protocol/client\nend-volume\n"
    "volume v-md-cache\n    type performance/md-cache\n    option cache-invalidation on\nend-volume\n"
    "volume v\n    type debug/io-stats\nend-volume\n";
// The README's file plus an io-cache block, so that performance.io-cache is the one setting left
// to report.
const char* kIoCacheVolfile =
    "volume v-io-cache\n    type performance/io-cache\nend-volume\n"
    "volume v-md-cache\n    type performance/md-cache\n    option cache-invalidation on\nend-volume\n"
    "volume v\n    type debug/io-stats\nend-volume\n";

// Gives one mountinfo line with the fixed id 60, parent 32 and root /. Two joined lines therefore
// share their id, and the cases tell them apart by point, device and source. The default point and
// device are the ones the test below looks up.
std::string Line(const std::string& type, const std::string& source, const std::string& opts,
                 const std::string& point = "/mnt/p", const std::string& dev = "0:60") {
  return "60 32 " + dev + " / " + point + " rw,relatime - " + type + " " + source + " " + opts + "\n";
}

TEST(MountsTest, EachUsualMountIsJudgedByItsOptions) {
  // Names no cache mode, so each case adds its own with a leading comma. Left as it is, it is
  // judged as cache=strict, and the verdict lists that setting though the line doesn't contain it.
  const std::string cifs = "rw,vers=3.1.1,username=u,uid=0,addr=10.0.0.1,soft,serverino,actimeo=1";
  // Both NFS strings end in a comma so that a case can append local_lock. Cases that append
  // nothing leave an empty last option, which must not change the verdict; a missing local_lock
  // counts as no risk.
  const std::string nfs3 = "rw,vers=3,rsize=1048576,hard,proto=tcp,timeo=600,sec=sys,mountvers=3,";
  const std::string nfs4 = "rw,vers=4.2,rsize=1048576,hard,proto=tcp,timeo=600,sec=sys,clientaddr=10.0.0.2,";
  const std::string fuse = "rw,user_id=0,group_id=0,default_permissions,allow_other";
  // The cases with two NFSv4 lines turn on device and source. s:/e on 0:60 beside s:/e/sub/ on
  // 0:61 is the same export twice, trailing slash or not. The same pair on one device is no risk,
  // nor is s:/export2, which only starts with the same letters, nor the same path on server t.
  struct Case {
    const char* name;
    std::string table;  // the folder is on /mnt/p, device 0:60
    const char* volfile;  // nullptr: the mount has no .meta tree
    // One mount gets one risk even when several options are bad. With nobrl and cache=strict the
    // risk is CifsNoBrl, and with nolock and local_lock=all it is NfsNoLock; the other option
    // still shows in the settings.
    TFolderRisk risk;
    // Compared as a vector, so the order counts: nobrl must come before cache=strict.
    std::vector<std::string> settings;
  } cases[] = {
      {"SMB with cache=none", Line("cifs", "//s/t", cifs + ",cache=none"), nullptr, TFolderRisk::None, {}},
      {"SMB with the default cache=strict", Line("cifs", "//s/t", cifs + ",cache=strict"), nullptr,
       TFolderRisk::CifsCache, {"cache=strict"}},
      {"SMB from a kernel that names no cache mode", Line("cifs", "//s/t", cifs), nullptr,
       TFolderRisk::CifsCache, {"cache=strict"}},
      {"SMB with cache=loose", Line("cifs", "//s/t", cifs + ",cache=loose"), nullptr,
       TFolderRisk::CifsCache, {"cache=loose"}},
      {"SMB with nobrl", Line("cifs", "//s/t", cifs + ",cache=none,nobrl"), nullptr,
       TFolderRisk::CifsNoBrl, {"nobrl"}},
      {"SMB with nobrl and cache=strict", Line("smb3", "//s/t", "rw,nobrl,cache=strict"), nullptr,
       TFolderRisk::CifsNoBrl, {"nobrl", "cache=strict"}},
      {"NFSv3 with its lock service", Line("nfs", "s:/e", nfs3 + "local_lock=none,addr=10.0.0.1"),
       nullptr, TFolderRisk::None, {}},
      {"NFSv3 nolock", Line("nfs", "s:/e", nfs3 + "nolock,local_lock=all,addr=10.0.0.1"), nullptr,
       TFolderRisk::NfsNoLock, {"nolock", "local_lock=all"}},
      {"NFSv3 local_lock=posix", Line("nfs", "s:/e", nfs3 + "local_lock=posix,addr=10.0.0.1"),
       nullptr, TFolderRisk::NfsLocalLock, {"local_lock=posix"}},
      {"NFSv3 local_lock=flock (no effect on record locks)",
       Line("nfs", "s:/e", nfs3 + "local_lock=flock,addr=10.0.0.1"), nullptr, TFolderRisk::None, {}},
      {"NFSv4.2 once", Line("nfs4", "s:/e", nfs4 + "local_lock=none,addr=10.0.0.1"), nullptr,
       TFolderRisk::None, {}},
      {"NFSv4.2 local_lock=posix", Line("nfs4", "s:/e", nfs4 + "local_lock=posix,addr=10.0.0.1"),
       nullptr, TFolderRisk::NfsLocalLock, {"local_lock=posix"}},
      {"NFSv4.2 twice, two superblocks",
       Line("nfs4", "s:/e", nfs4 + "local_lock=none") + Line("nfs4", "s:/e", nfs4 + "local_lock=none", "/mnt/q", "0:61"),
       nullptr, TFolderRisk::NfsSameExportTwice, {}},
      {"NFSv4.2, a folder of the export mounted besides",
       Line("nfs4", "s:/e", nfs4) + Line("nfs4", "s:/e/sub/", nfs4, "/mnt/q", "0:61"), nullptr,
       TFolderRisk::NfsSameExportTwice, {}},
      {"NFSv4.2 twice on one superblock (one cache)",
       Line("nfs4", "s:/e", nfs4) + Line("nfs4", "s:/e", nfs4, "/mnt/q", "0:60"), nullptr,
       TFolderRisk::None, {}},
      {"NFSv4.2 and another export of the server",
       Line("nfs4", "s:/e", nfs4) + Line("nfs4", "s:/export2", nfs4, "/mnt/q", "0:61"), nullptr,
       TFolderRisk::None, {}},
      {"NFSv4.2 and the same export of another server",
       Line("nfs4", "s:/e", nfs4) + Line("nfs4", "t:/e", nfs4, "/mnt/q", "0:61"), nullptr,
       TFolderRisk::None, {}},
      {"NFSv3 twice (the lock service tells them apart)",
       Line("nfs", "s:/e", nfs3 + "local_lock=none") + Line("nfs", "s:/e", nfs3, "/mnt/q", "0:61"),
       nullptr, TFolderRisk::None, {}},
      {"sshfs", Line("fuse.sshfs", "u@h:/srv", fuse), nullptr, TFolderRisk::Sshfs, {}},
      {"GlusterFS, default volume", Line("fuse.glusterfs", "h:/v", fuse), kDefaultVolfile,
       TFolderRisk::GlusterCaches,
       {"performance.quick-read on", "features.cache-invalidation off",
        "performance.cache-invalidation off"}},
      {"GlusterFS, the README's settings", Line("fuse.glusterfs", "h:/v", fuse), kReadmeVolfile,
       TFolderRisk::None, {}},
      {"GlusterFS with io-cache", Line("fuse.glusterfs", "h:/v", fuse), kIoCacheVolfile,
       TFolderRisk::GlusterCaches, {"performance.io-cache on"}},
      {"GlusterFS without a .meta tree", Line("fuse.glusterfs", "h:/v", fuse), nullptr,
       TFolderRisk::GlusterUnknown, {}},
      {"another FUSE file system", Line("fuse.nolockfs", "nolockfs", fuse), nullptr,
       TFolderRisk::None, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mounts = platform::ParseMountInfo(c.table);
    // Goes through the parser and the lookup instead of building a TMount by hand, so the second
    // line of a case, on /mnt/q, has to be passed over here.
    const TMount* m = platform::MountOf(mounts, "/mnt/p/ZEIT.TDB", 0, 60);
    ASSERT_NE(m, nullptr);
    // Stands in for reading the volfile from the mount. For GlusterFS, nullopt must lead to
    // GlusterUnknown: without the volfile neither a good nor a bad setting can be claimed.
    const auto v = platform::JudgeMount(mounts, *m, [&]() -> std::optional<std::string> {
      if (!c.volfile) return std::nullopt;
      return std::string(c.volfile);
    });
    EXPECT_EQ(v.risk, c.risk);
    EXPECT_EQ(v.settings, c.settings);
    // Remote is separate from risk: it holds for the cases judged None as well, the unknown FUSE
    // type among them.
    EXPECT_TRUE(v.remote);
    EXPECT_EQ(v.point, "/mnt/p");
    // The verdict must name the second mount, not repeat the one the folder is on.
    if (c.risk == TFolderRisk::NfsSameExportTwice) EXPECT_EQ(v.other, "/mnt/q");
    if (c.volfile && c.risk == TFolderRisk::GlusterCaches) EXPECT_EQ(v.volume, "v");
  }
}

TEST(MountsTest, ALocalFolderIsSafeAndNotRemote) {
  testsupport::TempDir dir;
  testsupport::WriteBytes(dir.File("ZEIT.TDB"), {1, 2, 3});
  // Judges the real mount under the temporary directory, so the test expects that directory to be
  // on a local file system.
  const auto v = platform::JudgeFolderOf(dir.File("ZEIT.TDB"));
  EXPECT_FALSE(v.Unsafe());
  EXPECT_FALSE(v.remote);
  // A file that isn't there gives no warning and no exception.
  EXPECT_FALSE(platform::JudgeFolderOf(dir.File("missing.TDB")).Unsafe());
}

TEST(MountsTest, AFreshReadGivesTheBytesAndTheSize) {
  testsupport::TempDir dir;
  std::vector<std::uint8_t> bytes(10000);
  // The pattern repeats after 256 bytes, so a read that starts slightly off shows. Byte 4094 is
  // 4094 * 7 mod 256 = 242, while a read moved to 0 or to 4096 would begin with 0.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const std::string path = dir.File("ZEIT.TDB");
  testsupport::WriteBytes(path, bytes);
  struct Case {
    long long offset;
    std::size_t count;
    // The bytes that come back, cut at the end of the file: 20 asked for at 9990 give 10. The 8 at
    // 4094 cross the 4096 boundary, and 9994 from 6 end exactly at 10000.
    std::size_t expect;
  } cases[] = {{0, 6, 6}, {4094, 8, 8}, {9990, 20, 10}, {10000, 1, 0}, {20000, 8, 0}, {6, 9994, 9994}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::vector<unsigned char> out;
    // Starts at 0 for each case, so a size left over from the case before can't pass the check.
    long long size = 0;
    // Reading at or behind the end succeeds with no bytes, and the full size is still reported.
    // False is kept for a path that can't be read as a file, as the last two checks show.
    ASSERT_TRUE(platform::FreshRead(path, c.offset, c.count, out, size));
    EXPECT_EQ(size, 10000);
    ASSERT_EQ(out.size(), c.expect);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + c.offset));
  }
  std::vector<unsigned char> out;
  long long size = 0;
  EXPECT_FALSE(platform::FreshRead(dir.File("missing"), 0, 8, out, size));
  EXPECT_FALSE(platform::FreshRead(dir.Path(), 0, 8, out, size));  // a folder
}

}  // namespace
