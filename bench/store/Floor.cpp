/*
 * Deletes one 8-byte record from a file, with a journal written first. The constructor opens the
 * file and its directory, and each Run uses both descriptors again. A Run leaves the file 8 bytes
 * shorter, so the caller must pass the new size next time. A failed step throws and skips the
 * rest, which can leave the journal in place.
 */
#include "Floor.h"

#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace {

constexpr std::size_t kHeader = 48;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("floor: ") + what + ": " + std::strerror(errno));
}

// Lowest byte first on any host: 258 becomes 02 01 and six zero bytes.
void Put(std::uint8_t* p, std::uint64_t v) {
  for (int j = 0; j < 8; ++j) p[j] = static_cast<std::uint8_t>(v >> (8 * j));
}

}  // namespace

TFloorDelete::TFloorDelete(const std::string& path) : journal_(path + "-journal") {
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  Check(fd_ >= 0, "open");
  const std::string dir = std::filesystem::path(path).parent_path().string();
  dir_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Check(dir_ >= 0, "open directory");
}

TFloorDelete::~TFloorDelete() {
  ::close(fd_);
  ::close(dir_);
}

void TFloorDelete::Run(std::int64_t at, std::int64_t size) {
  const auto length = static_cast<std::size_t>(size - at);
  // Allocated per run, as the store does, so that both pay for fresh pages.
  buf_.assign(kHeader + length, 0);
  std::uint8_t* const data = buf_.data() + kHeader;
  Check(::pread(fd_, data, length, at) == static_cast<ssize_t>(length), "read");
  static const std::uint8_t magic[8] = {0xA7, 'H', 'o', 'r', 'J', 'r', 'n', 0x1A};
  std::memcpy(buf_.data(), magic, 8);
  Put(buf_.data() + 8, static_cast<std::uint64_t>(size));
  Put(buf_.data() + 16, static_cast<std::uint64_t>(at));
  Put(buf_.data() + 24, length);
  Put(buf_.data() + 32, XXH3_64bits(data, length));
  // Covers the five fields before it, the data's checksum included, so it must be computed last.
  Put(buf_.data() + 40, XXH3_64bits(buf_.data(), 40));
  const int j = ::open(journal_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  Check(j >= 0, "create journal");
  Check(::pwrite(j, buf_.data(), buf_.size(), 0) == static_cast<ssize_t>(buf_.size()), "write journal");
  Check(::fdatasync(j) == 0, "sync journal");
  ::close(j);
  Check(::fsync(dir_) == 0, "sync directory");
  const std::size_t tail = length - 8;
  // With size 1000 and at 200, length is 800: 792 bytes go to offset 200 and the file is cut to
  // 992. For the last record tail is 0 and only the cut matters.
  Check(::pwrite(fd_, data + 8, tail, at) == static_cast<ssize_t>(tail), "move");
  Check(::ftruncate(fd_, size - 8) == 0, "cut");
  Check(::fdatasync(fd_) == 0, "sync");
  Check(::unlink(journal_.c_str()) == 0, "remove journal");
  Check(::fsync(dir_) == 0, "sync directory");
}
