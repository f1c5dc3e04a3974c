#include "report/Pipeline.h"

#include <cerrno>

namespace report {

void TMessages::Error(const std::string& text) const {
  const std::string line = std::string(kProgram) + ": " + text + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

std::string SystemText(int err) {
  switch (err) {
    case ENOENT: return "Datei nicht gefunden";
    case EACCES:
    case EPERM: return "keine Leseberechtigung";
    case EISDIR: return "ist ein Verzeichnis, keine Datei";
    case ENODEV: return "keine gewöhnliche Datei";
    case ENOTDIR: return "ein Teil des Pfades ist kein Verzeichnis";
    case ENAMETOOLONG: return "Dateiname zu lang";
    case ELOOP: return "zu viele symbolische Verweise";
    case EMFILE:
    case ENFILE: return "zu viele offene Dateien";
    case EIO: return "Ein-/Ausgabefehler";
    case ENOSPC: return "kein Platz mehr auf dem Datenträger";
    case EDQUOT: return "Speicherkontingent erschöpft";
    case EFBIG: return "Datei zu groß";
    case EPIPE: return "der Empfänger der Ausgabe ist nicht mehr da";
    case EBADF: return "ungültiger Dateideskriptor";
    case ENOMEM: return "nicht genug Speicher";
    case EROFS: return "Dateisystem nur lesbar";
    case ESTALE: return "die Datei auf dem Netzlaufwerk ist nicht mehr gültig";
    case ETIMEDOUT: return "Zeitüberschreitung";
    case EOVERFLOW: return "Datei zu groß für diesen Zugriff";
    case ESPIPE: return "lässt sich nicht noch einmal lesen";
    case EAGAIN: return "vorübergehend nicht verfügbar";
    default: return "Systemfehler " + std::to_string(err);
  }
}

TRecordDate DateOf(const store::TTimeRecord& r, int pivot) {
  TRecordDate d;
  auto y = FullYear(r.Year, pivot);
  if (!y || !IsRealDate(*y, r.Month, r.Day)) return d;
  d.Real = true;
  d.Year = *y;
  d.Day = DayNumber(*y, r.Month, r.Day);
  return d;
}

TFilter::TFilter(const TOptions& o)
    : users_(o.Users), someUsers_(o.SomeUsers), dated_(o.From || o.To), pivot_(o.Pivot) {
  if (o.From) from_ = DayNumber(o.From->Year, o.From->Month, o.From->Day);
  if (o.To) to_ = DayNumber(o.To->Year, o.To->Month, o.To->Day);
}

namespace {

int OpenView(const std::string& path, store::TView& own, store::TView& input, store::TView*& v) {
  if (path == "-") {
    v = &input;
    return input.Adopt(STDIN_FILENO);
  }
  v = &own;
  return own.Open(path);
}

// Why the file is no database, or empty when it is one.
std::string Unusable(const store::TView& v) {
  if (v.Size() == 0) return "die Datei ist leer, keine Horalind-Datenbank";
  if (v.Size() < store::SignatureSize)
    return "nur " + std::to_string(v.Size()) + " Bytes, zu kurz für eine Horalind-Datenbank";
  if (!v.HasSignature())
    return "keine Horalind-Datenbank (die Signatur TIME00 fehlt); "
           "Einzelheiten zeigt „horalind-report check“";
  return {};
}

}  // namespace

bool TestFiles(const TOptions& o, std::vector<TFileInfo>& files, store::TView& input,
               store::TView& own, const TMessages& msg) {
  bool ok = true;
  for (const std::string& path : o.Files) {
    own.Close();
    TFileInfo f{path, ShownName(path), 0};
    store::TView* v = nullptr;
    if (const int err = OpenView(path, own, input, v)) {
      msg.FileError(f.Shown, SystemText(err));
      ok = false;
    } else if (const std::string why = Unusable(*v); !why.empty()) {
      msg.FileError(f.Shown, why);
      ok = false;
    }
    if (v) {
      f.Records = v->RecordCount();
      f.Stream = v->IsStream();
    }
    files.push_back(std::move(f));
  }
  return ok;
}

bool OpenFile(const TFileInfo& f, store::TView& own, store::TView& input, store::TView*& view,
              const TMessages& msg) {
  int err = 0;
  if (f.Path == "-") {
    // Standard input was opened by the test; a stream goes on where it stands.
    view = &input;
    if (!input.IsStream()) err = input.Restart();
  } else {
    view = &own;
    // The file tested last is still open: read again from a fresh look.
    err = own.Path() == f.Path && !f.Path.empty() ? own.Restart() : own.Open(f.Path);
  }
  if (err != 0) {
    msg.FileError(f.Shown, SystemText(err));
    return false;
  }
  // The file may have changed since it was tested.
  if (const std::string why = Unusable(*view); !why.empty()) {
    msg.FileError(f.Shown, why);
    return false;
  }
  return true;
}

void AfterFile(const TFileInfo& f, std::size_t tail, std::int64_t undated, const TMessages& msg) {
  if (tail != 0)
    msg.Warning(f.Shown + ": " + std::to_string(tail) +
                (tail == 1 ? " Byte am Ende ergibt keinen ganzen Datensatz und bleibt"
                           : " Bytes am Ende ergeben keinen ganzen Datensatz und bleiben") +
                " unberücksichtigt");
  if (undated != 0)
    msg.Warning(f.Shown + ": " + std::to_string(undated) +
                (undated == 1 ? " Datensatz ohne gültiges Datum bleibt"
                              : " Datensätze ohne gültiges Datum bleiben") +
                " bei --from/--to unberücksichtigt");
}

void SayChanged(const TFileInfo& f, const store::TView& v, const TMessages& msg) {
  if (v.BrokenOffDeletion())
    msg.FileError(f.Shown, store::BrokenOffDeletionText(v.BrokenOffDeletionKind()));
  else
    msg.FileError(f.Shown,
                  "die Datei wurde von einem anderen Programm geändert, während sie gelesen "
                  "wurde; die Ausgabe gilt nicht, bitte noch einmal aufrufen");
}

int FinishOutput(TOutput& out, const TMessages& msg, int status) {
  if (!out.Flush()) {
    msg.Error("Schreibfehler bei der Ausgabe: " + SystemText(out.Error()));
    return 2;
  }
  return status;
}

}  // namespace report
