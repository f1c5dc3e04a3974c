#include "session/RunningSession.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "platform/Clock.h"
#include "platform/StateFiles.h"
#include "session/Session.h"

namespace session {

namespace {

constexpr const char* kHeader = "Horalind running session 1";
constexpr const char* kPrefix = "running-";
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kTempSuffix = ".tmp";
// A record is a few lines; anything longer is not one.
constexpr std::size_t kMaxRecordSize = 64 * 1024;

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
    const int b = hi * 16 + lo;
    // Only what Escape writes as %XX; a NUL names no file.
    if (b == 0 || !(b < 0x20 || b == 0x7F || b == '%')) return std::nullopt;
    out += static_cast<char>(b);
    i += 2;
  }
  return out;
}

std::string StampText(const TStamp& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                t.Minute);
  return text;
}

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
  if (t.Year < 1 || t.Month < 1 || t.Month > 12 || t.Day < 1 ||
      t.Day > DaysInMonth(t.Year, t.Month) || t.Hour > 23 || t.Minute > 59)
    return std::nullopt;
  return t;
}

// The value after "key " on a line, or nothing when the line is another.
std::optional<std::string> Field(const std::string& line, const std::string& key) {
  if (line.compare(0, key.size() + 1, key + " ") != 0) return std::nullopt;
  return line.substr(key.size() + 1);
}

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + platform::SystemErrorText();
}

std::string RandomPart() {
  std::random_device rd;
  char text[32];
  std::snprintf(text, sizeof text, "%08x%08x", rd(), rd());
  return text;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The name a record's lock and temporary file share with it.
std::string Base(const std::string& recordPath) {
  return recordPath.substr(0, recordPath.size() - std::strlen(RecordSuffix));
}

}  // namespace

std::string RunningSessionDirectory() { return platform::StateDirectory(); }

std::string FormatRunningSession(const TRunningSession& s) {
  std::string body = std::string(kHeader) + "\n";
  body += "database " + Escape(s.DatabaseFileName) + "\n";
  body += "user " + std::to_string(s.UserNumber) + "\n";
  body += "start " + StampText(s.Start) + "\n";
  body += "sample " + StampText(s.LastSample) + "\n";
  char crc[32];
  std::snprintf(crc, sizeof crc, "crc32 %08x\n", Crc32(body));
  return body + crc;
}

std::optional<TRunningSession> ParseRunningSession(const std::string& text) {
  // Six lines, each ended by a line break; nothing after the last.
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string::npos) return std::nullopt;  // torn last line
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  if (lines.size() != 6 || lines[0] != kHeader) return std::nullopt;

  const auto crc = Field(lines[5], "crc32");
  if (!crc || crc->size() != 8) return std::nullopt;
  char expected[16];
  std::snprintf(expected, sizeof expected, "%08x", Crc32(text.substr(0, text.size() - 15)));
  if (*crc != expected) return std::nullopt;

  TRunningSession s;
  const auto database = Field(lines[1], "database");
  if (!database) return std::nullopt;
  const auto path = Unescape(*database);
  if (!path) return std::nullopt;
  s.DatabaseFileName = *path;

  const auto user = Field(lines[2], "user");
  int number = 0;
  if (!user || user->empty() || user->size() > 3 || !Digits(*user, 0, user->size(), number) ||
      number > 255 || (user->size() > 1 && (*user)[0] == '0'))
    return std::nullopt;
  s.UserNumber = static_cast<std::uint8_t>(number);

  const auto start = Field(lines[3], "start");
  const auto sample = Field(lines[4], "sample");
  if (!start || !sample) return std::nullopt;
  const auto startStamp = ParseStamp(*start);
  const auto sampleStamp = ParseStamp(*sample);
  if (!startStamp || !sampleStamp) return std::nullopt;
  s.Start = *startStamp;
  s.LastSample = *sampleStamp;
  return s;
}

store::TTimeRecord SessionRecordOf(const TRunningSession& s) {
  // A session across midnight carries the date of its stop.
  return MakeSessionRecord(
      s.UserNumber, static_cast<unsigned>(s.Start.Hour), static_cast<unsigned>(s.Start.Minute),
      static_cast<unsigned>(s.LastSample.Hour), static_cast<unsigned>(s.LastSample.Minute),
      platform::FormatDate(s.LastSample.Day, s.LastSample.Month, s.LastSample.Year));
}

TRunningSessionFile::TRunningSessionFile(std::string directory)
    : directory_(std::move(directory)) {}

TRunningSessionFile::~TRunningSessionFile() {
  // The record stays: only Remove() ends it. The lock goes with the process.
  platform::ReleaseFileLock(lockFd_);
}

