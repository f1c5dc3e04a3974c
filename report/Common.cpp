/*
 * Holds the steps around reading that the report commands share: opening and vetting the files,
 * dating a record, and the closing warnings and flush. Failures go to TMessages and come back as a
 * flag or an exit status; nothing is thrown on purpose here.
 */
#include "report/Common.h"

#include <cstring>

namespace report {

TRecordDate DateOf(const store::TTimeRecord& r, int pivot) {
  TRecordDate d;
  auto y = FullYear(r.Year, pivot);
  // The missing year is tested first, since the dereference needs a value. On failure the default
  // result goes back, with Real false and a Day that means nothing.
  if (!y || !IsRealDate(*y, r.Month, r.Day)) return d;
  d.Real = true;
  d.Year = *y;
  d.Day = DayNumber(*y, r.Month, r.Day);
  return d;
}

bool OpenAll(const TOptions& o, std::vector<std::unique_ptr<TRecordReader>>& readers,
             TMessages& msg) {
  // A bad file clears the flag but does not end the loop, so one run names all the bad files.
  bool ok = true;
  for (const auto& file : o.Files) {
    auto r = std::make_unique<TRecordReader>();
    std::string error;
    if (!r->Open(file, error)) {
      msg.FileError(file, error);
      ok = false;
    } else if (r->Size() == 0) {
      msg.FileError(file, "die Datei ist leer, keine Horalind-Datenbank");
      ok = false;
    } else if (r->Size() < store::SignatureSize) {
      msg.FileError(file, "nur " + std::to_string(r->Size()) +
                              " Bytes, zu kurz für eine Horalind-Datenbank");
      ok = false;
    } else if (!r->HasSignature()) {
      msg.FileError(file,
                    "keine Horalind-Datenbank (die Signatur TIME00 fehlt); "
                    "Einzelheiten zeigt „horalind-report check“");
      ok = false;
    }
    // Unusable readers are added too, which keeps readers[i] in step with o.Files[i].
    readers.push_back(std::move(r));
  }
  return ok;
}

void AfterFile(const std::string& file, std::size_t tail, std::int64_t undated, TMessages& msg) {
  if (tail != 0)
    msg.Warning(ValidUtf8(file) + ": " + std::to_string(tail) +
                (tail == 1 ? " Byte am Ende ergibt keinen ganzen Datensatz und bleibt"
                           : " Bytes am Ende ergeben keinen ganzen Datensatz und bleiben") +
                " unberücksichtigt");
  // TFilter counts undated records only when a date limit is set, hence the mention of
  // --from/--to.
  if (undated != 0)
    msg.Warning(ValidUtf8(file) + ": " + std::to_string(undated) +
                (undated == 1 ? " Datensatz ohne gültiges Datum bleibt"
                              : " Datensätze ohne gültiges Datum bleiben") +
                " bei --from/--to unberücksichtigt");
}

int FinishOutput(TOutput& out, TMessages& msg, int status) {
  // A failed flush replaces whatever status came in, success or not.
  if (!out.Flush()) {
    msg.Error("Schreibfehler bei der Ausgabe: " + std::string(std::strerror(out.Error())));
    return 2;
  }
  return status;
}

// Fixed text pieces of a record's fields, looked up instead of formatted.

}  // namespace report
