#include "report/Common.h"

#include <cstdio>

#include "session/Session.h"

namespace report {

namespace {

class TChecker {
 public:
  TChecker(const std::string& file, TOutput& out, int pivot)
      : name_(ValidUtf8(file)), out_(out), pivot_(pivot) {}

  void Error(std::int64_t offset, std::int64_t record, const std::string& text) {
    Line(offset, record, text);
    ++errors_;
  }
  void Note(std::int64_t offset, std::int64_t record, const std::string& text) {
    Line(offset, record, "Hinweis: " + text);
    ++notes_;
  }

  void Head(const TRecordReader& r) {
    if (r.Size() == 0) {
      Error(0, -1, "die Datei ist leer; die Signatur TIME00 fehlt");
    } else if (r.Size() < store::SignatureSize) {
      Error(0, -1, "nur " + std::to_string(r.Size()) +
                       " Bytes; die Signatur TIME00 ist unvollständig");
    } else if (!r.HasSignature()) {
      std::string found;
      char hex[4];
      for (std::size_t k = 0; k < r.HeadLength(); ++k) {
        std::snprintf(hex, sizeof hex, "%s%02X", k ? " " : "", r.Head()[k]);
        found += hex;
      }
      Error(0, -1, "falsche Signatur " + found + " statt TIME00 (54 49 4D 45 30 30)");
    }
  }

  void Record(const std::uint8_t* b, std::int64_t index) {
    const store::TTimeRecord r = ToRecord(b);
    const std::int64_t at = store::SignatureSize + store::RecordSize * index;
    bool clockOk = true;
    auto range = [&](int field, unsigned v, unsigned max, const char* what) {
      if (v <= max) return;
      Error(at + field, index, std::string(what) + " " + std::to_string(v) + " über " + std::to_string(max));
      clockOk = false;
    };
    range(1, r.BeginHour, 23, "Startstunde");
    range(2, r.BeginMinute, 59, "Startminute");
    range(3, r.EndHour, 23, "Stoppstunde");
    range(4, r.EndMinute, 59, "Stoppminute");
    bool dateOk = true;
    if (r.Day == 0 || r.Day > 31) {
      Error(at + 5, index, "Tag " + std::to_string(r.Day) + (r.Day == 0 ? "" : " über 31"));
      dateOk = false;
    }
    if (r.Month == 0 || r.Month > 12) {
      Error(at + 6, index, "Monat " + std::to_string(r.Month) + (r.Month == 0 ? "" : " über 12"));
      dateOk = false;
    }
    if (r.Year > 99) {
      Error(at + 7, index, "Jahr " + std::to_string(r.Year) + " über 99");
      dateOk = false;
    }
    if (dateOk) {
      const int year = *FullYear(r.Year, pivot_);
      if (!IsRealDate(year, r.Month, r.Day)) {
        char date[16];
        std::snprintf(date, sizeof date, "%02u.%02u.%04d", r.Day, r.Month, year);
        Error(at + 5, index, std::string("unmögliches Datum ") + date);
      }
    }
    if (clockOk && session::StopsBeforeStart(r)) {
      char text[128];
      std::snprintf(text, sizeof text,
                    "Stopzeit %02u:%02u vor Startzeit %02u:%02u: Sitzung über Mitternacht, "
                    "gezählt als %s",
                    r.EndHour, r.EndMinute, r.BeginHour, r.BeginMinute,
                    DurationText(session::WorkingMinutes(r)).c_str());
      Note(at + 1, index, text);
    }
  }

  void Tail(const TRecordReader& r) {
    if (r.TailBytes() == 0 || r.Size() <= store::SignatureSize) return;
    const std::int64_t at = r.Size() - static_cast<std::int64_t>(r.TailBytes());
    Error(at, -1, "unvollständiger Datensatz am Ende: " + std::to_string(r.TailBytes()) +
                      (r.TailBytes() == 1 ? " Byte" : " Bytes") + " statt 8");
  }

  void Summary(const TRecordReader& r) {
    std::string s = name_ + ": " + std::to_string(r.RecordCount()) +
                    (r.RecordCount() == 1 ? " Datensatz, " : " Datensätze, ") +
                    std::to_string(errors_) + " Fehler, " + std::to_string(notes_) +
                    (notes_ == 1 ? " Hinweis\n" : " Hinweise\n");
    out_.Put(s);
  }

  std::int64_t Errors() const { return errors_; }

 private:
  void Line(std::int64_t offset, std::int64_t record, const std::string& text) {
    std::string s = name_ + ": Byte " + std::to_string(offset);
    if (record >= 0) s += " (Datensatz " + std::to_string(record) + ")";
    s += ": " + text + "\n";
    out_.Put(s);
  }

  std::string name_;
  TOutput& out_;
  int pivot_;
  std::int64_t errors_ = 0, notes_ = 0;
};

}  // namespace

int RunCheck(const TOptions& o, TOutput& out, TMessages& msg) {
  bool found = false, failed = false;
  for (const auto& file : o.Files) {
    TRecordReader reader;
    std::string error;
    if (!reader.Open(file, error)) {
      msg.FileError(file, error);
      failed = true;
      continue;
    }
    TChecker checker(file, out, o.Pivot);
    checker.Head(reader);
    if (!reader.ForEachRecord([&](const std::uint8_t* b, std::int64_t i) { checker.Record(b, i); },
                              error)) {
      msg.FileError(file, error);
      failed = true;
      continue;
    }
    checker.Tail(reader);
    checker.Summary(reader);
    found = found || checker.Errors() != 0;
  }
  return FinishOutput(out, msg, failed ? 2 : found ? 1 : 0);
}

}  // namespace report
