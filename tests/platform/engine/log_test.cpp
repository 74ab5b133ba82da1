/*
 * Checks how a log passes each message to a sink, to its listeners and to a bounded history, and
 * how the writing thread changes that. Messages of the main thread reach listeners during the
 * call. Those of other threads reach the sink at once, but only listeners added with
 * LogThreads::Any get them, and not until DeliverOtherThreads runs. The thread that makes the log
 * acts as the main one until SetMainThread names another. Listeners may remove each other, throw
 * or log while a message is being delivered.
 */
#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

struct Received {
  std::string text;
  LogLevel level;
};

TEST(LogTest, LevelsReachListenerSinkAndHistory) {
  Log log;
  std::vector<Received> heard;
  std::vector<std::string> sunk;
  log.SetSink([&](LogLevel level, const std::string& text) {
    sunk.push_back(std::string(LogLevelName(level)) + ":" + text);
  });
  log.AddListener([&](const std::string& text, const std::string&, LogLevel level) {
    heard.push_back({text, level});
  });

  log.Info("a");
  log.Warning("b");
  log.Error("c");
  // The third argument is stored as the stack trace as it stands, which the last check of this
  // test reads back.
  log.Write(LogLevel::Error, "d", "exception message");

  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0].level, LogLevel::Info);
  EXPECT_EQ(heard[1].level, LogLevel::Warning);
  EXPECT_EQ(heard[2].level, LogLevel::Error);
  EXPECT_EQ(heard[3].text, "d");
  EXPECT_EQ(sunk, (std::vector<std::string>{"info:a", "warning:b", "error:c", "error:d"}));

  const std::vector<LogEntry> recent = log.Recent();
  ASSERT_EQ(recent.size(), 4u);
  EXPECT_EQ(recent[1].text, "b");
  EXPECT_TRUE(recent[0].stackTrace.empty());
  EXPECT_EQ(recent[3].stackTrace, "exception message");
}

TEST(LogTest, ErrorCarriesStackTrace) {
  Log log;
  std::string trace;
  log.AddListener([&](const std::string&, const std::string& stackTrace, LogLevel) { trace = stackTrace; });
  log.Error("boom");
  // Only presence is checked, since the text of a trace differs between builds and platforms.
  EXPECT_FALSE(trace.empty());
  EXPECT_FALSE(log.Recent().back().stackTrace.empty());
}

TEST(LogTest, RecentKeepsOnlyNewestEntries) {
  // With room for three, the five messages 0 to 4 push out 0 and 1.
  Log log(3);
  for (int i = 0; i < 5; ++i) log.Info(std::to_string(i));
  const std::vector<LogEntry> recent = log.Recent();
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent.front().text, "2");
  EXPECT_EQ(recent.back().text, "4");
}

TEST(LogListenerTest, RunInOrderOfAdding) {
  Log log;
  std::string order;
  log.AddListener([&](const std::string&, const std::string&, LogLevel) { order += '1'; });
  log.AddListener([&](const std::string&, const std::string&, LogLevel) { order += '2'; });
  log.AddListener([&](const std::string&, const std::string&, LogLevel) { order += '3'; });
  log.Info("x");
  EXPECT_EQ(order, "123");
}

TEST(LogListenerTest, RemovingItselfInsideListenerIsSafe) {
  Log log;
  int selfCalls = 0;
  int otherCalls = 0;
  // Declared ahead of the listener and captured by reference, because the token is known only once
  // AddListener has returned.
  ListenerToken self = 0;
  self = log.AddListener([&](const std::string&, const std::string&, LogLevel) {
    ++selfCalls;
    log.RemoveListener(self);
  });
  log.AddListener([&](const std::string&, const std::string&, LogLevel) { ++otherCalls; });
  log.Info("first");
  log.Info("second");
  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(otherCalls, 2);
}

TEST(LogListenerTest, ListenerRemovedByEarlierListenerDoesNotRun) {
  Log log;
  int laterCalls = 0;
  ListenerToken later = 0;
  // Reads the token when a message arrives, by which time the next line has set it. The removal
  // counts for the message already being delivered, so the second listener does not get even that
  // one.
  log.AddListener([&](const std::string&, const std::string&, LogLevel) { log.RemoveListener(later); });
  later = log.AddListener([&](const std::string&, const std::string&, LogLevel) { ++laterCalls; });
  log.Info("x");
  EXPECT_EQ(laterCalls, 0);
}

TEST(LogListenerTest, ThrowingListenerIsSwallowedAndOthersStillRun) {
  Log log;
  int calls = 0;
  log.AddListener([](const std::string&, const std::string&, LogLevel) { throw std::runtime_error("bad"); });
  log.AddListener([&](const std::string&, const std::string&, LogLevel) { ++calls; });
  EXPECT_NO_THROW(log.Info("x"));
  EXPECT_EQ(calls, 1);
  // The message is kept although a listener failed on it, and the failure adds no entry of its
  // own.
  EXPECT_EQ(log.Recent().size(), 1u);
}

