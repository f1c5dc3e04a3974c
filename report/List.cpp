#include <algorithm>
#include <cstring>

#include "report/Commands.h"
#include "store/RecordTime.h"

namespace report {

namespace {

char* Spaces(char* p, std::size_t n) {
  std::memset(p, ' ', n);
  return p + n;
}

// Pads [from, p) on the right to width characters.
char* PadTo(char* from, char* p, std::size_t width) {
  const auto n = static_cast<std::size_t>(p - from);
  return n < width ? Spaces(p, width - n) : p;
}

// Writes [text, end) right-aligned in width characters.
char* Right(char* p, const char* text, const char* end, std::size_t width) {
  const auto n = static_cast<std::size_t>(end - text);
  // Text wider than the column is written in full and pushes the rest of the line to the right.
  if (n < width) p = Spaces(p, width - n);
  std::memcpy(p, text, n);
  return p + n;
}

char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// "ungültig" is 8 characters in 9 bytes, padded to its column here.
constexpr std::string_view kInvalidDate = "ungültig  ";    // 10 wide, left
constexpr std::string_view kInvalidTime = "   ungültig";  // 11 wide, right
// A row after the file's column and the number: a date of three-digit day
// and month bytes, clocks of three-digit bytes, and the blanks between.
constexpr std::size_t kRowBytes = 2 + 8 + 2 + 12 + 2 + 9 + 2 + 8 + 2 + 11 + 1 + 1;

class TList {
 public:
  TList(const TOptions& o, TOutput& out) : o_(o), out_(out) {}

  void Begin(const std::vector<TFileInfo>& files) {
    withFile_ = files.size() > 1;
    std::int64_t most = 1;
    for (const TFileInfo& f : files) {
      // Measured as displayed, not in bytes, because a name may hold multibyte characters.
      fileWidth_ = std::max(fileWidth_, DisplayWidth(f.Shown));
      // A pipe's length is not known beforehand: room for millions.
      most = std::max(most, f.Stream ? 9999999 : f.Records);
    }
    char digits[24];
    // Numbers start at 0, so the largest is most - 1: 1000 records need the three digits of 999.
    // most starts at 1, which keeps this from going below zero, and two columns are the least
    // because of the heading "Nr".
    numberWidth_ = std::max<std::size_t>(2, static_cast<std::size_t>(
                                                PutUnsigned(digits, static_cast<std::uint64_t>(most - 1)) - digits));
    std::string head;
    // The 5 is the length of "Datei". fileWidth_ starts at 5 and only grows, so the unsigned
    // subtraction cannot wrap.
    if (withFile_) head = "Datei" + std::string(fileWidth_ + 2 - 5, ' ');
    head += std::string(numberWidth_ - 2, ' ') + "Nr  Benutzer  Datum       Startzeit  Stopzeit  Arbeitszeit\n";
    out_.Put(head);
  }

  void BeginFile(const TFileInfo& f, const store::TView&) {
    name_.clear();
    if (withFile_) name_ = f.Shown + std::string(fileWidth_ + 2 - DisplayWidth(f.Shown), ' ');
  }

  void Record(const store::TTimeRecord& r, std::int64_t number) {
    char* p = out_.Reserve(name_.size() + numberWidth_ + kRowBytes);
    std::memcpy(p, name_.data(), name_.size());
    p += name_.size();
    char text[24];
    p = Right(p, text, PutUnsigned(text, static_cast<std::uint64_t>(number)), numberWidth_);
    p = Spaces(p, 2);
    p = Right(p, text, PutUnsigned(text, r.User), 8);
    p = Spaces(p, 2);
    char* at = p;
    if (char* end = PutDate(p, r, o_.Pivot)) p = PadTo(at, end, 10);
    else p = Put(p, kInvalidDate);
    p = Spaces(p, 2);
    at = p;
    p = PadTo(at, PutClock(p, r.BeginHour, r.BeginMinute), 9);
    p = Spaces(p, 2);
    at = p;
    p = PadTo(at, PutClock(p, r.EndHour, r.EndMinute), 8);
    p = Spaces(p, 2);
    if (store::ClockInRange(r)) {
      p = Right(p, text, PutDuration(text, store::WorkingMinutes(r)), 11);
    } else {
      p = Put(p, kInvalidTime);
    }
    *p++ = '\n';
    out_.Commit(p);
  }

  void DropFile() {}
  void EndFile(const TFileInfo&, const store::TView&) {}
  int End() { return 0; }

 private:
  const TOptions& o_;
  TOutput& out_;
  bool withFile_ = false;
  std::size_t fileWidth_ = 5;  // "Datei"
  std::size_t numberWidth_ = 2;
  std::string name_;  // the file's column, padded; empty for one file
};

}  // namespace

int RunList(const TOptions& o, TOutput& out, const TMessages& msg) {
  TList list(o, out);
  return Run(o, out, msg, list);
}

}  // namespace report
