// The yardstick of the report benchmark: a plain single-threaded program
// that reads one database file and writes the same bytes to stdout as
// horalind-report does for that one file, with one output buffer and no
// iostreams. It knows the sound cases only (no messages, no options besides
// --per).
//
//   plain_report list|summary|csv|json|check [--per day|week|month] FILE
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Lines are built in place here: Room() hands out the free end, each helper appends at p and
// returns the new end, and Done() commits the line by moving used. Bytes not passed to Done() are
// overwritten by the next line.
char out[1 << 16];
std::size_t used = 0;

void Flush() {
  // write() may take only part of the buffer, so the loop goes on from done. An error or a zero
  // return ends the process with status 2.
  for (std::size_t done = 0; done < used;) {
    const ssize_t n = write(1, out + done, used - done);
    if (n <= 0) _exit(2);
    done += static_cast<std::size_t>(n);
  }
  used = 0;
}
// Room for a line.
char* Room() {
  // The helpers check no bounds, so whatever is written between two calls of Room() has to fit in
  // 512 bytes.
  if (sizeof out - used < 512) Flush();
  return out + used;
}
void Done(char* p) { used = static_cast<std::size_t>(p - out); }
char* Str(char* p, const char* s) {
  const std::size_t n = std::strlen(s);
  std::memcpy(p, s, n);
  return p + n;
}
char* Num(char* p, std::uint64_t v) {
  // 20 digits hold the largest 64-bit value. Digits come out lowest first and are then copied
  // backwards; the do loop runs once even for 0, which gives "0".
  char t[20];
  int n = 0;
  do t[n++] = static_cast<char>('0' + v % 10), v /= 10;
  while (v);
  while (n) *p++ = t[--n];
  return p;
}
// Pads to two digits but never cuts: 7 gives "07", 123 stays "123".
char* Two(char* p, unsigned v) {
  if (v < 10) *p++ = '0';
  return Num(p, v);
}
char* Pad(char* p, std::size_t n) {
  while (n--) *p++ = ' ';
  return p;
}
char* Right(char* p, const char* s, std::size_t n, std::size_t w) {
  // The test keeps the unsigned w - n from wrapping; text wider than w is written whole, without
  // padding.
  p = Pad(p, n < w ? w - n : 0);
  std::memcpy(p, s, n);
  return p + n;
}
// Minutes as hours and minutes, where the hours may outgrow two digits: 65 gives "01:05", 6000
// gives "100:00". m must not be negative.
char* Duration(char* p, std::int64_t m) {
  if (m / 60 < 10) *p++ = '0';
  p = Num(p, static_cast<std::uint64_t>(m / 60));
  *p++ = ':';
  return Two(p, static_cast<unsigned>(m % 60));
}
char* Hours(char* p, std::int64_t m, char mark) {
  // Hundredths of an hour, rounded half up by the 30 added before the division: 65 minutes give
  // 6530 / 60 = 108, written as "1,08".
  const std::uint64_t h = (static_cast<std::uint64_t>(m) * 100 + 30) / 60;
  p = Num(p, h / 100);
  *p++ = mark;
  return Two(p, static_cast<unsigned>(h % 100));
}

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int MonthDays(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && Leap(y) ? 29 : d[m - 1];
}
// Two-digit years turn at 80: 79 is 2079, 80 is 1980.
int Year(unsigned yy) { return yy < 80 ? 2000 + static_cast<int>(yy) : 1900 + static_cast<int>(yy); }
// A record is eight bytes: user, start hour and minute, stop hour and minute, day, month,
// two-digit year. The month is tested before MonthDays() uses it as an index.
bool RealDate(const std::uint8_t* r) {
  return r[7] <= 99 && r[6] >= 1 && r[6] <= 12 && r[5] >= 1 && r[5] <= MonthDays(Year(r[7]), r[6]);
}
long Days(int y, int m, int d) {  // days since 1970-01-01
  // Years are counted from March, so that the leap day comes last: January and February belong to
  // the year before. 1970-01-01 becomes day 306 of 1969, and the last constant brings the sum to
  // 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}
bool ClockOk(const std::uint8_t* r) { return r[1] < 24 && r[2] < 60 && r[3] < 24 && r[4] < 60; }
int Work(const std::uint8_t* r) {
  // A stop before the start means the next day: 22:30 to 01:15 is 75 - 1350 = -1275, plus 1440
  // makes 165 minutes. Equal times give 0.
  int w = (r[3] * 60 + r[4]) - (r[1] * 60 + r[2]);
  return w < 0 ? w + 1440 : w;
}
char* Date(char* p, const std::uint8_t* r) {
  p = Two(p, r[5]);
  *p++ = '.';
  p = Two(p, r[6]);
  *p++ = '.';
  // A year byte above 99 has no century and is printed as it stands, such as 150.
  return r[7] <= 99 ? Num(p, static_cast<unsigned>(Year(r[7]))) : Two(p, r[7]);
}
char* Clock(char* p, unsigned h, unsigned m) {
  p = Two(p, h);
  *p++ = ':';
  return Two(p, m);
}

std::string name;
std::vector<std::uint8_t> block(1 << 17);

// Calls each(record, number) for every whole record.
template <class Each>
std::int64_t Records(int fd, Each each) {
  // Bytes of a record cut by the end of a read; they move to the front of block and the next read
  // continues behind them. The record pointer given to each is therefore good only during that
  // call.
  std::size_t carry = 0;
  std::int64_t n = 0;
  bool head = true;
  for (;;) {
    const ssize_t got = read(fd, block.data() + carry, block.size() - carry);
    if (got <= 0) break;
    std::size_t have = carry + static_cast<std::size_t>(got), at = 0;
    if (head) {
      // The six header bytes may arrive in pieces, so they are gathered before being skipped.
      if (have < 6) {
        carry = have;
        continue;
      }
      at = 6;
      head = false;
    }
    for (; at + 8 <= have; at += 8) each(block.data() + at, n++);
    // A full first read of 131072 bytes holds the header, 16383 records and 2 bytes to carry. The
    // carry here stays below 8, so read() always has room; a partial record at the end of the file
    // is dropped.
    carry = have - at;
    std::memmove(block.data(), block.data() + at, carry);
  }
  return n;
}

struct Total {
  std::int64_t minutes = 0, records = 0;
};

int Summary(int fd, const std::string& per) {
  std::unordered_map<std::uint64_t, Total> totals;
  Records(fd, [&](const std::uint8_t* r, std::int64_t) {
    // Records with an impossible clock time count neither in the minutes nor in the number of
    // records.
    if (!ClockOk(r)) return;
    std::uint32_t period = 0;
    if (!per.empty()) {
      if (!RealDate(r)) {
        // Larger than any real period, so that a user's row for invalid dates sorts last.
        period = 0x7FFFFFFF;
      } else {
        const int y = Year(r[7]);
        // Year first, so that numeric order is date order: 22 December 2026 is 20261222, its month
        // 202612.
        if (per == "day") period = static_cast<std::uint32_t>(y * 10000 + r[6] * 100 + r[5]);
        else if (per == "month") period = static_cast<std::uint32_t>(y * 100 + r[6]);
        else {
          const long n = Days(y, r[6], r[5]);
          // A week belongs to the year of its Thursday. For 1 January 2027, a Friday, that is 31
          // December 2026: 364 / 7 + 1 = 53, so the period is 202653.
          const long thursday = n - ((n + 3) % 7 + 7) % 7 + 3;
          int wy = y;
          if (thursday < Days(y, 1, 1)) wy = y - 1;
          else if (thursday >= Days(y + 1, 1, 1)) wy = y + 1;
          period = static_cast<std::uint32_t>(wy * 100 + (thursday - Days(wy, 1, 1)) / 7 + 1);
        }
      }
    }
    // The user fills the low 8 bits and the period the bits above; widening before the shift keeps
    // the period whole.
    Total& t = totals[static_cast<std::uint64_t>(period) << 8 | r[0]];
    t.minutes += Work(r);
    ++t.records;
  });
  struct Row {
    unsigned user;
    std::uint32_t period;
    Total t;
  };
  std::vector<Row> rows;
  Total all;
  for (const auto& [k, t] : totals) {
    rows.push_back({static_cast<unsigned>(k & 0xFF), static_cast<std::uint32_t>(k >> 8), t});
    all.minutes += t.minutes;
    all.records += t.records;
  }
  // The map has no fixed order. Each pair of user and period occurs once, so this comparison
  // settles the order completely.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.user != b.user ? a.user < b.user : a.period < b.period;
  });
  // Measures a number's width by formatting it into a scratch buffer.
  auto len = [](char* (*f)(char*, std::int64_t), std::int64_t v) {
    char t[40];
    return static_cast<std::size_t>(f(t, v) - t);
  };
  auto count = [](char* t, std::int64_t v) { return Num(t, static_cast<std::uint64_t>(v)); };
  auto dur = [](char* t, std::int64_t v) { return Duration(t, v); };
  auto hrs = [](char* t, std::int64_t v) { return Hours(t, v, ','); };
  // The least widths are those of the headings in characters, not bytes: "Datensätze" counts 10,
  // though its ä takes two bytes in UTF-8.
  std::size_t wr = 10, wd = 11, wh = 7, wp = 8;
  for (const Row& r : rows) {
    wr = std::max(wr, len(count, r.t.records));
    wd = std::max(wd, len(dur, r.t.minutes));
    wh = std::max(wh, len(hrs, r.t.minutes));
    if (r.period == 0x7FFFFFFF) wp = std::max<std::size_t>(wp, 16);
    else wp = std::max<std::size_t>(wp, per == "day" || per == "week" ? 10 : 7);
  }
  // The totals can be wider than any single row.
  wr = std::max(wr, len(count, all.records));
  wd = std::max(wd, len(dur, all.minutes));
  wh = std::max(wh, len(hrs, all.minutes));
  char* p = Room();
  p = Str(p, "Benutzer  ");
  if (!per.empty()) p = Pad(Str(p, "Zeitraum"), wp - 8 + 2);
  p = Pad(p, wr - 10);
  p = Str(p, "Datensätze  ");
  p = Pad(p, wd - 11);
  p = Str(p, "Arbeitszeit  ");
  p = Pad(p, wh - 7);
  p = Str(p, "Stunden\n");
  Done(p);
  auto numbers = [&](char* p, const Total& t) {
    char c[40];
    // The last-but-one argument fills c before Right() runs and copies from it, so one scratch
    // buffer serves all three columns.
    p = Right(p, c, static_cast<std::size_t>(Num(c, static_cast<std::uint64_t>(t.records)) - c), wr);
    p = Pad(p, 2);
    p = Right(p, c, static_cast<std::size_t>(Duration(c, t.minutes) - c), wd);
    p = Pad(p, 2);
    p = Right(p, c, static_cast<std::size_t>(Hours(c, t.minutes, ',') - c), wh);
    *p++ = '\n';
    return p;
  };
  for (const Row& r : rows) {
    p = Room();
    char c[40];
    p = Right(p, c, static_cast<std::size_t>(Num(c, r.user) - c), 8);
    p = Pad(p, 2);
    if (!per.empty()) {
      const unsigned k = r.period;
      int n;
      // n counts characters for the padding. The ü takes two bytes, so one is taken off here and
      // added back for the copy and the pointer below.
      if (k == 0x7FFFFFFF) n = std::snprintf(c, sizeof c, "ungültiges Datum") - 1;
      else if (per == "day") n = std::snprintf(c, sizeof c, "%02u.%02u.%04u", k % 100, k / 100 % 100, k / 10000);
      else if (per == "week") n = std::snprintf(c, sizeof c, "KW %02u/%04u", k % 100, k / 100);
      else n = std::snprintf(c, sizeof c, "%02u.%04u", k % 100, k / 100);
      std::memcpy(p, c, static_cast<std::size_t>(n) + (k == 0x7FFFFFFF));
      p = Pad(p + n + (k == 0x7FFFFFFF), wp - static_cast<std::size_t>(n) + 2);
    }
    Done(numbers(p, r.t));
  }
  // Two spaces fill "Gesamt" to the 8 of the user column, two more separate the columns.
  p = Pad(Str(Room(), "Gesamt"), 2 + 2 + (per.empty() ? 0 : wp + 2));
  Done(numbers(p, all));
  return 0;
}

