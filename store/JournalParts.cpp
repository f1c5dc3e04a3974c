/*
 * Takes a journal through its last steps: opened, handed to a callback that works from it, closed,
 * then erased. The erase comes last, so a failure before it leaves the journal for another
 * attempt. DropJournal and RollBackAfterFailure swallow EInOutError; SettleJournal passes it on.
 */
#include "store/JournalParts.h"

#include "store/Steps.h"

namespace store::journalparts {

using namespace steps;

namespace {

void RemoveJournal(const std::string& path) {
  TByteFile j;
  j.Assign(path);
  j.RegularFilesOnly();
  j.NoFollow();
  j.Erase();
  CheckIO();
  // The erase changes the folder, so until that is synced a power cut could bring the name back.
  platform::SyncDirectoryOf(path);
  CheckIO();
}

void OpenJournal(TByteFile& journal, const std::string& path) {
  journal.Assign(path);
  journal.RegularFilesOnly();
  journal.NoFollow();
  journal.Reset();
}

}  // namespace

void DropJournal(TByteFile& journal, const std::string& path) {
  Consume();
  if (journal.IsOpen()) journal.Close();
  // A code left by the close would otherwise make RemoveJournal throw even after a good erase.
  Consume();
  try {
    RemoveJournal(path);
  } catch (const EInOutError&) {
  }
  Consume();
}

bool RollBackAfterFailure(const std::string& path,
                          const std::function<void(TByteFile&)>& writeBack) {
  Consume();
  TByteFile journal;
  try {
    OpenJournal(journal, path);
    CheckIO();
    writeBack(journal);
    journal.Close();
    CheckIO();
    RemoveJournal(path);
  } catch (const EInOutError&) {
    Consume();
    return false;
  }
  return true;
}

bool SettleJournal(const std::string& path, const std::function<bool(TByteFile&)>& settle) {
  TByteFile journal;
  OpenJournal(journal, path);
  CheckIO();
  try {
    if (!settle(journal)) {
      journal.Close();
      Consume();
      return false;
    }
    journal.Close();
    CheckIO();
  } catch (const EInOutError&) {
    journal.Close();
    Consume();
    throw;
  }
  RemoveJournal(path);
  return true;
}

}  // namespace store::journalparts
