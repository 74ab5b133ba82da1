// The popup that shows queued messages one after another.

#include "platform/ar/message_popup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/ar/ar_session_fixture.h"

namespace {

using ::testing::ElementsAre;

// Queues messages on the engine's popup and steps frames to see which one is current. The popup
// shows a first message at once and keeps later ones waiting until the time of the current one has
// run out. Apart from that it records what was queued, and both views are checked.
class MessagePopupTest : public armod::testing::ArSessionTest {};

TEST_F(MessagePopupTest, PopupShowsMessagesOneAfterAnotherForTheirTime) {
  auto& popup = ar::MessagePopup::Of(Engine());
  popup.EnqueueMessage("first", 3 / 64.0f);
  popup.EnqueueMessage("second", 1 / 64.0f);
  ASSERT_TRUE(popup.Current());
  EXPECT_EQ(popup.Current()->text, "first");
  EXPECT_EQ(popup.Waiting().size(), 1u);
  std::vector<std::string> shown;
  for (int i = 0; i < 6; ++i) {
    // "first" lasts 3/64 of a second and gives way on the third frame, "second" lasts 1/64 and is
    // gone on the fourth.
    StepFrames();
    shown.push_back(popup.Current() ? popup.Current()->text : "-");
  }
  EXPECT_THAT(shown, ElementsAre("first", "first", "second", "-", "-", "-"));
  ASSERT_EQ(popup.QueuedCount(), 2u);
  EXPECT_EQ(popup.Queued().back().text, "second");
}

TEST_F(MessagePopupTest, PopupRecordsWhatIsQueuedBeforeItIsShown) {
  auto& popup = ar::MessagePopup::Of(Engine());
  for (int i = 0; i < 250; ++i) popup.EnqueueMessage("message " + std::to_string(i), 5);
  EXPECT_EQ(popup.History().size(), 1u) << "only the first is on screen";
  EXPECT_EQ(popup.QueuedCount(), 250u);
  // 250 queued less 200 kept drops messages 0 to 49.
  ASSERT_EQ(popup.Queued().size(), 200u) << "the record keeps the latest";
  EXPECT_EQ(popup.Queued().front().text, "message 50");
  EXPECT_EQ(popup.Queued().back().text, "message 249");
  EXPECT_EQ(popup.Queued().back().seconds, 5);
}

}  // namespace
