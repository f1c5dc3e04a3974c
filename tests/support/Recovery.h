// What a later start does with the records of ended sessions in a state
// folder, answering Yes to every offer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "session/RunningSession.h"

namespace testsupport {

// The number of offers; every save and every discard must succeed.
inline int RecoverSayingYes(const std::string& state) {
  int offered = 0;
  for (session::TFoundSession& f : session::FindEndedSessions(state)) {
    switch (session::Look(f)) {
      case session::TFoundKind::AlreadySaved:
        EXPECT_TRUE(f.Discard());
        break;
      case session::TFoundKind::Offer:
        ++offered;
        EXPECT_TRUE(session::SaveFoundSession(f));
        break;
      default:
        ADD_FAILURE() << "a record found as " << static_cast<int>(session::Look(f));
    }
  }
  return offered;
}

}  // namespace testsupport
