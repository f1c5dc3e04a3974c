// The power-cut explorers' model of a run's file steps and of the disk under
// them. The recording shim logs every create, write, truncate, sync, rename
// and unlink below one run folder; from that log the explorers build every
// disk state a power cut can leave. What a completed sync made durable is
// there (a file's data and size by its fsync or fdatasync, the names of a
// folder by a sync of that folder); of everything else any part may have
// reached the disk or not, in any combination: a write whole, only the size
// it grew the file by (its new bytes zeros) and, where asked for, torn at its
// 512-byte sectors.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/Files.h"

namespace testsupport::powercut {

// The shim's numbers for the steps.
enum class Op : std::uint8_t { Create = 1, Write, Truncate, Sync, DirSync, Unlink, Rename };

inline const char* OpName(Op op) {
  switch (op) {
    case Op::Create: return "create";
    case Op::Write: return "write";
    case Op::Truncate: return "truncate";
    case Op::Sync: return "sync";
    case Op::DirSync: return "dirsync";
    case Op::Unlink: return "unlink";
    case Op::Rename: return "rename";
  }
  return "?";
}

struct Event {
  Op op{};
  std::string path, path2;  // relative to the run folder, which is ""
  std::int64_t at = 0;      // write offset, truncate length
  Bytes data;
  int inode = -1;           // the file a data step changes
  bool extends = false;     // a write that makes the file longer
};

// Steps that change a folder's names, made durable by a sync of that folder.
inline bool IsNamespace(Op op) { return op == Op::Create || op == Op::Unlink || op == Op::Rename; }

inline std::string ParentOf(const std::string& rel) {
  const std::size_t slash = rel.find_last_of('/');
  return slash == std::string::npos ? "" : rel.substr(0, slash);
}

// Files by their path in the run folder.
using Files = std::map<std::string, Bytes>;

struct File {
  Bytes bytes;
  std::int64_t size = 0;
};

struct Disk {
  std::map<std::string, int> names;
  std::map<int, File> files;
};

// The files there at the start are inodes 0, 1, ... in the order of their names.
inline Disk DiskOf(const Files& files) {
  Disk d;
  int inode = 0;
  for (const auto& [name, bytes] : files) {
    d.files[inode] = {bytes, static_cast<std::int64_t>(bytes.size())};
    d.names[name] = inode++;
  }
  return d;
}

// Reads the shim's log of a run below `run` that began on `start` and gives
// each data step the file it changes, as the names stood in the page cache
// at that moment.
inline std::vector<Event> ReadLog(const std::string& log, const std::string& run,
                                  const Disk& start) {
  const Bytes b = ReadBytes(log);
  std::size_t p = 0;
  auto take = [&](void* out, std::size_t n) {
    if (p + n > b.size()) throw std::runtime_error("truncated log");
    std::memcpy(out, b.data() + p, n);
    p += n;
  };
  const std::string prefix = run + "/";
  auto text = [&] {
    std::uint32_t n = 0;
    take(&n, 4);
    std::string s(n, '\0');
    if (n) take(s.data(), n);
    if (s.rfind(prefix, 0) == 0) s = s.substr(prefix.size());
    else if (s == run) s = "";
    return s;
  };
  std::map<std::string, int> names = start.names;
  std::map<int, std::int64_t> sizes;
  int inodes = 0;
  for (const auto& [inode, file] : start.files) {
    sizes[inode] = file.size;
    inodes = std::max(inodes, inode + 1);
  }
  std::vector<Event> events;
  while (p < b.size()) {
    Event e;
    std::uint8_t op = 0;
    take(&op, 1);
    e.op = static_cast<Op>(op);
    e.path = text();
    e.path2 = text();
    std::int64_t unused = 0;
    std::uint64_t len = 0;
    take(&e.at, 8);
    take(&unused, 8);
    take(&len, 8);
    e.data.resize(len);
    if (len) take(e.data.data(), len);
    switch (e.op) {
      case Op::Create:
        e.inode = inodes++;
        names[e.path] = e.inode;
        sizes[e.inode] = 0;
        break;
      case Op::Unlink: names.erase(e.path); break;
      case Op::Rename:
        if (names.count(e.path)) {
          names[e.path2] = names[e.path];
          names.erase(e.path);
        }
        break;
      case Op::DirSync: break;
      default:
        if (!names.count(e.path)) throw std::runtime_error("a step on an unknown file " + e.path);
        e.inode = names[e.path];
        if (e.op == Op::Write) {
          const std::int64_t end = e.at + static_cast<std::int64_t>(e.data.size());
          e.extends = end > sizes[e.inode];
          sizes[e.inode] = std::max(sizes[e.inode], end);
        } else if (e.op == Op::Truncate) {
          sizes[e.inode] = e.at;
        }
    }
    events.push_back(std::move(e));
  }
  return events;
}

// How much of a step reached the disk.
enum class Mode { Out, Full, SizeOnly, FirstHalf, SecondHalf, Alternate };

// Whether a write may also reach the disk torn at its sectors.
enum class Tearing { Whole, AtSectors };

struct Exploring {
  Tearing tearing = Tearing::Whole;
  // Every combination of the pending steps' modes while there are at most
  // this many; past that a sample (see Choices).
  std::size_t allUpTo = SIZE_MAX;
};

inline std::vector<std::pair<std::int64_t, std::int64_t>> Sectors(const Event& e) {
  std::vector<std::pair<std::int64_t, std::int64_t>> s;
  const std::int64_t end = e.at + static_cast<std::int64_t>(e.data.size());
  for (std::int64_t at = e.at; at < end;) {
    const std::int64_t next = std::min(end, (at / 512 + 1) * 512);
    s.emplace_back(at, next);
    at = next;
  }
  return s;
}

inline std::vector<Mode> ModesOf(const Event& e, Tearing tearing) {
  if (e.op == Op::Sync || e.op == Op::DirSync) return {Mode::Full};
  std::vector<Mode> m{Mode::Out, Mode::Full};
  if (e.op != Op::Write) return m;
  if (e.extends) m.push_back(Mode::SizeOnly);
  if (tearing == Tearing::AtSectors && Sectors(e).size() >= 2) {
    m.push_back(Mode::FirstHalf);
    m.push_back(Mode::SecondHalf);
    m.push_back(Mode::Alternate);
  }
  return m;
}

inline void Apply(Disk& d, const Event& e, Mode mode) {
  if (mode == Mode::Out) return;
  switch (e.op) {
    case Op::Create: d.names[e.path] = e.inode; break;
    case Op::Unlink: d.names.erase(e.path); break;
    case Op::Rename:
      if (d.names.count(e.path)) {
        d.names[e.path2] = d.names[e.path];
        d.names.erase(e.path);
      }
      break;
    case Op::Truncate: {
      File& f = d.files[e.inode];
      f.size = e.at;
      if (static_cast<std::int64_t>(f.bytes.size()) > e.at) f.bytes.resize(e.at);
      break;
    }
    case Op::Write: {
      File& f = d.files[e.inode];
      const auto sectors = Sectors(e);
      const std::size_t m = sectors.size();
      for (std::size_t k = 0; k < m; ++k) {
        bool in = mode == Mode::Full || (mode == Mode::FirstHalf && k < m / 2) ||
                  (mode == Mode::SecondHalf && k >= m / 2) || (mode == Mode::Alternate && k % 2 == 0);
        if (!in) continue;
        const auto [from, to] = sectors[k];
        if (static_cast<std::int64_t>(f.bytes.size()) < to) f.bytes.resize(to);
        std::copy(e.data.begin() + (from - e.at), e.data.begin() + (to - e.at), f.bytes.begin() + from);
      }
      // Torn or not, the size may have reached the disk; SizeOnly is the size alone.
      if (e.extends) f.size = std::max(f.size, e.at + static_cast<std::int64_t>(e.data.size()));
      break;
    }
    case Op::Sync:
    case Op::DirSync: break;
  }
}

// The files a state shows under their names.
inline Files Visible(const Disk& d) {
  Files out;
  for (const auto& [name, inode] : d.names) {
    auto it = d.files.find(inode);
    Bytes b = it == d.files.end() ? Bytes{} : it->second.bytes;
    b.resize(it == d.files.end() ? 0 : it->second.size);
    out[name] = std::move(b);
  }
  return out;
}

// The steps before `cut` that no completed sync before it made durable.
inline std::vector<std::size_t> Pending(const std::vector<Event>& ev, std::size_t cut) {
  std::vector<std::size_t> pending;
  for (std::size_t k = 0; k < cut; ++k) {
    if (ev[k].op == Op::Sync || ev[k].op == Op::DirSync) continue;
    bool durable = false;
    for (std::size_t j = k + 1; j < cut && !durable; ++j) {
      if (IsNamespace(ev[k].op))
        durable = ev[j].op == Op::DirSync && ev[j].path == ParentOf(ev[k].path);
      else
        durable = ev[j].op == Op::Sync && ev[j].inode == ev[k].inode;
    }
    if (!durable) pending.push_back(k);
  }
  return pending;
}

// How a state came about.
struct Cut {
  std::size_t steps = 0;             // the steps done before the power went
  std::vector<std::size_t> pending;  // those of them not yet durable
  std::vector<Mode> choice;          // how much of each pending one is on the disk
};

// The combinations of modes for the pending steps: all of them while they
// are few enough; otherwise every step in each of its modes with the others
// all out or all in, every prefix in program order, and a fixed random
// sample.
inline std::vector<std::vector<Mode>> Choices(const std::vector<Event>& ev,
                                              const std::vector<std::size_t>& pending,
                                              const Exploring& way) {
  std::vector<std::vector<Mode>> modes;
  std::size_t product = 1;
  for (auto k : pending) {
    modes.push_back(ModesOf(ev[k], way.tearing));
    product = std::min<std::size_t>(product * modes.back().size(), 1u << 20);
  }
  std::vector<std::vector<Mode>> out;
  const std::size_t n = pending.size();
  if (product <= way.allUpTo) {
    std::vector<std::size_t> idx(n, 0);
    for (;;) {
      std::vector<Mode> c(n);
      for (std::size_t j = 0; j < n; ++j) c[j] = modes[j][idx[j]];
      out.push_back(c);
      std::size_t j = 0;
      while (j < n && ++idx[j] == modes[j].size()) idx[j++] = 0;
      if (j == n) break;
    }
    return out;
  }
  for (Mode rest : {Mode::Out, Mode::Full}) {
    for (std::size_t j = 0; j < n; ++j)
      for (Mode m : modes[j]) {
        std::vector<Mode> c(n, rest);
        c[j] = m;
        out.push_back(c);
      }
  }
  for (std::size_t j = 0; j < n; ++j)
    for (Mode m : modes[j]) {
      std::vector<Mode> c(n, Mode::Out);
      std::fill(c.begin(), c.begin() + j, Mode::Full);
      c[j] = m;
      out.push_back(c);
    }
  std::mt19937 rng(4711);
  for (int r = 0; r < 256; ++r) {
    std::vector<Mode> c(n);
    for (std::size_t j = 0; j < n; ++j) c[j] = modes[j][rng() % modes[j].size()];
    out.push_back(c);
  }
  return out;
}

// Calls `visit` with every state a power cut during the steps `ev`, begun on
// `start`, can leave (a state may come more than once) and how it came
// about. Returns the number of crash points: before each step and after the
// last.
using Visit = std::function<void(const Files& state, const Cut& how)>;
inline long Explore(const std::vector<Event>& ev, const Disk& start, const Exploring& way,
                    const Visit& visit) {
  long crashPoints = 0;
  for (std::size_t cut = 0; cut <= ev.size(); ++cut) {
    ++crashPoints;
    Cut how{cut, Pending(ev, cut), {}};
    for (auto& choice : Choices(ev, how.pending, way)) {
      Disk d = start;
      std::size_t next = 0;
      for (std::size_t k = 0; k < cut; ++k) {
        Mode m = Mode::Full;
        if (next < how.pending.size() && how.pending[next] == k) m = choice[next++];
        Apply(d, ev[k], m);
      }
      how.choice = std::move(choice);
      visit(Visible(d), how);
    }
  }
  return crashPoints;
}

// How a state came about, for a failure's message.
inline std::string Describe(const std::vector<Event>& ev, const Cut& how) {
  std::string s = "after " + std::to_string(how.steps) + " steps, pending";
  for (std::size_t j = 0; j < how.pending.size(); ++j)
    s += std::string(" ") + OpName(ev[how.pending[j]].op) + " " + ev[how.pending[j]].path + ":" +
         std::to_string(static_cast<int>(how.choice[j]));
  return s;
}

}  // namespace testsupport::powercut
