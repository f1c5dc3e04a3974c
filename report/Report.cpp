#include "report/Report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/Dates.h"
#include "report/Output.h"
#include "report/Reader.h"
#include "report/Segments.h"
#include "session/Session.h"
#include "store/Store.h"

#ifndef HORALIND_VERSION
#define HORALIND_VERSION "0"
#endif

namespace report {

namespace {

constexpr const char* kProgram = "horalind-report";

constexpr std::string_view kHelp =
    "Aufruf: horalind-report [OPTIONEN] BEFEHL DATEI...\n"
    "\n"
    "Wertet Horalind-Datenbankdateien (.TDB) aus. Die Dateien werden nur gelesen,\n"
    "auch während Horalind sie geöffnet hält.\n"
    "\n"
    "Befehle:\n"
    "  list      jeder Datensatz in einer Zeile: Nummer, Benutzer, Datum,\n"
    "            Startzeit, Stopzeit und Arbeitszeit\n"
    "  summary   Arbeitszeit je Benutzer, mit --per je Benutzer und Zeitraum,\n"
    "            und die Gesamtsumme; mehrere Dateien werden zusammengezählt\n"
    "  csv       die Datensätze für eine Tabellenkalkulation: Semikolon als\n"
    "            Trenner, Dezimalkomma, UTF-8 mit BOM, Zeilenende CRLF;\n"
    "            mit --format json als JSON\n"
    "  check     prüft die Dateien und meldet jeden Befund mit seiner Byte-Position\n"
    "\n"
    "Optionen:\n"
    "  --user N              nur Datensätze des Benutzers N (0 bis 255)\n"
    "  --from DATUM          nur Datensätze ab diesem Tag (TT.MM.JJJJ oder JJJJ-MM-TT)\n"
    "  --to DATUM            nur Datensätze bis einschließlich zu diesem Tag\n"
    "  --per day|week|month  summary: Summen je Tag, ISO-Kalenderwoche oder Monat\n"
    "  --format csv|json     csv: Ausgabeformat (Vorgabe: csv)\n"
    "  --century-pivot JJ    Jahrhundertgrenze der zweistelligen Jahre (Vorgabe: 80)\n"
    "  -h, --help            diese Hilfe\n"
    "  --version             die Versionsnummer\n"
    "\n"
    "Zweistellige Jahre: Ein Datensatz speichert das Jahr ohne Jahrhundert. Die\n"
    "Jahre 00 bis 79 gelten als 2000 bis 2079, die Jahre 80 bis 99 als 1980 bis\n"
    "1999. Mit --century-pivot JJ (0 bis 100) gelten 00 bis JJ-1 als 20JJ und\n"
    "JJ bis 99 als 19JJ.\n"
    "\n"
    "Arbeitszeit: Stopzeit minus Startzeit. Liegt die Stopzeit vor der Startzeit,\n"
    "lief die Sitzung über Mitternacht und zählt 24 Stunden mehr. Ein Datensatz\n"
    "trägt das Datum des Stopps; danach richten sich --from, --to und --per.\n"
    "\n"
    "Exit-Status: 0 ohne Befund, 1 wenn check etwas gefunden hat, 2 bei falschem\n"
    "Aufruf oder wenn sich eine Datei nicht lesen lässt.\n";

enum class TCommand { None, List, Summary, Csv, Check };
enum class TPeriod { None, Day, Week, Month };

struct TOptions {
  TCommand Command = TCommand::None;
  std::vector<std::string> Files;
  std::optional<int> User;
  std::optional<TDate> From, To;
  TPeriod Per = TPeriod::None;
  bool Json = false;
  int Pivot = kDefaultCenturyPivot;
  bool Help = false;
  bool Version = false;
};

// Messages go out at once: they are few, and a crash would lose a buffer.
class TMessages {
 public:
  explicit TMessages(int fd) : fd_(fd) {}
  void Error(const std::string& text) { Line(text); }
  void Warning(const std::string& text) { Line("Warnung: " + text); }
  void FileError(const std::string& file, const std::string& text) {
    Line(ValidUtf8(file) + ": " + text);
  }