int List(int fd, std::int64_t count) {
  char c[24];
  // The numbers start at 0, so the widest is count - 1: 1000 records need 3 digits. An empty file
  // counts as one record, and "Nr" needs at least 2.
  const std::size_t wn = std::max<std::size_t>(2, static_cast<std::size_t>(Num(c, static_cast<std::uint64_t>(std::max<std::int64_t>(count, 1) - 1)) - c));
  Done(Str(Pad(Room(), wn - 2), "Nr  Benutzer  Datum       Startzeit  Stopzeit  Arbeitszeit\n"));
  Records(fd, [&](const std::uint8_t* r, std::int64_t n) {
    char* p = Room();
    p = Right(p, c, static_cast<std::size_t>(Num(c, static_cast<std::uint64_t>(n)) - c), wn);
    p = Pad(p, 2);
    p = Right(p, c, static_cast<std::size_t>(Num(c, r[0]) - c), 8);
    p = Pad(p, 2);
    char* e = Date(p, r);
    p = Pad(e, e - p < 10 ? 10 - (e - p) + 2 : 2);
    e = Clock(p, r[1], r[2]);
    p = Pad(e, e - p < 9 ? 9 - (e - p) + 2 : 2);
    e = Clock(p, r[3], r[4]);
    p = Pad(e, e - p < 8 ? 8 - (e - p) + 2 : 2);
    if (ClockOk(r)) p = Right(p, c, static_cast<std::size_t>(Duration(c, Work(r)) - c), 11);
    else p = Str(Pad(p, 3), "ungültig");
    *p++ = '\n';
    Done(p);
  });
  return 0;
}

