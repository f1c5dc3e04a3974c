// Power cuts during a session's save, the stop's and the next start's. The
// save runs in a child process under the recording shim of the store's
// power-cut explorer, which logs every create, write, truncate, sync, rename
// and unlink below one run folder: here the database and the state folder.
// From the log the test builds every disk state a power cut can leave: what
// a completed sync made durable is there (a file's data and size by its
// fsync or fdatasync, the names of a folder by a sync of that folder), and
// of everything else any part may have reached the disk or not, in any
// combination: a write whole or only the size it grew the file by (its new
// bytes zeros). The next start, answering Yes to every offer, must leave the
// session in the database exactly once, offer nothing when it was there
// already, and leave nothing behind in the state folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "session/RunningSession.h"
#include "support/DatabaseFiles.h"
#include "support/Files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;

enum class Op : std::uint8_t { Create = 1, Write, Truncate, Sync, DirSync, Unlink, Rename };

struct Event {
  Op op{};
  std::string path, path2;  // relative to the run folder
  std::int64_t at = 0;      // write offset, truncate length
  Bytes data;
  int inode = -1;
  bool extends = false;
};

bool IsNamespace(Op op) { return op == Op::Create || op == Op::Unlink || op == Op::Rename; }

std::string ParentOf(const std::string& rel) {
  const std::size_t slash = rel.find_last_of('/');
  return slash == std::string::npos ? "" : rel.substr(0, slash);
}

using Files = std::map<std::string, Bytes>;

struct Disk {
  std::map<std::string, int> names;
  std::map<int, Bytes> data;
  std::map<int, std::int64_t> size;
};

struct Log {
  std::vector<Event> events;  // the save's
  Disk start;                 // what the disk holds when the save begins
};

enum class Mode { Out, Full, SizeOnly };

void Apply(Disk& d, const Event& e, Mode m) {
  if (m == Mode::Out) return;
  switch (e.op) {
    case Op::Create: d.names[e.path] = e.inode; break;
    case Op::Unlink: d.names.erase(e.path); break;
    case Op::Rename:
      if (d.names.count(e.path)) {
        d.names[e.path2] = d.names[e.path];
        d.names.erase(e.path);
      }
      break;
    case Op::Truncate:
      d.size[e.inode] = e.at;
      if (static_cast<std::int64_t>(d.data[e.inode].size()) > e.at) d.data[e.inode].resize(e.at);
      break;
    case Op::Write: {
      const std::int64_t end = e.at + static_cast<std::int64_t>(e.data.size());
      if (m == Mode::Full) {
        Bytes& b = d.data[e.inode];
        if (static_cast<std::int64_t>(b.size()) < end) b.resize(end);
        std::copy(e.data.begin(), e.data.end(), b.begin() + e.at);
      }
      d.size[e.inode] = std::max(d.size[e.inode], end);
      break;
    }
    default: break;
  }
}

Files Visible(const Disk& d) {
  Files out;
  for (const auto& [name, inode] : d.names) {
    Bytes b;
    if (auto it = d.data.find(inode); it != d.data.end()) b = it->second;
    auto s = d.size.find(inode);
    b.resize(s == d.size.end() ? 0 : s->second);
    out[name] = std::move(b);
  }
  return out;
}

class PowerCutSaveTest : public ::testing::TestWithParam<const char*> {
 protected:
  std::string Run() const { return dir.File("run"); }
  std::string Db() const { return Run() + "/ZEIT.TDB"; }
  std::string State() const { return Run() + "/state"; }

  void Materialise(const Files& files) {
    fs::remove_all(Run());
    fs::create_directories(State());
    for (const auto& [rel, bytes] : files) {
      fs::create_directories(fs::path(Run() + "/" + rel).parent_path());
      testsupport::WriteBytes(Run() + "/" + rel, bytes);
    }
  }

  // The save under the shim; its log read with an inode for every file.
  Log Record(const Bytes& before) {
    Materialise({{"ZEIT.TDB", before}, {"MARK", {}}});
    const std::string log = dir.File("log");
    fs::remove(log);
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("LD_PRELOAD", POWERCUT_SHIM, 1);
      setenv("POWERCUT_DIR", Run().c_str(), 1);
      setenv("POWERCUT_LOG", log.c_str(), 1);
      execl(POWERCUT_SAVE, POWERCUT_SAVE, GetParam(), Run().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    const Bytes b = testsupport::ReadBytes(log);
    std::size_t p = 0;
    auto take = [&](void* out, std::size_t n) {
      if (p + n > b.size()) throw std::runtime_error("truncated log");
      std::memcpy(out, b.data() + p, n);
      p += n;
    };
    const std::string prefix = Run() + "/";
    auto text = [&] {
      std::uint32_t n = 0;
      take(&n, 4);
      std::string s(n, '\0');
      if (n) take(s.data(), n);
      if (s.rfind(prefix, 0) == 0) s = s.substr(prefix.size());
      else if (s == Run()) s = "";
      return s;
    };
    Log out;
    std::map<std::string, int> names{{"ZEIT.TDB", 0}, {"MARK", 1}};
    std::map<int, std::int64_t> sizes{{0, static_cast<std::int64_t>(before.size())}, {1, 0}};
    int inodes = 2;
    Disk d;
    d.names = names;
    d.data[0] = before;
    d.size[0] = static_cast<std::int64_t>(before.size());
    bool marked = false;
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
      if (!marked) {
        // Before the save everything counts as on the disk.
        Apply(d, e, Mode::Full);
        if (e.op == Op::Unlink && e.path == "MARK") marked = true;
        continue;
      }
      out.events.push_back(std::move(e));
    }
    EXPECT_TRUE(marked) << "the save's start was not logged";
    out.start = d;
    return out;
  }

