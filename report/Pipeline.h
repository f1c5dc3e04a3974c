// The one road of every command: the files one at a time, each record of a
// file through the filter into the command's writer.
//
// A writer has Begin(files), BeginFile(file, view), Record(record, number),
// DropFile() (the file is read again), EndFile(file, view) and End(), which
// gives the exit status.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ReadOnly.h"
#include "report/Dates.h"
#include "report/Options.h"
#include "report/Output.h"
#include "store/View.h"

namespace report {

// Messages to stderr, one line each, sent at once.
class TMessages {
 public:
  explicit TMessages(int fd) : fd_(fd) {}
  void Error(const std::string& text) const;
  void Warning(const std::string& text) const { Error("Warnung: " + text); }
  void FileError(const std::string& shown, const std::string& text) const {
    Error(shown + ": " + text);
  }

 private:
  int fd_;
};

// The German text of a failed system call.
std::string SystemText(int err);

// The record's date as a day number, when it is a real date.
struct TRecordDate {
  bool Real = false;
  int Year = 0;
  std::int64_t Day = 0;
};
TRecordDate DateOf(const store::TTimeRecord& r, int pivot);

class TFilter {
 public:
  explicit TFilter(const TOptions& o);
  bool Pass(const store::TTimeRecord& r) {
    if (someUsers_ && !users_[r.User]) return false;
    if (!dated_) return true;
    const TRecordDate d = DateOf(r, pivot_);
    if (!d.Real) ++Undated;
    return d.Real && d.Day >= from_ && d.Day <= to_;
  }
  // Records left out because their date is no real date.
  std::int64_t Undated = 0;

 private:
  std::array<bool, 256> users_;
  bool someUsers_, dated_;
  int pivot_;
  std::int64_t from_ = INT64_MIN, to_ = INT64_MAX;
};

// Standard input, a named pipe or a device such as /dev/stdin: opened once
// and read on from where the test left it.
struct THeldInput {
  THeldInput() = default;
  THeldInput(const THeldInput&) = delete;
  THeldInput& operator=(const THeldInput&) = delete;
  ~THeldInput();
  store::TView View;
  int Fd = -1;  // owned; -1 for standard input
};

struct TFileInfo {
  std::string Path;   // as given; "-" is standard input
  std::string Shown;  // as tables and messages show it
  std::int64_t Records = 0;  // by the size seen when it was tested
  bool Stream = false;       // a pipe: its records are not known beforehand
  std::shared_ptr<THeldInput> Held;
};

// The files given, each once: a file named again (by another path, a link)
// is left out with a warning.
std::vector<std::string> DistinctFiles(const std::vector<std::string>& paths, const TMessages& msg);
// Opens path into own, or a stream or standard input into held; v is the
// view opened. 0 or the errno value.
int OpenView(const std::string& path, store::TView& own, std::shared_ptr<THeldInput>& held,
             store::TView*& v);
// Opens and tests every file before anything is written, so that a bad one
// among several leaves no partial result. False after the messages. The
// last file tested stays open in own, for OpenFile to read on.
bool TestFiles(const TOptions& o, std::vector<TFileInfo>& files, store::TView& own,
               const TMessages& msg);
// Opens the file for reading, or says why not.
bool OpenFile(const TFileInfo& f, store::TView& own, store::TView*& view, const TMessages& msg);
// The warnings after a file: a torn tail, records left out for their date.
void AfterFile(const TFileInfo& f, std::size_t tail, std::int64_t undated, const TMessages& msg);
// What is said when the file would not keep still.
void SayChanged(const TFileInfo& f, const store::TView& v, const TMessages& msg);
// Flushes the output; a failure turns the status into 2.
int FinishOutput(TOutput& out, const TMessages& msg, int status);

inline constexpr int kReadAttempts = 5;

// Reads one file into the writer, again when another program changed it
// meanwhile and nothing of it has left the output yet. False after a message,
// and at once when the output failed (its message is FinishOutput's).
// check reports a torn tail itself and wants no warning of it.
template <class Writer>
bool ReadFile(const TFileInfo& f, store::TView& v, TFilter& filter, TOutput& out, Writer& w,
              const TMessages& msg, bool warn = true) {
  for (int attempt = 1;; ++attempt) {
    const TOutput::TMark mark = out.Mark();
    filter.Undated = 0;
    w.BeginFile(f, v);
    std::int64_t number = 0;
    // A file with a deletion's marker is not worth reading yet.
    const bool marked = v.BrokenOffDeletion();
    while (!marked) {
      const std::uint8_t* b;
      std::size_t n;
      if (const int err = v.Next(b, n)) {
        msg.FileError(f.Shown, SystemText(err));
        return false;
      }
      if (n == 0) break;
      for (const std::uint8_t* end = b + n * store::RecordSize; b != end; b += store::RecordSize, ++number) {
        const store::TTimeRecord r = store::DecodeRecord(b);
        if (filter.Pass(r)) w.Record(r, number);
      }
      // Nobody takes the output: the rest of the file is not worth reading.
      if (out.Failed()) return false;
    }
    if (!marked && v.Unchanged() && !v.BrokenOffDeletion()) break;
    if (v.IsStream() || attempt == kReadAttempts || !out.Rewind(mark)) {
      SayChanged(f, v, msg);
      return false;
    }
    w.DropFile();
    // A deletion or a save is over within milliseconds; wait a little longer each time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20L << (attempt - 1)));
    if (const int err = v.Restart()) {
      msg.FileError(f.Shown, SystemText(err));
      return false;
    }
  }
  if (warn) AfterFile(f, v.TailBytes(), filter.Undated, msg);
  w.EndFile(f, v);
  return true;
}

// list, summary and csv: every file tested first, then read one by one.
template <class Writer>
int Run(const TOptions& o, TOutput& out, const TMessages& msg, Writer& w) {
  std::vector<TFileInfo> files;
  store::TView own;
  if (!TestFiles(o, files, own, msg)) return 2;
  TFilter filter(o);
  w.Begin(files);
  for (const TFileInfo& f : files) {
    store::TView* v = nullptr;
    // What is still in the buffer of a failed file is not sent.
    if (!OpenFile(f, own, v, msg) || !ReadFile(f, *v, filter, out, w, msg))
      return out.Failed() ? FinishOutput(out, msg, 2) : 2;
    own.Close();
  }
  return FinishOutput(out, msg, w.End());
}

}  // namespace report
