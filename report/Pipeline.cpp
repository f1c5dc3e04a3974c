/*
 * Gets the input files ready for a command and words the messages about them. Repeated files are
 * sorted out first, then each remaining one is opened and tested, and its TFileInfo goes on to
 * OpenFile when its records are wanted. Files opened by name share the caller's view own, one
 * after the other, while streams and standard input keep a view of their own in a THeldInput.
 * TestFiles has to come before OpenFile, which goes by Held and by the file still open in own.
 * Errors are printed where they are found; the caller gets false or an errno value, and
 * FinishOutput settles the exit status.
 */
#include "report/Pipeline.h"

#include <cerrno>
#include <map>
#include <utility>

namespace report {

void TMessages::Error(const std::string& text) const {
  // The line is put together first, so that program name, text and line end go out in one WriteAll
  // call.
  const std::string line = std::string(kProgram) + ": " + text + "\n";
  platform::WriteAll(fd_, line.data(), line.size());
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
#ifdef EDQUOT
    // Not every platform defines this code or ESTALE below, hence the #ifdef.
    case EDQUOT: return "Speicherkontingent erschöpft";
#endif
    case EFBIG: return "Datei zu groß";
    case EPIPE: return "der Empfänger der Ausgabe ist nicht mehr da";
    case EBADF: return "ungültiger Dateideskriptor";
    case ENOMEM: return "nicht genug Speicher";
    case EROFS: return "Dateisystem nur lesbar";
#ifdef ESTALE
    case ESTALE: return "die Datei auf dem Netzlaufwerk ist nicht mehr gültig";
#endif
    case ETIMEDOUT: return "Zeitüberschreitung";
    case EOVERFLOW: return "Datei zu groß für diesen Zugriff";
    case ESPIPE: return "lässt sich nicht noch einmal lesen";
    case EAGAIN: return "vorübergehend nicht verfügbar";
    default: return "Systemfehler " + std::to_string(err);
  }
}

// Without a real date the result keeps its defaults, so a caller must look at Real before using
// Year or Day.
TRecordDate DateOf(const store::TTimeRecord& r, int pivot) {
  TRecordDate d;
  const auto date = RecordDate(r, pivot);
  if (!date.ok()) return d;
  d.Real = true;
  d.Year = static_cast<int>(date.year());
  d.Day = DayNumber(date);
  return d;
}

TFilter::TFilter(const TOptions& o)
    : users_(o.Users), someUsers_(o.SomeUsers), dated_(o.From || o.To), pivot_(o.Pivot) {
  // A bound that is not given keeps its extreme value from the class, so --from alone leaves the
  // end open. Both bounds belong to the range.
  if (o.From) from_ = DayNumber(*o.From);
  if (o.To) to_ = DayNumber(*o.To);
}

THeldInput::~THeldInput() {
  // The view lets go before the descriptor it was given is closed. For standard input Fd is -1 and
  // nothing is closed here.
  View.Close();
  if (Fd >= 0) platform::CloseDescriptor(Fd);
}

// Files are compared by the key the platform gives, not by spelling: for "a" and "./a" the result
// holds "a" and the second is warned about. The order of the first mentions is kept.
std::vector<std::string> DistinctFiles(const std::vector<std::string>& paths, const TMessages& msg) {
  std::vector<std::string> distinct;
  std::map<platform::TFileKey, std::string> seen;
  for (const std::string& path : paths) {
    platform::TFileKey key;
    const int got = path == "-" ? platform::FileKeyOfDescriptor(platform::StandardInput, key)
                                : platform::FileKeyOfPath(path, key);
    // A file that cannot be looked at is told of when it is opened.
    if (got == 0) {
      // try_emplace leaves an existing entry alone, so at->second is the name given first.
      const auto [at, first] = seen.try_emplace(key, path);
      if (!first) {
        msg.Warning(ShownName(path) + ": dieselbe Datei wie " + ShownName(at->second) +
                    "; sie zählt nur einmal");
        continue;
      }
    }
    distinct.push_back(path);
  }
  return distinct;
}