 private:
  void Line(const std::string& text) {
    TOutput out(fd_);
    out.Put(kProgram);
    out.Put(": ");
    out.Put(text);
    out.Put('\n');
    out.Flush();
  }
  int fd_;
};

struct TUsageError {
  std::string Text;
};

// --- arguments ---------------------------------------------------------

std::optional<int> SmallNumber(const std::string& text, int max) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

std::string Quoted(const std::string& s) { return "„" + ValidUtf8(s) + "“"; }

TOptions ParseArguments(int argc, const char* const* argv) {
  TOptions o;
  bool optionsEnded = false;
  bool perGiven = false, formatGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      std::string name = arg, value;
      bool hasValue = false;
      if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        hasValue = true;
      }
      auto takeValue = [&]() -> std::string {
        if (hasValue) return value;
        if (i + 1 >= argc) throw TUsageError{"Option " + name + " verlangt einen Wert"};
        return argv[++i] ? argv[i] : "";
      };
      if (name == "-h" || name == "--help") {
        o.Help = true;
      } else if (name == "--version") {
        o.Version = true;
      } else if (name == "--user") {
        const std::string v = takeValue();
        o.User = SmallNumber(v, 255);
        if (!o.User) throw TUsageError{"ungültige Benutzernummer " + Quoted(v) + " (0 bis 255)"};
      } else if (name == "--from" || name == "--to") {
        const std::string v = takeValue();
        auto d = ParseDate(v);
        if (!d)
          throw TUsageError{"ungültiges Datum " + Quoted(v) + " bei " + name +
                            " (TT.MM.JJJJ oder JJJJ-MM-TT)"};
        (name == "--from" ? o.From : o.To) = d;
      } else if (name == "--per") {
        const std::string v = takeValue();
        if (v == "day") o.Per = TPeriod::Day;
        else if (v == "week") o.Per = TPeriod::Week;
        else if (v == "month") o.Per = TPeriod::Month;
        else throw TUsageError{"ungültiger Zeitraum " + Quoted(v) + " bei --per (day, week oder month)"};
        perGiven = true;
      } else if (name == "--format") {
        const std::string v = takeValue();
        if (v == "json") o.Json = true;
        else if (v == "csv") o.Json = false;
        else throw TUsageError{"ungültiges Format " + Quoted(v) + " bei --format (csv oder json)"};
        formatGiven = true;
      } else if (name == "--century-pivot") {
        const std::string v = takeValue();
        auto p = SmallNumber(v, 100);
        if (!p) throw TUsageError{"ungültige Jahrhundertgrenze " + Quoted(v) + " (0 bis 100)"};
        o.Pivot = *p;
      } else {
        throw TUsageError{"unbekannte Option " + Quoted(arg)};
      }
      if (hasValue && (name == "-h" || name == "--help" || name == "--version"))
        throw TUsageError{"Option " + name + " nimmt keinen Wert"};
      continue;
    }
    if (o.Command == TCommand::None) {
      if (arg == "list") o.Command = TCommand::List;
      else if (arg == "summary") o.Command = TCommand::Summary;
      else if (arg == "csv") o.Command = TCommand::Csv;
      else if (arg == "check") o.Command = TCommand::Check;
      else throw TUsageError{"unbekannter Befehl " + Quoted(arg) + " (list, summary, csv oder check)"};
      continue;
    }
    o.Files.push_back(arg);
  }
  if (o.Help || o.Version) return o;
  if (o.Command == TCommand::None) throw TUsageError{"kein Befehl angegeben"};
  if (o.Files.empty()) throw TUsageError{"keine Datei angegeben"};
  if (perGiven && o.Command != TCommand::Summary)
    throw TUsageError{"--per gilt nur für summary"};
  if (formatGiven && o.Command != TCommand::Csv) throw TUsageError{"--format gilt nur für csv"};
  if (o.Command == TCommand::Check && (o.User || o.From || o.To))
    throw TUsageError{"check prüft die ganze Datei und nimmt kein --user, --from oder --to"};
  if (o.From && o.To &&
      DayNumber(o.From->Year, o.From->Month, o.From->Day) >
          DayNumber(o.To->Year, o.To->Month, o.To->Day))
    throw TUsageError{"das Datum bei --from liegt nach dem bei --to"};
  return o;
}

