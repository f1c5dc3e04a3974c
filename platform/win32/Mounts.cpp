#include "platform/Mounts.h"

namespace platform {

// Windows has no mount table to read, and its SMB client leaves a lock to
// the server, which grants it or refuses it for every client alike: the
// folder is taken as it is, and the store's own steps report what fails.
TFolderVerdict JudgeFolderOf(const std::string&) { return {}; }

// Only asked for folders judged remote, which none is here.
bool FreshRead(const std::string&, long long, std::size_t, std::vector<unsigned char>& out,
               long long& size) {
  out.clear();
  size = -1;
  return false;
}

}  // namespace platform
