#include "store/CutPath.h"

namespace store {

std::string CutPath(const std::string& path) {
  // Paths of this system use "/"; the backslash rule wins whenever one is there.
  const char sep = path.find('\\') != std::string::npos ? '\\' : '/';
  const std::size_t first = path.find(sep);
  if (first == std::string::npos) return path;  // a bare name shows itself
  const std::string head = path.substr(0, first + 1);
  // The last character is never looked at, so a trailing separator stays.
  if (path.size() < 2) return head;
  const std::size_t last = path.find_last_of(sep, path.size() - 2);
  if (last == std::string::npos) return head;
  return head + ".." + path.substr(last);
}

}  // namespace store