// --- records -----------------------------------------------------------

store::TTimeRecord ToRecord(const std::uint8_t* b) {
  return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]};
}

// The record's date as a day number, when it is a real date.
struct TRecordDate {
  bool Real = false;
  int Year = 0;
  std::int64_t Day = 0;
};

TRecordDate DateOf(const store::TTimeRecord& r, int pivot) {
  TRecordDate d;
  auto y = FullYear(r.Year, pivot);
  if (!y || !IsRealDate(*y, r.Month, r.Day)) return d;
  d.Real = true;
  d.Year = *y;
  d.Day = DayNumber(*y, r.Month, r.Day);
  return d;
}

class alignas(64) TFilter {
 public:
  explicit TFilter(const TOptions& o) : pivot_(o.Pivot) {
    if (o.User) user_ = *o.User;
    dated_ = o.From || o.To;
    if (o.From) from_ = DayNumber(o.From->Year, o.From->Month, o.From->Day);
    if (o.To) to_ = DayNumber(o.To->Year, o.To->Month, o.To->Day);
  }
  bool Pass(const store::TTimeRecord& r) {
    if (user_ >= 0 && r.User != user_) return false;
    if (!dated_) return true;
    // Records of one day follow each other; their date is looked at once.
    const std::uint32_t raw = r.Day | r.Month << 8 | r.Year << 16;
    if (raw != lastRaw_) {
      lastRaw_ = raw;
      const TRecordDate d = DateOf(r, pivot_);
      lastReal_ = d.Real;
      lastIn_ = d.Real && d.Day >= from_ && d.Day <= to_;
    }
    if (!lastReal_) ++undated_;
    return lastIn_;
  }
  // Records left out because their date is no real date.
  std::int64_t TakeUndated() { return std::exchange(undated_, 0); }

 private:
  int pivot_;
  int user_ = -1;
  bool dated_ = false;
  std::int64_t from_ = INT64_MIN, to_ = INT64_MAX;
  std::uint32_t lastRaw_ = UINT32_MAX;
  bool lastReal_ = false, lastIn_ = false;
  std::int64_t undated_ = 0;
};

// Opens every file before anything is written, so that a bad file among
// several leaves no partial result.
bool OpenAll(const TOptions& o, std::vector<std::unique_ptr<TRecordReader>>& readers,
             TMessages& msg) {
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
  if (undated != 0)
    msg.Warning(ValidUtf8(file) + ": " + std::to_string(undated) +
                (undated == 1 ? " Datensatz ohne gültiges Datum bleibt"
                              : " Datensätze ohne gültiges Datum bleiben") +
                " bei --from/--to unberücksichtigt");
}

int FinishOutput(TOutput& out, TMessages& msg, int status) {
  if (!out.Flush()) {
    msg.Error("Schreibfehler bei der Ausgabe: " + std::string(std::strerror(out.Error())));
    return 2;
  }
  return status;
}

// Fixed text pieces of a record's fields, looked up instead of formatted.
struct TFieldTexts {
  // TwoDigits of every byte value.
  std::array<std::array<char, 4>, 256> two{};  // room for PutUnsigned's spill
  std::array<std::uint8_t, 256> twoLen{};
  // The year as four digits, or as the record holds it when it is over 99.
  std::array<std::array<char, 4>, 256> year{};
  std::array<std::uint8_t, 256> yearLen{};

