// The whole records of a file in segments, worked on by several threads and
// handed on in file order, so that a large file's output streams with memory
// bounded by the number of threads, not by the number of records.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "report/Reader.h"

namespace report {

inline constexpr std::size_t kSegmentRecords = 8192;

// Threads worth starting for a file of this many records, at most `most`
// and no more than the cores; 1 for small files, where a thread would cost
// more than it saves.
int WorkerCount(std::int64_t records, int most);
// Where this was measured, the totals gained up to six threads and the
// spreadsheet lines up to four; more were slower, not faster.
inline constexpr int kSummaryWorkers = 6;
inline constexpr int kLineWorkers = 4;

// produce(worker, slot, bytes, count, firstIndex) fills one of slots with the
// outcome of count records; consume(slot) takes the slots back in file order
// on the calling thread. slots must be at least as many as the workers.
// False with a message when a read failed; nothing after it is consumed.
template <class Slot, class Produce, class Consume>
bool RunSegments(const TRecordReader& reader, int workers, std::vector<Slot>& slots,
                 Produce&& produce, Consume&& consume, std::string& error) {
  const std::int64_t records = reader.RecordCount();
  const auto S = static_cast<std::int64_t>(kSegmentRecords);
  const std::int64_t segments = (records + S - 1) / S;
  if (workers <= 1) {
    std::vector<std::uint8_t> buf(kSegmentRecords * store::RecordSize);
    for (std::int64_t seg = 0; seg < segments; ++seg) {
      const std::int64_t first = seg * S;
      const auto count = static_cast<std::size_t>(std::min(S, records - first));
      const long got = reader.ReadRecordsAt(first, count, buf.data(), error);
      if (got < 0) return false;
      produce(0, slots[0], static_cast<const std::uint8_t*>(buf.data()),
              static_cast<std::size_t>(got), first);
      consume(slots[0]);
    }
    return true;
  }

  const auto K = static_cast<std::int64_t>(slots.size());
  std::mutex m;
  std::condition_variable cv;
  std::int64_t next = 0;      // the next segment to claim
  std::int64_t consumed = 0;  // segments handed to consume
  std::vector<std::int64_t> ready(slots.size(), -1);  // the segment a slot holds
  bool stop = false;
  std::string failure;

  auto work = [&](int w) {
    std::vector<std::uint8_t> buf(kSegmentRecords * store::RecordSize);
    for (;;) {
      std::int64_t seg;
      {
        std::unique_lock<std::mutex> lock(m);
        // A segment's slot is free once the one K before it was consumed.
        cv.wait(lock, [&] { return stop || next >= segments || next < consumed + K; });
        if (stop || next >= segments) return;
        seg = next++;
      }
      const std::int64_t first = seg * S;
      const auto count = static_cast<std::size_t>(std::min(S, records - first));
      std::string err;
      const long got = reader.ReadRecordsAt(first, count, buf.data(), err);
      Slot& slot = slots[static_cast<std::size_t>(seg % K)];
      if (got >= 0) produce(w, slot, static_cast<const std::uint8_t*>(buf.data()),
                            static_cast<std::size_t>(got), first);
      {
        std::lock_guard<std::mutex> lock(m);
        if (got < 0 && failure.empty()) {
          failure = err;
          stop = true;
        }
        ready[static_cast<std::size_t>(seg % K)] = seg;
      }
      cv.notify_all();
    }
  };

  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) threads.emplace_back(work, w);
  for (std::int64_t seg = 0; seg < segments; ++seg) {
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return stop || ready[static_cast<std::size_t>(seg % K)] == seg; });
      if (stop) break;
    }
    consume(slots[static_cast<std::size_t>(seg % K)]);
    {
      std::lock_guard<std::mutex> lock(m);
      consumed = seg + 1;
      ready[static_cast<std::size_t>(seg % K)] = -1;
    }
    cv.notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(m);
    stop = true;
  }
  cv.notify_all();
  for (auto& t : threads) t.join();
  if (!failure.empty()) {
    error = failure;
    return false;
  }
  return true;
}

// The same without an order: produce(worker, bytes, count, firstIndex) for
// every segment, in any order, on any worker; nothing waits for a consumer.
template <class Produce>
bool RunSegmentsUnordered(const TRecordReader& reader, int workers, Produce&& produce,
                          std::string& error) {
  const std::int64_t records = reader.RecordCount();
  const auto S = static_cast<std::int64_t>(kSegmentRecords);
  const std::int64_t segments = (records + S - 1) / S;
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex m;
  std::string failure;
  auto work = [&](int w) {
    std::vector<std::uint8_t> buf(kSegmentRecords * store::RecordSize);
    for (std::int64_t seg; !failed && (seg = next++) < segments;) {
      const std::int64_t first = seg * S;
      const auto count = static_cast<std::size_t>(std::min(S, records - first));
      std::string err;
      const long got = reader.ReadRecordsAt(first, count, buf.data(), err);
      if (got < 0) {
        std::lock_guard<std::mutex> lock(m);
        if (!failed.exchange(true)) failure = err;
        return;
      }
      produce(w, static_cast<const std::uint8_t*>(buf.data()), static_cast<std::size_t>(got), first);
    }
  };
  if (workers <= 1) {
    work(0);
  } else {
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w) threads.emplace_back(work, w);
    work(0);  // the calling thread is one of the workers
    for (auto& t : threads) t.join();
  }
  if (failed) {
    error = failure;
    return false;
  }
  return true;
}

}  // namespace report
