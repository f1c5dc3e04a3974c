/*
 * Turns a running session into a few lines of text and reads them back strictly.
 * FormatRunningSession writes a header with the version, one keyed line per value and a CRC-32 of
 * all that precedes it. ReadRunningSession checks line breaks, version, line count, checksum and
 * then the values, and gives up at the first mismatch, so the value parsers only see text whose
 * checksum fits. Writer and reader must change together: a different key, width or letter case
 * makes records unreadable.
 */
#include "session/RunningFormat.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace session {

namespace {

constexpr const char* kHeaderStem = "Horalind running session ";
// 1 had no line on a save; 2 notes the save that is under way.
constexpr int kVersion = 2;

// Builds the table once, then does one lookup per byte, with the register inverted before and
// after; the text 123456789 gives cbf43926. A different result here would make records already on
// the disk unreadable.
std::uint32_t Crc32(const std::string& text) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : text) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// A path may hold any byte but NUL; line breaks and other control bytes
// would break the lines of the record, so they travel as %XX.
std::string Escape(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    // The percent sign is escaped too, or Unescape could not tell a literal one from the start of
    // a code: 5% becomes 5%25, a line break %0A. Bytes above 0x7F pass unchanged.
    if (c < 0x20 || c == 0x7F || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    if (c != '%') {
      out += static_cast<char>(c);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // %25 gives 2 * 16 + 5 = 37, the percent sign; %41 gives 65, a plain A, which the next test
    // refuses, so a path has a single spelling.
    const int b = hi * 16 + lo;
    // Only what Escape writes as %XX; a NUL names no file.
    if (b == 0 || !(b < 0x20 || b == 0x7F || b == '%')) return std::nullopt;
    out += static_cast<char>(b);
    i += 2;
  }
  return out;
}

// Zero-padded to the 16 characters ParseStamp insists on: hour 8, minute 7 ends in 08:07. A year
// past 9999 would come out longer and not read back.
std::string StampText(const TStamp& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                t.Minute);
  return text;
}

// 2000 is a leap year, 1900 is not.
bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : days[m - 1];
}