  explicit TFieldTexts(int pivot) {
    for (unsigned v = 0; v < 256; ++v) {
      char* e = PutTwoDigits(two[v].data(), v);
      twoLen[v] = static_cast<std::uint8_t>(e - two[v].data());
      if (auto y = FullYear(static_cast<std::uint8_t>(v), pivot)) {
        e = PutUnsigned(year[v].data(), static_cast<unsigned>(*y));
        yearLen[v] = 4;
      } else {
        std::memcpy(year[v].data(), two[v].data(), twoLen[v]);
        yearLen[v] = twoLen[v];
      }
    }
  }
  char* Two(char* p, std::uint8_t v) const {
    std::memcpy(p, two[v].data(), 3);  // the buffer always has room for 3
    return p + twoLen[v];
  }
  char* Year(char* p, std::uint8_t v) const {
    std::memcpy(p, year[v].data(), 4);
    return p + yearLen[v];
  }
  // TT.MM.JJJJ
  char* Date(char* p, const store::TTimeRecord& r) const {
    p = Two(p, r.Day);
    *p++ = '.';
    p = Two(p, r.Month);
    *p++ = '.';
    return Year(p, r.Year);
  }
  char* Clock(char* p, std::uint8_t h, std::uint8_t m) const {
    p = Two(p, h);
    *p++ = ':';
    return Two(p, m);
  }
};

char* Spaces(char* p, std::size_t n) {
  std::memset(p, ' ', n);
  return p + n;
}

// Writes text left-aligned in a column of width w.
char* Left(char* p, std::string_view text, std::size_t width, std::size_t shown) {
  std::memcpy(p, text.data(), text.size());
  p += text.size();
  return shown < width ? Spaces(p, width - shown) : p;
}

// Writes [from, end) right-aligned in a column of width w.
char* Right(char* p, const char* from, const char* end, std::size_t width) {
  const auto n = static_cast<std::size_t>(end - from);
  if (n < width) p = Spaces(p, width - n);
  std::memmove(p, from, n);
  return p + n;
}

std::size_t DigitCount(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// --- list --------------------------------------------------------------

int RunList(const TOptions& o, TOutput& out, TMessages& msg) {
  std::vector<std::unique_ptr<TRecordReader>> readers;
  if (!OpenAll(o, readers, msg)) return 2;
  const bool withFile = o.Files.size() > 1;
  std::size_t fileWidth = std::string_view("Datei").size();
  std::int64_t maxCount = 1;
  for (std::size_t k = 0; k < readers.size(); ++k) {
    fileWidth = std::max(fileWidth, DisplayWidth(ValidUtf8(o.Files[k])));
    maxCount = std::max(maxCount, readers[k]->RecordCount());
  }
  const std::size_t numberWidth = std::max<std::size_t>(2, DigitCount(static_cast<std::uint64_t>(maxCount - 1)));
  const TFieldTexts texts(o.Pivot);
  TFilter filter(o);

  constexpr std::string_view kColumns = "Benutzer  Datum       Startzeit  Stopzeit  Arbeitszeit";
  {
    char* p = out.Reserve(fileWidth + numberWidth + kColumns.size() + 8);
    if (withFile) p = Left(p, "Datei", fileWidth + 2, 5);
    p = Spaces(p, numberWidth - 2);
    std::memcpy(p, "Nr  ", 4);
    p += 4;
    std::memcpy(p, kColumns.data(), kColumns.size());
    p += kColumns.size();
    *p++ = '\n';
    out.Commit(p);
  }
  for (std::size_t k = 0; k < readers.size(); ++k) {
    const std::string name = ValidUtf8(o.Files[k]);
    const std::size_t nameWidth = DisplayWidth(name);
    std::string error;
    bool ok = readers[k]->ForEachRecord(
        [&](const std::uint8_t* b, std::int64_t index) {
          const store::TTimeRecord r = ToRecord(b);
          if (!filter.Pass(r)) return;
          char* p = out.Reserve(name.size() + fileWidth + numberWidth + 80);
          if (withFile) p = Left(p, name, fileWidth + 2, nameWidth);
          char num[24];
          p = Right(p, num, PutUnsigned(num, static_cast<std::uint64_t>(index)), numberWidth);
          p = Spaces(p, 2);
          char user[4];
          p = Right(p, user, PutUnsigned(user, r.User), 8);
          p = Spaces(p, 2);
          char* dateEnd = texts.Date(p, r);
          p = dateEnd < p + 10 ? Spaces(dateEnd, static_cast<std::size_t>(p + 10 - dateEnd)) : dateEnd;
          p = Spaces(p, 2);
          char* t = texts.Clock(p, r.BeginHour, r.BeginMinute);
          p = Spaces(t, t < p + 9 ? static_cast<std::size_t>(p + 9 - t) : 0);
          p = Spaces(p, 2);
          t = texts.Clock(p, r.EndHour, r.EndMinute);
          p = Spaces(t, t < p + 8 ? static_cast<std::size_t>(p + 8 - t) : 0);
          p = Spaces(p, 2);
          char work[24];
          p = Right(p, work, PutDuration(work, session::WorkingMinutes(r)), 11);
          *p++ = '\n';
          out.Commit(p);
        },
        error);
    if (!ok) {
      msg.FileError(o.Files[k], error);
      return 2;
    }
    AfterFile(o.Files[k], readers[k]->TailBytes(), filter.TakeUndated(), msg);
    readers[k]->Close();
  }
  return FinishOutput(out, msg, 0);
}

// --- csv and json ------------------------------------------------------

std::string CsvField(const std::string& s) {
  if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

std::string JsonString(const std::string& s) {
  std::string j = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': j += "\\\""; break;
      case '\\': j += "\\\\"; break;
      case '\n': j += "\\n"; break;
      case '\r': j += "\\r"; break;
      case '\t': j += "\\t"; break;
      default:
        if (c < 0x20) {
          char u[8];
          std::snprintf(u, sizeof u, "\\u%04x", c);
          j += u;
        } else {
          j += static_cast<char>(c);
        }
    }
  }
  return j + '"';
}


