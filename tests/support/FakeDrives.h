// Drives for window tests: "/" and directories of a temporary tree stand for
// mount points, probed by the program's own probe. Installed while it lives.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/Drives.h"
#include "support/Files.h"

namespace testsupport {

class FakeDrives : public platform::TDrives {
 public:
  FakeDrives() : previous_(platform::SetDrives(this)) {
    std::filesystem::create_directories(Ready);
    std::filesystem::create_directories(Other);
  }
  ~FakeDrives() override { platform::SetDrives(previous_); }

  std::vector<std::string> List() override {
    std::vector<std::string> v(listed_.begin(), listed_.end());
    return v;
  }
  bool Probe(const std::string& drive) override {
    ++probes;
    return platform::ProbeDrive(List(), drive, platform::ProbeBoundMs,
                                [this](const std::string& root) {
                                  // A medium that never answers.
                                  if (root == Silent) for (;;) ::pause();
                                  return platform::ListRoot(root);
                                });
  }
  void Unmount(const std::string& drive) { listed_.erase(drive); }

  TempDir tree;
  const std::string Ready = tree.File("usb");     // a second ready medium
  const std::string Other = tree.File("stick");   // one more
  const std::string Missing = tree.File("gone");  // its root does not exist
  const std::string Silent = tree.File("nfs");    // never answers
  int probes = 0;

 private:
  platform::TDrives* previous_;
  std::set<std::string> listed_{"/", Ready, Other, Missing, Silent};
};

}  // namespace testsupport
