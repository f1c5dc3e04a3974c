// Modal message boxes. Every box of the program, the default error report
// included, goes through one presenter: the forms library installs the real
// one, tests install a scripted one.
#pragma once

#include <functional>
#include <string>

namespace common {

enum class TMsgIcon { Error, Question };
enum class TMsgButtons { OK, YesNo };
enum class TMsgAnswer { None, OK, Yes, No };

struct TMessageRequest {
  std::string Caption;
  std::string Text;  // "\n" separates lines
  TMsgIcon Icon = TMsgIcon::Error;
  TMsgButtons Buttons = TMsgButtons::OK;
  // Escape and closing the box give None instead of No: the question stays open.
  bool LeaveUnanswered = false;
};

using TMessagePresenter = std::function<TMsgAnswer(const TMessageRequest&)>;

// Returns the presenter that was installed before.
TMessagePresenter SetMessagePresenter(TMessagePresenter presenter);
// Without a presenter a box answers None (No for a question).
TMsgAnswer PresentMessage(const TMessageRequest& request);

// Caption "Error", error icon, one OK button.
void ErrorBox(const std::string& text);
// Caption "Confirm", question icon, "&Yes" and "&No"; true only for Yes.
bool ConfirmBox(const std::string& text);
// The same box for a question that Escape or closing the box leaves
// unanswered: Yes, No, or None for that.
TMsgAnswer ConfirmBoxAnswer(const std::string& text);

}  // namespace common