  testsupport::TempDir dir;
};

// What the next start makes of a state: the number of offers (answered
// Yes); the database and the state folder as it leaves them.
int RecoverSayingYes(const std::string& state) {
  int offered = 0;
  for (session::TFoundSession& f : session::FindEndedSessions(state)) {
    switch (session::Look(f)) {
      case session::TFoundKind::AlreadySaved: f.Discard(); break;
      case session::TFoundKind::Offer:
        ++offered;
        session::SaveFoundSession(f);
        break;
      default: ++offered; ADD_FAILURE() << "found as " << static_cast<int>(session::Look(f));
    }
  }
  return offered;
}

TEST_P(PowerCutSaveTest, EveryStateAPowerCutLeavesIsSavedOnce) {
  const Bytes before = testsupport::DatabaseBytes(40);
  const Log log = Record(before);
  ASSERT_FALSE(log.events.empty());
  session::TRunningSession s;
  s.UserNumber = 42;
  s.Start = {23, 58, 30, 6, 2025};
  s.LastSample = {0, 3, 1, 7, 2025};
  Bytes after = before;
  const Bytes record = testsupport::RecordBytes(session::SessionRecordOf(s));
  after.insert(after.end(), record.begin(), record.end());
  EXPECT_EQ(testsupport::ReadBytes(Db()), after) << "the recorded save did not save";

  const auto& ev = log.events;
  std::set<Files> seen;
  long cuts = 0, states = 0, bad = 0, savedStates = 0, zeroGrowth = 0;
  for (std::size_t cut = 0; cut <= ev.size(); ++cut) {
    ++cuts;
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
    std::vector<std::vector<Mode>> modes;
    for (std::size_t k : pending) {
      std::vector<Mode> m{Mode::Out, Mode::Full};
      if (ev[k].op == Op::Write && ev[k].extends) m.push_back(Mode::SizeOnly);
      modes.push_back(m);
    }
    std::vector<std::size_t> idx(pending.size(), 0);
    for (;;) {
      Disk d = log.start;
      std::size_t next = 0;
      for (std::size_t k = 0; k < cut; ++k) {
        Mode m = Mode::Full;
        if (next < pending.size() && pending[next] == k) {
          m = modes[next][idx[next]];
          ++next;
        }
        Apply(d, ev[k], m);
      }
      const Files state = Visible(d);
      if (seen.insert(state).second) {
        ++states;
        const bool savedAlready = state.count("ZEIT.TDB") && state.at("ZEIT.TDB") == after;
        if (state.count("ZEIT.TDB") && state.at("ZEIT.TDB").size() > before.size() && !savedAlready)
          ++zeroGrowth;
        savedStates += savedAlready;
        Materialise(state);
        const int offered = RecoverSayingYes(State());
        const int again = RecoverSayingYes(State());
        std::set<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(State()))
          if (e.is_regular_file()) left.insert(e.path().filename().string());
        const bool good = testsupport::ReadBytes(Db()) == after && again == 0 && left.empty() &&
                          (!savedAlready || offered == 0);
        if (!good && ++bad <= 3)
          ADD_FAILURE() << "power cut after " << cut << " of " << ev.size() << " steps: "
                        << testsupport::ReadBytes(Db()).size() << " bytes in the database ("
                        << before.size() << " before), " << offered << " offers, " << again
                        << " offers at the start after, " << left.size() << " files left";
      }
      std::size_t j = 0;
      while (j < idx.size() && ++idx[j] == modes[j].size()) idx[j++] = 0;
      if (j == idx.size()) break;
    }
  }
  std::printf("%s: %zu steps, %ld crash points, %ld states (%ld with the session saved, %ld with "
              "zeros where it goes), %ld wrong\n",
              GetParam(), ev.size(), cuts, states, savedStates, zeroGrowth, bad);
  EXPECT_EQ(bad, 0);
  EXPECT_GT(savedStates, 0);
  EXPECT_GT(zeroGrowth, 0);
}

INSTANTIATE_TEST_SUITE_P(Saves, PowerCutSaveTest, ::testing::Values("stop", "start"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
