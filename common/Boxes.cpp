/*
 * Turns error texts and questions into requests and passes each to the one installed presenter,
 * whose answer comes back to the caller.
 */
#include "common/Boxes.h"

#include <utility>

namespace common {

namespace {
TMessagePresenter& Presenter() {
  // Built on first use, so it can be set even during static initialisation; it starts empty.
  static TMessagePresenter presenter;
  return presenter;
}
}  // namespace

TMessagePresenter SetMessagePresenter(TMessagePresenter presenter) {
  // Putting back an empty presenter restores the fixed answers of PresentMessage.
  return std::exchange(Presenter(), std::move(presenter));
}

TMsgAnswer PresentMessage(const TMessageRequest& request) {
  if (!Presenter())
    return request.Buttons == TMsgButtons::YesNo ? TMsgAnswer::No : TMsgAnswer::None;
  return Presenter()(request);
}

void ErrorBox(const std::string& text) {
  PresentMessage({"Error", text, TMsgIcon::Error, TMsgButtons::OK});
}

bool ConfirmBox(const std::string& text) {
  return PresentMessage({"Confirm", text, TMsgIcon::Question, TMsgButtons::YesNo}) ==
         TMsgAnswer::Yes;
}

TMsgAnswer ConfirmBoxAnswer(const std::string& text) {
  TMessageRequest request{"Confirm", text, TMsgIcon::Question, TMsgButtons::YesNo};
  request.LeaveUnanswered = true;
  const TMsgAnswer answer = PresentMessage(request);
  // An OK from the presenter also becomes None here.
  return answer == TMsgAnswer::Yes || answer == TMsgAnswer::No ? answer : TMsgAnswer::None;
}

}  // namespace common