bool TRunningSessionFile::Claim() {
  if (lockFd_ >= 0) return true;
  if (directory_.empty()) {
    error_ = "no home directory for the running session's record";
    return false;
  }
  if (!platform::MakePrivateDirectories(directory_)) {
    error_ = SystemError("cannot create", directory_);
    return false;
  }
  // The pid tells a person whose record it is; the random part keeps two
  // programs of one pid apart (pid namespaces, a reused pid).
  base_ = directory_ + platform::StateSeparator() + kPrefix + std::to_string(platform::ProcessId()) +
          "-" + RandomPart();
  path_ = base_ + RecordSuffix;
  lockFd_ = platform::TakeFileLock(base_ + kLockSuffix);
  if (lockFd_ < 0) {
    error_ = SystemError("cannot lock", base_ + kLockSuffix);
    return false;
  }
  return true;
}

bool TRunningSessionFile::Write(const TRunningSession& s) {
  if (!Claim()) return false;
  const std::string temp = base_ + kTempSuffix;
  if (!platform::WriteFileSynced(temp, FormatRunningSession(s))) {
    error_ = SystemError("cannot write", temp);
    platform::RemoveFile(temp);
    return false;
  }
  bool renamed = false;
  const bool done = platform::RenameReplacing(temp, path_, renamed);
  if (!renamed) {
    error_ = SystemError("cannot rename", temp);
    platform::RemoveFile(temp);
    return false;
  }
  written_ = true;
  if (!done) {
    error_ = SystemError("cannot sync", directory_);
    return false;
  }
  return true;
}

bool TRunningSessionFile::Remove() {
  if (lockFd_ < 0) return true;
  bool ok = true;
  if (written_ && !platform::RemoveFile(path_)) {
    error_ = SystemError("cannot remove", path_);
    ok = false;
  }
  if (ok) written_ = false;
  // The record first, then its lock: whoever finds the lock free finds no record.
  platform::RemoveFile(base_ + kLockSuffix);
  platform::ReleaseFileLock(lockFd_);
  lockFd_ = -1;
  return ok;
}

TFoundSession::TFoundSession(std::string path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}

TFoundSession::~TFoundSession() { platform::ReleaseFileLock(lockFd_); }

TFoundSession::TFoundSession(TFoundSession&& other) noexcept
    : path_(std::move(other.path_)),
      lockFd_(std::exchange(other.lockFd_, -1)),
      session_(std::move(other.session_)) {}

TFoundSession& TFoundSession::operator=(TFoundSession&& other) noexcept {
  if (this != &other) {
    platform::ReleaseFileLock(lockFd_);
    path_ = std::move(other.path_);
    lockFd_ = std::exchange(other.lockFd_, -1);
    session_ = std::move(other.session_);
  }
  return *this;
}

void TFoundSession::Release() {
  // The record is gone or renamed: its lock and a temporary file left by
  // the crash go too.
  const std::string base = Base(path_);
  platform::RemoveFile(base + kTempSuffix);
  platform::RemoveFile(base + kLockSuffix);
  platform::ReleaseFileLock(lockFd_);
  lockFd_ = -1;
}

bool TFoundSession::Discard() {
  if (!platform::RemoveFile(path_)) return false;
  Release();
  return true;
}

bool TFoundSession::KeepAside(std::string* newPath) {
  const std::string target = path_ + KeptAsideSuffix;
  if (newPath) *newPath = target;
  bool renamed = false;
  platform::RenameReplacing(path_, target, renamed);
  if (!renamed) return false;
  Release();
  return true;
}

std::vector<TFoundSession> FindEndedSessions(const std::string& directory) {
  std::vector<TFoundSession> found;
  if (directory.empty()) return found;
  std::vector<std::string> names;
  for (const std::string& name : platform::DirectoryNames(directory))
    if (name.rfind(kPrefix, 0) == 0 && EndsWith(name, RecordSuffix)) names.push_back(name);
  std::sort(names.begin(), names.end());

  for (const std::string& name : names) {
    const std::string path = directory + platform::StateSeparator() + name;
    const std::string lockPath = Base(path) + kLockSuffix;
    // A held lock is a program still running, or another one offering it.
    const int lock = platform::TakeFileLock(lockPath);
    if (lock < 0) continue;
    std::string text;
    const platform::TReadResult read = platform::ReadSmallFile(path, text, kMaxRecordSize);
    if (read == platform::TReadResult::Missing) {
      // Its program ended it meanwhile.
      platform::RemoveFile(lockPath);
      platform::ReleaseFileLock(lock);
      continue;
    }
    TFoundSession f(path, lock);
    if (read == platform::TReadResult::Ok) f.session_ = ParseRunningSession(text);
    found.push_back(std::move(f));
  }
  return found;
}

}  // namespace session
