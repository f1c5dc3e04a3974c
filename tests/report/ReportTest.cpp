// horalind-report run as its own process on small database files written
// here: totals, periods, the spreadsheet and JSON output read back by real
// parsers, the check's findings, bad input and a file held by the browser.
#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ByteFile.h"
#include "platform/Faults.h"
#include "platform/InOut.h"
#include "ReportRun.h"
#include "store/Correction.h"
#include "store/RecordTime.h"
#include "store/Store.h"
#include "store/View.h"
#include "support/DatabaseFiles.h"
#include "support/Files.h"
#include "support/KilledDeletion.h"

namespace {

using testsupport::Bytes;
using testsupport::DatabaseBytes;
using testsupport::RunReport;
using testsupport::TempDir;
using testsupport::WriteBytes;
using Rows = std::vector<std::vector<std::string>>;

// Takes the fields in the order they lie in a record, one byte each: user, start hour and minute,
// stop hour and minute, day, month, year. The cast is needed because an int variable may not be
// narrowed inside braces. Nothing is checked here, so tests can build impossible records such as
// hour 24, month 13 or year 255; a value above 255 would wrap round.
store::TTimeRecord Rec(int user, int bh, int bm, int eh, int em, int day, int month, int year) {
  auto b = [](int v) { return static_cast<std::uint8_t>(v); };
  return {b(user), b(bh), b(bm), b(eh), b(em), b(day), b(month), b(year)};
}

// Two projects. Working times by hand: sessions 1 and 3 of proj1 run across
// midnight (22:00-02:00 is 4 h, 23:30-00:15 is 45 min), session 4 stops one
// minute before its start (23:59). 29.12.2024 is a Sunday (week 52),
// 30.12.2024 to 02.01.2025 lie in ISO week 1 of 2025, 01.01.2021 is in
// week 53 of 2020.
const std::vector<store::TTimeRecord> kProj1 = {
    Rec(1, 8, 10, 9, 40, 5, 3, 98),     // 90 min, 1998 by the pivot
    Rec(2, 22, 0, 2, 0, 29, 12, 24),    // 240
    Rec(1, 8, 0, 12, 0, 30, 12, 24),    // 240
    Rec(2, 23, 30, 0, 15, 1, 1, 25),    // 45
    Rec(1, 12, 0, 11, 59, 31, 12, 24),  // 1439
    Rec(7, 8, 50, 9, 10, 1, 1, 25),     // 20
};
// Adds up to 90 + 570 + 60 = 720 minutes, the "12:00" that several tests look for in the total
// row. Together with the 2074 minutes of kProj1 that makes 2794 minutes, or 46:34 over nine
// records. A change to either list moves these totals in many tests.
const std::vector<store::TTimeRecord> kProj2 = {
    Rec(1, 9, 0, 10, 30, 31, 12, 24),  // 90
    Rec(2, 7, 15, 16, 45, 2, 1, 25),   // 570
    Rec(3, 10, 0, 11, 0, 1, 1, 21),    // 60
};

// Googletest builds a new fixture object for each test, so each one starts with its own directory
// and freshly written databases. A test may therefore overwrite, lock or damage proj1.TDB without
// touching another test. The derived parameterised fixtures get the same files through SetUp.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir.File("proj1.TDB"), DatabaseBytes(kProj1));
    WriteBytes(dir.File("proj2.TDB"), DatabaseBytes(kProj2));
    // 1 January 2026 is a Thursday: 29.12.2025 to 04.01.2026 are week 1 of 2026.
    WriteBytes(dir.File("turn.TDB"),
               DatabaseBytes({Rec(4, 8, 0, 9, 0, 28, 12, 25), Rec(4, 8, 0, 10, 0, 29, 12, 25),
                              Rec(4, 8, 0, 11, 0, 31, 12, 25), Rec(4, 8, 0, 12, 0, 1, 1, 26),
                              Rec(4, 8, 0, 13, 0, 4, 1, 26), Rec(4, 8, 0, 14, 0, 5, 1, 26)}));
  }
  // A file a kill left, once nothing more is to be settled: the report reads
  // it as it was before the step or after it.
  void ExpectReadsOldOrNew(const std::string& before, const std::string& after) {
    // The caller must have let the store settle cut.TDB first, since the report refuses a file
    // with an open journal with status 2. The whole table is compared, not just the total, so a
    // wrong count or time for one user is noticed as well.
    const auto run = RunReport(dir, {"summary", "cut.TDB"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == before || run.out == after) << run.out;
  }
  // RunReport also makes this the working directory of the program, which is why the tests can
  // pass bare names like "proj1.TDB" and expect just those names in the output.
  TempDir dir;
};

// The cells of a text table: columns are set apart by two or more blanks.
Rows Cells(const std::string& text) {
  // Only two or more blanks part the cells, so "alle Dateien" and "KW 01/2025" stay whole. An
  // empty column leaves no cell at all: the total row of a table with a user column comes back
  // shorter than its heading. Tests that care about the padding itself compare the raw text
  // instead.
  Rows rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) rows.push_back(testsupport::LineCells(line));
  return rows;
}

// The last row of a table, or none.
std::vector<std::string> LastRow(const std::string& text) {
  // The summary ends with its "Gesamt" row, so this is the short way to check count and sum
  // without the rows per user. Empty output gives an empty row, which makes the comparison fail
  // rather than read past the end.
  const Rows rows = Cells(text);
  return rows.empty() ? std::vector<std::string>{} : rows.back();
}

// One call of the summary and the table it must print. The name becomes part of the test's name,
// so it must be unique in the suite and made of letters and digits. The expected rows include the
// heading and the total.
struct TTotalsCase {
  const char* name;
  std::vector<std::string> args;
  Rows expect;
};
// Googletest finds this overload through the namespace of the type, so it has to stand beside the
// struct. Without it a failing case would be described by a dump of the struct's bytes instead of
// its name.
void PrintTo(const TTotalsCase& c, std::ostream* os) { *os << c.name; }

// ReportTest already derives from testing::Test, so only the parameter interface is added. That
// keeps ReportTest itself usable for the plain TEST_F cases.
class TotalsTest : public ReportTest, public ::testing::WithParamInterface<TTotalsCase> {};

TEST_P(TotalsTest, MatchTheHandComputedTable) {
  const auto& c = GetParam();
  // The arguments are handed over unchanged, so a case can put an option before the command, as
  // CenturyPivot does. Standard error must stay empty: a case whose files give a warning does not
  // belong in this table.
  const auto run = RunReport(dir, c.args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Cells(run.out), c.expect) << run.out;
}