TEST(LogListenerTest, ListenerThatLogsDoesNotRecurse) {
  Log log;
  int calls = 0;
  log.AddListener([&](const std::string&, const std::string&, LogLevel) {
    ++calls;
    // Goes into the history, which makes two entries, but is not delivered to listeners; otherwise
    // this one would call itself without end.
    log.Warning("from listener");
  });
  log.Info("x");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log.Recent().size(), 2u);
}

TEST(LogThreadTest, OtherThreadReachesSinkButNotListeners) {
  Log log;
  std::vector<std::string> sunk;
  int heard = 0;
  log.SetSink([&](LogLevel, const std::string& text) { sunk.push_back(text); });
  log.AddListener([&](const std::string&, const std::string&, LogLevel) { ++heard; });

  std::thread worker([&] {
    log.Info("worker");
    log.Error("worker error");
  });
  // The worker has to be finished before sunk and heard are read, as neither has a lock.
  worker.join();

  EXPECT_EQ(sunk, (std::vector<std::string>{"worker", "worker error"}));
  EXPECT_EQ(heard, 0);
}

TEST(LogThreadTest, SetMainThreadMovesListenerDelivery) {
  Log log;
  int heard = 0;
  log.AddListener([&](const std::string&, const std::string&, LogLevel) { ++heard; });
  std::thread worker([&] {
    // Makes the worker the main thread, so its message is the one counted; the later message from
    // the test's own thread is not delivered.
    log.SetMainThread(std::this_thread::get_id());
    log.Info("now main");
  });
  worker.join();
  log.Info("no longer main");
  EXPECT_EQ(heard, 1);
}

TEST(LogThreadTest, OtherThreadsReachAskingListenersOnTheMainThreadInOrderOfWriting) {
  Log log;
  std::vector<std::string> asking;
  std::vector<std::string> plain;
  std::vector<std::thread::id> threads;
  log.AddListener(
      [&](const std::string& text, const std::string&, LogLevel) {
        asking.push_back(text);
        threads.push_back(std::this_thread::get_id());
      },
      LogThreads::Any);
  log.AddListener([&](const std::string& text, const std::string&, LogLevel) { plain.push_back(text); });

  log.Info("main 1");
  std::thread worker([&] {
    log.Info("worker 1");
    log.Warning("worker 2");
  });
  // Joining before the second thread starts fixes the order of writing that the delivery is
  // compared with.
  worker.join();
  std::thread second([&] { log.Info("worker 3"); });
  second.join();
  EXPECT_EQ(asking, (std::vector<std::string>{"main 1"})) << "held until the main thread hands them over";

  log.DeliverOtherThreads();
  EXPECT_EQ(asking, (std::vector<std::string>{"main 1", "worker 1", "worker 2", "worker 3"}));
  EXPECT_EQ(plain, (std::vector<std::string>{"main 1"}));
  // The messages were written on three threads, yet the listener ran on this one each time.
  for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());
  log.DeliverOtherThreads();
  EXPECT_EQ(asking.size(), 4u) << "each message is handed over once";
}

TEST(LogThreadTest, HeldMessagesAreBoundedAndTheDropIsCounted) {
  // A history of size 0 does not limit the messages held for delivery, which have a bound of their
  // own.
  Log log(0);
  std::vector<std::string> heard;
  log.AddListener([&](const std::string& text, const std::string&, LogLevel) { heard.push_back(text); },
                  LogThreads::Any);
  std::thread worker([&] {
    // Five more than fit, so messages 0 to 4 are dropped. The listener gets one notice of the drop
    // and then 5 onward, which is the bound plus one in all.
    for (std::size_t i = 0; i < Log::kMaxHeldMessages + 5; ++i) log.Info(std::to_string(i));
  });
  worker.join();
  log.DeliverOtherThreads();
  ASSERT_EQ(heard.size(), Log::kMaxHeldMessages + 1);
  EXPECT_EQ(heard.front(), "5 log messages of other threads were dropped before they could be handed over");
  EXPECT_EQ(heard[1], "5") << "the oldest go first";
  EXPECT_EQ(heard.back(), std::to_string(Log::kMaxHeldMessages + 4));
}

TEST(LogThreadTest, NothingIsHeldWithoutAnAskingListener) {
  Log log;
  std::vector<std::string> heard;
  const ListenerToken token = log.AddListener(
      [&](const std::string& text, const std::string&, LogLevel) { heard.push_back(text); }, LogThreads::Any);
  std::thread([&] { log.Info("held, then let go"); }).join();
  // Removing the last asking listener discards what was held for it, so one added afterwards does
  // not receive messages older than itself.
  log.RemoveListener(token);
  log.AddListener([&](const std::string& text, const std::string&, LogLevel) { heard.push_back(text); },
                  LogThreads::Any);
  log.DeliverOtherThreads();
  EXPECT_TRUE(heard.empty());
}

}  // namespace
}  // namespace engine
