// What the commands of horalind-report share: messages, the record filter,
// the opening of the files and the text pieces of a record's fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/Dates.h"
#include "report/Options.h"
#include "report/Output.h"
#include "report/Reader.h"
#include "store/Store.h"

namespace report {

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

inline store::TTimeRecord ToRecord(const std::uint8_t* b) {
  return {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]};
}

// The record's date as a day number, when it is a real date.
struct TRecordDate {
  bool Real = false;
  int Year = 0;
  std::int64_t Day = 0;
};

TRecordDate DateOf(const store::TTimeRecord& r, int pivot);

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
// several leaves no partial result. False when one cannot be used.
bool OpenAll(const TOptions& o, std::vector<std::unique_ptr<TRecordReader>>& readers,
             TMessages& msg);
// The warnings after a file: a torn tail, records left out for their date.
void AfterFile(const std::string& file, std::size_t tail, std::int64_t undated, TMessages& msg);
// Flushes the output; a failure turns the status into 2.
int FinishOutput(TOutput& out, TMessages& msg, int status);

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

inline char* Spaces(char* p, std::size_t n) {
  std::memset(p, ' ', n);
  return p + n;
}

// Writes text left-aligned in a column of width w.
inline char* Left(char* p, std::string_view text, std::size_t width, std::size_t shown) {
  std::memcpy(p, text.data(), text.size());
  p += text.size();
  return shown < width ? Spaces(p, width - shown) : p;
}

// Writes [from, end) right-aligned in a column of width w.
inline char* Right(char* p, const char* from, const char* end, std::size_t width) {
  const auto n = static_cast<std::size_t>(end - from);
  if (n < width) p = Spaces(p, width - n);
  std::memmove(p, from, n);
  return p + n;
}

inline std::size_t DigitCount(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

int RunList(const TOptions& o, TOutput& out, TMessages& msg);
int RunSummary(const TOptions& o, TOutput& out, TMessages& msg);
int RunCsv(const TOptions& o, TOutput& out, TMessages& msg);
int RunCheck(const TOptions& o, TOutput& out, TMessages& msg);

}  // namespace report
