#include "report/Common.h"

#include <algorithm>
#include <cstdio>

#include "report/Segments.h"
#include "session/Session.h"

namespace report {

namespace {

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

}  // namespace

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
    const int workers = WorkerCount(readers[k]->RecordCount(), kLineWorkers);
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

}  // namespace report
