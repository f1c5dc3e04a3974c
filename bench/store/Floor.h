// The floor of a deletion that survives a power cut: the least I/O the
// store's guarantee allows, straight on the system calls. It reads the bytes
// from the deleted record on once, writes them once into a journal with the
// same header and checksums, waits for the journal and its directory, moves
// the tail down in one write, cuts, waits for the file, removes the journal
// and waits for the directory: the same four waits as DeleteRecord.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TFloorDelete {
 public:
  // The database at path, held open like the browser's handle.
  explicit TFloorDelete(const std::string& path);
  ~TFloorDelete();
  // Removes the record at byte `at` from a file of `size` bytes.
  void Run(std::int64_t at, std::int64_t size);

 private:
  std::string journal_;
  int fd_ = -1;
  int dir_ = -1;
  std::vector<std::uint8_t> buf_;
};
