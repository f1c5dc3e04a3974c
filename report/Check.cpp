/*
 * Checks files of time records and writes a German line for each finding, with its byte offset, up
 * to a limit per kind. RunCheck opens one file after another and hands it to ReadFile together
 * with a single TCheck. The counts in TCheck belong to the current file and are cleared in
 * BeginFile, while found_ lasts for the whole run and decides between status 0 and 1. Sessions
 * past midnight are notes and leave the status alone; a file that cannot be read makes it 2.
 */
#include <cstdio>

#include "report/Commands.h"
#include "store/RecordTime.h"

namespace report {

namespace {

// Kinds of finding; of each, the first kShown of a file are shown.
enum TKind { kStartHour, kStartMinute, kStopHour, kStopMinute, kDay, kMonth, kYear, kImpossible, kMidnight, kKinds };
// Indexed by TKind, so the order must match the enum. kKinds stays last there, as it gives the
// size of this array and of count_.
constexpr const char* kKindNames[kKinds] = {
    "Startstunde über 23", "Startminute über 59", "Stoppstunde über 23", "Stoppminute über 59",
    "Tag 0 oder über 31",  "Monat 0 oder über 12", "Jahr über 99",       "unmögliches Datum",
    "Sitzung über Mitternacht"};
constexpr std::int64_t kShown = 100;

class TCheck {
 public:
  TCheck(const TOptions& o, TOutput& out) : o_(o), out_(out) {}

  void Begin(const std::vector<TFileInfo>&) {}

  void BeginFile(const TFileInfo& f, const store::TView& v) {
    name_ = f.Shown;
    // Clears the last file's counts before the first finding of this one is added.
    DropFile();
    if (v.Size() == 0) {
      Error(0, -1, "die Datei ist leer; die Signatur TIME00 fehlt");
    } else if (v.Size() < store::SignatureSize) {
      Error(0, -1, "nur " + std::to_string(v.Size()) + " Bytes; die Signatur TIME00 ist unvollständig");
    } else if (!v.HasSignature()) {
      std::string found;
      // Room for a space, two hex digits and the terminator.
      char hex[4];
      for (std::size_t k = 0; k < v.HeadLength(); ++k) {
        std::snprintf(hex, sizeof hex, "%s%02X", k ? " " : "", v.Head()[k]);
        found += hex;
      }
      Error(0, -1, "falsche Signatur " + found + " statt TIME00 (54 49 4D 45 30 30)");
    }
  }

  void Record(const store::TTimeRecord& r, std::int64_t number) {
    // Offset of the record's first byte. With the six signature bytes and records of 8, record 2
    // starts at byte 22, and a bad start minute in it is reported at byte 24.
    const std::int64_t at = store::SignatureSize + store::RecordSize * number;
    auto over = [&](TKind kind, int field, unsigned v, unsigned max, const char* what) {
      // The text is passed as a lambda, so that it is built only for findings that are shown.
      if (v > max) Error(kind, at + field, number, [&] {
        return std::string(what) + " " + std::to_string(v) + " über " + std::to_string(max);
      });
    };
    over(kStartHour, 1, r.BeginHour, 23, "Startstunde");
    over(kStartMinute, 2, r.BeginMinute, 59, "Startminute");
    over(kStopHour, 3, r.EndHour, 23, "Stoppstunde");
    over(kStopMinute, 4, r.EndMinute, 59, "Stoppminute");
    // Day and month have a lower bound too, so the helper above does not fit them.
    const bool dayOk = r.Day != 0 && r.Day <= 31, monthOk = r.Month != 0 && r.Month <= 12;
    if (!dayOk) Error(kDay, at + 5, number, [&] {
      return "Tag " + std::to_string(r.Day) + (r.Day == 0 ? "" : " über 31");
    });
    if (!monthOk) Error(kMonth, at + 6, number, [&] {
      return "Monat " + std::to_string(r.Month) + (r.Month == 0 ? "" : " über 12");
    });
    over(kYear, 7, r.Year, 99, "Jahr");
    // Tested only when each part is in range, so that a bad day or month is not reported a second
    // time as an impossible date. FullYear has no value for a year over 99, so this test also
    // guards the dereference. The 31st of April gets this far and is caught here.
    if (dayOk && monthOk && r.Year <= 99) {
      const int year = *FullYear(r.Year, o_.Pivot);
      if (!RecordDate(r, o_.Pivot).ok()) Error(kImpossible, at + 5, number, [&] {
        char date[24];
        std::snprintf(date, sizeof date, "%02u.%02u.%04d", r.Day, r.Month, year);
        return std::string("unmögliches Datum ") + date;
      });
    }
    if (store::ClockInRange(r) && store::StopsBeforeStart(r)) {
      ++notes_;
      // Counted by kind like the errors but added to notes_, so it does not affect the exit
      // status.
      if (++count_[kMidnight] <= kShown) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "Hinweis: Stopzeit %02u:%02u vor Startzeit %02u:%02u: Sitzung über "
                      "Mitternacht, gezählt als %s",
                      r.EndHour, r.EndMinute, r.BeginHour, r.BeginMinute,
                      DurationText(store::WorkingMinutes(r)).c_str());
        Line(at + 1, number, text);
      }
    }
  }

