/*
 * Checks how a path is shortened for display, by comparing what store::CutPath returns with a
 * fixed expected string. One parameterised test body serves both tables, one for paths with a
 * backslash and one for paths without, and a separate test covers very long paths.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "store/Store.h"

namespace {

struct CutCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // be unique within its table.
  const char* name;
  std::string path;
  std::string shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of CutCase;
// without it a failure would show the struct as raw bytes.
void PrintTo(const CutCase& c, std::ostream* os) {
  *os << '"' << c.path << "\" shown as \"" << c.shown << '"';
}

std::string CaseName(const ::testing::TestParamInfo<CutCase>& info) { return info.param.name; }

class CutPathTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutPathTest, ShowsTheDrivePartAndTheLastComponent) {
  EXPECT_EQ(store::CutPath(GetParam().path), GetParam().shown);
}

// The part kept in front ends at the first backslash, so the network path keeps just one of its
// two. A closing backslash belongs to the last component.
INSTANTIATE_TEST_SUITE_P(
    BackslashPaths, CutPathTest,
    ::testing::Values(CutCase{"DirectoryAndFile", R"(C:\DATEN\ZEIT.TDB)", R"(C:\..\ZEIT.TDB)"},
                      CutCase{"TwoDirectories", R"(C:\DATEN\PROJEKT\ZEIT.TDB)", R"(C:\..\ZEIT.TDB)"},
                      CutCase{"FileAtTheRoot", R"(A:\ZEIT.TDB)", R"(A:\..\ZEIT.TDB)"},
                      CutCase{"DirectoryAlone", R"(C:\DATEN)", R"(C:\..\DATEN)"},
                      CutCase{"TrailingBackslash", R"(C:\DATEN\)", R"(C:\..\DATEN\)"},
                      CutCase{"DriveRoot", R"(C:\)", R"(C:\)"},
                      CutCase{"BackslashAlone", R"(\)", R"(\)"},
                      CutCase{"NetworkPath", R"(\\SERVER\ZEIT.TDB)", R"(\..\ZEIT.TDB)"},
                      // A backslash decides the rule; slashes are then plain characters.
                      CutCase{"SlashBetweenBackslashes", R"(C:\DATEN/ALT\ZEIT.TDB)", R"(C:\..\ZEIT.TDB)"},
                      CutCase{"BackslashAfterSlashes", R"(/home/a\b)", R"(/home/a\..\b)"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    SlashPaths, CutPathTest,
    ::testing::Values(CutCase{"DirectoryAndFile", "/home/user/ZEIT.TDB", "/../ZEIT.TDB"},
                      CutCase{"FileAtTheRoot", "/ZEIT.TDB", "/../ZEIT.TDB"},
                      CutCase{"TrailingSlash", "/home/user/", "/../user/"},
                      CutCase{"SlashAlone", "/", "/"},
                      CutCase{"RelativePath", "daten/ZEIT.TDB", "daten/../ZEIT.TDB"},
                      CutCase{"NameAlone", "ZEIT.TDB", "ZEIT.TDB"},
                      CutCase{"Empty", "", ""}),
    CaseName);

// The first result shrinks from 348 to 50 characters; the second is still 264 long.
TEST(CutPathLongTest, PathsBeyond255CharactersAreCutWhole) {
  const std::string deep = "C:\\" + std::string(300, 'D') + "\\" + std::string(40, 'N') + ".TDB";
  EXPECT_EQ(store::CutPath(deep), "C:\\..\\" + std::string(40, 'N') + ".TDB");
  const std::string longName = "/" + std::string(250, 'd') + "/" + std::string(260, 'n');
  EXPECT_EQ(store::CutPath(longName), "/../" + std::string(260, 'n'));
}

}  // namespace
