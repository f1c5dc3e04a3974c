// Deletes record i of n from a database, the way the record browser does:
// open, delete, close; without i and n only opens and closes it, which
// settles a deletion a crash broke off; with --create creates it. Run by the
// power-cut explorer under its recording shim.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/InOut.h"
#include "store/Store.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 2 && !(argc == 3 && std::strcmp(argv[2], "--create") == 0)) {
    std::fprintf(stderr, "usage: %s DATABASE [I N | --create]\n", argv[0]);
    return 2;
  }
  if (argc == 3) return store::CreateDatabaseFile(argv[1]) == 0 ? 0 : 1;
  try {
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
