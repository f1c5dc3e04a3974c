// Opening a directory of 10,000 subdirectories in TDirectoryListBox, against
// a plain readdir of the same directory that checks each entry's type.
//
//   QT_QPA_PLATFORM=offscreen dirlist_bench --benchmark_repetitions=10
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
//   (one command line)
//
// The list box's figure includes the event loop's layout and paint of the
// shown rows. Before each timed round both make the same untimed step.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "forms/DirectoryListBox.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSubdirectories = 10000;

class Tree {
 public:
  Tree() {
    std::string tmpl = (fs::temp_directory_path() / "horalind-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    fs::create_directory(Big());
    fs::create_directory(Small());
    for (int i = 0; i < kSubdirectories; ++i)
      fs::create_directory(Big() + "/Ordner " + std::to_string(i * 7919 % kSubdirectories));
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string Big() const { return (root_ / "big").string(); }
  std::string Small() const { return (root_ / "small").string(); }

 private:
  fs::path root_;
};

const Tree& TheTree() {
  static Tree t;
  return t;
}

// One window for both, so that both start each round from the same state:
// the list box has just opened a small directory and painted it.
forms::TDirectoryListBox& List() {
  static QWidget* window = [] {
    auto* w = new QWidget;
    w->resize(291, 184);
    new forms::TDirectoryListBox(w, 8, 40, 185, 97);
    w->show();
    QCoreApplication::processEvents();
    return w;
  }();
  return *window->findChild<forms::TDirectoryListBox*>();
}

void AwayFromTheBigOne(benchmark::State& state) {
  state.PauseTiming();
  List().SetDirectory(TheTree().Small());
  QCoreApplication::processEvents();
  state.ResumeTiming();
}

void PlainReaddir(benchmark::State& state) {
  const std::string dir = TheTree().Big();
  for (auto _ : state) {
    AwayFromTheBigOne(state);
    DIR* d = opendir(dir.c_str());
    int dirs = 0;
    while (const dirent* e = readdir(d)) {
      bool isDir = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st {};
        isDir = fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
      }
      dirs += isDir;
    }
    closedir(d);
    benchmark::DoNotOptimize(dirs);
    if (dirs != kSubdirectories + 2) state.SkipWithError("wrong count");
  }
}

void DirectoryListBoxOpen(benchmark::State& state) {
  forms::TDirectoryListBox& list = List();
  for (auto _ : state) {
    AwayFromTheBigOne(state);
    list.SetDirectory(TheTree().Big());
    QCoreApplication::processEvents();
  }
  if (list.Directory() != TheTree().Big()) state.SkipWithError("not opened");
  state.counters["rows"] = list.RowCount();
}

BENCHMARK(PlainReaddir)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectoryListBoxOpen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  TheTree();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