// Ready-made pieces of a CSV line: every text is copied in one move of 16
// bytes, so the writer needs that much room past the line.
class alignas(64) TCsvPieces {
 public:
  explicit TCsvPieces(const TFieldTexts& texts) : texts_(texts) {
    for (int h = 0; h < 24; ++h)
      for (int m = 0; m < 60; ++m) {
        char* e = PutTwoDigits(clock_[h * 60 + m], static_cast<unsigned>(h));
        *e++ = ':';
        PutTwoDigits(e, static_cast<unsigned>(m));
      }
    for (unsigned u = 0; u < 256; ++u) {
      char* e = PutUnsigned(user_[u].text, u);
      *e++ = ';';
      user_[u].len = static_cast<std::uint8_t>(e - user_[u].text);
    }
    for (int w = 0; w < kDay; ++w) {
      char* b = work_[w].text;
      char* e = PutDuration(b, w);
      *e++ = ';';
      e = PutHours(e, w, ',');
      work_[w].len = static_cast<std::uint8_t>(e - b);
    }
  }
  // "u;" of a user number.
  char* User(char* p, std::uint8_t u) const {
    std::memcpy(p, user_[u].text, 4);
    return p + user_[u].len;
  }
  // "TT.MM.JJJJ;Start;Stop;" — of fixed width when every field is in range,
  // so that its parts land at known places.
  char* DateAndClocks(char* p, const store::TTimeRecord& r) {
    const std::uint32_t raw = r.Day | r.Month << 8 | r.Year << 16;
    if (raw != dateRaw_) {
      dateRaw_ = raw;
      char* e = texts_.Date(date_, r);
      *e++ = ';';
      dateLen_ = static_cast<std::size_t>(e - date_);
    }
    if (dateLen_ == 11 && r.BeginHour < 24 && r.BeginMinute < 60 && r.EndHour < 24 &&
        r.EndMinute < 60) {
      std::memcpy(p, date_, 16);
      std::memcpy(p + 11, clock_[r.BeginHour * 60 + r.BeginMinute], 8);
      p[16] = ';';
      std::memcpy(p + 17, clock_[r.EndHour * 60 + r.EndMinute], 8);
      p[22] = ';';
      return p + 23;
    }
    std::memcpy(p, date_, 16);
    p += dateLen_;
    p = texts_.Clock(p, r.BeginHour, r.BeginMinute);
    *p++ = ';';
    p = texts_.Clock(p, r.EndHour, r.EndMinute);
    *p++ = ';';
    return p;
  }
  // "hh:mm;h,hh" of a working time.
  char* Work(char* p, int w) const {
    if (w < kDay) {
      std::memcpy(p, work_[w].text, 16);
      return p + work_[w].len;
    }
    p = PutDuration(p, w);
    *p++ = ';';
    return PutHours(p, w, ',');
  }

