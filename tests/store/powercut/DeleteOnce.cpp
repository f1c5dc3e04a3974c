// Deletes record i of n from a database, the way the record browser does:
// open, delete, close; without i and n only opens and closes it, which
// settles a deletion a crash broke off; with --create creates it, with
// --append saves one record into it. Run under the power-cut explorer's
// recording shim and under a shim that fails a sync.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/InOut.h"
#include "store/Store.h"

int main(int argc, char** argv) {
  const bool create = argc == 3 && std::strcmp(argv[2], "--create") == 0;
  const bool append = argc == 3 && std::strcmp(argv[2], "--append") == 0;
  if (argc != 4 && argc != 2 && !create && !append) {
    std::fprintf(stderr, "usage: %s DATABASE [I N | --create | --append]\n", argv[0]);
    return 2;
  }
  if (create) return store::CreateDatabaseFile(argv[1]) == 0 ? 0 : 1;
  try {
    if (append) {
      store::AppendRecord(argv[1], store::TTimeRecord{9, 10, 11, 12, 13, 14, 15, 16});
      return 0;
    }
    store::TDatabaseHandle f;
    store::OpenDatabaseFile(f, argv[1]);
    if (argc == 4) store::DeleteRecord(f, std::atoll(argv[2]), std::atoll(argv[3]));
    store::CloseDatabaseFile(f);
  } catch (const platform::EInOutError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
