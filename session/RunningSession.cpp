/*
 * Decides what becomes of a record found at the start, and carries out both kinds of save. Look
 * sorts a record by its parse result, then its noted save, then the state of its database. The two
 * save functions share one sequence: note offset and bytes through the callback of
 * AppendRecordNoted, append, then remove the session record. Where it cannot be removed it is
 * marked Done, which Look takes as AlreadySaved without asking the database.
 */
#include "session/RunningSession.h"

#include <cerrno>

#include "platform/Clock.h"
#include "platform/RecordSteps.h"
#include "session/Session.h"
#include "store/Store.h"

namespace session {

store::TTimeRecord SessionRecordOf(const TRunningSession& s) {
  // A session across midnight carries the date of its stop.
  return MakeSessionRecord(
      s.UserNumber, static_cast<unsigned>(s.Start.Hour), static_cast<unsigned>(s.Start.Minute),
      static_cast<unsigned>(s.LastSample.Hour), static_cast<unsigned>(s.LastSample.Minute),
      platform::FormatDate(s.LastSample.Day, s.LastSample.Month, s.LastSample.Year));
}

TFoundKind Look(const TFoundSession& f) {
  if (f.Result() == TParse::Newer) return TFoundKind::Newer;
  if (!f.Session()) return TFoundKind::Unreadable;
  const TRunningSession& s = *f.Session();
  if (s.Save && s.Save->Done) return TFoundKind::AlreadySaved;
  if (s.Save) {
    // A note alone does not prove that the bytes arrived, so the database is asked; any answer but
    // these two leads to an offer.
    switch (store::RecordAt(s.DatabaseFileName, s.Save->Offset, s.Save->Bytes)) {
      case store::TRecordAt::There: return TFoundKind::AlreadySaved;
      case store::TRecordAt::NoFile: return TFoundKind::DatabaseMissing;
      default: return TFoundKind::Offer;
    }
  }
  if (s.DatabaseFileName.empty()) return TFoundKind::DatabaseMissing;
  const int look = platform::steps::LookAt(s.DatabaseFileName);
  // Other errors, such as a refused access, do not count as missing; the session is still offered.
  return look == ENOENT || look == ENOTDIR ? TFoundKind::DatabaseMissing : TFoundKind::Offer;
}

namespace {

TNotedSave NoteOf(std::int64_t offset, const store::TTimeRecord& record) {
  TNotedSave n;
  n.Offset = offset;
  n.Bytes = store::EncodeRecord(record);
  return n;
}

}  // namespace

bool SaveRunningSession(TRunningSessionFile& file, const TRunningSession& s,
                        const store::TTimeRecord& record) {
  if (!file.Exists()) {
    // Nothing on the disk could offer it again.
    store::AppendRecord(s.DatabaseFileName, record);
    // Even without a record there may be a lock file, which Remove drops.
    file.Remove();
    return true;
  }
  TRunningSession noted = s;
  const bool saved = store::AppendRecordNoted(s.DatabaseFileName, record, -1, [&](std::int64_t at) {
    noted.Save = NoteOf(at, record);
    return file.Write(noted);
  });
  if (!saved) return false;
  if (!file.Remove()) {
    noted.Save->Done = true;
    file.Write(noted);
  }
  return true;
}

bool SaveFoundSession(TFoundSession& f) {
  TRunningSession noted = *f.Session();
  const store::TTimeRecord record = SessionRecordOf(noted);
  // The place of a save that was noted but not finished, read before the callback overwrites Save;
  // -1 stands for none.
  const std::int64_t torn = noted.Save ? noted.Save->Offset : -1;
  const bool saved = store::AppendRecordNoted(noted.DatabaseFileName, record, torn, [&](std::int64_t at) {
    noted.Save = NoteOf(at, record);
    return f.Note(noted) == 0;
  });
  if (!saved) return false;
  if (!f.Discard()) {
    noted.Save->Done = true;
    f.Note(noted);
  }
  return true;
}

}  // namespace session