// User 1 of proj1 has 90 + 240 + 1439 = 1769 minutes, hence 29:29 and, rounded to hundredths,
// 29,48 hours. By week the two December sessions fall together: 240 + 1439 = 1679 minutes, 27:59
// in KW 01/2025. Rows go by user number whatever the order of --user, and periods by time, not by
// text: 12.2024 stands before 03.2098. With several files a block for all of them follows, and the
// total row counts each record once.
INSTANTIATE_TEST_SUITE_P(
    Summary, TotalsTest,
    ::testing::Values(
        TTotalsCase{"PerUserOneFile",
                    {"summary", "proj1.TDB"},
                    {{"Benutzer", "Datensätze", "Arbeitszeit", "Stunden"},
                     {"1", "3", "29:29", "29,48"},
                     {"2", "2", "04:45", "4,75"},
                     {"7", "1", "00:20", "0,33"},
                     {"Gesamt", "6", "34:34", "34,57"}}},
        TTotalsCase{"PerUserTwoFiles",
                    {"summary", "proj1.TDB", "proj2.TDB"},
                    {{"Datei", "Benutzer", "Datensätze", "Arbeitszeit", "Stunden"},
                     {"proj1.TDB", "1", "3", "29:29", "29,48"},
                     {"proj1.TDB", "2", "2", "04:45", "4,75"},
                     {"proj1.TDB", "7", "1", "00:20", "0,33"},
                     {"proj2.TDB", "1", "1", "01:30", "1,50"},
                     {"proj2.TDB", "2", "1", "09:30", "9,50"},
                     {"proj2.TDB", "3", "1", "01:00", "1,00"},
                     {"alle Dateien", "1", "4", "30:59", "30,98"},
                     {"alle Dateien", "2", "3", "14:15", "14,25"},
                     {"alle Dateien", "3", "1", "01:00", "1,00"},
                     {"alle Dateien", "7", "1", "00:20", "0,33"},
                     {"Gesamt", "9", "46:34", "46,57"}}},
        TTotalsCase{"PerIsoWeekAcrossYearEnds",
                    {"summary", "--per", "week", "proj1.TDB", "proj2.TDB"},
                    {{"Datei", "Benutzer", "Zeitraum", "Datensätze", "Arbeitszeit", "Stunden"},
                     {"proj1.TDB", "1", "KW 10/1998", "1", "01:30", "1,50"},
                     {"proj1.TDB", "1", "KW 01/2025", "2", "27:59", "27,98"},
                     {"proj1.TDB", "2", "KW 52/2024", "1", "04:00", "4,00"},
                     {"proj1.TDB", "2", "KW 01/2025", "1", "00:45", "0,75"},
                     {"proj1.TDB", "7", "KW 01/2025", "1", "00:20", "0,33"},
                     {"proj2.TDB", "1", "KW 01/2025", "1", "01:30", "1,50"},
                     {"proj2.TDB", "2", "KW 01/2025", "1", "09:30", "9,50"},
                     {"proj2.TDB", "3", "KW 53/2020", "1", "01:00", "1,00"},
                     {"alle Dateien", "1", "KW 10/1998", "1", "01:30", "1,50"},
                     {"alle Dateien", "1", "KW 01/2025", "3", "29:29", "29,48"},
                     {"alle Dateien", "2", "KW 52/2024", "1", "04:00", "4,00"},
                     {"alle Dateien", "2", "KW 01/2025", "2", "10:15", "10,25"},
                     {"alle Dateien", "3", "KW 53/2020", "1", "01:00", "1,00"},
                     {"alle Dateien", "7", "KW 01/2025", "1", "00:20", "0,33"},
                     {"Gesamt", "9", "46:34", "46,57"}}},
        TTotalsCase{"PerIsoWeekWhenTheYearStartsOnAThursday",
                    {"summary", "--per", "week", "turn.TDB"},
                    {{"Benutzer", "Zeitraum", "Datensätze", "Arbeitszeit", "Stunden"},
                     {"4", "KW 52/2025", "1", "01:00", "1,00"},
                     {"4", "KW 01/2026", "4", "14:00", "14,00"},
                     {"4", "KW 02/2026", "1", "06:00", "6,00"},
                     {"Gesamt", "6", "21:00", "21,00"}}},
        TTotalsCase{"PerMonth",
                    {"summary", "--per=month", "proj1.TDB", "proj2.TDB"},
                    {{"Datei", "Benutzer", "Zeitraum", "Datensätze", "Arbeitszeit", "Stunden"},
                     {"proj1.TDB", "1", "03.1998", "1", "01:30", "1,50"},
                     {"proj1.TDB", "1", "12.2024", "2", "27:59", "27,98"},
                     {"proj1.TDB", "2", "12.2024", "1", "04:00", "4,00"},
                     {"proj1.TDB", "2", "01.2025", "1", "00:45", "0,75"},
                     {"proj1.TDB", "7", "01.2025", "1", "00:20", "0,33"},
                     {"proj2.TDB", "1", "12.2024", "1", "01:30", "1,50"},
                     {"proj2.TDB", "2", "01.2025", "1", "09:30", "9,50"},
                     {"proj2.TDB", "3", "01.2021", "1", "01:00", "1,00"},
                     {"alle Dateien", "1", "03.1998", "1", "01:30", "1,50"},
                     {"alle Dateien", "1", "12.2024", "3", "29:29", "29,48"},
                     {"alle Dateien", "2", "12.2024", "1", "04:00", "4,00"},
                     {"alle Dateien", "2", "01.2025", "2", "10:15", "10,25"},
                     {"alle Dateien", "3", "01.2021", "1", "01:00", "1,00"},
                     {"alle Dateien", "7", "01.2025", "1", "00:20", "0,33"},
                     {"Gesamt", "9", "46:34", "46,57"}}},
        TTotalsCase{"PerDayOfOneUser",
                    {"summary", "--per", "day", "--user", "1", "proj1.TDB"},
                    {{"Benutzer", "Zeitraum", "Datensätze", "Arbeitszeit", "Stunden"},
                     {"1", "05.03.1998", "1", "01:30", "1,50"},
                     {"1", "30.12.2024", "1", "04:00", "4,00"},
                     {"1", "31.12.2024", "1", "23:59", "23,98"},
                     {"Gesamt", "3", "29:29", "29,48"}}},
        TTotalsCase{"DateRangeBothForms",
                    {"summary", "--from", "31.12.2024", "--to", "2025-01-01", "proj1.TDB"},
                    {{"Benutzer", "Datensätze", "Arbeitszeit", "Stunden"},
                     {"1", "1", "23:59", "23,98"},
                     {"2", "1", "00:45", "0,75"},
                     {"7", "1", "00:20", "0,33"},
                     {"Gesamt", "3", "25:04", "25,07"}}},
        // Day and month without their leading zero, in both spellings, and a
        // user number with leading zeros.
        TTotalsCase{"UnpaddedDatesAndUser",
                    {"summary", "--from", "2024-12-31", "--to", "1.1.2025", "--user", "0007", "--user", "1",
                     "proj1.TDB"},
                    {{"Benutzer", "Datensätze", "Arbeitszeit", "Stunden"},
                     {"1", "1", "23:59", "23,98"},
                     {"7", "1", "00:20", "0,33"},
                     {"Gesamt", "2", "24:19", "24,32"}}},
        TTotalsCase{"UnpaddedIsoDates",
                    {"summary", "--from", "2024-12-31", "--to", "2025-1-1", "--user", "007", "proj1.TDB"},
                    {{"Benutzer", "Datensätze", "Arbeitszeit", "Stunden"},
                     {"7", "1", "00:20", "0,33"},
                     {"Gesamt", "1", "00:20", "0,33"}}},
        TTotalsCase{"SeveralUsers",
                    {"summary", "--user", "7", "--user=1", "proj1.TDB"},
                    {{"Benutzer", "Datensätze", "Arbeitszeit", "Stunden"},
                     {"1", "3", "29:29", "29,48"},
                     {"7", "1", "00:20", "0,33"},
                     {"Gesamt", "4", "29:49", "29,82"}}},
        TTotalsCase{"NothingSelected",
                    {"summary", "--user", "200", "proj1.TDB"},
                    {{"Benutzer", "Datensätze", "Arbeitszeit", "Stunden"},
                     {"Gesamt", "0", "00:00", "0,00"}}},
        // With the pivot at 99 the year 98 is 2098.
        TTotalsCase{"CenturyPivot",
                    {"--century-pivot", "99", "summary", "--per", "month", "--user", "1", "proj1.TDB"},
                    {{"Benutzer", "Zeitraum", "Datensätze", "Arbeitszeit", "Stunden"},
                     {"1", "12.2024", "2", "27:59", "27,98"},
                     {"1", "03.2098", "1", "01:30", "1,50"},
                     {"Gesamt", "3", "29:29", "29,48"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The list in full, columns aligned.
TEST_F(ReportTest, ListShowsEveryRecordInAlignedColumns) {
  // The text is compared as it stands, because Cells would throw away the blanks that this test is
  // about: numbers are set to the right of their column and dates and clocks to the left.
  auto run = RunReport(dir, {"list", "proj2.TDB"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "Nr  Benutzer  Datum       Startzeit  Stopzeit  Arbeitszeit\n"
            " 0         1  31.12.2024  09:00      10:30           01:30\n"
            " 1         2  02.01.2025  07:15      16:45           09:30\n"
            " 2         3  01.01.2021  10:00      11:00           01:00\n");

  // The number shown is the record's place in its file, not in the selection: user 2's session of
  // 01.01.2025 is still number 3. Number 1 of proj1, on 29.12.2024, falls one day before --from.
  // With two files a column for the name is put in front, and without --to the range is open at
  // its end.
  run = RunReport(dir, {"list", "--user", "2", "--from", "2024-12-30", "proj1.TDB", "proj2.TDB"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "Datei      Nr  Benutzer  Datum       Startzeit  Stopzeit  Arbeitszeit\n"
            "proj1.TDB   3         2  01.01.2025  23:30      00:15           00:45\n"
            "proj2.TDB   1         2  02.01.2025  07:15      16:45           09:30\n");
}

// --- spreadsheet and JSON, read back by Python's parsers -----------------

// Runs a Python script on a file; its output, one record per line and the
// fields separated by \x1f.
Rows Python(const TempDir& dir, const std::string& script, const std::string& file) {
  // The script, its output and the file to read all go through the shell in single quotes, so none
  // of the paths may contain one. Both helper files are overwritten by each call, which is fine as
  // the rows are read into memory before the function returns.
  const std::string path = dir.File(".parse.py");
  WriteBytes(path, Bytes(script.begin(), script.end()));
  const std::string outPath = dir.File(".parsed");
  const std::string cmd = "python3 '" + path + "' '" + file + "' > '" + outPath + "'";
  // A failed assert or a parser error in the script ends Python with a status other than 0 and is
  // noticed here. The function still returns the rows printed up to then, so the caller's
  // comparison shows how far the script came.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Rows rows;
  std::istringstream in(testsupport::ReadText(outPath));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The loop runs one step past the last character so that the end of the line closes the last
    // field too. The test for the end comes first and keeps line[i] from being read there. Two
    // separators in a row give an empty field, and an empty line gives one empty field.
    for (std::size_t i = 0; i <= line.size(); ++i)
      if (i == line.size() || line[i] == '\x1f') {
        fields.push_back(line.substr(start, i - start));
        start = i + 1;
      }
    rows.push_back(fields);
  }
  return rows;
}

// The codec utf-8-sig takes off the byte order mark, newline='' leaves the line ends to the csv
// module, and strict makes bad quoting an error. Hours have two decimals, so they miss the minutes
// by at most a third of a hundredth, or 0.2 minutes: 1439 minutes are written as 23,98, which
// gives 1438.8 back. A row without a working time would fail at the split, so this reader only
// suits files whose clocks are all in range.
constexpr const char* kCsvReader = R"(
import csv, sys
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    for row in csv.reader(f, delimiter=';', strict=True):
        # a decimal comma must give the minutes back
        if row[0] != 'Datei':
            h, m = row[6].split(':')
            assert int(row[7]) == int(h) * 60 + int(m), row
            assert abs(float(row[8].replace(',', '.')) * 60 - int(row[7])) < 0.3, row
        print('\x1f'.join(row))
)";

TEST_F(ReportTest, CsvIsReadBackFieldByFieldBySpreadsheetRules) {
  // A file name that needs quoting: separator and quotes in it.
  const std::string odd = "Pro;jekt \"A\".TDB";
  // Both records stop before they start on the clock, so the spreadsheet must carry 240 and 1439
  // minutes and no negative time. They become numbers 0 and 1 here, as the number counts within
  // the file written.
  WriteBytes(dir.File(odd), DatabaseBytes({kProj1[1], kProj1[4]}));
  const auto run = RunReport(dir, {"csv", odd, "proj2.TDB"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Asserted rather than expected, because the substr(3, ...) further down throws when the output
  // is shorter than the byte order mark.
  ASSERT_GE(run.out.size(), 3u);
  EXPECT_EQ(run.out.substr(0, 3), "\xEF\xBB\xBF");
  std::size_t lines = 0;
  // Each line must end in CR and LF, the last one too: one heading, two records of the first file
  // and three of the second make six. The count works because neither file name here holds a line
  // break of its own.
  for (std::size_t i = 0; i < run.out.size(); ++i)
    if (run.out[i] == '\n') {
      ++lines;
      EXPECT_TRUE(i > 0 && run.out[i - 1] == '\r') << "bare LF at byte " << i;
    }
  EXPECT_EQ(lines, 6u);
  // The heading starts after the three bytes of the mark, so that length is taken off the position
  // of the first CR. It must appear without quotes or blanks.
  EXPECT_EQ(run.out.substr(3, run.out.find('\r') - 3),
            "Datei;Nr;Benutzer;Datum;Startzeit;Stopzeit;Arbeitszeit;Minuten;Stunden");
  WriteBytes(dir.File("out.csv"), Bytes(run.out.begin(), run.out.end()));
  EXPECT_EQ(Python(dir, kCsvReader, dir.File("out.csv")),
            (Rows{{"Datei", "Nr", "Benutzer", "Datum", "Startzeit", "Stopzeit", "Arbeitszeit", "Minuten", "Stunden"},
                  {odd, "0", "2", "29.12.2024", "22:00", "02:00", "04:00", "240", "4,00"},
                  {odd, "1", "1", "31.12.2024", "12:00", "11:59", "23:59", "1439", "23,98"},
                  {"proj2.TDB", "0", "1", "31.12.2024", "09:00", "10:30", "01:30", "90", "1,50"},
                  {"proj2.TDB", "1", "2", "02.01.2025", "07:15", "16:45", "09:30", "570", "9,50"},
                  {"proj2.TDB", "2", "3", "01.01.2021", "10:00", "11:00", "01:00", "60", "1,00"}}));
}

// Python reads 1.0 as a float but 1 as an int, so the check on hours demands a decimal point even
// for whole hours. r[k] raises an error when a key is missing, whatever its value would be. A
// record with an invalid clock has null for its hours and would fail here; those go through the
// reader below.
constexpr const char* kJsonReader = R"(
import json, sys
records = json.load(open(sys.argv[1], encoding='utf-8'))
assert isinstance(records, list)
for r in records:
    assert isinstance(r['hours'], float) and isinstance(r['minutes'], int)
    print('\x1f'.join(str(r[k]) for k in
          ('file', 'number', 'user', 'date', 'start', 'stop', 'working_time', 'minutes', 'hours')))
)";

// No real date gives null and the record's bytes beside it; a clock out of
// range gives null for it and for the working time, with its bytes beside it.
constexpr const char* kJsonRawReader = R"(
import json, sys
for r in json.load(open(sys.argv[1], encoding='utf-8')):
    print('\x1f'.join(str(r.get(k, '-')) for k in
          ('date', 'day', 'month', 'year', 'start', 'start_hour', 'start_minute', 'stop',
           'stop_hour', 'stop_minute', 'working_time', 'minutes', 'hours')))
)";

// In the expected rows "None" is a null and "-" a key that is not there. The raw bytes appear only
// beside the value they explain: for start hour 24 the start comes with 24 and 0, while the stop
// stays plain "09:00". A date that is not real leaves clock and working time alone, so the first
// two records still count 60 minutes.
TEST_F(ReportTest, JsonGivesNoDateOrClockThatIsNotReal) {
  WriteBytes(dir.File("odd.TDB"),
             DatabaseBytes({Rec(1, 8, 0, 9, 0, 31, 2, 24), Rec(1, 8, 0, 9, 0, 1, 13, 24),
                            Rec(1, 8, 0, 9, 0, 29, 2, 24), Rec(1, 8, 0, 9, 0, 0, 1, 150),
                            Rec(1, 24, 0, 9, 0, 1, 1, 25), Rec(1, 8, 0, 9, 60, 1, 1, 25)}));
  const auto run = RunReport(dir, {"csv", "--format", "json", "odd.TDB"});
  ASSERT_EQ(run.status, 0) << run.err;
  WriteBytes(dir.File("odd.json"), Bytes(run.out.begin(), run.out.end()));
  EXPECT_EQ(Python(dir, kJsonRawReader, dir.File("odd.json")),
            (Rows{{"None", "31", "2", "24", "08:00", "-", "-", "09:00", "-", "-", "01:00", "60", "1.0"},
                  {"None", "1", "13", "24", "08:00", "-", "-", "09:00", "-", "-", "01:00", "60", "1.0"},
                  {"2024-02-29", "-", "-", "-", "08:00", "-", "-", "09:00", "-", "-", "01:00", "60", "1.0"},
                  {"None", "0", "1", "150", "08:00", "-", "-", "09:00", "-", "-", "01:00", "60", "1.0"},
                  {"2025-01-01", "-", "-", "-", "None", "24", "0", "09:00", "-", "-", "None", "None", "None"},
                  {"2025-01-01", "-", "-", "-", "08:00", "-", "-", "None", "9", "60", "None", "None", "None"}}));
}

// A clock out of range never turns into another, plausible working time.
TEST_F(ReportTest, AClockOutOfRangeIsShownInvalidAndLeftOutOfSums) {
  // Record 0 is sound, record 1 starts at 08:60 and record 2 stops at 24:10. Each bad value is
  // just over its limit or could be carried over into a believable time, 24:10 for example into
  // ten past midnight, which is what must not happen.
  WriteBytes(dir.File("clock.TDB"), DatabaseBytes({kProj2[0], Rec(2, 8, 60, 9, 0, 2, 1, 25),
                                                   Rec(2, 23, 0, 24, 10, 3, 1, 25)}));
  struct {
    std::vector<std::string> args;
    std::string lineOfRecord1;  // of stdout
  } cases[] = {
      {{"list", "clock.TDB"}, " 1         2  02.01.2025  08:60      09:00        ungültig"},
      {{"csv", "clock.TDB"}, "clock.TDB;1;2;02.01.2025;08:60;09:00;;;\r"},
  };
  for (const auto& c : cases) {
    const auto run = RunReport(dir, c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::string line;
    // Three reads skip the heading and record 0 and leave record 1 in line. In the CSV case the
    // line keeps its CR, since getline cuts at LF alone, so the expected text ends in one.
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, line);
    EXPECT_EQ(line, c.lineOfRecord1) << c.args[0];
  }
  // User 2 has no row at all, because both of that user's records drop out, and the count in the
  // total is 1, not 3. The status stays 0: the user is told by the warning on standard error, and
  // the exact comparison below makes sure it comes once for the file and not once for each record.
  const auto run = RunReport(dir, {"summary", "clock.TDB"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Cells(run.out), (Rows{{"Benutzer", "Datensätze", "Arbeitszeit", "Stunden"},
                                  {"1", "1", "01:30", "1,50"},
                                  {"Gesamt", "1", "01:30", "1,50"}}));
  EXPECT_EQ(run.err,
            "horalind-report: Warnung: clock.TDB: 2 Datensätze mit einer Uhrzeit außerhalb von "
            "00:00 bis 23:59 bleiben in den Summen unberücksichtigt; Einzelheiten zeigt "
            "„horalind-report check“\n");
}

TEST_F(ReportTest, JsonIsReadBackByAJsonParser) {
  const std::string odd = "quote\"back\\slash.TDB";
  // The second record has an impossible day and a year byte of 150, yet its clocks are in range:
  // 01:02 to 03:04 is 122 minutes, 2.0333 hours, written as 2.03. The name needs both characters
  // escaped that JSON does not allow bare in a string.
  WriteBytes(dir.File(odd), DatabaseBytes({kProj1[3], Rec(9, 1, 2, 3, 4, 31, 2, 150)}));
  auto run = RunReport(dir, {"csv", "--format", "json", odd, "proj2.TDB"});
  ASSERT_EQ(run.status, 0) << run.err;
  WriteBytes(dir.File("out.json"), Bytes(run.out.begin(), run.out.end()));
  EXPECT_EQ(Python(dir, kJsonReader, dir.File("out.json")),
            (Rows{{odd, "0", "2", "2025-01-01", "23:30", "00:15", "00:45", "45", "0.75"},
                  // a year byte over 99 names no year
                  {odd, "1", "9", "None", "01:02", "03:04", "02:02", "122", "2.03"},
                  {"proj2.TDB", "0", "1", "2024-12-31", "09:00", "10:30", "01:30", "90", "1.5"},
                  {"proj2.TDB", "1", "2", "2025-01-02", "07:15", "16:45", "09:30", "570", "9.5"},
                  {"proj2.TDB", "2", "3", "2021-01-01", "10:00", "11:00", "01:00", "60", "1.0"}}));

  // No record of proj2 belongs to user 99. The output must still be a whole JSON document holding
  // an empty list, not empty text: the reader asserts a list and prints nothing, which gives no
  // rows.
  run = RunReport(dir, {"csv", "--format", "json", "--user", "99", "proj2.TDB"});
  ASSERT_EQ(run.status, 0);
  WriteBytes(dir.File("empty.json"), Bytes(run.out.begin(), run.out.end()));
  EXPECT_EQ(Python(dir, kJsonReader, dir.File("empty.json")), Rows{});
}

// --- check -------------------------------------------------------------

Bytes Append(Bytes b, const Bytes& more) {
  // The first argument is taken by value, so constants and temporaries can be passed alike and
  // neither is changed. It is used to put loose bytes behind a whole database, which makes a torn
  // last record.
  b.insert(b.end(), more.begin(), more.end());
  return b;
}

// The content is given as raw bytes and not as records, since several cases are too short for a
// signature or end inside a record. Errors give status 1 and notes alone give 0; status 2 is for
// files that check cannot read at all, and those are among the bad calls further down.
struct TCheckCase {
  const char* name;
  Bytes file;
  int status;
  std::string expect;  // stdout, with "F" for the file's name
};
void PrintTo(const TCheckCase& c, std::ostream* os) { *os << c.name; }

class CheckTest : public ReportTest, public ::testing::WithParamInterface<TCheckCase> {};

TEST_P(CheckTest, ReportsEachFindingAtItsByte) {
  const auto& c = GetParam();
  // A one-letter name keeps the expected lines literal, as each finding begins with the name.
  // Findings are the result of check and so belong on standard output; standard error has to stay
  // empty even for a badly broken file.
  WriteBytes(dir.File("F"), c.file);
  const auto run = RunReport(dir, {"check", "F"});
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, c.expect);
}

// A database without records is just these bytes. That is sound, unlike an empty file, and the
// case SignatureOnly pins the difference.
const Bytes kSignature(std::begin(store::Signature), std::end(store::Signature));

// Record k begins at byte 6 + 8k, with the user first. So the start hour of record 0 is byte 7,
// the day of record 1 is byte 14 + 5 = 19, and a tail behind three records begins at 30. An
// impossible date is reported at its day, for record 4 byte 38 + 5 = 43, and a stop before the
// start at the start hour. A day or month out of its own range gets that finding only, not one for
// the date as well. With a wrong signature the records are still counted.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckTest,
    ::testing::Values(
        TCheckCase{"Sound", DatabaseBytes(kProj2), 0, "F: 3 Datensätze, 0 Fehler, 0 Hinweise\n"},
        TCheckCase{"SignatureOnly", kSignature, 0, "F: 0 Datensätze, 0 Fehler, 0 Hinweise\n"},
        TCheckCase{"Empty", {}, 1,
                   "F: Byte 0: die Datei ist leer; die Signatur TIME00 fehlt\n"
                   "F: 0 Datensätze, 1 Fehler, 0 Hinweise\n"},
        TCheckCase{"FiveBytes", {84, 73, 77, 69, 48}, 1,
                   "F: Byte 0: nur 5 Bytes; die Signatur TIME00 ist unvollständig\n"
                   "F: 0 Datensätze, 1 Fehler, 0 Hinweise\n"},
        TCheckCase{"WrongSignature", Append({'T', 'I', 'M', 'E', '0', '1'}, testsupport::RecordBytes(kProj2[0])), 1,
                   "F: Byte 0: falsche Signatur 54 49 4D 45 30 31 statt TIME00 (54 49 4D 45 30 30)\n"
                   "F: 1 Datensatz, 1 Fehler, 0 Hinweise\n"},
        TCheckCase{"TornTail", Append(DatabaseBytes(kProj2), {1, 2, 3}), 1,
                   "F: Byte 30: unvollständiger Datensatz am Ende: 3 Bytes statt 8\n"
                   "F: 3 Datensätze, 1 Fehler, 0 Hinweise\n"},
        TCheckCase{"FieldsOutOfRange",
                   DatabaseBytes({Rec(1, 24, 0, 10, 60, 1, 1, 25), Rec(1, 8, 60, 25, 0, 0, 13, 100),
                                  Rec(1, 8, 0, 9, 0, 32, 0, 24)}),
                   1,
                   "F: Byte 7 (Datensatz 0): Startstunde 24 über 23\n"
                   "F: Byte 10 (Datensatz 0): Stoppminute 60 über 59\n"
                   "F: Byte 16 (Datensatz 1): Startminute 60 über 59\n"
                   "F: Byte 17 (Datensatz 1): Stoppstunde 25 über 23\n"
                   "F: Byte 19 (Datensatz 1): Tag 0\n"
                   "F: Byte 20 (Datensatz 1): Monat 13 über 12\n"
                   "F: Byte 21 (Datensatz 1): Jahr 100 über 99\n"
                   "F: Byte 27 (Datensatz 2): Tag 32 über 31\n"
                   "F: Byte 28 (Datensatz 2): Monat 0\n"
                   "F: 3 Datensätze, 9 Fehler, 0 Hinweise\n"},
        // 29.02. is real in 2024 and 2000, not in 2023; 31.04. never.
        TCheckCase{"ImpossibleDates",
                   DatabaseBytes({Rec(1, 8, 0, 9, 0, 31, 2, 24), Rec(1, 8, 0, 9, 0, 29, 2, 23),
                                  Rec(1, 8, 0, 9, 0, 29, 2, 24), Rec(1, 8, 0, 9, 0, 29, 2, 0),
                                  Rec(1, 8, 0, 9, 0, 31, 4, 99)}),
                   1,
                   "F: Byte 11 (Datensatz 0): unmögliches Datum 31.02.2024\n"
                   "F: Byte 19 (Datensatz 1): unmögliches Datum 29.02.2023\n"
                   "F: Byte 43 (Datensatz 4): unmögliches Datum 31.04.1999\n"
                   "F: 5 Datensätze, 3 Fehler, 0 Hinweise\n"},
        // A session across midnight is a note and leaves the file sound.
        TCheckCase{"StopBeforeStartIsANote", DatabaseBytes({kProj2[0], kProj1[3]}), 0,
                   "F: Byte 15 (Datensatz 1): Hinweis: Stopzeit 00:15 vor Startzeit 23:30: "
                   "Sitzung über Mitternacht, gezählt als 00:45\n"
                   "F: 2 Datensätze, 0 Fehler, 1 Hinweis\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportTest, CheckGoesThroughRandomBytes) {
  // The standard lays down the numbers of mt19937, so a fixed seed gives the same bytes on every
  // platform. The length is chosen as 6 + 124 * 8 + 5: a signature, 124 records and a tail of five
  // bytes that starts at 998. Any other length changes the three numbers expected below.
  std::mt19937 gen(7);
  Bytes noise(1003);
  for (auto& b : noise) b = static_cast<std::uint8_t>(gen());
  WriteBytes(dir.File("noise"), noise);
  const auto run = RunReport(dir, {"check", "noise"});
  EXPECT_EQ(run.status, 1);
  // rfind with position 0 is a test for the beginning of the text. The signature finding must come
  // first; the bytes it quotes are left out here, as they depend on the seed.
  EXPECT_EQ(run.out.rfind("noise: Byte 0: falsche Signatur ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("noise: Byte 998: unvollständiger Datensatz am Ende: 5 Bytes statt 8\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("noise: 124 Datensätze, "), std::string::npos);
}

// --- bad input ---------------------------------------------------------

struct TBadCase {
  // Used as the test's name as well, so letters and digits only, and no name twice.
  const char* name;
  std::vector<std::string> args;
  // Compared with its line end, so the message must finish there; text added behind it in the
  // program breaks the case.
  std::string message;  // a line of stderr after "horalind-report: "
};
void PrintTo(const TBadCase& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public ReportTest, public ::testing::WithParamInterface<TBadCase> {
 protected:
  void SetUp() override {
    // The common files must be written too: many cases name proj1.TDB so that the option under
    // test is the only thing wrong with the call.
    ReportTest::SetUp();
    std::mt19937 gen(11);
    Bytes noise(64);
    for (auto& b : noise) b = static_cast<std::uint8_t>(gen());
    WriteBytes(dir.File("noise.TDB"), noise);
    WriteBytes(dir.File("empty.TDB"), {});
    // One byte fewer than the signature has. It leads to a message about the size, while the 64
    // random bytes are long enough to be judged by their signature.
    WriteBytes(dir.File("five.TDB"), {84, 73, 77, 69, 48});
    mkdir(dir.File("folder.TDB").c_str(), 0755);
  }
};

TEST_P(BadInputTest, GetsAGermanMessageAndExitStatus2) {
  const auto& c = GetParam();
  const auto run = RunReport(dir, c.args);
  // Nothing on standard output is part of the promise: in OneBadAmongGood the first file is good,
  // and still none of its lines may appear. Status 2 keeps a failed call apart from the 1 that
  // check gives for findings.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("horalind-report: " + c.message + "\n"), std::string::npos) << run.err;
}

// Limits are tried one step outside: user 256, as a user is one byte, and pivot 101. "000256"
// shows that leading zeros are allowed but do not hide the range. Repeating an option is refused
// even with the same value, and also when one is written with "=" and the other is not; --user is
// the exception and may be given several times, as SeveralUsers shows. A value with a wrong form
// is quoted as typed.
INSTANTIATE_TEST_SUITE_P(
    Calls, BadInputTest,
    ::testing::Values(
        TBadCase{"MissingFile", {"list", "nowhere.TDB"}, "nowhere.TDB: Datei nicht gefunden"},
        TBadCase{"Directory", {"summary", "folder.TDB"}, "folder.TDB: ist ein Verzeichnis, keine Datei"},
        TBadCase{"DirectoryInCheck", {"check", "folder.TDB"}, "folder.TDB: ist ein Verzeichnis, keine Datei"},
        TBadCase{"EmptyFile", {"csv", "empty.TDB"}, "empty.TDB: die Datei ist leer, keine Horalind-Datenbank"},
        TBadCase{"FiveBytes", {"list", "five.TDB"}, "five.TDB: nur 5 Bytes, zu kurz für eine Horalind-Datenbank"},
        TBadCase{"RandomBytes",
                 {"summary", "noise.TDB"},
                 "noise.TDB: keine Horalind-Datenbank (die Signatur TIME00 fehlt); "
                 "Einzelheiten zeigt „horalind-report check“"},
        // One bad file among good ones: no partial result.
        TBadCase{"OneBadAmongGood", {"csv", "proj1.TDB", "nowhere.TDB", "proj2.TDB"}, "nowhere.TDB: Datei nicht gefunden"},
        TBadCase{"UnknownOption", {"list", "--colour", "proj1.TDB"}, "unbekannte Option „--colour“"},
        TBadCase{"UnknownCommand", {"show", "proj1.TDB"}, "unbekannter Befehl „show“ (list, summary, csv oder check)"},
        TBadCase{"NoCommand", {}, "kein Befehl angegeben"},
        TBadCase{"NoFile", {"summary"}, "keine Datei angegeben"},
        TBadCase{"ImpossibleFromDate",
                 {"list", "--from", "31.02.2024", "proj1.TDB"},
                 "ungültiges Datum „31.02.2024“ bei --from (TT.MM.JJJJ oder JJJJ-MM-TT)"},
        TBadCase{"FromNoDate", {"list", "--from=gestern", "proj1.TDB"},
                 "ungültiges Datum „gestern“ bei --from (TT.MM.JJJJ oder JJJJ-MM-TT)"},
        TBadCase{"FromAfterTo", {"list", "--from", "2025-01-02", "--to", "01.01.2025", "proj1.TDB"},
                 "das Datum bei --from liegt nach dem bei --to"},
        TBadCase{"MissingValue", {"list", "proj1.TDB", "--user"}, "Option --user verlangt einen Wert"},
        TBadCase{"UserOutOfRange", {"list", "--user", "256", "proj1.TDB"}, "ungültige Benutzernummer „256“ (0 bis 255)"},
        TBadCase{"UnknownPeriod", {"summary", "--per", "year", "proj1.TDB"},
                 "ungültiger Zeitraum „year“ bei --per (day, week oder month)"},
        TBadCase{"PeriodOutsideSummary", {"list", "--per", "day", "proj1.TDB"}, "--per gilt nur für summary"},
        TBadCase{"FromTwice", {"list", "--from", "1.1.2025", "--from=2.1.2025", "proj1.TDB"},
                 "Option --from ist mehr als einmal angegeben"},
        TBadCase{"PerTwice", {"summary", "--per", "day", "--per", "day", "proj1.TDB"},
                 "Option --per ist mehr als einmal angegeben"},
        TBadCase{"FormatTwice", {"csv", "--format=json", "--format", "csv", "proj1.TDB"},
                 "Option --format ist mehr als einmal angegeben"},
        TBadCase{"PivotTwice", {"--century-pivot", "50", "list", "--century-pivot", "60", "proj1.TDB"},
                 "Option --century-pivot ist mehr als einmal angegeben"},
        TBadCase{"UserWithASign", {"list", "--user", "+7", "proj1.TDB"}, "ungültige Benutzernummer „+7“ (0 bis 255)"},
        TBadCase{"UserZerosThenOutOfRange", {"list", "--user", "000256", "proj1.TDB"},
                 "ungültige Benutzernummer „000256“ (0 bis 255)"},
        TBadCase{"IsoDateOneDigitYear", {"list", "--from", "202-1-1", "proj1.TDB"},
                 "ungültiges Datum „202-1-1“ bei --from (TT.MM.JJJJ oder JJJJ-MM-TT)"},
        TBadCase{"PivotOutOfRange", {"--century-pivot", "101", "list", "proj1.TDB"},
                 "ungültige Jahrhundertgrenze „101“ (0 bis 100)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportTest, FileWithoutReadPermission) {
  const std::string path = dir.File("locked.TDB");
  WriteBytes(path, DatabaseBytes(kProj1));
  // Write permission only, so that opening for reading fails although the file exists. Root would
  // be let through all the same, which is why the call below runs without privileges.
  chmod(path.c_str(), 0200);
  // A child without root's privileges must reach the file and write its
  // output somewhere.
  chmod(dir.Path().c_str(), 0755);
  // RunReport creates .out and .err in the directory it is given and makes it the working
  // directory, and it does so as the unprivileged user. The fixture's directory is only opened for
  // entering and reading, so a second one that anybody may write to is needed.
  TempDir scratch;
  chmod(scratch.Path().c_str(), 0777);
  // A copy of the program, as the build tree may lie in a home directory
  // only its owner can enter.
  const std::string program = scratch.File("horalind-report");
  std::filesystem::copy_file(HORALIND_REPORT, program);
  chmod(program.c_str(), 0755);
  const auto result = testsupport::RunWithoutPrivileges(path, [&] {
    // The program runs in scratch, so the database is given by its path in the other directory and
    // the copied program takes the place of the default one.
    const auto run = RunReport(scratch, {"list", path}, "", program);
    const bool said = run.err.find(": keine Leseberechtigung\n") != std::string::npos && run.out.empty();
    // 100 stands for a missing message or unwanted output. The report does not end with it in
    // these tests, so a failure here can be told from a wrong exit status.
    return said ? run.status : 100;
  });
  if (!result.skipped.empty()) GTEST_SKIP() << result.skipped;
  EXPECT_EQ(result.code, 2);
}

TEST_F(ReportTest, TornTailIsLeftOutWithOneWarning) {
  // Five bytes stay behind the third record. For list, summary and csv that is a warning and
  // status 0, while check counts a torn tail as an error with status 1, so check is not in the
  // loop. The exact comparison of standard error also proves that the warning comes only once for
  // each run.
  WriteBytes(dir.File("torn.TDB"), Append(DatabaseBytes(kProj2), {1, 2, 3, 4, 5}));
  for (const char* command : {"list", "summary", "csv"}) {
    const auto run = RunReport(dir, {command, "torn.TDB"});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(run.err,
              "horalind-report: Warnung: torn.TDB: 5 Bytes am Ende ergeben keinen ganzen "
              "Datensatz und bleiben unberücksichtigt\n")
        << command;
  }
  EXPECT_EQ(LastRow(RunReport(dir, {"summary", "torn.TDB"}).out),
            (std::vector<std::string>{"Gesamt", "3", "12:00", "12,00"}));
}

// 31.02. and month 13 name no day: a period of their own, outside any range.
TEST_F(ReportTest, RecordsWithoutARealDate) {
  // The two odd records last 60 and 30 minutes, and their clocks are in range. They are summed
  // together as 01:30 under "ungültiges Datum", which comes after the real periods, and they do
  // count in the total of 03:00.
  WriteBytes(dir.File("odd.TDB"), DatabaseBytes({kProj2[0], Rec(1, 8, 0, 9, 0, 31, 2, 24),
                                                 Rec(1, 8, 0, 8, 30, 1, 13, 24)}));
  auto run = RunReport(dir, {"summary", "--per", "month", "odd.TDB"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Cells(run.out), (Rows{{"Benutzer", "Zeitraum", "Datensätze", "Arbeitszeit", "Stunden"},
                                  {"1", "12.2024", "1", "01:30", "1,50"},
                                  {"1", "ungültiges Datum", "2", "01:30", "1,50"},
                                  {"Gesamt", "3", "03:00", "3,00"}}));
  // With a limit on the date they are left out even though the end lies far in the future, because
  // no comparison with a date is possible. Two rows remain, the heading and record 0, and the
  // warning says how many records went missing.
  run = RunReport(dir, {"list", "--to", "31.12.2099", "odd.TDB"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Cells(run.out).size(), 2u);
  EXPECT_EQ(run.err,
            "horalind-report: Warnung: odd.TDB: 2 Datensätze ohne gültiges Datum bleiben bei "
            "--from/--to unberücksichtigt\n");
}

TEST_F(ReportTest, AFullDiskForTheOutputIsReported) {
  // Linux offers this device, on which every write fails for lack of space; elsewhere the test is
  // skipped. Because a path for the output is given, RunReport does not read it back.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const auto run = RunReport(dir, {"csv", "proj1.TDB"}, "/dev/full");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "horalind-report: Schreibfehler bei der Ausgabe: kein Platz mehr auf dem Datenträger\n");
}

TEST_F(ReportTest, HelpStatesTheCenturyRuleAndVersionItsNumber) {
  auto run = RunReport(dir, {"--help"});
  EXPECT_EQ(run.status, 0);
  // The default rule is what the other tests lean on: a year byte of 24 is read as 2024 and 98 as
  // 1998. If the default pivot moves, this text and the tables for kProj1 must move with it.
  EXPECT_NE(run.out.find("00 bis 79 gelten als 2000 bis 2079"), std::string::npos);
  EXPECT_NE(run.out.find("--century-pivot"), std::string::npos);
  run = RunReport(dir, {"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("horalind-report ", 0), 0u);
}

// --- standard input, many files, odd names ------------------------------

// Standard input from a file, as the shell's < gives it.
std::function<void()> StdinFrom(const std::string& path) {
  // The path is copied into the function object, which runs later, in the forked child, when the
  // caller's string may be gone. It runs after the change of directory and just before execv.
  // Status 125 marks a failure here, apart from RunReport's own 126 and 127.
  return [path] {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || dup2(fd, 0) < 0) _exit(125);
  };
}

// Standard input from a pipe that another process fills, as cat FILE | gives it.
std::function<void()> StdinPiped(const Bytes& bytes) {
  return [bytes] {
    int p[2];
    if (pipe(p) != 0) _exit(125);
    // A further process does the writing, because this one is about to become the report. Writing
    // everything beforehand would block for good once the data is larger than the pipe's buffer.
    if (fork() == 0) {
      close(p[0]);
      std::size_t done = 0;
      while (done < bytes.size()) {
        // At most five bytes at a time, fewer than the signature's six or a record's eight, so the
        // program cannot count on getting whole records from one read. A short write only moves
        // the position on.
        const ssize_t n = write(p[1], bytes.data() + done, std::min<std::size_t>(bytes.size() - done, 5));
        if (n <= 0) _exit(1);
        done += static_cast<std::size_t>(n);
      }
      _exit(0);
    }
    // The report must not keep a writing end of its own: a pipe ends only when the last one is
    // closed, so it would wait for more input for ever.
    close(p[1]);
    if (dup2(p[0], 0) < 0) _exit(125);
  };
}

TEST_F(ReportTest, ADashReadsStandardInput) {
  const Bytes torn = Append(DatabaseBytes(kProj2), {1, 2, 3});
  WriteBytes(dir.File("torn.TDB"), torn);
  for (const char* command : {"list", "summary", "csv", "check"}) {
    SCOPED_TRACE(command);
    // The run on the named file is the measure for the two runs on standard input. The bytes have
    // a torn tail, so warnings and the status of check are compared as well, not only the records.
    const auto file = RunReport(dir, {command, "torn.TDB"});
    for (const bool piped : {false, true}) {
      const auto run = RunReport(dir, {command, "-"}, "", HORALIND_REPORT,
                                 piped ? StdinPiped(torn) : StdinFrom(dir.File("torn.TDB")));
      EXPECT_EQ(run.status, file.status);
      std::string out = file.out, err = file.err;
      // The file's name is "-" now.
      for (std::string* t : {&out, &err}) {
        std::string renamed;
        std::size_t from = 0;
        // Copies the text up to each hit and puts "-" for the name; 8 is the length of "torn.TDB".
        // What follows the last hit is added after the loop, and a text without a hit comes
        // through unchanged.
        for (std::size_t at; (at = t->find("torn.TDB", from)) != std::string::npos; from = at + 8)
          renamed.append(*t, from, at - from).append("-");
        *t = renamed.append(*t, from);
      }
      // A pipe's list has room for the numbers of millions of records.
      if (piped && std::string(command) == "list") EXPECT_EQ(Cells(run.out), Cells(out));
      else EXPECT_EQ(run.out, out);
      EXPECT_EQ(run.err, err);
    }
  }
  // Beside a file, and once only.
  auto run = RunReport(dir, {"summary", "proj1.TDB", "-"}, "", HORALIND_REPORT, StdinPiped(DatabaseBytes(kProj2)));
  // The file and the stream together must give the same total as the two files do in
  // PerUserTwoFiles.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(LastRow(run.out), (std::vector<std::string>{"Gesamt", "9", "46:34", "46,57"}));
  run = RunReport(dir, {"list", "-", "-"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("die Standardeingabe (-) lässt sich nur einmal lesen"), std::string::npos);
  // A pipe that is no database.
  run = RunReport(dir, {"list", "-"}, "", HORALIND_REPORT, StdinPiped({1, 2, 3, 4, 5, 6, 7, 8}));
  // Eight bytes are enough for a signature, so the refusal is for what they contain and not for
  // their number. Nothing may have been printed before that was known.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("-: keine Horalind-Datenbank"), std::string::npos) << run.err;
}

// Each file is open only while it is read, so far more files than open
// descriptors are allowed work.
TEST_F(ReportTest, TenThousandFilesUnderTheLimitOfOpenFiles) {
  constexpr int kFiles = 10000;
  std::vector<std::string> names;
  // One record of 90 minutes in each file makes 900000 minutes, or 15000:00, over all of them. The
  // hours are not cut at two digits.
  const Bytes one = DatabaseBytes({kProj2[0]});
  for (int k = 0; k < kFiles; ++k) {
    names.push_back("f");
    names.back() += std::to_string(k);
    names.back() += ".TDB";
    WriteBytes(dir.File(names.back()), one);
  }
  const auto limit = [] {
    // Both the soft and the hard limit are set, so an ordinary process cannot raise its limit
    // again. It is set in the child and kept across execv; the test itself goes on with its own
    // limit.
    const rlimit l{1024, 1024};
    if (setrlimit(RLIMIT_NOFILE, &l) != 0) _exit(125);
  };
  for (const char* command : {"summary", "list", "csv", "check"}) {
    std::vector<std::string> args{command};
    args.insert(args.end(), names.begin(), names.end());
    const auto run = RunReport(dir, args, "", HORALIND_REPORT, limit);
    EXPECT_EQ(run.status, 0) << command << ": " << run.err.substr(0, 200);
    EXPECT_EQ(run.err, "") << command;
    if (std::string(command) == "summary") {
      const Rows rows = Cells(run.out);
      // One heading, one row for each file, one row for user 1 over all files and the total make
      // the number of files plus three. Asserted, as the next two lines use the last two indexes.
      ASSERT_EQ(rows.size(), kFiles + 3u);
      EXPECT_EQ(rows[kFiles + 1], (std::vector<std::string>{"alle Dateien", "1", "10000", "15000:00", "15000,00"}));
      EXPECT_EQ(rows[kFiles + 2], (std::vector<std::string>{"Gesamt", "10000", "15000:00", "15000,00"}));
    }
  }
}

// A name with a line break or another control character stays on its line.
TEST_F(ReportTest, AFileNameWithALineBreakKeepsTheTableWhole) {
  // A line break and a tab. In tables and messages they must come out as the two characters \n and
  // \t; a raw break would split the row and a reader going by lines would see a record that is not
  // there.
  const std::string odd = "Pro\njekt\t1.TDB";
  WriteBytes(dir.File(odd), DatabaseBytes({kProj2[0]}));
  auto run = RunReport(dir, {"list", odd, "proj2.TDB"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Cells(run.out), (Rows{{"Datei", "Nr", "Benutzer", "Datum", "Startzeit", "Stopzeit", "Arbeitszeit"},
                                  {"Pro\\njekt\\t1.TDB", "0", "1", "31.12.2024", "09:00", "10:30", "01:30"},
                                  {"proj2.TDB", "0", "1", "31.12.2024", "09:00", "10:30", "01:30"},
                                  {"proj2.TDB", "1", "2", "02.01.2025", "07:15", "16:45", "09:30"},
                                  {"proj2.TDB", "2", "3", "01.01.2021", "10:00", "11:00", "01:00"}}));
  run = RunReport(dir, {"summary", odd, "proj2.TDB"});
  EXPECT_EQ(Cells(run.out)[1][0], "Pro\\njekt\\t1.TDB");
  // One heading, one user of the odd file, three of proj2, three over both files and the total:
  // nine lines. A raw line break in the name would make it more.
  EXPECT_EQ(Cells(run.out).size(), 9u);
  run = RunReport(dir, {"check", odd});
  EXPECT_EQ(run.out, "Pro\\njekt\\t1.TDB: 1 Datensatz, 0 Fehler, 0 Hinweise\n");
  run = RunReport(dir, {"list", "nicht\nda.TDB"});
  EXPECT_EQ(run.err.rfind("horalind-report: nicht\\nda.TDB: Datei nicht gefunden\n", 0), 0u) << run.err;
  // The spreadsheet keeps the real name, quoted.
  run = RunReport(dir, {"csv", odd});
  // In CSV a field in quotes may hold a line break, so the name goes in unchanged and can still be
  // matched with the file on disk. The search starts at the line end before it, so the quote must
  // be the first character of the row.
  EXPECT_NE(run.out.find("\r\n\"Pro\njekt\t1.TDB\";0;1;"), std::string::npos) << run.out;
}

// check on a badly broken file: the first 100 findings of each kind, then
// how many more there are.
TEST_F(ReportTest, CheckOfAFileOfZerosStaysShort) {
  const std::string path = dir.File("zeros.TDB");
  constexpr off_t kSize = 256 << 20;  // sparse: no disk space, 33.5 million records
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Growing a file this way fills it with zeros without writing them. A zero signature, day and
    // month are wrong, whereas zero clocks and a zero year are valid, so each record gives exactly
    // two errors and no note.
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    close(fd);
  }
  // The six bytes of the signature come off first. 268435450 bytes hold 33554431 records and leave
  // two, which are the torn tail expected below.
  const std::int64_t records = (kSize - 6) / 8;
  const auto run = RunReport(dir, {"check", "zeros.TDB"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The signature, 100 findings each for day and month, the torn tail, two lines that count the
  // rest and the sum make 205 lines. Without the limit for each kind there would be some 67
  // million.
  ASSERT_EQ(lines.size(), 1u + 200u + 1u + 2u + 1u) << run.out.substr(0, 500);
  EXPECT_EQ(lines[0], "zeros.TDB: Byte 0: falsche Signatur 00 00 00 00 00 00 statt TIME00 (54 49 4D 45 30 30)");
  EXPECT_EQ(lines[1], "zeros.TDB: Byte 11 (Datensatz 0): Tag 0");
  EXPECT_EQ(lines[2], "zeros.TDB: Byte 12 (Datensatz 0): Monat 0");
  // Record 99 is the last one shown in full: it starts at byte 6 + 8 * 99 = 798 and its month lies
  // six bytes further on.
  EXPECT_EQ(lines[200], "zeros.TDB: Byte 804 (Datensatz 99): Monat 0");
  EXPECT_EQ(lines[201], "zeros.TDB: Byte " + std::to_string(kSize - 2) + ": unvollständiger Datensatz am Ende: 2 Bytes statt 8");
  EXPECT_EQ(lines[202], "zeros.TDB: " + std::to_string(records - 100) + " weitere Fehler „Tag 0 oder über 31“ nicht einzeln gezeigt");
  EXPECT_EQ(lines[203], "zeros.TDB: " + std::to_string(records - 100) + " weitere Fehler „Monat 0 oder über 12“ nicht einzeln gezeigt");
  // Findings that are not shown are still counted: two for each record, plus the signature and the
  // tail.
  EXPECT_EQ(lines[204], "zeros.TDB: " + std::to_string(records) + " Datensätze, " + std::to_string(2 * records + 2) + " Fehler, 0 Hinweise");
}

// Every message is German, the system's texts included.
TEST_F(ReportTest, SystemTextsAreGerman) {
  // A link that points to itself, so that following it never ends and the system gives up with an
  // error of its own. The other two cases use a regular file as a directory and a name of 300
  // characters, longer than Linux file systems commonly allow.
  symlink("loop.TDB", dir.File("loop.TDB").c_str());
  struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"list", "loop.TDB"}, "loop.TDB: zu viele symbolische Verweise"},
      {{"list", "proj1.TDB/x.TDB"}, "proj1.TDB/x.TDB: ein Teil des Pfades ist kein Verzeichnis"},
      {{"list", std::string(300, 'x')}, std::string(300, 'x') + ": Dateiname zu lang"},
  };
  for (const auto& c : cases) {
    const auto run = RunReport(dir, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("horalind-report: " + c.message + "\n", 0), 0u) << run.err;
  }
}

// Running out of memory ends the program with a message, not an abort.
TEST_F(ReportTest, OutOfMemoryIsAMessageAndStatus2) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  // A million records with a million pairs of user and day.
  std::vector<store::TTimeRecord> records;
  // Counts like an odometer: the user changes with every step, the day after 256, the month after
  // 256 * 28 = 7168 and the year after 7168 * 12 = 86016. No combination of user and date comes
  // twice, and days stop at 28 so that each is real. The summary by day therefore needs a million
  // separate sums.
  for (int k = 0; k < 1000000; ++k)
    records.push_back(Rec(k % 256, 8, 0, 9, 0, 1 + k / 256 % 28, 1 + k / 7168 % 12, k / 86016));
  WriteBytes(dir.File("many.TDB"), DatabaseBytes(records));
  const auto limit = [] {
    // 48 MiB of address space is about 50 bytes for each of the million sums, and the program
    // itself has to fit in as well. The limit is set in the child only, so the test process keeps
    // its memory.
    const rlimit l{48 << 20, 48 << 20};
    if (setrlimit(RLIMIT_AS, &l) != 0) _exit(125);
  };
  const auto run = RunReport(dir, {"summary", "--per", "day", "many.TDB"}, "", HORALIND_REPORT, limit);
  EXPECT_EQ(run.status, 2);
  // The table may only be begun once all the sums exist, otherwise half a table would be left here
  // beside the error message.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "horalind-report: nicht genug Speicher\n");
  // Without the limit it works.
  EXPECT_EQ(RunReport(dir, {"summary", "--per", "day", "many.TDB"}, dir.File("rows.txt")).status, 0);
}

// --- a file held open by the record browser ----------------------------

// The browser holds its file through a TByteFile opened with Reset; the
// report must read it all the same, without waiting.
TEST_F(ReportTest, ReadsAFileTheBrowserHolds) {
  const std::string path = dir.File("proj1.TDB");
  platform::TByteFile held;
  held.Assign(path);
  held.Reset();
  // IOResult tells how the Reset before it went. The hold has to be proved before the runs, or
  // they would pass without having met a held file at all.
  ASSERT_EQ(platform::IOResult(), 0);
  // The hold is real: a second open for writing is refused.
  {
    // Kept in a block of its own so that the refused second object is gone before the report runs,
    // and only the first one holds the file.
    platform::TByteFile other;
    other.Assign(path);
    other.Reset();
    ASSERT_EQ(platform::IOResult(), 32);
  }
  for (const char* command : {"list", "summary", "csv", "check"}) {
    const auto run = RunReport(dir, {command, "proj1.TDB"});
    EXPECT_EQ(run.status, 0) << command << ": " << run.err;
    EXPECT_EQ(run.err, "") << command;
  }
  EXPECT_EQ(LastRow(RunReport(dir, {"summary", "proj1.TDB"}).out),
            (std::vector<std::string>{"Gesamt", "6", "34:34", "34,57"}));
  // Closed only after the last run, so that the hold lasted through all of them.
  held.Close();
}

// And the other way round: while the report reads, the browser can open
// the file, and a session can still be saved to it.
TEST_F(ReportTest, TheBrowserOpensAFileTheReportReads) {
  const std::string path = dir.File("proj1.TDB");
  // The test uses the store's view directly in place of the report program, because it has to stop
  // in the middle of a reading, and a finished process would leave no such moment.
  store::TView reading;
  ASSERT_EQ(reading.Open(path), 0);
  platform::TByteFile browser;
  browser.Assign(path);
  browser.Reset();
  EXPECT_EQ(platform::IOResult(), 0);
  browser.Close();
  // The record is added while the view is open and before its first block is taken. The view must
  // neither block the writer nor show the new record.
  EXPECT_NO_THROW(store::AppendRecord(path, kProj2[0]));
  // The reading keeps to the file as it was when it began, and knows that
  // it changed.
  std::int64_t n = 0;
  const std::uint8_t* b;
  std::size_t count;
  while (reading.Next(b, count) == 0 && count != 0) n += static_cast<std::int64_t>(count);
  // Next hands out blocks, each with its count of records, and a count of 0 with status 0 is the
  // end. The loop also stops at an error, which would show as too small a sum here.
  EXPECT_EQ(n, static_cast<std::int64_t>(kProj1.size()));
  EXPECT_FALSE(reading.Unchanged());
  // Restart takes up the file as it is now: the seven records include the added one, and the view
  // counts as unchanged again. This is the way to a consistent second reading after Unchanged has
  // said no.
  ASSERT_EQ(reading.Restart(), 0);
  n = 0;
  while (reading.Next(b, count) == 0 && count != 0) n += static_cast<std::int64_t>(count);
  EXPECT_EQ(n, static_cast<std::int64_t>(kProj1.size()) + 1);
  EXPECT_TRUE(reading.Unchanged());
}

// A deletion killed at any point leaves a file the report reads as before
// the deletion or after it, or refuses with a message; never a half-moved
// file as records. Where the kill left a journal, the report refuses the
// file and says what the next open will do; once the store's next open has
// settled it, the report reads it.
TEST_F(ReportTest, ReadsABrokenOffDeletionAsOldOrNewOrNotAtAll) {
  const std::string original = dir.File("proj1.TDB");
  const std::string path = dir.File("cut.TDB");
  // Opens, deletes record 0 and closes as one unit. It runs here without a kill to give the table
  // that a finished deletion must lead to.
  const auto deleteFirst = [&] {
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    store::DeleteRecord(f, 0, store::CountRecords(f));
    store::CloseDatabaseFile(f);
  };
  // Can be compared with a summary of cut.TDB because the table for a single file does not show
  // the file's name.
  const std::string before = RunReport(dir, {"summary", "proj1.TDB"}).out;
  WriteBytes(path, testsupport::ReadBytes(original));
  deleteFirst();
  const std::string after = RunReport(dir, {"summary", "cut.TDB"}).out;
  // If both tables were alike, each later comparison would pass whatever the kill had left, and
  // the test would prove nothing.
  ASSERT_NE(before, after);

  int refused = 0;
  // Has no upper bound: the kill moves one point further each time until the deletion gets through
  // to its end, so steps added to the deletion are covered without a change here.
  for (long point = 1;; ++point) {
    SCOPED_TRACE("killed at point " + std::to_string(point));
    // Each round starts from the full file again, as the round before may have left it with the
    // record deleted.
    WriteBytes(path, testsupport::ReadBytes(original));
    const testsupport::TDeletionEnd end = testsupport::DeleteFirstKilledAt(path, point);
    if (end != testsupport::TDeletionEnd::Killed) {
      ASSERT_EQ(end, testsupport::TDeletionEnd::Finished);
      break;  // the deletion ran to its end: every point was tried
    }
    // Only a journal that announces unfinished work must lead to a refusal. A kill before or after
    // that stretch leaves a file that can be read at once, and the check after this block covers
    // it in the same way.
    if (store::HasBrokenOffDeletion(path)) {
      ++refused;
      const auto marked = RunReport(dir, {"summary", "cut.TDB"});
      EXPECT_EQ(marked.status, 2);
      EXPECT_EQ(marked.out, "");
      EXPECT_NE(marked.err.find(store::BrokenOffDeletionText(store::FindBrokenOffDeletion(path))),
                std::string::npos)
          << marked.err;
      // Opening the file through the store is what settles it, by going back or by finishing. It
      // must come before ExpectReadsOldOrNew, which expects status 0.
      store::TDatabaseHandle f;
      store::OpenDatabaseFile(f, path);
      store::CloseDatabaseFile(f);
    }
    ExpectReadsOldOrNew(before, after);
  }
  // Makes sure the block for the refusal was entered at all; otherwise the test could pass with a
  // deletion that never leaves a journal.
  EXPECT_GT(refused, 0) << "no kill left a deletion's journal behind";
}

// The same for a record changed in place and one brought back: the message
// names the correction, not a deletion. A kill leaves the journal whole; a
// power cut can leave it cut short, which the next open only removes.
TEST_F(ReportTest, NamesABrokenOffCorrection) {
  const std::string original = dir.File("proj1.TDB");
  const std::string path = dir.File("cut.TDB");
  const std::string journal = path + "-journal";
  const store::TTimeRecord changed{7, 8, 0, 17, 30, 21, 12, 26};
  // Each entry does one whole correction, from opening to closing, so that it can be run once
  // undisturbed for the expected result and then again with a kill. The functions refer to path
  // and changed by reference and so must not outlive the test.
  const std::pair<const char*, std::function<void()>> corrections[] = {
      {"change", [&] {
         store::TDatabaseHandle f;
         store::OpenDatabaseFile(f, path);
         store::ReplaceRecord(f, 1, changed);
         store::CloseDatabaseFile(f);
       }},
      {"bring back", [&] {
         store::TDatabaseHandle f;
         store::OpenDatabaseFile(f, path);
         const auto bytes = store::EncodeRecord(changed);
         // The record is encoded first and passed on as a vector of its bytes, since RestoreRecord
         // works on the stored form and not on the fields.
         store::RestoreRecord(f, 0, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
         store::CloseDatabaseFile(f);
       }}};
  // Taken from the store rather than written out, so the wording has one home and report and store
  // are known to say the same. The assertions below check that both name a correction and that
  // they differ; if they were alike, the two situations could not be told apart.
  const std::string rollBack =
      store::BrokenOffDeletionText(store::TBrokenOffDeletion::CorrectionRollBack);
  const std::string discard =
      store::BrokenOffDeletionText(store::TBrokenOffDeletion::CorrectionDiscard);
  ASSERT_NE(rollBack.find("eine Korrektur ist im Gang"), std::string::npos);
  ASSERT_NE(discard.find("eine Korrektur ist im Gang"), std::string::npos);
  ASSERT_NE(rollBack, discard);
  const std::string before = RunReport(dir, {"summary", "proj1.TDB"}).out;
  for (const auto& [what, correct] : corrections) {
    SCOPED_TRACE(what);
    WriteBytes(path, testsupport::ReadBytes(original));
    correct();
    // Worked out for each correction anew, because changing record 1 and bringing one back lead to
    // different tables.
    const std::string after = RunReport(dir, {"summary", "cut.TDB"}).out;
    ASSERT_NE(before, after);
    int refused = 0, torn = 0;
    for (long point = 1;; ++point) {
      SCOPED_TRACE("killed at point " + std::to_string(point));
      WriteBytes(path, testsupport::ReadBytes(original));
      const testsupport::TKilledEnd end = testsupport::RunKilledAt(point, correct);
      if (end != testsupport::TKilledEnd::Killed) {
        ASSERT_EQ(end, testsupport::TKilledEnd::Finished);
        break;
      }
      std::error_code ec;
      // A journal killed before its one write is empty and tells nothing.
      if (std::filesystem::file_size(journal, ec) == 0 || ec) continue;
      ++refused;
      const auto marked = RunReport(dir, {"summary", "cut.TDB"});
      EXPECT_EQ(marked.status, 2);
      EXPECT_NE(marked.err.find(rollBack), std::string::npos) << marked.err;
      EXPECT_EQ(marked.err.find("Löschung"), std::string::npos) << marked.err;
      // Cut short, as a power cut during its write can leave it: the file
      // was not touched yet.
      if (testsupport::ReadBytes(path) == testsupport::ReadBytes(original)) {
        ++torn;
        // 20 bytes leave a beginning that is not a whole journal. There is nothing to roll back
        // then, so the message must change to the one for discarding, while the report still
        // refuses the file.
        std::filesystem::resize_file(journal, 20);
        const auto cut = RunReport(dir, {"summary", "cut.TDB"});
        EXPECT_EQ(cut.status, 2);
        EXPECT_NE(cut.err.find(discard), std::string::npos) << cut.err;
      }
      // Settles either kind, the whole journal or the shortened one, before the file is read as
      // old or new.
      store::TDatabaseHandle f;
      store::OpenDatabaseFile(f, path);
      store::CloseDatabaseFile(f);
      ExpectReadsOldOrNew(before, after);
    }
    // The two counters show that both situations were met for each correction, a refusal in
    // general and a kill between the journal's writing and the first change to the file.
    EXPECT_GT(refused, 0) << "no kill left a correction's journal behind";
    EXPECT_GT(torn, 0) << "no kill left a journal before the file changed";
  }
}

// A small file is read again while a deletion's marker is there: once the
// window program has settled the file, the report gives it with status 0.
TEST_F(ReportTest, ReadsAgainOnceABrokenOffDeletionIsSettled) {
  const std::string original = dir.File("proj1.TDB");
  const std::string path = dir.File("cut.TDB");
  const std::string before = RunReport(dir, {"summary", "proj1.TDB"}).out;
  // Looks for the first kill after which the report itself speaks of a deletion, and stops there
  // with the file left in that state for the run below. The bound and the check for a kill end the
  // search when no such point exists.
  for (long point = 1;; ++point) {
    ASSERT_LT(point, 10000) << "no kill left a deletion's marker";
    WriteBytes(path, testsupport::ReadBytes(original));
    ASSERT_EQ(testsupport::DeleteFirstKilledAt(path, point), testsupport::TDeletionEnd::Killed)
        << "the deletion ran to its end before a marker was left";
    if (RunReport(dir, {"summary", "cut.TDB"}).err.find("Löschung") != std::string::npos) break;
  }
  // The browser opens the file a moment after the report has begun.
  const pid_t settler = fork();
  ASSERT_GE(settler, 0);
  if (settler == 0) {
    // 20 milliseconds, so that the report has most likely met the marker before the file is
    // settled. If it is slower to start it just finds a sound file, and the test still holds.
    usleep(20000);
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    store::CloseDatabaseFile(f);
    // _exit leaves at once: the copied process must not go on with the test or run the clean-up
    // that belongs to its parent.
    _exit(0);
  }
  const auto run = RunReport(dir, {"summary", "cut.TDB"});
  int status = 0;
  ASSERT_EQ(waitpid(settler, &status, 0), settler);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The result of a finished deletion is worked out on a copy under another name, after the run,
  // so that cut.TDB is touched by the settling process alone.
  WriteBytes(dir.File("old.TDB"), testsupport::ReadBytes(original));
  std::string after;
  {
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, dir.File("old.TDB"));
    store::DeleteRecord(f, 0, store::CountRecords(f));
    store::CloseDatabaseFile(f);
    after = RunReport(dir, {"summary", "old.TDB"}).out;
  }
  EXPECT_TRUE(run.out == before || run.out == after) << run.out;
}

// The same with the hold in another process, as when the window program runs.
TEST_F(ReportTest, ReadsAFileAnotherProcessHolds) {
  const std::string path = dir.File("proj1.TDB");
  // Two pipes for two signals: the holder says through the first that it has the file, and learns
  // from the second that it may let go. No waiting time has to be guessed.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    // Without this the holder would keep a writing end of the pipe it reads from, would never see
    // its end, and the waitpid below would hang.
    close(release[1]);
    platform::TByteFile held;
    held.Assign(path);
    held.Reset();
    const char ok = platform::IOResult() == 0 ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    char c;
    (void)!read(release[0], &c, 1);  // until the parent closes its end
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char ok = 0;
  // Waits until the holder has tried to open the file. Should it die first, the read returns 0 and
  // the assertion fails instead of the report running on a free file.
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  const auto run = RunReport(dir, {"list", "proj1.TDB"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Cells(run.out).size(), kProj1.size() + 1);
  // Closing the last writing end ends the holder's read, and it exits and gives up the file. It
  // must happen after the report's run and before the waitpid.
  close(release[1]);
  int status = 0;
  waitpid(holder, &status, 0);
  close(ready[0]);
}

// --- a file of many records ----------------------------------------------

std::string Hhmm(std::int64_t minutes) {
  // Works out the expected text apart from the program. Hours have at least two digits and no
  // upper limit, so 20 gives 00:20 and 900000 gives 15000:00. Minutes must not be negative.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(minutes / 60),
                static_cast<long long>(minutes % 60));
  return buf;
}

std::string DecimalHours(std::int64_t minutes) {
  // Adding 30, half of the divisor, rounds to the nearest hundredth in whole numbers: 1439 minutes
  // give 143930 / 60 = 2398, so 23,98, and 20 minutes give 2030 / 60 = 33, so 0,33.
  const std::int64_t hundredths = (minutes * 100 + 30) / 60;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld,%02lld", static_cast<long long>(hundredths / 100),
                static_cast<long long>(hundredths % 100));
  return buf;
}

class LargeFileTest : public ReportTest {
 protected:
  // More records than one read takes, then a torn tail.
  static constexpr std::int64_t kRecords = 5 * 8192 + 123;
  // Pattern records with clocks in range, but for every 97th.
  static store::TTimeRecord Record(std::int64_t k) {
    // User and date are left as the pattern gives them, which lets the CSV test compare users with
    // the plain pattern. Every 97th record, number 0 included, also keeps its raw clocks, so some
    // may be out of range and test the leaving out.
    store::TTimeRecord r = testsupport::PatternRecord(k);
    if (k % 97 != 0) {
      r.BeginHour %= 24;
      r.BeginMinute %= 60;
      r.EndHour %= 24;
      r.EndMinute %= 60;
    }
    return r;
  }
  void SetUp() override {
    ReportTest::SetUp();
    Bytes b = DatabaseBytes(kRecords, 3);
    for (std::int64_t k = 0; k < kRecords; ++k) {
      const Bytes rb = testsupport::RecordBytes(Record(k));
      // Copied over the pattern records in place: the signature before them and the three loose
      // bytes after them stay as DatabaseBytes made them. The position is the signature's length
      // plus k whole records.
      std::copy(rb.begin(), rb.end(), b.begin() + store::SignatureSize + k * store::RecordSize);
    }
    WriteBytes(dir.File("big.TDB"), b);
  }
};

TEST_F(LargeFileTest, TotalsMatchARecordByRecordSum) {
  // Records with a clock out of range are left out of the sums, with a warning.
  std::int64_t minutes[256] = {}, count[256] = {};
  std::int64_t all = 0, records = 0, outOfRange = 0;
  for (std::int64_t k = 0; k < kRecords; ++k) {
    const auto r = Record(k);
    if (!store::ClockInRange(r)) {
      ++outOfRange;
      continue;
    }
    minutes[r.User] += store::WorkingMinutes(r);
    ++count[r.User];
    all += store::WorkingMinutes(r);
    ++records;
  }
  // Guards against a pattern in which every record is out of range, where a table with nothing but
  // a zero total would pass.
  ASSERT_GT(records, 0);
  Rows expect{{"Benutzer", "Datensätze", "Arbeitszeit", "Stunden"}};
  // Going through the numbers upwards gives the order of the report's rows. A user whose records
  // were all left out gets no row.
  for (int u = 0; u < 256; ++u)
    if (count[u] != 0)
      expect.push_back({std::to_string(u), std::to_string(count[u]), Hhmm(minutes[u]), DecimalHours(minutes[u])});
  expect.push_back({"Gesamt", std::to_string(records), Hhmm(all), DecimalHours(all)});
  const auto run = RunReport(dir, {"summary", "big.TDB"});
  EXPECT_EQ(run.status, 0);
  // Both warnings are looked for in the text rather than compared with the whole, as the torn tail
  // and the clocks each give one for the same file.
  EXPECT_NE(run.err.find("3 Bytes am Ende"), std::string::npos);
  EXPECT_NE(run.err.find("big.TDB: " + std::to_string(outOfRange) +
                         " Datensätze mit einer Uhrzeit außerhalb von 00:00 bis 23:59 bleiben in "
                         "den Summen unberücksichtigt"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Cells(run.out), expect);
}

TEST_F(LargeFileTest, CsvAndJsonKeepEveryRecordInFileOrder) {
  const auto run = RunReport(dir, {"csv", "big.TDB"});
  ASSERT_EQ(run.status, 0);
  std::istringstream in(run.out);
  std::string line;
  std::getline(in, line);  // header
  std::int64_t k = 0;
  while (std::getline(in, line)) {
    // The plain pattern is enough here: only file, number and user are compared, and those are the
    // same in Record(k). The number must rise by one from line to line, so a block that is lost,
    // doubled or out of order shows at its first record.
    const auto r = testsupport::PatternRecord(k);
    const std::string start = "big.TDB;" + std::to_string(k) + ";" + std::to_string(r.User) + ";";
    ASSERT_EQ(line.rfind(start, 0), 0u) << "line " << k + 1 << ": " << line;
    ++k;
  }
  EXPECT_EQ(k, kRecords);

  const auto json = RunReport(dir, {"csv", "--format", "json", "--user", "7", "big.TDB"});
  ASSERT_EQ(json.status, 0);
  WriteBytes(dir.File("big.json"), Bytes(json.out.begin(), json.out.end()));
  std::vector<std::string> numbers;
  // With a filter the numbers stay places in the file, so they have gaps. The script prints them
  // all on one line, which is why a single row is expected.
  for (std::int64_t i = 0; i < kRecords; ++i)
    if (testsupport::PatternRecord(i).User == 7) numbers.push_back(std::to_string(i));
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(Python(dir, "import json, sys\nprint('\\x1f'.join(str(r['number']) for r in json.load(open(sys.argv[1]))))\n",
                   dir.File("big.json")),
            Rows{numbers});
}

// --- mends ---------------------------------------------------------------

// A year byte over 99 names no year: no "01.01.255" that looks like a date.
TEST_F(ReportTest, AYearByteOver99IsShownAsNoDate) {
  // Only the date is affected: the list says "ungültig" in its place, the CSV leaves the field
  // empty, and the hour worked is still shown and counted.
  WriteBytes(dir.File("year.TDB"), DatabaseBytes({kProj2[0], Rec(2, 8, 0, 9, 0, 1, 1, 255)}));
  auto run = RunReport(dir, {"list", "year.TDB"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Nr  Benutzer  Datum       Startzeit  Stopzeit  Arbeitszeit\n"
            " 0         1  31.12.2024  09:00      10:30           01:30\n"
            " 1         2  ungültig    08:00      09:00           01:00\n");
  run = RunReport(dir, {"csv", "year.TDB"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\r\nyear.TDB;1;2;;08:00;09:00;01:00;60;1,00\r\n"), std::string::npos) << run.out;
}

// Of each kind the first 100 are shown; the line of the rest counts them in
// German, one included, and is left out when there is no rest.
TEST_F(ReportTest, CheckCountsTheFindingsNotShown) {
  // 100 is the last count without a line for the rest, 101 needs the German singular and 102 the
  // plural. Errors and notes are counted apart, so each kind has its own hundred and its own line.
  struct {
    int records;
    std::vector<std::string> more;  // the lines between the findings and the sum
  } cases[] = {
      {100, {}},
      {101,
       {"F: 1 weiterer Fehler „Jahr über 99“ nicht einzeln gezeigt",
        "F: 1 weiterer Hinweis „Sitzung über Mitternacht“ nicht einzeln gezeigt"}},
      {102,
       {"F: 2 weitere Fehler „Jahr über 99“ nicht einzeln gezeigt",
        "F: 2 weitere Hinweise „Sitzung über Mitternacht“ nicht einzeln gezeigt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    // Each record: a year over 99 (an error) and a session across midnight (a note).
    WriteBytes(dir.File("F"), DatabaseBytes(std::vector<store::TTimeRecord>(
                                  static_cast<std::size_t>(c.records), Rec(1, 23, 0, 1, 0, 1, 1, 100))));
    const auto run = RunReport(dir, {"check", "F"});
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Each record gives one error and one note, so the first 200 lines are findings in each case.
    // Asserted, because the slice below relies on it: it takes what lies between these and the
    // final sum.
    ASSERT_EQ(lines.size(), 200u + c.more.size() + 1u) << run.out.substr(0, 300);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 200, lines.end() - 1), c.more);
    EXPECT_EQ(lines.back(), "F: " + std::to_string(c.records) + " Datensätze, " + std::to_string(c.records) +
                                " Fehler, " + std::to_string(c.records) + " Hinweise");
  }
}

// Fills a named pipe from another process, as a program writing into it does.
pid_t FillPipe(const std::string& fifo, const Bytes& bytes) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Opening a named pipe for writing waits until somebody opens it for reading. In the test
    // process itself that would be a deadlock, as the report is started only afterwards.
    const int fd = open(fifo.c_str(), O_WRONLY);
    std::size_t done = 0;
    // One write may take only part of the bytes, so the loop goes on from where it stopped. If the
    // open failed, the loop is skipped and the process ends with status 1.
    while (fd >= 0 && done < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<std::size_t>(n);
    }
    _exit(fd >= 0 ? 0 : 1);
  }
  return pid;
}

// A named pipe and /dev/stdin are streams, read as "-" is.
TEST_F(ReportTest, NamedPipesAndDevStdinAreReadAsADashIs) {
  const Bytes torn = Append(DatabaseBytes(kProj2), {1, 2, 3});
  WriteBytes(dir.File("torn.TDB"), torn);
  ASSERT_EQ(mkfifo(dir.File("pipe.TDB").c_str(), 0644), 0);
  for (const char* command : {"list", "summary", "csv", "check"}) {
    SCOPED_TRACE(command);
    const auto dash = RunReport(dir, {command, "-"}, "", HORALIND_REPORT, StdinPiped(torn));
    // A new writer for each command, since a run drains the pipe. It is waited for before the next
    // one starts, so that bytes of two writers cannot mix.
    const pid_t writer = FillPipe(dir.File("pipe.TDB"), torn);
    const auto fifo = RunReport(dir, {command, "pipe.TDB"});
    int status = 0;
    waitpid(writer, &status, 0);
    const auto devStdin = RunReport(dir, {command, "/dev/stdin"}, "", HORALIND_REPORT, StdinPiped(torn));
    for (const auto* run : {&fifo, &devStdin}) {
      const std::string name = run == &fifo ? "pipe.TDB" : "/dev/stdin";
      // Puts "-" for the stream's own name so that the text can be compared with the run on "-".
      // Here even the list is compared with its blanks, because all three are streams and get the
      // same column widths.
      auto renamed = [&](const std::string& t) {
        std::string r;
        std::size_t from = 0;
        for (std::size_t at; (at = t.find(name, from)) != std::string::npos; from = at + name.size())
          r.append(t, from, at - from).append("-");
        return r.append(t, from);
      };
      EXPECT_EQ(run->status, dash.status) << name;
      EXPECT_EQ(renamed(run->out), dash.out) << name;
      EXPECT_EQ(renamed(run->err), dash.err) << name;
    }
  }
}

// The same file named twice, by another path or a hard link, counts once.
TEST_F(ReportTest, TheSameFileGivenTwiceCountsOnce) {
  // A hard link has another name but is the same file, so comparing paths would not be enough to
  // find it. "./proj1.TDB" is the simpler case of another spelling.
  ASSERT_EQ(link(dir.File("proj2.TDB").c_str(), dir.File("link.TDB").c_str()), 0);
  const auto once = RunReport(dir, {"summary", "proj1.TDB", "proj2.TDB"});
  auto run = RunReport(dir, {"summary", "proj1.TDB", "proj2.TDB", "./proj1.TDB", "link.TDB"});
  EXPECT_EQ(run.status, 0);
  // The table must be the same as without the repeats, in its names too: the first name given is
  // the one that is kept, and the warnings refer to it.
  EXPECT_EQ(run.out, once.out);
  EXPECT_EQ(run.err,
            "horalind-report: Warnung: ./proj1.TDB: dieselbe Datei wie proj1.TDB; sie zählt nur einmal\n"
            "horalind-report: Warnung: link.TDB: dieselbe Datei wie proj2.TDB; sie zählt nur einmal\n");
  run = RunReport(dir, {"check", "proj2.TDB", "link.TDB"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "proj2.TDB: 3 Datensätze, 0 Fehler, 0 Hinweise\n");
  // Standard input and /dev/stdin are one pipe.
  run = RunReport(dir, {"summary", "-", "/dev/stdin"}, "", HORALIND_REPORT, StdinPiped(DatabaseBytes(kProj2)));
  // Unlike "-" given twice, which is refused, this is found out to be the same stream and only
  // warned about. The three records count once.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(LastRow(run.out), (std::vector<std::string>{"Gesamt", "3", "12:00", "12,00"}));
  EXPECT_NE(run.err.find("/dev/stdin: dieselbe Datei wie -"), std::string::npos) << run.err;
}

// A failed write ends the reading at once: a writer feeding 64 MiB into
// standard input gets only a little of it taken before the report ends.
TEST_F(ReportTest, AFailedWriteStopsTheReadingAtOnce) {
  constexpr std::size_t kFed = 64 << 20, kBlock = 1 << 20;
  const std::string count = dir.File("fed");
  // Standard input: a pipe that another process fills with records, and
  // writes how much it got rid of when the reader is gone.
  const auto feed = [count] {
    int p[2];
    if (pipe(p) != 0) _exit(125);
    if (fork() == 0) {
      close(p[0]);
      // When the report closes its end, the write must fail with an error instead of ending this
      // process by a signal, as the number of bytes still has to be written down.
      signal(SIGPIPE, SIG_IGN);
      Bytes block = DatabaseBytes(std::vector<store::TTimeRecord>(kBlock / 8, Rec(1, 8, 0, 9, 0, 1, 1, 25)));
      std::size_t done = 0;
      for (std::size_t at = 0; done < kFed; at = (at + 1) % 8) {
        const ssize_t n = write(p[1], block.data() + at, kBlock);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      const std::string text = std::to_string(done);
      // Written only at the very end, so text in this file means that the feeder is done and the
      // number is final.
      const int fd = open(count.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(1);
      _exit(0);
    }
    close(p[1]);
    if (dup2(p[0], 0) < 0) _exit(125);
  };
  // The output: /dev/full, or a pipe nobody reads any more.
  const auto closedPipe = [feed] {
    // The feeding must be set up first and the output replaced after it. RunReport has already
    // sent standard output to a file; this puts a pipe over it whose reading end is then closed,
    // so that the first write to it fails.
    feed();
    int p[2];
    if (pipe(p) != 0 || dup2(p[1], 1) < 0) _exit(125);
    close(p[0]);
  };
  struct {
    const char* name;
    std::string stdoutPath;
    std::function<void()> inChild;
    const char* text;
  } cases[] = {
      {"full disk", "/dev/full", feed, "kein Platz mehr auf dem Datenträger"},
      {"closed pipe", "", closedPipe, "der Empfänger der Ausgabe ist nicht mehr da"},
  };
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const auto& c : cases) {
    // check writes a sound file's one line at its end.
    for (const char* command : {"list", "csv"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + command);
      // Removes the number of the run before; otherwise the waiting below would end at once with
      // an old value.
      unlink(count.c_str());
      const auto run = RunReport(dir, {command, "-"}, c.stdoutPath, HORALIND_REPORT, c.inChild);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, std::string("horalind-report: Schreibfehler bei der Ausgabe: ") + c.text + "\n");
      // The feeder ends once the report has closed its end.
      std::string fed;
      // The feeder is the child of a child, so this process cannot wait for it with waitpid. It
      // asks for the file up to 500 times, 10 milliseconds apart, which makes five seconds at
      // most.
      for (int k = 0; k < 500 && (fed = testsupport::ReadText(count)).empty(); ++k) usleep(10'000);
      ASSERT_FALSE(fed.empty());
      // The number includes what the pipe's buffer took in without being read, so it is not 0. An
      // eighth of the whole, 8 MiB, is far more than such a buffer and far less than a report that
      // reads to the end would take.
      EXPECT_LT(std::stoull(fed), kFed / 8) << "bytes taken from the pipe";
    }
  }
}

// A change that leaves size and modification time as they were moves the
// change time only: the shim shows such a change once, right after the
// reading began, so every command reads the file a second time.
TEST_F(ReportTest, AFileReadAgainGivesWhatASingleReadingGives) {
  const auto shim = [](bool every) {
    return [every] {
      // Set in the child after the fork, so the library is loaded into the report alone and the
      // test process keeps its surroundings. With the second variable the change time moves at
      // every look instead of once.
      setenv("LD_PRELOAD", CHANGE_TIME_SHIM, 1);
      if (every) setenv("REPORT_SHIM_EVERY", "1", 1);
    };
  };
  const std::vector<std::vector<std::string>> calls = {
      {"list", "proj1.TDB", "proj2.TDB"},
      {"summary", "proj1.TDB", "proj2.TDB"},
      {"summary", "--per", "week", "proj1.TDB", "proj2.TDB"},
      {"csv", "proj1.TDB", "proj2.TDB"},
      {"csv", "--format", "json", "proj1.TDB", "proj2.TDB"},
      {"csv", "--format", "json", "--user", "3", "proj2.TDB"},
      {"check", "proj1.TDB", "proj2.TDB"},
  };
  for (const auto& args : calls) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const auto plain = RunReport(dir, args);
    // The second reading must replace the first: output already held back has to be dropped and
    // sums begun anew, or records, rows and findings would appear twice. That is why output,
    // messages and status are each compared with the undisturbed run.
    const auto again = RunReport(dir, args, "", HORALIND_REPORT, shim(false));
    EXPECT_EQ(again.status, plain.status);
    EXPECT_EQ(again.out, plain.out);
    EXPECT_EQ(again.err, plain.err);
    // A file whose change time never keeps still is refused, not taken as unchanged.
    const auto never = RunReport(dir, args, "", HORALIND_REPORT, shim(true));
    EXPECT_EQ(never.status, 2);
    // The message must name the first file of the call, whichever place it has among the
    // arguments. The length is tested before the substr, as the subtraction would wrap round for a
    // shorter argument such as "csv".
    const std::string first = *std::find_if(args.begin(), args.end(), [](const std::string& a) {
      return a.size() > 4 && a.substr(a.size() - 4) == ".TDB";
    });
    EXPECT_EQ(never.err.rfind("horalind-report: " + first + ": die Datei wurde von einem anderen Programm geändert", 0),
              0u)
        << never.err;
  }
}

// Tables and messages show no raw control or direction character of a
// name; CSV keeps the name, JSON escapes what a terminal would act on.
TEST_F(ReportTest, UnprintableCharactersOfANameAreWrittenOut) {
  // a C1 control (NEL), a right-to-left override, a byte that is no UTF-8
  const std::string odd = "a\xC2\x85" "b\xE2\x80\xAE" "c\xFF.TDB";
  WriteBytes(dir.File(odd), DatabaseBytes({kProj2[0]}));
  auto run = RunReport(dir, {"list", odd, "proj2.TDB"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Cells(run.out)[1][0], "a\\u0085b\\u202Ec\xEF\xBF\xBD.TDB");
  run = RunReport(dir, {"check", odd});
  EXPECT_EQ(run.out, "a\\u0085b\\u202Ec\xEF\xBF\xBD.TDB: 1 Datensatz, 0 Fehler, 0 Hinweise\n");
  run = RunReport(dir, {"csv", odd});
  // CSV passes both characters through, but the stray byte is replaced here as well, so the output
  // as a whole stays valid UTF-8. The literal is broken up because b would otherwise be read as
  // another digit of the hexadecimal escape before it.
  EXPECT_NE(run.out.find("\r\na\xC2\x85" "b\xE2\x80\xAE" "c\xEF\xBF\xBD.TDB;0;1;"), std::string::npos);
  run = RunReport(dir, {"csv", "--format", "json", odd});
  // JSON escapes the same two characters, with small letters in the number where the tables use
  // capitals. A parser turns them back into the characters of the name.
  EXPECT_NE(run.out.find("{\"file\":\"a\\u0085b\\u202ec\xEF\xBF\xBD.TDB\","), std::string::npos) << run.out;
}

}  // namespace
