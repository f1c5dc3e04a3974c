// Deletes record i of n from a database, the way the record browser does:
// open, delete, close; without i and n only opens and closes it, which
// settles a deletion a crash broke off; with --create creates it, with
// --append saves one record into it. "change I HEX" replaces record i with
// the 8 bytes HEX, "restore I HEX" puts the bytes HEX back at record i, as
// the browser's corrections do. Run under the power-cut explorer's recording
// shim and under a shim that fails a sync.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/InOut.h"
#include "store/Correction.h"
#include "store/Store.h"

namespace {

std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> b;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
    b.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  const bool correction =
      argc == 5 && (std::strcmp(argv[2], "change") == 0 || std::strcmp(argv[2], "restore") == 0);
  const bool create = argc == 3 && std::strcmp(argv[2], "--create") == 0;
  const bool append = argc == 3 && std::strcmp(argv[2], "--append") == 0;
  if (argc != 4 && argc != 2 && !create && !append && !correction) {
    std::fprintf(stderr, "usage: %s DATABASE [I N | --create | --append | change I HEX | restore I HEX]\n",
                 argv[0]);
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
    if (correction) {
      const std::vector<std::uint8_t> bytes = FromHex(argv[4]);
      if (argv[2][0] == 'c')
        store::ReplaceRecord(f, std::atoll(argv[3]), store::DecodeRecord(bytes.data()));
      else
        store::RestoreRecord(f, std::atoll(argv[3]), bytes);
    } else if (argc == 4) {
      store::DeleteRecord(f, std::atoll(argv[2]), std::atoll(argv[3]));
    }
    store::CloseDatabaseFile(f);
  } catch (const platform::EInOutError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
