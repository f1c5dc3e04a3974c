/*
 * Reads a database file through a descriptor of its own, either in sequence with ReadBlock or at a
 * chosen record with ReadRecordsAt. Open must succeed first: it refuses anything but a regular
 * file, notes the size, reads the head and turns away a file that ends in a deletion footer. It
 * does not judge the signature, so the caller has to ask HasSignature. Failures come back as a
 * German text in the error argument, along with false or -1.
 */
#include "report/Reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace report {

std::string FileErrorText(int err) {
  switch (err) {
    case ENOENT: return "Datei nicht gefunden";
    case EACCES:
    case EPERM: return "keine Leseberechtigung";
    case EISDIR: return "ist ein Verzeichnis, keine Datei";
    case ENOTDIR: return "ein Teil des Pfades ist kein Verzeichnis";
    case ENAMETOOLONG: return "Dateiname zu lang";
    case ELOOP: return "zu viele symbolische Verweise";
    case EMFILE:
    case ENFILE: return "zu viele offene Dateien";
    case EIO: return "Ein-/Ausgabefehler beim Lesen";
    default: return std::string("Lesefehler (") + std::strerror(err) + ")";
  }
}

TRecordReader::~TRecordReader() { Close(); }

// Setting fd_ to -1 makes a second call harmless, as when the destructor follows an explicit
// Close. Otherwise it could close a number the system has since given to another file.
void TRecordReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buf_ = {};
}

bool TRecordReader::Open(const std::string& path, std::string& error) {
  // Lets one reader be used for several files in turn without leaking the earlier descriptor.
  Close();
  if (path.empty()) {
    error = "leerer Dateiname";
    return false;
  }
  // Non-blocking, so that a named pipe given by mistake cannot hang the open.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = FileErrorText(errno);
    return false;
  }
  // Asks the open descriptor, not the path, so the answer concerns the very file that will be read
  // even if the name is given to another one meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // The text is made before close, which may change errno.
    error = FileErrorText(errno);
    ::close(fd);
    return false;
  }
  // Opening a directory for reading succeeds, so the error has to be supplied here.
  if (S_ISDIR(st.st_mode)) {
    error = FileErrorText(EISDIR);
    ::close(fd);
    return false;
  }
  // The record count and positioned reads rest on a fixed size, which a pipe or device does not
  // offer.
  if (!S_ISREG(st.st_mode)) {
    error = "keine gewöhnliche Datei";
    ::close(fd);
    return false;
  }
  // Back to blocking reads for a regular file.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  // A snapshot: RecordCount and TailBytesBySize work from it and do not see later growth.
  size_ = st.st_size;
  headLength_ = 0;
  while (headLength_ < sizeof head_) {
    ssize_t n = ::read(fd_, head_ + headLength_, sizeof head_ - headLength_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = FileErrorText(errno);
      Close();
      return false;
    }
    // A file shorter than the head is no error here; headLength_ stays short and HasSignature then
    // answers false.
    if (n == 0) break;
    headLength_ += static_cast<std::size_t>(n);
  }
  // While a deletion runs, or after one was broken off, the file holds a
  // copy of its tail and a footer past its records; read now, they would
  // count as records.
  std::uint8_t last[store::DeletionFooterSize];
  // The size test keeps the offset from going negative. pread leaves the file position alone, so
  // ReadBlock still starts right after the head.
  if (size_ >= static_cast<std::int64_t>(sizeof last) &&
      ::pread(fd_, last, sizeof last, size_ - static_cast<off_t>(sizeof last)) ==
          static_cast<ssize_t>(sizeof last) &&
      store::EndsInDeletionFooter(last, size_)) {
    error = "eine Löschung ist im Gang oder wurde unterbrochen; Horalind bringt die Datei "
            "beim nächsten Öffnen in Ordnung";
    Close();
    return false;
  }
  return true;
}

bool TRecordReader::HasSignature() const {
  return headLength_ == sizeof head_ &&
         std::equal(head_, head_ + sizeof head_, std::begin(store::Signature));
}

// A file no longer than its signature has no records, and the test also avoids a negative count.
// The division drops an incomplete last record: three records and half of a fourth count as 3, and
// TailBytesBySize returns the bytes of that half.
std::int64_t TRecordReader::RecordCount() const {
  return size_ > store::SignatureSize ? (size_ - store::SignatureSize) / store::RecordSize : 0;
}

std::size_t TRecordReader::TailBytesBySize() const {
  return size_ > store::SignatureSize
             ? static_cast<std::size_t>((size_ - store::SignatureSize) % store::RecordSize)
             : 0;
}

// buf must have room for count whole records, and first counts from 0, so record 0 begins right
// behind the signature. Returns the number of complete records read, fewer than count or 0 near
// the end of the file, or -1 with error set. The file position does not move, so calls can be
// mixed with ReadBlock.
long TRecordReader::ReadRecordsAt(std::int64_t first, std::size_t count, std::uint8_t* buf,
                                  std::string& error) const {
  const std::size_t want = count * store::RecordSize;
  const off_t at = store::SignatureSize + static_cast<off_t>(first) * store::RecordSize;
  std::size_t done = 0;
  while (done < want) {
    ssize_t n = ::pread(fd_, buf + done, want - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = FileErrorText(errno);
      return -1;
    }
    if (n == 0) break;  // the file became shorter
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done / store::RecordSize);
}

// Returns bytes, not records: 0 at the end of the file or when none is open, -1 on an error. New
// data lands behind the first carry_ bytes, which stay in place and are not part of the returned
// count.
long TRecordReader::ReadBlock(std::string& error) {
  if (fd_ < 0) return 0;
  // The buffer is made on first use, so a reader that only calls ReadRecordsAt does without it.
  if (buf_.empty()) buf_.resize(kBlockRecords * store::RecordSize);
  for (;;) {
    ssize_t n = ::read(fd_, buf_.data() + carry_, buf_.size() - carry_);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    error = FileErrorText(errno);
    return -1;
  }
}

}  // namespace report
