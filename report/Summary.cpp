#include <algorithm>
#include <array>
#include <cstring>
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

char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

std::int32_t PeriodOf(TPeriod per, const store::TTimeRecord& r, int pivot) {
  const auto year = FullYear(r.Year, pivot);
  if (!year || !IsRealDate(*year, r.Month, r.Day)) return kNoDate;
  switch (per) {
    case TPeriod::Day: return *year * 10000 + r.Month * 100 + r.Day;
    case TPeriod::Week: {
      const TIsoWeek w = IsoWeek(*year, r.Month, r.Day);
      return w.Year * 100 + w.Week;
    }
    case TPeriod::Month: return *year * 100 + r.Month;
    case TPeriod::None: break;
  }
  return 0;
}

std::size_t PeriodText(char* buf, TPeriod per, std::int32_t key) {
  if (key == kNoDate) {
    static constexpr char kText[] = "ungültiges Datum";
    std::memcpy(buf, kText, sizeof kText - 1);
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
  TTotal& At(int user, std::int32_t period) {
    if (per_ == TPeriod::None) return byUser_[static_cast<std::size_t>(user)];
    return byPeriod_[static_cast<std::uint64_t>(static_cast<std::uint32_t>(period)) << 8 |
                     static_cast<std::uint64_t>(user)];
  }
  void Clear() {
    byUser_ = {};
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
    for (int u = 0; u < 256; ++u)
      if (byUser_[static_cast<std::size_t>(u)].Records != 0)
        rows.push_back({u, 0, byUser_[static_cast<std::size_t>(u)]});
    for (const auto& [key, t] : byPeriod_)
      rows.push_back({static_cast<int>(key & 0xFF), static_cast<std::int32_t>(key >> 8), t});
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

  void Begin(const std::vector<TFileInfo>& files) { files_ = &files; }
  void BeginFile(const TFileInfo&, const store::TView&) {}

  void Record(const store::TTimeRecord& r, std::int64_t) {
    // A clock out of range gives no working time worth adding.
    if (!store::ClockInRange(r)) {
      ++badClock_;
      return;
    }
    TTotal& t = file_.At(r.User, o_.Per == TPeriod::None ? 0 : PeriodOf(o_.Per, r, o_.Pivot));
    t.Minutes += store::WorkingMinutes(r);
    ++t.Records;
  }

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
    const bool withFile = files_->size() > 1;
    const bool withPeriod = o_.Per != TPeriod::None;
    TTotal grand;
    for (const auto& l : lines_) grand.Add(l.Row.Total);
    // Several files: the totals per user across all of them after their rows.
    std::vector<TTotals::TRow> across;
    if (withFile) across = all_.Rows();
    static constexpr char kAll[] = "alle Dateien";

    // The columns: [Datei] Benutzer [Zeitraum] Datensätze Arbeitszeit Stunden.
    std::vector<TColumn> cols;
    if (withFile) cols.push_back({"Datei", true});
    cols.push_back({"Benutzer", false});
    if (withPeriod) cols.push_back({"Zeitraum", true});
    cols.push_back({"Datensätze", false});
    cols.push_back({"Arbeitszeit", false});
    cols.push_back({"Stunden", false});
    for (auto& c : cols) c.Width = DisplayWidth(c.Title);
    cols[0].Width = std::max<std::size_t>(cols[0].Width, 6);  // "Gesamt"
    if (withFile) {
      cols[0].Width = std::max(cols[0].Width, sizeof kAll - 1);
      for (const auto& f : *files_) cols[0].Width = std::max(cols[0].Width, DisplayWidth(f.Shown));
    }
    TCells cells;
    // A period's text has the width of its kind; it is written only once.
    const std::size_t periodColumn = withFile ? 2 : 1;
    auto measure = [&](const TTotal& t, std::int32_t period) {
      if (withPeriod)
        cols[periodColumn].Width = std::max<std::size_t>(
            cols[periodColumn].Width, period == kNoDate ? 16 : o_.Per == TPeriod::Month ? 7 : 10);
      Fill(cells, 0, period, t, false);
      for (std::size_t c = withFile ? 1 : 0; c < cols.size(); ++c)
        if (!(withPeriod && c == periodColumn))
          cols[c].Width = std::max(cols[c].Width, cells.Width(c - (withFile ? 1 : 0)));
    };
    for (const auto& l : lines_) measure(l.Row.Total, l.Row.Period);
    for (const auto& r : across) measure(r.Total, r.Period);
    measure(grand, 0);

    std::vector<std::string_view> texts(cols.size());
    for (std::size_t c = 0; c < cols.size(); ++c) texts[c] = cols[c].Title;
    Line(cols, texts, false);
    auto row = [&](std::string_view file, int user, std::int32_t period, const TTotal& t) {
      Fill(cells, user, period, t);
      std::size_t c = 0;
      if (withFile) texts[c++] = file;
      for (std::size_t k = 0; k < cells.Count; ++k) texts[c++] = cells.View(k);
      Line(cols, texts, false);
    };
    for (const auto& l : lines_) row((*files_)[l.File].Shown, l.Row.User, l.Row.Period, l.Row.Total);
    for (const auto& r : across) row(kAll, r.User, r.Period, r.Total);
    // "Gesamt" stands at the left, the other text cells stay empty.
    Fill(cells, 0, 0, grand);
    std::fill(texts.begin(), texts.end(), std::string_view());
    texts[0] = "Gesamt";
    for (std::size_t k = 0; k < 3; ++k) texts[cols.size() - 3 + k] = cells.View(cells.Count - 3 + k);
    Line(cols, texts, true);
    return 0;
  }

 private:
  struct TColumn {
    std::string_view Title;
    bool Left;
    std::size_t Width = 0;
  };
  // The cells of a row behind the file: user, [period], records, time, hours.
  struct TCells {
    char Text[5][40];
    std::size_t Len[5];
    std::size_t Count = 0;
    std::string_view View(std::size_t k) const { return {Text[k], Len[k]}; }
    std::size_t Width(std::size_t k) const { return DisplayWidth(View(k)); }
  };
  void Fill(TCells& c, int user, std::int32_t period, const TTotal& t, bool periodText = true) const {
    std::size_t k = 0;
    c.Len[k] = static_cast<std::size_t>(PutUnsigned(c.Text[k], static_cast<unsigned>(user)) - c.Text[k]);
    ++k;
    if (o_.Per != TPeriod::None) c.Len[k] = periodText ? PeriodText(c.Text[k], o_.Per, period) : 0, ++k;
    c.Len[k] = static_cast<std::size_t>(PutUnsigned(c.Text[k], static_cast<std::uint64_t>(t.Records)) - c.Text[k]);
    ++k;
    c.Len[k] = static_cast<std::size_t>(PutDuration(c.Text[k], t.Minutes) - c.Text[k]);
    ++k;
    c.Len[k] = static_cast<std::size_t>(PutHours(c.Text[k], t.Minutes, ',') - c.Text[k]);
    c.Count = ++k;
  }
  // Two blanks between columns; text columns left, numbers right.
  void Line(const std::vector<TColumn>& cols, const std::vector<std::string_view>& texts,
            bool sum) {
    std::size_t room = 1;
    for (std::size_t c = 0; c < cols.size(); ++c) room += cols[c].Width + texts[c].size() + 2;
    char* p = out_.Reserve(room);
    char* const start = p;
    for (std::size_t c = 0; c < cols.size(); ++c) {
      if (c != 0) p = Blank(p, 2);
      const std::size_t pad = cols[c].Width - DisplayWidth(texts[c]);
      const bool left = cols[c].Left || (sum && c == 0);
      if (!left) p = Blank(p, pad);
      if (!texts[c].empty()) std::memcpy(p, texts[c].data(), texts[c].size());
      p += texts[c].size();
      if (left) p = Blank(p, pad);
    }
    while (p != start && p[-1] == ' ') --p;
    *p++ = '\n';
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
  TTotals file_, all_;
  std::int64_t badClock_ = 0;
  // Rows stay numbers until they are written.
  struct TLine {
    std::size_t File;
    TTotals::TRow Row;
  };
  std::vector<TLine> lines_;
};

}  // namespace

int RunSummary(const TOptions& o, TOutput& out, const TMessages& msg) {
  TSummary summary(o, out, msg);
  return Run(o, out, msg, summary);
}

}  // namespace report
