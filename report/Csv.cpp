#include <cstdio>
#include <cstring>

#include "report/Commands.h"
#include "store/RecordTime.h"

namespace report {

namespace {

std::string CsvField(const std::string& s) {
  // Only a separator, quote or line break forces quoting; quotes inside are then doubled, so a;"b"
  // becomes "a;""b""".
  if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

// Of valid UTF-8; what could reach a terminal raw (controls, direction
// marks) is escaped, so the value read back is the same.
std::string JsonString(const std::string& s) {
  std::string j = "\"";
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0, len = 0; i < s.size(); i += len) {
    const unsigned c = CodePoint(b + i, len);
    if (c == '"' || c == '\\') {
      j += '\\';
      j += static_cast<char>(c);
    } else if (c == '\n') {
      j += "\\n";
    } else if (c == '\r') {
      j += "\\r";
    } else if (c == '\t') {
      j += "\\t";
    } else if (Unprintable(c)) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      j += u;
    } else {
      j.append(s, i, len);
    }
  }
  return j + '"';
}

// Copies without a terminator or a bounds check; the caller must have reserved enough room.
char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// Room for a row after the file's field: the widest number, date, clocks
// and working time take 73 bytes with their separators.
constexpr std::size_t kCsvRowBytes = 128;
// The same for JSON, whose keys alone take about 150 bytes.
constexpr std::size_t kJsonRowBytes = 320;

// Datei;Nr;Benutzer;Datum;Startzeit;Stopzeit;Arbeitszeit;Minuten;Stunden
// A record whose clock is out of range leaves the last three empty.
class TCsv {
 public:
  TCsv(const TOptions& o, TOutput& out) : o_(o), out_(out) {}
  void Begin(const std::vector<TFileInfo>&) {
    out_.Put("\xEF\xBB\xBF" "Datei;Nr;Benutzer;Datum;Startzeit;Stopzeit;Arbeitszeit;Minuten;Stunden\r\n");
  }
  void BeginFile(const TFileInfo& f, const store::TView&) {
    head_ = CsvField(ValidUtf8(f.Path)) + ";";
  }
  void Record(const store::TTimeRecord& r, std::int64_t number) {
    char* p = out_.Reserve(head_.size() + kCsvRowBytes);
    p = Put(p, head_);
    p = PutUnsigned(p, static_cast<std::uint64_t>(number));
    *p++ = ';';
    p = PutUnsigned(p, r.User);
    *p++ = ';';
    // A year byte over 99 leaves the date empty.
    if (char* end = PutDate(p, r, o_.Pivot)) p = end;
    *p++ = ';';
    p = PutClock(p, r.BeginHour, r.BeginMinute);
    *p++ = ';';
    p = PutClock(p, r.EndHour, r.EndMinute);
    *p++ = ';';
    if (store::ClockInRange(r)) {
      const int w = store::WorkingMinutes(r);
      p = PutDuration(p, w);
      *p++ = ';';
      p = PutUnsigned(p, static_cast<unsigned>(w));
      *p++ = ';';
      p = PutHours(p, w, ',');
    } else {
      p = Put(p, ";;");
    }
    p = Put(p, "\r\n");
    out_.Commit(p);
  }
  void DropFile() {}
  void EndFile(const TFileInfo&, const store::TView&) {}
  int End() { return 0; }

 private:
  const TOptions& o_;
  TOutput& out_;
  std::string head_;
};

// One array, one object per record. A date that is no real date is null
// with the record's day, month and year beside it; a clock out of range is
// null with its hour and minute beside it, and so is the working time.
class TJson {
 public:
  TJson(const TOptions& o, TOutput& out) : o_(o), out_(out) {}
  void Begin(const std::vector<TFileInfo>&) { out_.Put('['); }
  void BeginFile(const TFileInfo& f, const store::TView&) {
    head_ = "{\"file\":" + JsonString(ValidUtf8(f.Path)) + ",\"number\":";
    anyBefore_ = any_;
  }
  void Record(const store::TTimeRecord& r, std::int64_t number) {
    char* p = out_.Reserve(head_.size() + kJsonRowBytes);
    p = Put(p, any_ ? ",\n" : "\n");
    any_ = true;
    p = Put(p, head_);
    p = PutUnsigned(p, static_cast<std::uint64_t>(number));
    p = Put(p, ",\"user\":");
    p = PutUnsigned(p, r.User);
    p = Put(p, ",\"date\":");
    if (const auto date = RecordDate(r, o_.Pivot); date.ok()) {
      *p++ = '"';
      p = PutUnsigned(p, static_cast<unsigned>(static_cast<int>(date.year())));
      *p++ = '-';
      p = PutTwoDigits(p, r.Month);
      *p++ = '-';
      p = PutTwoDigits(p, r.Day);
      *p++ = '"';
    } else {
      p = Put(p, "null,\"day\":");
      p = PutUnsigned(p, r.Day);
      p = Put(p, ",\"month\":");
      p = PutUnsigned(p, r.Month);
      p = Put(p, ",\"year\":");
      p = PutUnsigned(p, r.Year);
    }
    p = Clock(p, "start", r.BeginHour, r.BeginMinute);
    p = Clock(p, "stop", r.EndHour, r.EndMinute);
    if (store::ClockInRange(r)) {
      const int w = store::WorkingMinutes(r);
      p = Put(p, ",\"working_time\":\"");
      p = PutDuration(p, w);
      p = Put(p, "\",\"minutes\":");
      p = PutUnsigned(p, static_cast<unsigned>(w));
      p = Put(p, ",\"hours\":");
      p = PutHours(p, w, '.');
    } else {
      p = Put(p, ",\"working_time\":null,\"minutes\":null,\"hours\":null");
    }
    *p++ = '}';
    out_.Commit(p);
  }
  void DropFile() { any_ = anyBefore_; }
  void EndFile(const TFileInfo&, const store::TView&) {}
  int End() {
    out_.Put(any_ ? "\n]\n" : "]\n");
    return 0;
  }

 private:
  // A clock of 25:10 under the name start gives "start":null,"start_hour":25,"start_minute":10, so
  // the raw bytes are not lost.
  static char* Clock(char* p, std::string_view name, std::uint8_t h, std::uint8_t m) {
    p = Put(p, ",\"");
    p = Put(p, name);
    p = Put(p, "\":");
    if (h < 24 && m < 60) {
      *p++ = '"';
      p = PutClock(p, h, m);
      *p++ = '"';
      return p;
    }
    p = Put(p, "null,\"");
    p = Put(p, name);
    p = Put(p, "_hour\":");
    p = PutUnsigned(p, h);
    p = Put(p, ",\"");
    p = Put(p, name);
    p = Put(p, "_minute\":");
    return PutUnsigned(p, m);
  }

  const TOptions& o_;
  TOutput& out_;
  std::string head_;
  bool any_ = false, anyBefore_ = false;
};

}  // namespace

int RunCsv(const TOptions& o, TOutput& out, const TMessages& msg) {
  if (o.Json) {
    TJson json(o, out);
    return Run(o, out, msg, json);
  }
  TCsv csv(o, out);
  return Run(o, out, msg, csv);
}

}  // namespace report