// Exactly n decimal digits at text[pos].
bool Digits(const std::string& text, std::size_t pos, std::size_t n, int& value) {
  if (pos + n > text.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

std::optional<TStamp> ParseStamp(const std::string& text) {
  // YYYY-MM-DD hh:mm
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':')
    return std::nullopt;
  TStamp t;
  if (!Digits(text, 0, 4, t.Year) || !Digits(text, 5, 2, t.Month) || !Digits(text, 8, 2, t.Day) ||
      !Digits(text, 11, 2, t.Hour) || !Digits(text, 14, 2, t.Minute))
    return std::nullopt;
  // The month is checked before DaysInMonth uses it as an index, so the order of these tests
  // matters.
  if (t.Year < 1 || t.Month < 1 || t.Month > 12 || t.Day < 1 ||
      t.Day > DaysInMonth(t.Year, t.Month) || t.Hour > 23 || t.Minute > 59)
    return std::nullopt;
  return t;
}

// The value after "key " on a line, or nothing when the line is another.
std::optional<std::string> Field(const std::string& line, const std::string& key) {
  // The space belongs to the match, so the key user does not accept a line starting with username;
  // a line shorter than the key just compares unequal.
  if (line.compare(0, key.size() + 1, key + " ") != 0) return std::nullopt;
  return line.substr(key.size() + 1);
}

std::string Hex(const std::array<std::uint8_t, store::RecordSize>& bytes) {
  std::string out;
  char two[3];
  for (auto b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

std::optional<TNotedSave> ParseSave(const std::string& text) {
  // "OFFSET HEX" or "OFFSET HEX done"
  TNotedSave save;
  const std::size_t space = text.find(' ');
  // Eighteen digits at most keep offset below 10^18, within the range of int64_t, so the sum below
  // cannot overflow.
  if (space == std::string::npos || space == 0 || space > 18) return std::nullopt;
  std::int64_t offset = 0;
  for (std::size_t i = 0; i < space; ++i) {
    // A lone 0 is a valid offset, 07 is not: to_string writes no leading zero.
    if (text[i] < '0' || text[i] > '9' || (i == 0 && text[i] == '0' && space > 1)) return std::nullopt;
    offset = offset * 10 + (text[i] - '0');
  }
  save.Offset = offset;
  std::string rest = text.substr(space + 1);
  if (rest.size() == 2 * store::RecordSize + 5 && rest.compare(2 * store::RecordSize, 5, " done") == 0) {
    save.Done = true;
    rest.resize(2 * store::RecordSize);
  }
  if (rest.size() != 2 * store::RecordSize) return std::nullopt;
  // Hex writes small letters, so capitals are refused here, while HexDigit takes the capitals of
  // Escape.
  auto lower = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (int i = 0; i < store::RecordSize; ++i) {
    const int hi = lower(rest[2 * i]), lo = lower(rest[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    save.Bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return save;
}

}  // namespace

std::string FormatRunningSession(const TRunningSession& s) {
  std::string body = std::string(kHeaderStem) + std::to_string(kVersion) + "\n";
  body += "database " + Escape(s.DatabaseFileName) + "\n";
  body += "user " + std::to_string(s.UserNumber) + "\n";
  body += "start " + StampText(s.Start) + "\n";
  body += "sample " + StampText(s.LastSample) + "\n";
  // Without a save the line still stands, as a dash, so the reader can count on seven lines.
  if (s.Save)
    body += "save " + std::to_string(s.Save->Offset) + " " + Hex(s.Save->Bytes) +
            (s.Save->Done ? " done" : "") + "\n";
  else
    body += "save -\n";
  char crc[32];
  std::snprintf(crc, sizeof crc, "crc32 %08x\n", Crc32(body));
  return body + crc;
}

TParsed ReadRunningSession(const std::string& text) {
  TParsed unreadable;
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string::npos) return unreadable;  // torn last line
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  if (lines.empty()) return unreadable;
  const auto version = Field(lines[0], "Horalind running session");
  int v = 0;
  if (!version || version->empty() || version->size() > 6 || (*version)[0] == '0' ||
      !Digits(*version, 0, version->size(), v))
    return unreadable;
  // Decided before the line count and the checksum, which a later version may lay out differently;
  // a later record with a bad checksum therefore counts as Newer too.
  if (v > kVersion) return {TParse::Newer, std::nullopt};
  // Each line ended by a line break, nothing after the checksum.
  const std::size_t count = v == 1 ? 6 : 7;
  if (lines.size() != count) return unreadable;

  const auto crc = Field(lines.back(), "crc32");
  if (!crc || crc->size() != 8) return unreadable;
  char expected[16];
  // The last line takes 15 bytes: crc32 and a space are 6, the digits 8, the line break 1. The
  // checks above guarantee them, so the subtraction cannot wrap.
  std::snprintf(expected, sizeof expected, "%08x", Crc32(text.substr(0, text.size() - 15)));
  if (*crc != expected) return unreadable;

  TRunningSession s;
  const auto database = Field(lines[1], "database");
  if (!database) return unreadable;
  const auto path = Unescape(*database);
  if (!path) return unreadable;
  s.DatabaseFileName = *path;

  const auto user = Field(lines[2], "user");
  int number = 0;
  if (!user || user->empty() || user->size() > 3 || !Digits(*user, 0, user->size(), number) ||
      number > 255 || (user->size() > 1 && (*user)[0] == '0'))
    return unreadable;
  s.UserNumber = static_cast<std::uint8_t>(number);

  const auto start = Field(lines[3], "start");
  const auto sample = Field(lines[4], "sample");
  if (!start || !sample) return unreadable;
  const auto startStamp = ParseStamp(*start);
  const auto sampleStamp = ParseStamp(*sample);
  if (!startStamp || !sampleStamp) return unreadable;
  s.Start = *startStamp;
  s.LastSample = *sampleStamp;

  // In version 1 lines[5] is the checksum, so Save just stays empty.
  if (v >= 2) {
    const auto save = Field(lines[5], "save");
    if (!save) return unreadable;
    if (*save != "-") {
      s.Save = ParseSave(*save);
      if (!s.Save) return unreadable;
    }
  }
  return {TParse::Ok, s};
}

std::optional<TRunningSession> ParseRunningSession(const std::string& text) {
  return ReadRunningSession(text).Session;
}

}  // namespace session
