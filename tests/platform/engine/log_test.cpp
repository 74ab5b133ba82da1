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
  EXPECT_FALSE(trace.empty());
  EXPECT_FALSE(log.Recent().back().stackTrace.empty());
}

TEST(LogTest, RecentKeepsOnlyNewestEntries) {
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
  EXPECT_EQ(log.Recent().size(), 1u);
}

TEST(LogListenerTest, ListenerThatLogsDoesNotRecurse) {
  Log log;
  int calls = 0;
  log.AddListener([&](const std::string&, const std::string&, LogLevel) {
    ++calls;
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
  worker.join();

  EXPECT_EQ(sunk, (std::vector<std::string>{"worker", "worker error"}));
  EXPECT_EQ(heard, 0);
}

TEST(LogThreadTest, SetMainThreadMovesListenerDelivery) {
  Log log;
  int heard = 0;
  log.AddListener([&](const std::string&, const std::string&, LogLevel) { ++heard; });
  std::thread worker([&] {
    log.SetMainThread(std::this_thread::get_id());
    log.Info("now main");
  });
  worker.join();
  log.Info("no longer main");
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace engine
