// Power cuts. A real deletion runs in a child process under a shim that
// records every create, write, truncate, sync, rename and unlink it makes in
// the database's directory. From that record the test builds every disk
// state a power cut can leave: what a completed sync made durable is there
// (a file's data and size by its fdatasync or fsync, the directory's names
// by a sync of the directory), and of everything else any part may have
// reached the disk or not, in any combination: a write whole, torn at its
// 512-byte sectors, or only the size it grew the file by (the new bytes
// then read as zeros, as on a file system that puts a size change on the
// disk apart from the data). One store open on each state must leave the
// database as it was or without the record, byte for byte, and nothing else
// in the directory. The same holds for a power cut while that open settles
// a state: it is recorded and explored the same way.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "OldFooterFiles.h"
#include "StoreFiles.h"

namespace storetest {
namespace {

enum class Op : std::uint8_t { Create = 1, Write, Truncate, Sync, DirSync, Unlink, Rename };

struct Event {
  Op op{};
  std::string name, name2;  // file names within the directory
  std::int64_t a = 0;       // write offset, truncate length
  Bytes data;
  int inode = -1;           // the file a data step changes
  bool extends = false;     // a write that makes the file longer
  std::int64_t sizeAfter = 0;
};

const char* OpName(Op op) {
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

bool IsNamespace(Op op) { return op == Op::Create || op == Op::Unlink || op == Op::Rename; }

std::string Base(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The files of the directory by name; the first of them, the database.
using Files = std::map<std::string, Bytes>;

// Reads the shim's log and gives each data step the file it changes, as the
// names stood in the page cache at that moment. The files there at the start
// are inodes 0, 1, ... in the order of their names.
std::vector<Event> ReadLog(const std::string& log, const Files& initial) {
  const Bytes b = ReadBytes(log);
  std::size_t p = 0;
  auto take = [&](void* out, std::size_t n) {
    if (p + n > b.size()) throw std::runtime_error("truncated log");
    std::memcpy(out, b.data() + p, n);
    p += n;
  };
  auto text = [&] {
    std::uint32_t n = 0;
    take(&n, 4);
    std::string s(n, '\0');
    if (n) take(s.data(), n);
    return s;
  };
  std::map<std::string, int> names;
  std::map<int, std::int64_t> sizes;
  int inodes = 0;
  for (const auto& [name, bytes] : initial) {
    sizes[inodes] = static_cast<std::int64_t>(bytes.size());
    names[name] = inodes++;
  }
  std::vector<Event> events;
  while (p < b.size()) {
    Event e;
    std::uint8_t op = 0;
    take(&op, 1);
    e.op = static_cast<Op>(op);
    e.name = Base(text());
    e.name2 = text();
    if (!e.name2.empty()) e.name2 = Base(e.name2);
    std::int64_t unused = 0;
    std::uint64_t len = 0;
    take(&e.a, 8);
    take(&unused, 8);
    take(&len, 8);
    e.data.resize(len);
    if (len) take(e.data.data(), len);
    switch (e.op) {
      case Op::Create:
        e.inode = inodes++;
        names[e.name] = e.inode;
        sizes[e.inode] = 0;
        break;
      case Op::Unlink: names.erase(e.name); break;
      case Op::Rename:
        if (names.count(e.name)) {
          names[e.name2] = names[e.name];
          names.erase(e.name);
        }
        break;
      case Op::DirSync: break;
      default:
        if (!names.count(e.name)) throw std::runtime_error("step on an unknown file " + e.name);
        e.inode = names[e.name];
        if (e.op == Op::Write) {
          const std::int64_t end = e.a + static_cast<std::int64_t>(e.data.size());
          e.extends = end > sizes[e.inode];
          sizes[e.inode] = std::max(sizes[e.inode], end);
        } else if (e.op == Op::Truncate) {
          sizes[e.inode] = e.a;
        }
        e.sizeAfter = sizes[e.inode];
    }
    events.push_back(std::move(e));
  }
  return events;
}

// How much of a step reached the disk.
enum class Mode { Out, Full, SizeOnly, FirstHalf, SecondHalf, Alternate };

struct File {
  Bytes bytes;
  std::int64_t size = 0;
};

struct Disk {
  std::map<std::string, int> names;
  std::map<int, File> files;
};

std::vector<std::pair<std::int64_t, std::int64_t>> Sectors(const Event& e) {
  std::vector<std::pair<std::int64_t, std::int64_t>> s;
  const std::int64_t end = e.a + static_cast<std::int64_t>(e.data.size());
  for (std::int64_t at = e.a; at < end;) {
    const std::int64_t next = std::min(end, (at / 512 + 1) * 512);
    s.emplace_back(at, next);
    at = next;
  }
  return s;
}

std::vector<Mode> ModesOf(const Event& e) {
  if (e.op == Op::Sync || e.op == Op::DirSync) return {Mode::Full};
  if (e.op != Op::Write) return {Mode::Out, Mode::Full};
  std::vector<Mode> m{Mode::Out, Mode::Full};
  if (e.extends) m.push_back(Mode::SizeOnly);
  if (Sectors(e).size() >= 2) {
    m.push_back(Mode::FirstHalf);
    m.push_back(Mode::SecondHalf);
    m.push_back(Mode::Alternate);
  }
  return m;
}

void Apply(Disk& d, const Event& e, Mode mode) {
  if (mode == Mode::Out) return;
  switch (e.op) {
    case Op::Create: d.names[e.name] = e.inode; break;
    case Op::Unlink: d.names.erase(e.name); break;
    case Op::Rename:
      if (d.names.count(e.name)) {
        d.names[e.name2] = d.names[e.name];
        d.names.erase(e.name);
      }
      break;
    case Op::Truncate: {
      File& f = d.files[e.inode];
      f.size = e.a;
      if (static_cast<std::int64_t>(f.bytes.size()) > e.a) f.bytes.resize(e.a);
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
        std::copy(e.data.begin() + (from - e.a), e.data.begin() + (to - e.a), f.bytes.begin() + from);
      }
      // Torn or not, the size may have reached the disk; SizeOnly is the size alone.
      if (e.extends) f.size = std::max(f.size, e.a + static_cast<std::int64_t>(e.data.size()));
      break;
    }
    case Op::Sync:
    case Op::DirSync: break;
  }
}

// The files a state shows under their names.
Files Visible(const Disk& d) {
  Files out;
  for (const auto& [name, inode] : d.names) {
    auto it = d.files.find(inode);
    Bytes b = it == d.files.end() ? Bytes{} : it->second.bytes;
    b.resize(it == d.files.end() ? 0 : it->second.size);
    out[name] = std::move(b);
  }
  return out;
}

struct Counts {
  long crashPoints = 0;
  long states = 0;  // distinct ones
  long bad = 0;
  bool zeroGrowthSeen = false;  // the database longer than before, its new bytes zero
};

std::string How(const std::vector<Event>& ev, std::size_t cut,
                const std::vector<std::size_t>& pending, const std::vector<Mode>& choice) {
  std::string how = "after " + std::to_string(cut) + " steps, pending";
  for (std::size_t j = 0; j < pending.size(); ++j)
    how += std::string(" ") + OpName(ev[pending[j]].op) + " " + ev[pending[j]].name + ":" +
           std::to_string(static_cast<int>(choice[j]));
  return how;
}

struct CutCase {
  std::int64_t n;
  std::int64_t i;
};

void Print(const char* what, const CutCase& cc, std::size_t count, const char* of,
           const Counts& c) {
  std::printf("%s, %lld records, delete %lld: %zu %s, %ld crash points, %ld states, %ld not "
              "old or new%s\n",
              what, static_cast<long long>(cc.n), static_cast<long long>(cc.i), count, of,
              c.crashPoints, c.states, c.bad, c.zeroGrowthSeen ? ", zero-filled growth seen" : "");
}

class PowerCutTest : public StoreTest {
 protected:
  // Puts the files into a fresh directory `run`, runs the store program on
  // its database under the shim (a deletion of record i of n, or with n 0
  // just an open and a close) and returns what it did.
  std::vector<Event> Record(const Files& initial, std::int64_t i, std::int64_t n,
                            bool create = false) {
    if (create) return Record(initial, {"--create"});
    if (n == 0) return Record(initial, {});
    return Record(initial, {std::to_string(i), std::to_string(n)});
  }
  // The same with the store program's own arguments after the database.
  std::vector<Event> Record(const Files& initial, const std::vector<std::string>& args) {
    const std::string run = dir.File("run");
    std::filesystem::remove_all(run);
    std::filesystem::create_directory(run);
    for (const auto& [name, bytes] : initial) WriteBytes(run + "/" + name, bytes);
    const std::string db = run + "/ZEIT.TDB";
    const std::string log = dir.File("log");
    std::filesystem::remove(log);
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("LD_PRELOAD", POWERCUT_SHIM, 1);
      setenv("POWERCUT_DIR", run.c_str(), 1);
      setenv("POWERCUT_LOG", log.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(POWERCUT_DELETE), const_cast<char*>(db.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(POWERCUT_DELETE, argv.data());
      _exit(127);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    auto events = ReadLog(log, initial);
    lastResult = ReadBytes(db);
    std::filesystem::remove_all(run);
    return events;
  }

  // Every state a power cut after `cut` steps can leave, each recovered once.
  Bytes lastResult;  // the database as the recorded run left it

  // Calls `visit` with every state and how it came about.
  using Visit = std::function<void(const Files& state, std::size_t cut,
                                   const std::vector<std::size_t>& pending,
                                   const std::vector<Mode>& choice)>;
  void Explore(const std::vector<Event>& ev, const Files& initial, Counts& c, const Visit& visit) {
    for (std::size_t cut = 0; cut <= ev.size(); ++cut) {
      ++c.crashPoints;
      // What a completed sync before the cut made durable.
      std::map<int, std::size_t> fileSynced;
      std::size_t dirSynced = 0;
      for (std::size_t k = 0; k < cut; ++k) {
        if (ev[k].op == Op::Sync) fileSynced[ev[k].inode] = k + 1;
        if (ev[k].op == Op::DirSync) dirSynced = k + 1;
      }
      std::vector<std::size_t> pending;
      for (std::size_t k = 0; k < cut; ++k) {
        const Event& e = ev[k];
        if (e.op == Op::Sync || e.op == Op::DirSync) continue;
        const bool durable = IsNamespace(e.op) ? k < dirSynced : k < fileSynced[e.inode];
        if (!durable) pending.push_back(k);
      }
      for (const auto& choice : Choices(ev, pending)) {
        Disk d;
        int inode = 0;
        for (const auto& [name, bytes] : initial) {
          d.files[inode] = {bytes, static_cast<std::int64_t>(bytes.size())};
          d.names[name] = inode++;
        }
        std::size_t next = 0;
        for (std::size_t k = 0; k < cut; ++k) {
          Mode m = Mode::Full;
          if (next < pending.size() && pending[next] == k) m = choice[next++];
          Apply(d, ev[k], m);
        }
        visit(Visible(d), cut, pending, choice);
      }
    }
  }

  // The combinations of modes for the pending steps: all of them while they
  // are few; otherwise every step in each of its modes with the others all
  // out or all in, every prefix in program order, and a fixed random sample.
  std::vector<std::vector<Mode>> Choices(const std::vector<Event>& ev,
                                         const std::vector<std::size_t>& pending) {
    std::vector<std::vector<Mode>> modes;
    std::size_t product = 1;
    for (auto k : pending) {
      modes.push_back(ModesOf(ev[k]));
      product = std::min<std::size_t>(product * modes.back().size(), 1u << 20);
    }
    std::vector<std::vector<Mode>> out;
    const std::size_t n = pending.size();
    if (product <= 4096) {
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

  // Opens the state once with the store and checks the outcome: the old file
  // or the new one, or with `only`, once the operation had returned, that
  // one alone. False for a state seen before, which is not opened again.
  bool Check(const Files& state, const Bytes& before, const Bytes& after, Counts& c,
             std::set<std::size_t>& seen, const std::string& how, const Bytes* only = nullptr) {
    std::size_t h = only ? std::hash<std::string_view>()(std::string_view(
                               reinterpret_cast<const char*>(only->data()), only->size()))
                         : 0;
    for (const auto& [name, bytes] : state) {
      h = h * 31 + std::hash<std::string>()(name);
      h = h * 31 + std::hash<std::string_view>()(
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    if (!seen.insert(h).second) return false;
    ++c.states;
    auto db = state.find("ZEIT.TDB");
    if (db != state.end() && db->second.size() > before.size() &&
        std::all_of(db->second.begin() + static_cast<std::ptrdiff_t>(before.size()),
                    db->second.end(), [](std::uint8_t x) { return x == 0; }))
      c.zeroGrowthSeen = true;

    const std::string scratch = dir.File("state");
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directory(scratch);
    for (const auto& [name, bytes] : state) WriteBytes(scratch + "/" + name, bytes);
    const std::string dbPath = scratch + "/ZEIT.TDB";
    const int code = CodeOf([&] {
      store::TDatabaseHandle f;
      store::OpenDatabaseFile(f, dbPath);
      store::CloseDatabaseFile(f);
    });
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(scratch))
      names.push_back(e.path().filename().string());
    const Bytes now = ReadBytes(dbPath);
    const bool good = code == 0 && names == std::vector<std::string>{"ZEIT.TDB"} &&
                      (only ? now == *only : now == before || now == after);
    if (!good && ++c.bad <= 3)
      ADD_FAILURE() << "power cut " << how << ": open gave " << code << ", " << names.size()
                    << " files, database of " << now.size() << " bytes (" << before.size()
                    << " before)" << (only ? ", after the operation returned" : "");
    return true;
  }

  // Explores every state a power cut of the recorded run `ev` can leave,
  // and of the settling of each state that needs it; adds the counts.
  std::size_t ExploreRun(const char* what, const CutCase& cc, const Bytes& before,
                         const Bytes& after, const Files& initial, const std::vector<Event>& ev,
                         Counts& c, Counts& settling, Counts& total, Counts& totalSettling) {
    std::set<std::size_t> seen, seenSettling;
    // The states whose open has something to settle.
    std::vector<Files> unsettled;
    Explore(ev, initial, c, [&](const Files& state, std::size_t cut,
                                const std::vector<std::size_t>& pending,
                                const std::vector<Mode>& choice) {
      // Once the operation has returned, only the new file will do.
      if (Check(state, before, after, c, seen, How(ev, cut, pending, choice),
                cut == ev.size() ? &after : nullptr) &&
          (state.size() > 1 || (state.at("ZEIT.TDB") != before && state.at("ZEIT.TDB") != after)))
        unsettled.push_back(state);
    });
    Print(what, cc, ev.size(), "steps", c);
    // A power cut while the open settles one of them.
    for (const Files& start : unsettled) {
      const std::vector<Event> sev = Record(start, 0, 0);
      EXPECT_TRUE(lastResult == before || lastResult == after);
      const Bytes settled = lastResult;
      Explore(sev, start, settling, [&](const Files& state, std::size_t cut,
                                        const std::vector<std::size_t>& pending,
                                        const std::vector<Mode>& choice) {
        Check(state, before, after, settling, seenSettling,
              "while settling, " + How(sev, cut, pending, choice),
              cut == sev.size() ? &settled : nullptr);
      });
    }
    Print("settling", cc, unsettled.size(), "states to settle", settling);
    for (Counts* t : {&total, &totalSettling}) {
      const Counts& from = t == &total ? c : settling;
      t->crashPoints += from.crashPoints;
      t->states += from.states;
      t->bad += from.bad;
    }
    return unsettled.size();
  }
};

TEST_F(PowerCutTest, EveryStateAPowerCutLeavesOpensAsOldOrNew) {
  std::vector<CutCase> cases;
  for (std::int64_t n : {3, 20000, 200000})
    for (std::int64_t i : {std::int64_t{0}, n / 2, n - 1}) cases.push_back({n, i});
  // The old end 6 bytes past a page boundary: a putting back grows the cut
  // file into a new page.
  cases.push_back({512, 0});
  cases.push_back({1024, 1022});
  Counts total, totalSettling;
  for (const CutCase& cc : cases) {
    SCOPED_TRACE(testing::Message() << cc.n << " records, delete " << cc.i);
    const Bytes before = DatabaseBytes(cc.n, 0);
    const Bytes after = WithoutRecord(before, cc.i, cc.n);
    const Files initial{{"ZEIT.TDB", before}};
    const std::vector<Event> ev = Record(initial, cc.i, cc.n);
    ASSERT_FALSE(ev.empty());
    EXPECT_TRUE(lastResult == after);
    Counts c, settling;
    const std::size_t unsettled =
        ExploreRun("deletion", cc, before, after, initial, ev, c, settling, total, totalSettling);
    EXPECT_EQ(c.bad, 0);
    EXPECT_EQ(settling.bad, 0);
    if (cc.i + 1 < cc.n) {
      EXPECT_GT(unsettled, 0u);
    }
  }
  std::printf("all deletions: %ld crash points, %ld states, %ld not old or new\n",
              total.crashPoints, total.states, total.bad);
  std::printf("all settlings: %ld crash points, %ld states, %ld not old or new\n",
              totalSettling.crashPoints, totalSettling.states, totalSettling.bad);
}

// The opens that settle a deletion footer an earlier version left: every
// state a power cut leaves opens as the old file or the new one, and once
// the open has returned, as the file it made.
TEST_F(PowerCutTest, EveryStateOfAnOldFooterSettlingOpensAsOldOrNew) {
  Counts total;
  for (const OldFooterFile& old : OldFooterFiles()) {
    SCOPED_TRACE(testing::Message() << old.n << " records, delete " << old.i);
    const Bytes before = DatabaseBytes(old.n, old.extra);
    const Bytes after = WithoutRecord(before, old.i, old.n);
    const Files initial{{"ZEIT.TDB", old.bytes}};
    const std::vector<Event> ev = Record(initial, 0, 0);
    const Bytes settled = lastResult;
    EXPECT_TRUE(settled == (old.forward ? after : before));
    Counts c;
    std::set<std::size_t> seen;
    Explore(ev, initial, c, [&](const Files& state, std::size_t cut,
                                const std::vector<std::size_t>& pending,
                                const std::vector<Mode>& choice) {
      // Before the open has written anything, the footer is still there.
      if (state.at("ZEIT.TDB") == old.bytes && cut < ev.size()) return;
      Check(state, before, after, c, seen, How(ev, cut, pending, choice),
            cut == ev.size() ? &settled : nullptr);
    });
    EXPECT_EQ(c.bad, 0);
    total.crashPoints += c.crashPoints;
    total.states += c.states;
    total.bad += c.bad;
  }
  std::printf("old footers: %ld crash points, %ld states, %ld not old or new\n",
              total.crashPoints, total.states, total.bad);
}

// "Datenbank erstellen": once the creation has returned, every state a power
// cut can leave holds the whole signature under the file's name.
TEST_F(PowerCutTest, ACreatedFileIsOnTheDiskWhenTheCreationReturns) {
  const std::vector<Event> ev = Record({}, 0, 0, true);
  ASSERT_FALSE(ev.empty());
  EXPECT_TRUE(lastResult == DatabaseBytes(0, 0));
  Counts c;
  long finalStates = 0;
  Explore(ev, {}, c, [&](const Files& state, std::size_t cut, const std::vector<std::size_t>& pending,
                         const std::vector<Mode>& choice) {
    ++c.states;
    if (cut != ev.size()) return;
    ++finalStates;
    auto db = state.find("ZEIT.TDB");
    const bool good = db != state.end() && db->second == DatabaseBytes(0, 0) && state.size() == 1;
    if (!good && ++c.bad <= 3)
      ADD_FAILURE() << "power cut after the creation returned, " << How(ev, cut, pending, choice)
                    << ": " << (db == state.end() ? "no file" : std::to_string(db->second.size()) +
                                                                     " bytes");
  });
  std::printf("creation: %zu steps, %ld crash points, %ld states, %ld after it returned, %ld "
              "without the whole file\n",
              ev.size(), c.crashPoints, c.states, finalStates, c.bad);
  EXPECT_GT(finalStates, 0);
  EXPECT_EQ(c.bad, 0);
}

}  // namespace
std::string Hex(const Bytes& b) {
  std::string s;
  char two[3];
  for (auto x : b) {
    std::snprintf(two, sizeof two, "%02x", x);
    s += two;
  }
  return s;
}

// A record changed in place and a deleted record put back: the first, a
// middle and the last record of 3 and 20,000, and record 63, whose 8 bytes
// cross the first 512-byte sector boundary.
TEST_F(PowerCutTest, EveryStateAPowerCutLeavesOfACorrectionOpensAsOldOrNew) {
  std::vector<CutCase> cases;
  for (std::int64_t n : {3, 20000})
    for (std::int64_t i : {std::int64_t{0}, n / 2, n - 1}) cases.push_back({n, i});
  cases.push_back({20000, 63});
  ASSERT_TRUE(store::RecordPosition(63) < 512 && store::RecordPosition(63) + 8 > 512);
  const Bytes changed{200, 201, 202, 203, 204, 205, 206, 207};
  Counts total, totalSettling;
  for (const CutCase& cc : cases) {
    const Bytes full = DatabaseBytes(cc.n, 0);
    {
      SCOPED_TRACE(testing::Message() << cc.n << " records, change " << cc.i);
      Bytes after = full;
      std::copy(changed.begin(), changed.end(), after.begin() + 6 + 8 * cc.i);
      const Files initial{{"ZEIT.TDB", full}};
      const std::vector<Event> ev = Record(initial, {"change", std::to_string(cc.i), Hex(changed)});
      ASSERT_FALSE(ev.empty());
      EXPECT_TRUE(lastResult == after);
      Counts c, settling;
      EXPECT_GT(ExploreRun("change", cc, full, after, initial, ev, c, settling, total,
                           totalSettling),
                0u);
      EXPECT_EQ(c.bad, 0);
      EXPECT_EQ(settling.bad, 0);
    }
    {
      SCOPED_TRACE(testing::Message() << cc.n << " records, bring back " << cc.i);
      const Bytes before = WithoutRecord(full, cc.i, cc.n);
      const Bytes record(full.begin() + 6 + 8 * cc.i, full.begin() + 14 + 8 * cc.i);
      const Files initial{{"ZEIT.TDB", before}};
      const std::vector<Event> ev = Record(initial, {"restore", std::to_string(cc.i), Hex(record)});
      ASSERT_FALSE(ev.empty());
      EXPECT_TRUE(lastResult == full);
      Counts c, settling;
      EXPECT_GT(ExploreRun("bringing back", cc, before, full, initial, ev, c, settling, total,
                           totalSettling),
                0u);
      EXPECT_EQ(c.bad, 0);
      EXPECT_EQ(settling.bad, 0);
    }
  }
  std::printf("all corrections: %ld crash points, %ld states, %ld not old or new\n",
              total.crashPoints, total.states, total.bad);
  std::printf("all settlings: %ld crash points, %ld states, %ld not old or new\n",
              totalSettling.crashPoints, totalSettling.states, totalSettling.bad);
}

}  // namespace storetest