int Csv(int fd) {
  // The literal is split after the byte order mark because the D of "Datei" would otherwise be
  // read as part of the hex escape.
  Done(Str(Room(), "\xEF\xBB\xBF" "Datei;Nr;Benutzer;Datum;Startzeit;Stopzeit;Arbeitszeit;Minuten;Stunden\r\n"));
  Records(fd, [&](const std::uint8_t* r, std::int64_t n) {
    char* p = Str(Room(), name.c_str());
    *p++ = ';';
    p = Num(p, static_cast<std::uint64_t>(n));
    *p++ = ';';
    p = Num(p, r[0]);
    *p++ = ';';
    p = Date(p, r);
    *p++ = ';';
    p = Clock(p, r[1], r[2]);
    *p++ = ';';
    p = Clock(p, r[3], r[4]);
    *p++ = ';';
    if (ClockOk(r)) {
      const int w = Work(r);
      p = Duration(p, w);
      *p++ = ';';
      p = Num(p, static_cast<unsigned>(w));
      *p++ = ';';
      p = Hours(p, w, ',');
    } else {
      // With the semicolon already written, these leave the last three fields empty and keep the
      // column count.
      p = Str(p, ";;");
    }
    Done(Str(p, "\r\n"));
  });
  return 0;
}

int Json(int fd) {
  Done(Str(Room(), "["));
  bool any = false;
  Records(fd, [&](const std::uint8_t* r, std::int64_t n) {
    // The comma goes before every record but the first, so none trails; without records the output
    // is "[]".
    char* p = Str(Room(), any ? ",\n{\"file\":\"" : "\n{\"file\":\"");
    any = true;
    p = Str(p, name.c_str());
    p = Str(p, "\",\"number\":");
    p = Num(p, static_cast<std::uint64_t>(n));
    p = Str(p, ",\"user\":");
    p = Num(p, r[0]);
    p = Str(p, ",\"date\":");
    if (RealDate(r)) {
      *p++ = '"';
      p = Num(p, static_cast<unsigned>(Year(r[7])));
      *p++ = '-';
      p = Two(p, r[6]);
      *p++ = '-';
      p = Two(p, r[5]);
      *p++ = '"';
    } else {
      // A date that does not exist becomes null, followed by its three raw bytes as numbers.
      p = Num(Str(p, "null,\"day\":"), r[5]);
      p = Num(Str(p, ",\"month\":"), r[6]);
      p = Num(Str(p, ",\"year\":"), r[7]);
    }
    // The bench files hold clocks in range only.
    p = Clock(Str(p, ",\"start\":\""), r[1], r[2]);
    p = Clock(Str(p, "\",\"stop\":\""), r[3], r[4]);
    const int w = Work(r);
    p = Duration(Str(p, "\",\"working_time\":\""), w);
    p = Num(Str(p, "\",\"minutes\":"), static_cast<unsigned>(w));
    // The point makes the value a valid JSON number.
    p = Hours(Str(p, ",\"hours\":"), w, '.');
    *p++ = '}';
    Done(p);
  });
  Done(Str(Room(), any ? "\n]\n" : "]\n"));
  return 0;
}