 private:
  static constexpr int kDay = 24 * 60;
  const TFieldTexts& texts_;
  char clock_[kDay][8] = {};
  struct TWork {
    char text[15];
    std::uint8_t len;
  };
  TWork work_[kDay] = {};
  struct TUser {
    char text[7];
    std::uint8_t len;
  };
  TUser user_[256] = {};
  char date_[32] = {};
  std::size_t dateLen_ = 0;
  std::uint32_t dateRaw_ = UINT32_MAX;
};

// One record as a CSV line into sink; the head is the file's field.
template <class Sink>
void CsvLine(Sink& sink, const std::string& head, const char (&headBlock)[32], TCsvPieces& pieces,
             const store::TTimeRecord& r, std::int64_t index) {
  char* p = sink.Reserve(head.size() + 160);
  // A short name moves as one block of fixed size.
  if (head.size() <= sizeof headBlock) std::memcpy(p, headBlock, sizeof headBlock);
  else std::memcpy(p, head.data(), head.size());
  p += head.size();
  p = PutUnsigned(p, static_cast<std::uint64_t>(index));
  *p++ = ';';
  p = pieces.User(p, r.User);
  p = pieces.DateAndClocks(p, r);
  p = pieces.Work(p, session::WorkingMinutes(r));
  *p++ = '\r';
  *p++ = '\n';
  sink.Commit(p);
}

// One record as ",\n{...}"; the first comma of the output is dropped.
template <class Sink>
void JsonLine(Sink& sink, const std::string& head, const TFieldTexts& texts, int pivot,
              const store::TTimeRecord& r, std::int64_t index) {
  const int w = session::WorkingMinutes(r);
  char* p = sink.Reserve(head.size() + 200);
  *p++ = ',';
  *p++ = '\n';
  std::memcpy(p, head.data(), head.size());
  p += head.size();
  p = PutUnsigned(p, static_cast<std::uint64_t>(index));
  constexpr std::string_view kUser = ",\"user\":";
  std::memcpy(p, kUser.data(), kUser.size());
  p = PutUnsigned(p + kUser.size(), r.User);
  constexpr std::string_view kDate = ",\"date\":";
  std::memcpy(p, kDate.data(), kDate.size());
  p += kDate.size();
  if (auto y = FullYear(r.Year, pivot)) {
    *p++ = '"';
    p = PutUnsigned(p, static_cast<unsigned>(*y));
    *p++ = '-';
    p = texts.Two(p, r.Month);
    *p++ = '-';
    p = texts.Two(p, r.Day);
    *p++ = '"';
  } else {
    std::memcpy(p, "null", 4);
    p += 4;
  }
  std::memcpy(p, ",\"start\":\"", 10);
  p = texts.Clock(p + 10, r.BeginHour, r.BeginMinute);
  std::memcpy(p, "\",\"stop\":\"", 10);
  p = texts.Clock(p + 10, r.EndHour, r.EndMinute);
  constexpr std::string_view kWork = "\",\"working_time\":\"";
  std::memcpy(p, kWork.data(), kWork.size());
  p = PutDuration(p + kWork.size(), w);
  constexpr std::string_view kMinutes = "\",\"minutes\":";
  std::memcpy(p, kMinutes.data(), kMinutes.size());
  p = PutUnsigned(p + kMinutes.size(), static_cast<unsigned>(w));
  constexpr std::string_view kHours = ",\"hours\":";
  std::memcpy(p, kHours.data(), kHours.size());
  p = PutHours(p + kHours.size(), w, '.');
  *p++ = '}';
  sink.Commit(p);
}

