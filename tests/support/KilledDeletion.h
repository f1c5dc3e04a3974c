// A deletion of record 0 in a child process that the fault seam kills at
// one of its write-side steps, for tests of what a broken-off deletion
// leaves for its readers.
#pragma once

#include <string>

#include "store/Store.h"
#include "support/KilledAt.h"

namespace testsupport {

using TDeletionEnd = TKilledEnd;

inline TDeletionEnd DeleteFirstKilledAt(const std::string& path, long point) {
  return RunKilledAt(point, [&] {
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, path);
    store::DeleteRecord(f, 0, store::CountRecords(f));
    store::CloseDatabaseFile(f);
  });
}

}  // namespace testsupport