// Every field is checked; the bench files are sound but for sessions across
// midnight, which are notes, so an error ends the program.
int Check(int fd) {
  std::int64_t notes = 0, errors = 0;
  const std::int64_t n = Records(fd, [&](const std::uint8_t* r, std::int64_t k) {
    errors += (r[1] > 23) + (r[2] > 59) + (r[3] > 23) + (r[4] > 59) + (r[5] == 0 || r[5] > 31) +
              (r[6] == 0 || r[6] > 12) + (r[7] > 99);
    // Counts a day missing from its month, such as 30 February, once; the sum above has already
    // counted fields out of range.
    if (r[5] != 0 && r[5] <= 31 && r[6] != 0 && r[6] <= 12 && r[7] <= 99 && !RealDate(r)) ++errors;
    if (!ClockOk(r) || r[3] * 60 + r[4] >= r[1] * 60 + r[2]) return;
    // Only the first 100 notes are printed, but counting goes on for the closing lines.
    if (++notes > 100) return;
    char* p = Str(Room(), name.c_str());
    // Byte positions count from 1, so record 0 starts at byte 7.
    p = Num(Str(p, ": Byte "), static_cast<std::uint64_t>(6 + 8 * k + 1));
    p = Num(Str(p, " (Datensatz "), static_cast<std::uint64_t>(k));
    p = Clock(Str(p, "): Hinweis: Stopzeit "), r[3], r[4]);
    p = Clock(Str(p, " vor Startzeit "), r[1], r[2]);
    p = Duration(Str(p, ": Sitzung über Mitternacht, gezählt als "), Work(r));
    Done(Str(p, "\n"));
  });
  // _exit() skips the final Flush(), so lines still in the buffer are not written.
  if (errors != 0) _exit(3);
  char* p = Str(Room(), name.c_str());
  if (notes > 100) {
    p = Num(Str(p, ": "), static_cast<std::uint64_t>(notes - 100));
    // The name printed here begins the closing line, which the code below continues.
    p = Str(Str(p, " weitere Hinweise „Sitzung über Mitternacht“ nicht einzeln gezeigt\n"), name.c_str());
  }
  p = Num(Str(p, ": "), static_cast<std::uint64_t>(n));
  p = Str(p, n == 1 ? " Datensatz, 0 Fehler, " : " Datensätze, 0 Fehler, ");
  p = Num(p, static_cast<std::uint64_t>(notes));
  Done(Str(p, notes == 1 ? " Hinweis\n" : " Hinweise\n"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1];
  std::string per;
  if (argc == 5 && std::string(argv[2]) == "--per") per = argv[3];
  name = argv[argc - 1];
  const int fd = open(name.c_str(), O_RDONLY);
  if (fd < 0) return 2;
  int rc = 2;
  if (command == "list") {
    // List() needs the record count for its column width before the first row. The offset must
    // then return to 0, since Records() reads from where the descriptor stands.
    const off_t size = lseek(fd, 0, SEEK_END);
    if (lseek(fd, 0, SEEK_SET) != 0) return 2;
    rc = List(fd, size > 6 ? (size - 6) / 8 : 0);
  } else if (command == "summary") rc = Summary(fd, per);
  else if (command == "csv") rc = Csv(fd);
  else if (command == "json") rc = Json(fd);
  else if (command == "check") rc = Check(fd);
  // Writes what is still in the buffer; short outputs reach stdout only here. An unknown command
  // prints nothing and returns 2.
  Flush();
  return rc;
}