int RunCsv(const TOptions& o, TOutput& out, TMessages& msg) {
  std::vector<std::unique_ptr<TRecordReader>> readers;
  if (!OpenAll(o, readers, msg)) return 2;
  const TFieldTexts texts(o.Pivot);
  const TFilter filter(o);
  const TCsvPieces pieces(texts);
  bool anyRecord = false;
  if (o.Json) {
    out.Put('[');
  } else {
    out.Put("\xEF\xBB\xBF" "Datei;Nr;Benutzer;Datum;Startzeit;Stopzeit;Arbeitszeit;Stunden\r\n");
  }
  for (std::size_t k = 0; k < readers.size(); ++k) {
    const std::string name = ValidUtf8(o.Files[k]);
    // The file's part of every line, the same for all its records.
    const std::string head = o.Json ? "{\"file\":" + JsonString(name) + ",\"number\":" : CsvField(name) + ";";
    char headBlock[32] = {};
    std::memcpy(headBlock, head.data(), std::min(head.size(), sizeof headBlock));
    // Workers format segments into buffers of their own; the buffers go
    // out in file order.
    const int workers = WorkerCount(readers[k]->RecordCount());
    std::vector<TFilter> filterOf(static_cast<std::size_t>(workers), filter);
    std::vector<TCsvPieces> piecesOf(static_cast<std::size_t>(workers), pieces);
    std::vector<TBuffer> slots(static_cast<std::size_t>(workers) + 2);
    std::string error;
    bool ok = RunSegments(
        *readers[k], workers, slots,
        [&](int w, TBuffer& sink, const std::uint8_t* b, std::size_t n, std::int64_t first) {
          TFilter& f = filterOf[static_cast<std::size_t>(w)];
          TCsvPieces& pc = piecesOf[static_cast<std::size_t>(w)];
          for (std::size_t i = 0; i < n; ++i) {
            const store::TTimeRecord r = ToRecord(b + i * store::RecordSize);
            if (!f.Pass(r)) continue;
            const auto index = first + static_cast<std::int64_t>(i);
            if (o.Json) JsonLine(sink, head, texts, o.Pivot, r, index);
            else CsvLine(sink, head, headBlock, pc, r, index);
          }
        },
        [&](TBuffer& sink) {
          std::string_view v = sink.View();
          if (o.Json && !anyRecord && !v.empty()) v.remove_prefix(1);
          anyRecord = anyRecord || !v.empty();
          out.PutLarge(v);
          sink.Clear();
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
  }
  if (o.Json) out.Put(anyRecord ? "\n]\n" : "]\n");
  return FinishOutput(out, msg, 0);
}

// --- summary -----------------------------------------------------------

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
    const int workers = WorkerCount(readers[k]->RecordCount());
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

// --- check -------------------------------------------------------------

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

}  // namespace

int Main(int argc, const char* const* argv, int outFd, int errFd) {
  TMessages msg(errFd);
  TOptions o;
  try {
    o = ParseArguments(argc, argv);
  } catch (const TUsageError& e) {
    msg.Error(e.Text);
    msg.Error("Aufruf: horalind-report [OPTIONEN] BEFEHL DATEI...; mehr mit --help");
    return 2;
  }
  TOutput out(outFd);
  if (o.Help) {
    out.Put(kHelp);
    return FinishOutput(out, msg, 0);
  }
  if (o.Version) {
    out.Put(std::string(kProgram) + " " + HORALIND_VERSION + "\n");
    return FinishOutput(out, msg, 0);
  }
  try {
    switch (o.Command) {
      case TCommand::List: return RunList(o, out, msg);
      case TCommand::Summary: return RunSummary(o, out, msg);
      case TCommand::Csv: return RunCsv(o, out, msg);
      case TCommand::Check: return RunCheck(o, out, msg);
      case TCommand::None: break;
    }
  } catch (const std::bad_alloc&) {
    msg.Error("nicht genug Speicher");
  } catch (const std::exception& e) {
    msg.Error(std::string("interner Fehler: ") + e.what());
  }
  return 2;
}

}  // namespace report
