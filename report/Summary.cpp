#include "report/Common.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_map>

#include "report/Segments.h"
#include "session/Session.h"

namespace report {

namespace {

struct TTotal {
  std::int64_t Minutes = 0;
  std::int64_t Records = 0;
};

constexpr std::int64_t kNoRealDate = INT64_MAX;

// The sort key of a real date's period.
std::int64_t PeriodKey(TPeriod per, const TRecordDate& d, const store::TTimeRecord& r) {
  if (!d.Real) return kNoRealDate;
  switch (per) {
    case TPeriod::Day: return d.Day;
    case TPeriod::Week: {
      const TIsoWeek w = IsoWeek(d.Year, r.Month, r.Day);
      return w.Year * 100LL + w.Week;
    }
    case TPeriod::Month: return d.Year * 100LL + r.Month;
    case TPeriod::None: break;
  }
  return 0;
}

std::string PeriodText(TPeriod per, std::int64_t key) {
  if (key == kNoRealDate) return "ungültiges Datum";
  char buf[32];
  switch (per) {
    case TPeriod::Day: {
      // Back from the day number to the civil date.
      const std::int64_t z = key + 719468;
      const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
      const std::int64_t doe = z - era * 146097;
      const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
      const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
      const std::int64_t mp = (5 * doy + 2) / 153;
      const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
      const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
      const int year = static_cast<int>(yoe + era * 400 + (month <= 2));
      std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", day, month, year);
      break;
    }
    case TPeriod::Week:
      std::snprintf(buf, sizeof buf, "KW %02d/%04d", static_cast<int>(key % 100),
                    static_cast<int>(key / 100));
      break;
    case TPeriod::Month:
      std::snprintf(buf, sizeof buf, "%02d.%04d", static_cast<int>(key % 100),
                    static_cast<int>(key / 100));
      break;
    case TPeriod::None: buf[0] = 0; break;
  }
  return buf;
}

// Totals of one file: per user, or per user and period.
class alignas(64) TFileTotals {
 public:
  TFileTotals(TPeriod per, int pivot) : per_(per), pivot_(pivot) {
    last_.fill(nullptr);
  }
  void Add(const store::TTimeRecord& r, int minutes) {
    TTotal* t;
    if (per_ == TPeriod::None) {
      t = &byUser_[r.User];
    } else {
      // Records come in date order: the period is worked out once per
      // date, and a user's totals are looked up once per period.
      const std::uint32_t raw = r.Day | r.Month << 8 | r.Year << 16;
      if (raw != raw_) {
        raw_ = raw;
        key_ = PeriodKey(per_, DateOf(r, pivot_), r);
      }
      t = last_[r.User];
      if (t == nullptr || key_ != lastKey_[r.User]) {
        t = &byPeriod_[{r.User, key_}];
        lastKey_[r.User] = key_;
        last_[r.User] = t;
      }
    }
    t->Minutes += minutes;
    ++t->Records;
  }

  // Per user only, no filter: a run of records in one tight loop. Minutes
  // and count share one word per user (count in the upper half), which is
  // safe within a run of the reader's size; two sets of words keep
  // neighbouring records of one user from waiting on each other.
  void AddRun(const std::uint8_t* b, std::size_t n) {
    std::uint64_t acc[2][256] = {};
    auto one = [](const std::uint8_t* r) {
      return (std::uint64_t{1} << 32) | static_cast<std::uint32_t>(session::WorkingMinutes(ToRecord(r)));
    };
    std::size_t k = 0;
    for (; k + 1 < n; k += 2, b += 2 * store::RecordSize) {
      acc[0][b[0]] += one(b);
      acc[1][b[store::RecordSize]] += one(b + store::RecordSize);
    }
    if (k < n) acc[0][b[0]] += one(b);
    for (int u = 0; u < 256; ++u)
      for (const auto& a : acc) {
        byUser_[u].Minutes += static_cast<std::int64_t>(a[u] & 0xFFFFFFFFu);
        byUser_[u].Records += static_cast<std::int64_t>(a[u] >> 32);
      }
  }

  void Merge(const TFileTotals& other) {
    for (int u = 0; u < 256; ++u) {
      byUser_[u].Minutes += other.byUser_[u].Minutes;
      byUser_[u].Records += other.byUser_[u].Records;
    }
    for (const auto& [key, t] : other.byPeriod_) {
      TTotal& mine = byPeriod_[key];
      mine.Minutes += t.Minutes;
      mine.Records += t.Records;
    }
  }

  struct TRow {
    int User;
    std::int64_t Period;
    TTotal Total;
  };
  std::vector<TRow> Rows() const {
    std::vector<TRow> rows;
    if (per_ == TPeriod::None) {
      for (int u = 0; u < 256; ++u)
        if (byUser_[u].Records != 0) rows.push_back({u, 0, byUser_[u]});
    } else {
      for (const auto& [k, t] : byPeriod_) rows.push_back({k.first, k.second, t});
      std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
        return a.User != b.User ? a.User < b.User : a.Period < b.Period;
      });
    }
    return rows;
  }

