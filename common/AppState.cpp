/*
 * Builds the state on first use and resets it in place.
 */
#include "common/AppState.h"

namespace common {

TAppState& AppState() {
  static TAppState state;
  return state;
}

void ResetAppState() { AppState() = TAppState{}; }

}  // namespace common
