/*
 * Adds up records and working minutes per user, if wanted also per day, week or month, and prints
 * them as an aligned table. Run drives TSummary as its writer: Record adds to the totals of the
 * current file, EndFile turns these into sorted rows and, with several files, adds them to the
 * totals across files. End measures all rows and then writes them. As no line is written before
 * End, a file that changed while it was read can be dropped and read again, and a failed file
 * leaves no partial table.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "report/Commands.h"
#include "store/RecordTime.h"

namespace report {

namespace {

struct TTotal {
  std::int64_t Minutes = 0;
  std::int64_t Records = 0;
  void Add(const TTotal& t) {
    Minutes += t.Minutes;
    Records += t.Records;
  }
};

// Periods are numbers that sort as the periods do: 20241231, 202501 for
// week 1 or for January of 2025.
constexpr std::int32_t kNoDate = INT32_MAX;

// Copies the bytes without a terminator; the caller provides the room.
char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// An invalid date gives kNoDate, the largest key, so it sorts behind every real period.
std::int32_t PeriodOf(TPeriod per, const store::TTimeRecord& r, int pivot) {
  const auto date = RecordDate(r, pivot);
  if (!date.ok()) return kNoDate;
  const int year = static_cast<int>(date.year());
  switch (per) {
    case TPeriod::Day: return year * 10000 + r.Month * 100 + r.Day;
    case TPeriod::Week: {
      // The week brings its own year, which can differ from the date's: 30.12.2024 lies in week 1
      // of 2025 and gives 202501.
      const TIsoWeek w = IsoWeek(date);
      return w.Year * 100 + w.Week;
    }
    case TPeriod::Month: return year * 100 + r.Month;
    case TPeriod::None: break;
  }
  return 0;
}

// Takes the key of PeriodOf apart again: 20241231 becomes 31.12.2024, and 202501 becomes KW
// 01/2025 or 01.2025. Returns the length in bytes and writes no terminator. The same per must be
// given as for the key, since a week and a month look alike.
std::size_t PeriodText(char* buf, TPeriod per, std::int32_t key) {
  if (key == kNoDate) {
    static constexpr char kText[] = "ungültiges Datum";
    std::memcpy(buf, kText, sizeof kText - 1);
    // 17 bytes for 16 characters, as the ü takes two in UTF-8; End reckons with 16 columns.
    return sizeof kText - 1;
  }
  const auto k = static_cast<unsigned>(key);
  char* p = buf;
  if (per == TPeriod::Day) {
    p = PutTwoDigits(p, k % 100);
    *p++ = '.';
    p = PutTwoDigits(p, k / 100 % 100);
    *p++ = '.';
    p = PutUnsigned(p, k / 10000);
  } else {
    if (per == TPeriod::Week) p = Put(p, "KW ");
    p = PutTwoDigits(p, k % 100);
    *p++ = per == TPeriod::Week ? '/' : '.';
    p = PutUnsigned(p, k / 100);
  }
  return static_cast<std::size_t>(p - buf);
}

// Totals per user, or per user and period.
class TTotals {
 public:
  explicit TTotals(TPeriod per) : per_(per) {}
  // Makes an entry of zeros when there is none yet. The period sits above the low eight bits,
  // which hold the user: period 202501 and user 5 give 202501 * 256 + 5 = 51840261. The user must
  // therefore lie within 0 to 255.
  TTotal& At(int user, std::int32_t period) {
    if (per_ == TPeriod::None) return byUser_[static_cast<std::size_t>(user)];
    return byPeriod_[static_cast<std::uint64_t>(static_cast<std::uint32_t>(period)) << 8 |
                     static_cast<std::uint64_t>(user)];
  }
  void Clear() {
    byUser_ = {};
    // The swap with an empty map gives back the table's memory too, which clear() need not do.
    std::unordered_map<std::uint64_t, TTotal>().swap(byPeriod_);
  }
  struct TRow {
    int User;
    std::int32_t Period;
    TTotal Total;
  };
  // Sorted by user, then period.
  std::vector<TRow> Rows() const {
    std::vector<TRow> rows;
    // A record count of 0 marks a user without records. Just one of the two containers is filled,
    // depending on per_, so the other adds no rows.
    for (int u = 0; u < 256; ++u)
      if (byUser_[static_cast<std::size_t>(u)].Records != 0)
        rows.push_back({u, 0, byUser_[static_cast<std::size_t>(u)]});
    for (const auto& [key, t] : byPeriod_)
      rows.push_back({static_cast<int>(key & 0xFF), static_cast<std::int32_t>(key >> 8), t});
    // The map has no order of its own. Within a user, the row of invalid dates comes last.
    std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
      return a.User != b.User ? a.User < b.User : a.Period < b.Period;
    });
    return rows;
  }

 private:
  TPeriod per_;
  std::array<TTotal, 256> byUser_{};
  std::unordered_map<std::uint64_t, TTotal> byPeriod_;
};

class TSummary {
 public:
  TSummary(const TOptions& o, TOutput& out, const TMessages& msg)
      : o_(o), out_(out), msg_(msg), file_(o.Per), all_(o.Per) {}

  // The list is kept by address, so it must stay in place and unchanged until End is through.
  void Begin(const std::vector<TFileInfo>& files) { files_ = &files; }
  void BeginFile(const TFileInfo&, const store::TView&) {}

  void Record(const store::TTimeRecord& r, std::int64_t) {
    // A clock out of range gives no working time worth adding.
    if (!store::ClockInRange(r)) {
      ++badClock_;
      return;
    }
    // Without a period the date is not looked at, and a record with an invalid date counts like
    // any other. With one it goes into the row for invalid dates.
    TTotal& t = file_.At(r.User, o_.Per == TPeriod::None ? 0 : PeriodOf(o_.Per, r, o_.Pivot));
    t.Minutes += store::WorkingMinutes(r);
    ++t.Records;
  }

  // Clears what belongs to the current file, or its records would count twice on the next reading.
  // lines_ and all_ hold finished files and stay.
  void DropFile() {
    file_.Clear();
    badClock_ = 0;
  }

  void EndFile(const TFileInfo& f, const store::TView&) {
    if (badClock_ != 0)
      msg_.Warning(f.Shown + ": " + std::to_string(badClock_) +
                   (badClock_ == 1 ? " Datensatz mit einer Uhrzeit außerhalb von 00:00 bis 23:59 bleibt"
                                   : " Datensätze mit einer Uhrzeit außerhalb von 00:00 bis 23:59 bleiben") +
                   " in den Summen unberücksichtigt; Einzelheiten zeigt „horalind-report check“");
    badClock_ = 0;
    // The index comes from the address, so f must be an element of the list given to Begin, not a
    // copy.
    const std::size_t index = static_cast<std::size_t>(&f - files_->data());
    const bool several = files_->size() > 1;
    const std::vector<TTotals::TRow> rows = file_.Rows();
    file_.Clear();  // its memory goes before the rows are copied
    lines_.reserve(lines_.size() + rows.size());
    for (const auto& row : rows) {
      lines_.push_back({index, row});
      if (several) all_.At(row.User, row.Period).Add(row.Total);
    }
  }

  int End() {
    const bool withFile = files_->size() > 1, withPeriod = o_.Per != TPeriod::None;
    TTotal grand;
    // Summed from the rows of the files alone; the rows in across hold the same minutes once more.
    for (const auto& l : lines_) grand.Add(l.Row.Total);
    // Several files: the totals per user across all of them after their rows.
    std::vector<TTotals::TRow> across;
    if (withFile) across = all_.Rows();
    static constexpr std::string_view kAll = "alle Dateien";

    // Columns: Datei, Benutzer, Zeitraum, Datensätze, Arbeitszeit, Stunden;
    // a width of 0 leaves a column out.
    width_ = {withFile ? kAll.size() : 0, 8, withPeriod ? std::size_t{8} : 0, 10, 11, 7};
    for (const auto& f : *files_)
      if (withFile) width_[0] = std::max(width_[0], DisplayWidth(f.Shown));
    // Formats the numbers into a scratch buffer just to learn their lengths, with the same
    // functions Row uses, so that measure and output agree.
    auto widen = [&](const TTotals::TRow& r) {
      // 16 for the text of an invalid date, 7 for 01.2025, 10 for 31.12.2024 or KW 01/2025.
      if (withPeriod) width_[2] = std::max<std::size_t>(width_[2], r.Period == kNoDate ? 16 : o_.Per == TPeriod::Month ? 7 : 10);
      char b[32];
      width_[3] = std::max(width_[3], static_cast<std::size_t>(PutUnsigned(b, static_cast<std::uint64_t>(r.Total.Records)) - b));
      width_[4] = std::max(width_[4], static_cast<std::size_t>(PutDuration(b, r.Total.Minutes) - b));
      width_[5] = std::max(width_[5], static_cast<std::size_t>(PutHours(b, r.Total.Minutes, ',') - b));
    };
    for (const auto& l : lines_) widen(l.Row);
    for (const auto& r : across) widen(r);
    // The sum can have more digits than each of its rows.
    widen({0, 0, grand});

    // The titles fit because the starting widths are at least their lengths in characters.
    Line({"Datei", "Benutzer", "Zeitraum", "Datensätze", "Arbeitszeit", "Stunden"}, false);
    for (const auto& l : lines_) Row((*files_)[l.File].Shown, l.Row, false);
    for (const auto& r : across) Row(kAll, r, false);
    // With a single file the file column is left out; the empty name tells Row to put "Gesamt"
    // into the user column.
    Row(withFile ? "Gesamt" : "", {0, 0, grand}, true);
    return 0;
  }

 private:
  // One row; the sum row has "Gesamt" in its first column and no user or period.
  void Row(std::string_view file, const TTotals::TRow& r, bool sum) {
    // The cells are views into these buffers, which last until Line has copied them.
    char user[8], period[32], records[24], time[32], hours[32];
    const std::size_t u = static_cast<std::size_t>(PutUnsigned(user, static_cast<unsigned>(r.User)) - user);
    const std::size_t p = o_.Per == TPeriod::None || sum ? 0 : PeriodText(period, o_.Per, r.Period);
    const std::string_view userCell = sum ? (file.empty() ? "Gesamt" : "") : std::string_view(user, u);
    Line({file, userCell, {period, p},
          {records, static_cast<std::size_t>(PutUnsigned(records, static_cast<std::uint64_t>(r.Total.Records)) - records)},
          {time, static_cast<std::size_t>(PutDuration(time, r.Total.Minutes) - time)},
          {hours, static_cast<std::size_t>(PutHours(hours, r.Total.Minutes, ',') - hours)}},
         sum);
  }
  // Two blanks between columns; file and period left, numbers right, and
  // "Gesamt" at the left.
  void Line(const std::array<std::string_view, 6>& cells, bool sum) {
    // The columns' widths, the blanks between them, the line end, and the
    // bytes beyond the width of a file name's multi-byte characters.
    constexpr std::size_t kGaps = 64;
    // The loop below writes without further checks, so this must cover the whole line. Five gaps
    // and the line end take 11 of the 64 bytes; the rest is for multi-byte characters in titles
    // and periods. The file name is added with its full byte length.
    char* p = out_.Reserve(std::accumulate(width_.begin(), width_.end(), kGaps) + cells[0].size());
    char* const start = p;
    bool first = true;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (width_[c] == 0) continue;
      if (!first) p = Blank(p, 2);
      // Counted in characters, not bytes: "Datensätze" has 11 bytes but fills 10 columns. The min
      // keeps the unsigned difference from wrapping when a cell is wider than its column.
      const std::size_t pad = width_[c] - std::min(width_[c], DisplayWidth(cells[c]));
      const bool left = c == 0 || c == 2 || (sum && first);
      first = false;
      if (!left) p = Blank(p, pad);
      // An empty view may hold a null pointer, which memcpy does not allow even for 0 bytes.
      if (!cells[c].empty()) std::memcpy(p, cells[c].data(), cells[c].size());
      p += cells[c].size();
      if (left) p = Blank(p, pad);
    }
    while (p != start && p[-1] == ' ') --p;
    *p++ = '\n';
    // Until here the buffer's length is unchanged, so the blanks cut off at the end never become
    // output.
    out_.Commit(p);
  }
  static char* Blank(char* p, std::size_t n) {
    std::memset(p, ' ', n);
    return p + n;
  }

  const TOptions& o_;
  TOutput& out_;
  const TMessages& msg_;
  const std::vector<TFileInfo>* files_ = nullptr;
  std::array<std::size_t, 6> width_{};
  TTotals file_, all_;
  std::int64_t badClock_ = 0;
  // Rows stay numbers until they are written.
  struct TLine {
    // Index into the list of files, which spares each row a copy of the name.
    std::size_t File;
    TTotals::TRow Row;
  };
  std::vector<TLine> lines_;
};

}  // namespace

int RunSummary(const TOptions& o, TOutput& out, const TMessages& msg) {
  TSummary summary(o, out, msg);
  // When a file fails, Run returns 2 without calling End.
  return Run(o, out, msg, summary);
}

}  // namespace report