 private:
  struct TKeyHash {
    std::size_t operator()(const std::pair<int, std::int64_t>& k) const {
      return std::hash<std::int64_t>()(k.second * 257 + k.first);
    }
  };
  TPeriod per_;
  int pivot_;
  std::array<TTotal, 256> byUser_{};
  std::unordered_map<std::pair<int, std::int64_t>, TTotal, TKeyHash> byPeriod_;
  std::uint32_t raw_ = UINT32_MAX;
  std::int64_t key_ = 0;
  std::array<std::int64_t, 256> lastKey_{};
  std::array<TTotal*, 256> last_;
};

}  // namespace

int RunSummary(const TOptions& o, TOutput& out, TMessages& msg) {
  std::vector<std::unique_ptr<TRecordReader>> readers;
  if (!OpenAll(o, readers, msg)) return 2;
  TFilter filter(o);
  // Rows stay numbers until they are written: a summary per day of a long
  // file has many of them.
  struct TLine {
    std::size_t File;
    TFileTotals::TRow Row;
  };
  std::vector<TLine> lines;
  std::vector<std::string> header;
  const bool withFile = o.Files.size() > 1;
  if (withFile) header.push_back("Datei");
  header.push_back("Benutzer");
  if (o.Per != TPeriod::None) header.push_back("Zeitraum");
  header.insert(header.end(), {"Datensätze", "Arbeitszeit", "Stunden"});
  TTotal grand;
  for (std::size_t k = 0; k < readers.size(); ++k) {
    // Every worker keeps totals of its own; they are added up at the end.
    const int workers = WorkerCount(readers[k]->RecordCount(), kSummaryWorkers);
    std::vector<TFileTotals> totalsOf(static_cast<std::size_t>(workers), TFileTotals(o.Per, o.Pivot));
    std::vector<TFilter> filterOf(static_cast<std::size_t>(workers), filter);
    const bool plain = o.Per == TPeriod::None && !o.User && !o.From && !o.To;
    std::string error;
    bool ok = RunSegmentsUnordered(
        *readers[k], workers,
        [&](int w, const std::uint8_t* b, std::size_t n, std::int64_t) {
          TFileTotals& totals = totalsOf[static_cast<std::size_t>(w)];
          if (plain) {
            totals.AddRun(b, n);
            return;
          }
          TFilter& f = filterOf[static_cast<std::size_t>(w)];
          for (std::size_t i = 0; i < n; ++i) {
            const store::TTimeRecord r = ToRecord(b + i * store::RecordSize);
            if (f.Pass(r)) totals.Add(r, session::WorkingMinutes(r));
          }
        },
        error);
    if (!ok) {
      msg.FileError(o.Files[k], error);
      return 2;
    }
    std::int64_t undated = 0;
    for (auto& f : filterOf) undated += f.TakeUndated();
    AfterFile(o.Files[k], readers[k]->TailBytesBySize(), undated, msg);
    readers[k]->Close();
    for (std::size_t w = 1; w < totalsOf.size(); ++w) {
      totalsOf[0].Merge(totalsOf[w]);
      totalsOf[w] = TFileTotals(o.Per, o.Pivot);
    }
    for (const auto& row : totalsOf[0].Rows()) {
      lines.push_back({k, row});
      grand.Minutes += row.Total.Minutes;
      grand.Records += row.Total.Records;
    }
  }
  std::vector<std::string> names;
  for (const auto& f : o.Files) names.push_back(ValidUtf8(f));
  // Row 0 is the header, the row after the lines the grand total.
  auto cellsOf = [&](std::size_t i) {
    if (i == 0) return header;
    std::vector<std::string> cells;
    if (i == lines.size() + 1) {
      cells.assign(header.size() - 3, "");
      cells[0] = "Gesamt";
      cells.insert(cells.end(), {std::to_string(grand.Records), DurationText(grand.Minutes),
                                 HoursText(grand.Minutes, ',')});
      return cells;
    }
    const TLine& l = lines[i - 1];
    if (withFile) cells.push_back(names[l.File]);
    cells.push_back(std::to_string(l.Row.User));
    if (o.Per != TPeriod::None) cells.push_back(PeriodText(o.Per, l.Row.Period));
    cells.push_back(std::to_string(l.Row.Total.Records));
    cells.push_back(DurationText(l.Row.Total.Minutes));
    cells.push_back(HoursText(l.Row.Total.Minutes, ','));
    return cells;
  };
  const std::size_t rowCount = lines.size() + 2;

  // Text columns left, number columns right; "Gesamt" stands at the left.
  std::vector<bool> left(header.size(), false);
  if (withFile) left[0] = true;
  if (o.Per != TPeriod::None) left[withFile ? 2 : 1] = true;
  std::vector<std::size_t> width(header.size(), 0);
  for (std::size_t i = 0; i < rowCount; ++i) {
    const auto row = cellsOf(i);
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], DisplayWidth(row[c]));
  }
  for (std::size_t i = 0; i < rowCount; ++i) {
    const auto row = cellsOf(i);
    const bool sumRow = i + 1 == rowCount;
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::size_t pad = width[c] - DisplayWidth(row[c]);
      if (c != 0) line += "  ";
      if (left[c] || (sumRow && c == 0)) line += row[c] + std::string(pad, ' ');
      else line += std::string(pad, ' ') + row[c];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += '\n';
    out.Put(line);
  }
  return FinishOutput(out, msg, 0);
}

}  // namespace report
