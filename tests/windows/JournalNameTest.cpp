// The creation and the journal's name on Windows: CREATE_NEW never opens a
// file someone else made, a file planted under the journal's name is never
// removed or written, a file with a second hard link is not deleted in,
// and a name without room for "-journal" gets a journal whose name fits.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "StoreFiles.h"
#include "platform/ByteFile.h"
#include "platform/Faults.h"

namespace storetest {
namespace {

using JournalNameTest = StoreTest;

const store::TTimeRecord kAppended{9, 10, 11, 12, 13, 14, 15, 16};

// The test's own reads and writes by UTF-8 name, as the program names files.
std::filesystem::path U8(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

Bytes ReadU8(const std::string& name) {
  std::ifstream in(U8(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteU8(const std::string& name, const Bytes& bytes) {
  std::ofstream out(U8(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << name;
}

// Someone's file is already there when the creation's own step comes (the
// probe found nothing): the create says so and the file keeps its bytes.
TEST_F(JournalNameTest, ACreateOverAnExistingFileReturnsOneAndLeavesIt) {
  const Bytes theirs = DatabaseBytes(3, 1);
  WriteBytes(path, theirs);
  platform::faults::FailStep(1, platform::ioFileNotFound);
  EXPECT_EQ(store::CreateDatabaseFile(path), 1);
  platform::faults::Clear();
  EXPECT_TRUE(ReadBytes(path) == theirs);
  EXPECT_EQ(platform::PendingIOResult(), 0);

  // The step itself: a free name is made, a taken one is refused.
  const std::string fresh = File("NEU.TDB");
  for (const int expected : {int{platform::ioOK}, platform::ioFileExists}) {
    SCOPED_TRACE(expected);
    platform::TByteFile f;
    f.Assign(fresh);
    f.CreateNew();
    EXPECT_EQ(platform::IOResult(), expected);
    EXPECT_EQ(f.IsOpen(), expected == platform::ioOK);
    if (f.IsOpen()) {
      f.WriteByte('x');
      f.Close();
      EXPECT_EQ(platform::IOResult(), 0);
    }
    EXPECT_TRUE(ReadBytes(fresh) == Bytes{'x'});
  }
}

// A file put under the journal's name while the browser shows the database:
// the deletion refuses with the German text that names it, the database and
// the planted file keep their bytes, and so do the open, the create and
// the erase.
TEST_F(JournalNameTest, APlantedFileUnderTheJournalsNameSurvivesADeletion) {
  const Bytes before = DatabaseBytes(20, 0);
  const Bytes notes{'N', 'o', 't', 'i', 'z', 'e', 'n', '\n'};
  WriteBytes(path, before);
  const std::string journal = store::JournalPath(path);
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(journal).parent_path(),
                                          std::filesystem::path(path).parent_path()))
      << journal;
  const std::string foreign = "Unter dem Namen des Journals dieser Datenbank liegt eine fremde "
                              "Datei: " + journal + ". Horalind verändert und löscht sie nicht; "
                              "bitte benennen Sie sie um";
  store::TDatabaseHandle f;
  store::OpenDatabaseFile(f, path);
  WriteBytes(journal, notes);
  EXPECT_EQ(Thrown([&] { store::DeleteRecord(f, 0, 20); }),
            std::make_pair(int{platform::ioAccessDenied}, foreign));
  EXPECT_FALSE(f.NeedsSettling());
  store::CloseDatabaseFile(f);
  EXPECT_TRUE(ReadBytes(path) == before);
  EXPECT_TRUE(ReadBytes(journal) == notes);

  EXPECT_EQ(Thrown([&] { store::OpenDatabaseFile(f, path); }),
            std::make_pair(int{platform::ioAccessDenied}, foreign));
  EXPECT_EQ(store::CreateDatabaseFile(path), 1);
  EXPECT_EQ(store::EraseDatabase(path), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(ReadBytes(journal) == notes);
}

// A second name made by CreateHardLinkW: the file's link count keeps the
// deletion out, since a broken-off one would not be found under each name.
TEST_F(JournalNameTest, AFileWithASecondHardLinkIsNotDeletedIn) {
  const Bytes before = DatabaseBytes(20, 0);
  WriteBytes(path, before);
  const std::string other = File("ZWEIT.TDB");
  ASSERT_TRUE(::CreateHardLinkW(U8(other).c_str(), U8(path).c_str(), nullptr));
  store::TDatabaseHandle f;
  store::OpenDatabaseFile(f, path);
  const auto [code, text] = Thrown([&] { store::DeleteRecord(f, 0, 20); });
  store::CloseDatabaseFile(f);
  EXPECT_EQ(code, platform::ioAccessDenied);
  EXPECT_EQ(text.rfind("Die Datenbank hat mehrere Namen (harte Verknüpfungen)", 0), 0u) << text;
  EXPECT_TRUE(ReadBytes(path) == before);
  EXPECT_FALSE(std::filesystem::exists(store::JournalPath(path)));
  std::filesystem::remove(U8(other));
  store::OpenDatabaseFile(f, path);
  EXPECT_EQ(CodeOf([&] { store::DeleteRecord(f, 0, 20); }), 0);
  store::CloseDatabaseFile(f);
  EXPECT_TRUE(ReadBytes(path) == WithoutRecord(before, 0, 20));
}

// 246 letters, and 124 umlauts (two bytes each), before ".TDB": no room for
// "-journal" within 255 bytes. The shorter journal is really written there
// (a disk that breaks during a deletion leaves it), and the next open puts
// the file back from it and removes it, which takes a name aside that fits
// as well.
TEST_F(JournalNameTest, ALongNameGetsAJournalThatFits) {
  std::string umlauts;
  for (int k = 0; k < 124; ++k) umlauts += "\xC3\xA4";
  for (const std::string& base : {std::string(246, 'b') + ".TDB", umlauts + ".TDB"}) {
    SCOPED_TRACE(base.size());
    const std::string db = dir.Path().string() + "\\" + base;
    const std::string journal = store::JournalPath(db);
    const std::u8string wide = U8(journal).filename().u8string();
    const std::string name(wide.begin(), wide.end());
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 8), "-journal");
    EXPECT_NE(journal, store::JournalPath(dir.Path().string() + "\\" + base.substr(1)));

    const Bytes before = DatabaseBytes(20, 0);
    const Bytes after = WithoutRecord(before, 0, 20);
    WriteU8(db, before);
    EXPECT_EQ(CodeOf([&] { store::AppendRecord(db, kAppended); }), 0);
    EXPECT_EQ(ReadU8(db).size(), before.size() + 8);
    bool left = false;
    for (long step = 1; !left; ++step) {
      SCOPED_TRACE(step);
      ASSERT_LT(step, 1000);
      WriteU8(db, before);
      store::TDatabaseHandle f;
      store::OpenDatabaseFile(f, db);
      platform::faults::FailFromStep(step, 1005);
      const int code = CodeOf([&] { store::DeleteRecord(f, 0, 20); });
      platform::faults::Clear();
      CodeOf([&] { store::CloseDatabaseFile(f); });
      platform::IOResult();
      if (code == 0) break;
      left = std::filesystem::exists(U8(journal));
      EXPECT_EQ(CodeOf([&] {
                  store::OpenDatabaseFile(f, db);
                  store::CloseDatabaseFile(f);
                }),
                0);
      const Bytes now = ReadU8(db);
      EXPECT_TRUE(now == before || now == after) << "size " << now.size();
      EXPECT_FALSE(std::filesystem::exists(U8(journal)));
    }
    EXPECT_TRUE(left) << "no failing step left the journal behind";
    std::filesystem::remove(U8(db));
  }
}

}  // namespace
}  // namespace storetest
