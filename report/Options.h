// The command line of horalind-report.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/Dates.h"

namespace report {

inline constexpr const char* kProgram = "horalind-report";

enum class TCommand { None, List, Summary, Csv, Check };
enum class TPeriod { None, Day, Week, Month };

struct TOptions {
  TCommand Command = TCommand::None;
  std::vector<std::string> Files;
  // The users selected by --user; none given selects every user.
  std::array<bool, 256> Users{};
  bool SomeUsers = false;
  std::optional<std::chrono::year_month_day> From, To;
  TPeriod Per = TPeriod::None;
  bool Json = false;
  int Pivot = kDefaultCenturyPivot;
  bool Help = false;
  bool Version = false;
};

struct TUsageError {
  std::string Text;
};

// The options and files of a call; throws TUsageError for a wrong one.
TOptions ParseArguments(int argc, const char* const* argv);

std::string_view HelpText();

}  // namespace report
