#include <gtest/gtest.h>

#include <string>

#include "store/Store.h"

namespace {

struct CutCase {
  std::string path;
  std::string shown;
};

class CutPathTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutPathTest, ShowsTheDrivePartAndTheLastComponent) {
  EXPECT_EQ(store::CutPath(GetParam().path), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    BackslashPaths, CutPathTest,
    ::testing::Values(CutCase{R"(C:\DATEN\ZEIT.TDB)", R"(C:\..\ZEIT.TDB)"},
                      CutCase{R"(C:\DATEN\PROJEKT\ZEIT.TDB)", R"(C:\..\ZEIT.TDB)"},
                      CutCase{R"(A:\ZEIT.TDB)", R"(A:\..\ZEIT.TDB)"},
                      CutCase{R"(C:\DATEN)", R"(C:\..\DATEN)"},
                      CutCase{R"(C:\DATEN\)", R"(C:\..\DATEN\)"},
                      CutCase{R"(C:\)", R"(C:\)"},
                      CutCase{R"(\)", R"(\)"},
                      CutCase{R"(\\SERVER\ZEIT.TDB)", R"(\..\ZEIT.TDB)"},
                      // A backslash decides the rule; slashes are then plain characters.
                      CutCase{R"(C:\DATEN/ALT\ZEIT.TDB)", R"(C:\..\ZEIT.TDB)"},
                      CutCase{R"(/home/a\b)", R"(/home/a\..\b)"}));

INSTANTIATE_TEST_SUITE_P(
    SlashPaths, CutPathTest,
    ::testing::Values(CutCase{"/home/user/ZEIT.TDB", "/../ZEIT.TDB"},
                      CutCase{"/ZEIT.TDB", "/../ZEIT.TDB"},
                      CutCase{"/home/user/", "/../user/"},
                      CutCase{"/", "/"},
                      CutCase{"daten/ZEIT.TDB", "daten/../ZEIT.TDB"},
                      CutCase{"ZEIT.TDB", "ZEIT.TDB"},
                      CutCase{"", ""}));

TEST(CutPathLongTest, PathsBeyond255CharactersAreCutWhole) {
  const std::string deep = "C:\\" + std::string(300, 'D') + "\\" + std::string(40, 'N') + ".TDB";
  EXPECT_EQ(store::CutPath(deep), "C:\\..\\" + std::string(40, 'N') + ".TDB");
  const std::string longName = "/" + std::string(250, 'd') + "/" + std::string(260, 'n');
  EXPECT_EQ(store::CutPath(longName), "/../" + std::string(260, 'n'));
}

}  // namespace
