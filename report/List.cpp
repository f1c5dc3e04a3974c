#include "report/Common.h"

#include <algorithm>

#include "session/Session.h"

namespace report {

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

}  // namespace report
