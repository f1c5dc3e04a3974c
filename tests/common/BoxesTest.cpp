/*
 * Checks what the box functions ask for and how they read the reply, without opening a window. A
 * presenter installed for each test records every request and returns a chosen answer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/Boxes.h"

using namespace common;

class BoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The presenter captures this test object, so TearDown must put the earlier one back before
    // the object is gone.
    previous_ = SetMessagePresenter([this](const TMessageRequest& r) {
      shown.push_back(r);
      return answer;
    });
  }
  void TearDown() override { SetMessagePresenter(previous_); }
  std::vector<TMessageRequest> shown;
  TMsgAnswer answer = TMsgAnswer::OK;

 private:
  TMessagePresenter previous_;
};

TEST_F(BoxesTest, ErrorBoxHasItsCaptionIconAndOneButton) {
  ErrorBox("Error: No Times saved in this file");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Caption, "Error");
  EXPECT_EQ(shown[0].Text, "Error: No Times saved in this file");
  EXPECT_EQ(shown[0].Icon, TMsgIcon::Error);
  EXPECT_EQ(shown[0].Buttons, TMsgButtons::OK);
}

TEST_F(BoxesTest, ConfirmBoxIsTrueOnlyForYes) {
  struct Case { TMsgAnswer answer; bool yes; };
  // No, a missing answer and OK all count as refusal.
  for (auto c : {Case{TMsgAnswer::Yes, true}, Case{TMsgAnswer::No, false},
                 Case{TMsgAnswer::None, false}, Case{TMsgAnswer::OK, false}}) {
    answer = c.answer;
    EXPECT_EQ(ConfirmBox("Zeitwerte speichern ?"), c.yes);
  }
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].Caption, "Confirm");
  EXPECT_EQ(shown[0].Icon, TMsgIcon::Question);
  EXPECT_EQ(shown[0].Buttons, TMsgButtons::YesNo);
}

TEST(Boxes, WithoutPresenterAQuestionCountsAsNo) {
  // An empty function means that no presenter is installed. Nobody can answer, so nothing gets
  // confirmed.
  TMessagePresenter previous = SetMessagePresenter({});
  EXPECT_FALSE(ConfirmBox("Datenbank wirklich löschen ?"));
  SetMessagePresenter(previous);
}