  void DropFile() {
    errors_ = notes_ = 0;
    for (auto& c : count_) c = 0;
  }

  void EndFile(const TFileInfo&, const store::TView& v) {
    // A file no longer than the signature is left out, as BeginFile has already reported a short
    // one. For a file of 25 bytes, 19 follow the signature: two records and a tail of 3, reported
    // at byte 22.
    if (v.TailBytes() != 0 && v.Size() > store::SignatureSize)
      Error(v.Size() - static_cast<std::int64_t>(v.TailBytes()), -1,
            "unvollständiger Datensatz am Ende: " + std::to_string(v.TailBytes()) +
                (v.TailBytes() == 1 ? " Byte" : " Bytes") + " statt 8");
    for (int k = 0; k < kKinds; ++k) {
      // With 130 findings of one kind, 100 were shown and this line tells of the other 30.
      const std::int64_t more = count_[k] - kShown;
      if (more <= 0) continue;
      const char* const what = k != kMidnight ? "Fehler" : more == 1 ? "Hinweis" : "Hinweise";
      out_.Put(name_ + ": " + std::to_string(more) + (more == 1 ? " weiterer " : " weitere ") + what +
               " „" + kKindNames[k] + "“ nicht einzeln gezeigt\n");
    }
    const std::int64_t records = v.RecordCount();
    out_.Put(name_ + ": " + std::to_string(records) + (records == 1 ? " Datensatz, " : " Datensätze, ") +
             std::to_string(errors_) + " Fehler, " + std::to_string(notes_) +
             (notes_ == 1 ? " Hinweis\n" : " Hinweise\n"));
    found_ = found_ || errors_ != 0;
  }

  int End() { return found_ ? 1 : 0; }

 private:
  template <class Text>
  void Error(TKind kind, std::int64_t offset, std::int64_t record, Text&& text) {
    // Each error counts towards the file's total, shown or not; the 101st of a kind is the first
    // left out.
    ++errors_;
    if (++count_[kind] <= kShown) Line(offset, record, text());
  }
  // For findings about the file as a whole, which have no kind and no limit.
  void Error(std::int64_t offset, std::int64_t record, const std::string& text) {
    ++errors_;
    Line(offset, record, text);
  }
  void Line(std::int64_t offset, std::int64_t record, const std::string& text) {
    std::string s = name_ + ": Byte " + std::to_string(offset);
    // A negative number means that the finding belongs to no single record.
    if (record >= 0) s += " (Datensatz " + std::to_string(record) + ")";
    out_.Put(s + ": " + text + "\n");
  }

  const TOptions& o_;
  TOutput& out_;
  std::string name_;
  std::int64_t errors_ = 0, notes_ = 0;
  std::int64_t count_[kKinds] = {};
  bool found_ = false;
};

}  // namespace

// Every file is checked, whatever it holds; one that cannot be read is
// reported and the others are checked all the same.
int RunCheck(const TOptions& o, TOutput& out, const TMessages& msg) {
  TCheck check(o, out);
  TFilter filter(o);
  store::TView own;
  bool failed = false;
  for (const std::string& path : DistinctFiles(o.Files, msg)) {
    TFileInfo f{path, ShownName(path), 0, false, nullptr};
    store::TView* v = nullptr;
    const int err = OpenView(path, own, f.Held, v);
    if (err != 0) msg.FileError(f.Shown, SystemText(err));
    // The order matters: v is dereferenced only after a successful open, since it may still be
    // null otherwise.
    if (err != 0 || !ReadFile(f, *v, filter, out, check, msg, false)) failed = true;
    own.Close();
    // Once the output has failed, checking further files could show nothing more.
    if (out.Failed()) break;
  }
  // An unreadable file outweighs any findings in the others.
  return FinishOutput(out, msg, failed ? 2 : check.End());
}

}  // namespace report