// held is set for streams and standard input alone. v points to a view even when opening that view
// fails, but stays untouched when OpenStream fails, so the caller sets it to null beforehand.
int OpenView(const std::string& path, store::TView& own, std::shared_ptr<THeldInput>& held,
             store::TView*& v) {
  if (path == "-") {
    held = std::make_shared<THeldInput>();
    v = &held->View;
    return held->View.Adopt(platform::StandardInput);
  }
  v = &own;
  // A named pipe or a device (/dev/stdin) is read as a stream, as "-" is;
  // like any reader of a pipe it waits for the writer. Looked at by name
  // first: an open and close of a pipe would throw away what is in it.
  if (!platform::IsStreamPath(path)) return own.Open(path);
  int fd;
  if (const int err = platform::OpenStream(path, fd); err != 0) return err;
  held = std::make_shared<THeldInput>();
  // Stored before Adopt, so that the destructor closes the descriptor even when Adopt fails.
  held->Fd = fd;
  v = &held->View;
  return held->View.Adopt(fd);
}

namespace {

// Why the file is no database, or empty when it is one.
std::string Unusable(const store::TView& v) {
  // The order matters: the signature is asked for once there are enough bytes to hold one, so an
  // empty or short file gets the more exact message.
  if (v.Size() == 0) return "die Datei ist leer, keine Horalind-Datenbank";
  if (v.Size() < store::SignatureSize)
    return "nur " + std::to_string(v.Size()) + " Bytes, zu kurz für eine Horalind-Datenbank";
  if (!v.HasSignature())
    return "keine Horalind-Datenbank (die Signatur TIME00 fehlt); "
           "Einzelheiten zeigt „horalind-report check“";
  return {};
}

}  // namespace

// A bad file does not end the loop, so one call reports the trouble with all of them.
bool TestFiles(const TOptions& o, std::vector<TFileInfo>& files, store::TView& own,
               const TMessages& msg) {
  bool ok = true;
  for (const std::string& path : DistinctFiles(o.Files, msg)) {
    own.Close();
    TFileInfo f{path, ShownName(path), 0, false, nullptr};
    store::TView* v = nullptr;
    if (const int err = OpenView(path, own, f.Held, v)) {
      msg.FileError(f.Shown, SystemText(err));
      ok = false;
    } else if (const std::string why = Unusable(*v); !why.empty()) {
      msg.FileError(f.Shown, why);
      ok = false;
    }
    // v is still null when a stream could not be opened; the entry then keeps 0 records.
    if (v) {
      f.Records = v->RecordCount();
      f.Stream = v->IsStream();
    }
    files.push_back(std::move(f));
  }
  return ok;
}

bool OpenFile(const TFileInfo& f, store::TView& own, store::TView*& view, const TMessages& msg) {
  int err = 0;
  if (f.Held) {
    // Opened by the test; a stream goes on where it stands.
    view = &f.Held->View;
    // A held input that is no stream can be read from its beginning again.
    if (!view->IsStream()) err = view->Restart();
  } else {
    // With several files opened by name, the first one replaces the file the test left in own, and
    // the later ones are opened by name again.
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
  // TFilter tests the user before the date, so undated records of users not asked for are not in
  // this number.
  if (undated != 0)
    msg.Warning(f.Shown + ": " + std::to_string(undated) +
                (undated == 1 ? " Datensatz ohne gültiges Datum bleibt"
                              : " Datensätze ohne gültiges Datum bleiben") +
                " bei --from/--to unberücksichtigt");
}

void SayChanged(const TFileInfo& f, const store::TView& v, const TMessages& msg) {
  // A deletion's marker has its own text and goes before the general message, even if the file
  // changed as well.
  if (v.BrokenOffDeletion())
    msg.FileError(f.Shown, store::BrokenOffDeletionText(v.BrokenOffDeletionKind()));
  else
    msg.FileError(f.Shown,
                  "die Datei wurde von einem anderen Programm geändert, während sie gelesen "
                  "wurde; die Ausgabe gilt nicht, bitte noch einmal aufrufen");
}

int FinishOutput(TOutput& out, const TMessages& msg, int status) {
  // Buffered output may fail as late as this flush, so a command's status, be it 0 or 1, counts
  // only after it.
  if (!out.Flush()) {
    msg.Error("Schreibfehler bei der Ausgabe: " + SystemText(out.Error()));
    return 2;
  }
  return status;
}

}  // namespace report
