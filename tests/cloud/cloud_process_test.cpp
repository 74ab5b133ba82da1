// ar-cloud as a program: the operator's commands on the database, a service killed during uploads and
// started again, two services on one PostgreSQL database, and the database restarted under load.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "cloud/pictures.h"
#include "tests/cloud/cloud_test_support.h"

namespace {

using cloudtest::Reply;
using cloudtest::ServerProcess;
using cloudtest::SignedClient;
using nlohmann::json;

// The fixture takes the backend name as its parameter. GoogleTest builds a new fixture for each
// test, so each test gets its own folder, database and keys file.
class ProcessTest : public ::testing::TestWithParam<std::string> {
 protected:
  // A skip here returns from SetUp, and GoogleTest then leaves out the test body, so no test sees
  // an empty url_. The keys go through a temporary stream that closes at the end of the statement,
  // so the file is complete before a service reads it.
  void SetUp() override {
    const std::string missing = cloudtest::MissingBackend(GetParam());
    if (!missing.empty()) GTEST_SKIP() << missing;
    url_ = cloudtest::FreshDatabase(GetParam(), folder_.Path());
    keys_ = folder_.Path() / "keys.json";
    std::ofstream(keys_) << cloudtest::KeysJson();
  }
  std::string Frame(const std::string& picture) { return cloudtest::FrameShowing(picture); }
  // Uses EXPECT rather than ASSERT because the function returns a value. A failed connection shows
  // up as status 0 with an empty body.
  json Recognize(int port, const std::string& frame) {
    SignedClient app(port, cloudtest::App());
    const Reply reply = app.Send("POST", "/v1/recognize", frame, "image/jpeg");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json();
  }

  // Fixture members outlive the locals of a test body, so a ServerProcess declared in a test is
  // gone before this folder, with its database file and logs, is removed.
  cloudtest::TempFolder folder_;
  std::string url_;
  std::filesystem::path keys_;
};

TEST_P(ProcessTest, OperatorCommandsWorkOnTheDatabase) {
  const std::string picture = cloudtest::Picture("graf1.png").string();
  const cloudtest::CommandResult added = cloudtest::RunArCloud(
      {"targets", "add", "--db", url_, "--name", "graffiti", "--width", "0.25", picture});
  ASSERT_EQ(added.status, 0);
  // The ID is the first output line. Without a newline, find gives npos and substr keeps the whole
  // text, which the next check then judges.
  const std::string id = added.out.substr(0, added.out.find('\n'));
  ASSERT_TRUE(cloud::IsValidId(id)) << added.out;

  // Status 2 goes with arguments that cannot be used as given: a negative width, metadata that is
  // not an object, a file that does not exist, a malformed ID or listen address. Status 1 goes
  // with well-formed commands that fail later: a picture that cannot be used, an ID that is not
  // stored, a database scheme that is not supported.
  const struct {
    std::vector<std::string> args;
    int status;
  } refused[] = {
      {{"targets", "add", "--db", url_, "--name", "x", "--width", "0.2",
        cloudtest::Picture("truncated.jpg").string()},
       1},
      {{"targets", "add", "--db", url_, "--name", "x", "--width", "-1", picture}, 2},
      {{"targets", "add", "--db", url_, "--name", "x", "--width", "0.2", "--meta", "[1]", picture}, 2},
      {{"targets", "add", "--db", url_, "--name", "x", "--width", "0.2",
        (folder_.Path() / "none.png").string()},
       2},
      {{"targets", "remove", "--db", url_, "../" + id}, 2},
      {{"targets", "remove", "--db", url_, std::string(32, 'b')}, 1},
      {{"maps", "remove", "--db", url_, std::string(32, 'b')}, 1},
      {{"targets", "list", "--db", "mysql://x"}, 1},
      {{"serve", "--db", url_, "--listen", "nowhere"}, 2},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the message names the command that
  // differed.
  for (const auto& r : refused)
    EXPECT_EQ(cloudtest::RunArCloud(r.args).status, r.status) << r.args[1] << " " << r.args.back();

  const cloudtest::CommandResult listed = cloudtest::RunArCloud({"targets", "list", "--db", url_});
  ASSERT_EQ(listed.status, 0);
  const json line = json::parse(listed.out.substr(0, listed.out.find('\n')));
  EXPECT_EQ(line["id"], id);
  EXPECT_EQ(line["name"], "graffiti");
  EXPECT_DOUBLE_EQ(line["width"].get<double>(), 0.25);
  // One newline means one target, so none of the refused additions left a row behind.
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1);

  // A service on the database recognises what the operator added.
  {
    // The block ends the service before the operator's commands run again. After Terminate the
    // destructor finds no pid and does nothing.
    ServerProcess server(url_, keys_);
    EXPECT_EQ(Recognize(server.Port(), Frame("graf1.png"))["target"]["id"], id);
    SignedClient app(server.Port(), cloudtest::App());
    ASSERT_EQ(app.Post("/v1/maps", {{"name", "hall"}, {"payload", "AAAA"}}).status, 201);
    // Zero means the service handled SIGTERM and exited by itself; death by the signal would come
    // back as 128 + 15 = 143.
    EXPECT_EQ(server.Terminate(), 0);
  }
  const cloudtest::CommandResult maps = cloudtest::RunArCloud({"maps", "list", "--db", url_});
  ASSERT_EQ(maps.status, 0);
  const json map = json::parse(maps.out.substr(0, maps.out.find('\n')));
  EXPECT_EQ(map["name"], "hall");
  EXPECT_EQ(cloudtest::RunArCloud({"maps", "remove", "--db", url_, map["id"]}).status, 0);
  EXPECT_EQ(cloudtest::RunArCloud({"targets", "remove", "--db", url_, id}).status, 0);
  // An empty list prints nothing at all, not even a heading.
  EXPECT_EQ(cloudtest::RunArCloud({"targets", "list", "--db", url_}).out, "");
  EXPECT_EQ(cloudtest::RunArCloud({"maps", "list", "--db", url_}).out, "");
  EXPECT_EQ(cloudtest::RunArCloud({"--help"}).status, 0);
}

TEST_P(ProcessTest, AServiceKilledDuringUploadsKeepsEveryAcknowledgedWrite) {
  auto server = std::make_unique<ServerProcess>(url_, keys_);
  // The uploaders use this copy of the port, so they never touch the ServerProcess object while
  // the main thread kills it.
  const int port = server->Port();
  std::mutex mutex;
  std::condition_variable acknowledged;
  // A single thread fills this list in order, so targets[i] is the ID of the picture made from
  // seed i. The check of targets[0] at the end relies on that.
  std::vector<std::string> targets;
  std::vector<std::string> maps;
  std::atomic<bool> stop{false};
  // Uploads until the service is gone; each acknowledged ID is kept.
  const auto upload = [&](bool isTarget) {
    SignedClient client(port, isTarget ? cloudtest::Admin() : cloudtest::App());
    for (int i = 0; !stop; ++i) {
      const Reply reply =
          isTarget
              ? client.Post("/v1/targets", {{"name", "upload " + std::to_string(i)},
                                            {"width", 0.2},
                                            {"picture", io::EncodeBase64(cloudtest::TexturePicture(i))}})
              : client.Post("/v1/maps", {{"name", "map " + std::to_string(i)},
                                         {"payload", io::EncodeBase64(std::vector<std::uint8_t>(50000, 7))}});
      // A refused upload and a connection lost to the kill (status 0) both end the loop before
      // anything is recorded, so the lists hold acknowledged IDs and nothing else.
      if (reply.status != 201) break;
      std::lock_guard lock(mutex);
      (isTarget ? targets : maps).push_back(reply.Json()["id"]);
      acknowledged.notify_all();
    }
    // The flag is set under the mutex so that the waiting thread cannot test its condition, miss
    // this notification and then sleep for good. It also ends the other uploader after its current
    // request.
    std::lock_guard lock(mutex);
    stop = true;
    acknowledged.notify_all();
  };
  std::thread targetUploader(upload, true);
  std::thread mapUploader(upload, false);
  {
    std::unique_lock lock(mutex);
    // Waiting for stop as well keeps the test from hanging when an upload fails before the counts
    // are reached; the assertions after the joins then report the shortfall.
    acknowledged.wait(lock, [&] { return stop || (targets.size() >= 3 && maps.size() >= 20); });
  }
  // The kill comes while both uploaders are still looping, so each may have one request without an
  // answer.
  server->Kill();
  // Both joins come before the assertions: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable would end the whole program.
  targetUploader.join();
  mapUploader.join();
  ASSERT_GE(targets.size(), 3u);
  ASSERT_GE(maps.size(), 20u);

  // The restarted service listens on a port chosen anew, so the clients are made again from
  // restarted.Port().
  ServerProcess restarted(url_, keys_);
  SignedClient admin(restarted.Port(), cloudtest::Admin());
  SignedClient app(restarted.Port(), cloudtest::App());
  const json storedTargets = admin.Get("/v1/targets").Json()["targets"];
  const json storedMaps = app.Get("/v1/maps").Json()["maps"];
  std::set<std::string> targetIds, mapIds;
  for (const json& t : storedTargets) targetIds.insert(t["id"].get<std::string>());
  for (const json& m : storedMaps) mapIds.insert(m["id"].get<std::string>());
  for (const std::string& id : targets) EXPECT_TRUE(targetIds.count(id)) << "lost target " << id;
  for (const std::string& id : maps) EXPECT_TRUE(mapIds.count(id)) << "lost map " << id;
  // What is there is whole: at most the one write that was under way when the service died was not
  // acknowledged, and it is there entirely or not at all.
  EXPECT_LE(targetIds.size(), targets.size() + 1);
  // With 20 acknowledged maps, 20 or 21 may be stored; 22 would mean that a write appeared which
  // no single pending request explains.
  EXPECT_LE(mapIds.size(), maps.size() + 1);
  for (const json& t : storedTargets) {
    // "upload " is 7 characters long, so "upload 12" gives seed 12. Taking the seed from the name
    // avoids relying on list order and also covers a stored target that was never acknowledged.
    const int seed = std::stoi(t["name"].get<std::string>().substr(7));
    EXPECT_EQ(app.Get("/v1/targets/" + t["id"].get<std::string>() + "/picture").body,
              cloudtest::AsString(cloudtest::TexturePicture(seed)));
  }
  for (const std::string& id : mapIds) EXPECT_EQ(app.Get("/v1/maps/" + id).body.size(), 50000u);
  // A plain client without signature headers: the health check has to answer unsigned requests.
  httplib::Client raw("127.0.0.1", restarted.Port());
  EXPECT_EQ(json::parse(raw.Get("/healthz")->body)["targets"], targetIds.size());
  // Recognition must work from what the database holds, since the new process has received no
  // uploads itself.
  EXPECT_EQ(
      Recognize(restarted.Port(), cloudtest::FrameShowing(cloudtest::TexturePicture(0)))["target"]["id"],
      targets[0]);
}

// The generator puts the backend in the test name, as in
// Backends/ProcessTest.OperatorCommandsWorkOnTheDatabase/sqlite.
INSTANTIATE_TEST_SUITE_P(Backends, ProcessTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// A type of its own lets these tests be instantiated for PostgreSQL alone while they share the
// fixture's SetUp.
class PostgresProcessTest : public ProcessTest {};

TEST_P(PostgresProcessTest, TwoServicesOnOneDatabaseSeeEachOthersTargets) {
  ServerProcess first(url_, keys_);
  ServerProcess second(url_, keys_);
  SignedClient firstAdmin(first.Port(), cloudtest::Admin());
  SignedClient secondAdmin(second.Port(), cloudtest::Admin());
  const Reply added = firstAdmin.Post("/v1/targets", cloudtest::TargetBody("graffiti", "graf1.png"));
  ASSERT_EQ(added.status, 201);
  const std::string id = added.Json()["id"];
  // The second service was already running when the target was added through the first, so it has
  // to notice the change without a restart.
  EXPECT_EQ(Recognize(second.Port(), Frame("graf1.png"))["target"]["id"], id);
  EXPECT_EQ(secondAdmin.Delete("/v1/targets/" + id).status, 200);
  // The removal must travel the other way too. A frame without a match is still a 200 answer,
  // which Recognize expects; the outcome is in the body's status.
  EXPECT_EQ(Recognize(first.Port(), Frame("graf1.png"))["status"], "TargetNotFound");
}

TEST_P(PostgresProcessTest, ADatabaseRestartedUnderLoadGives503MeanwhileAndServesAfter) {
  // A cluster of the test's own, since it is stopped midway.
  const std::filesystem::path state = folder_.Path() / "cluster";
  const std::string script = ARMOD_PG_CLUSTER_SCRIPT;
  ASSERT_EQ(std::system((script + " start " + state.string()).c_str()), 0);
  std::string url;
  std::getline(std::ifstream(state / "url"), url);
  // Stops the cluster on each way out, the skip below included. It is declared before the server
  // and so destroyed after it: the service dies first, then the cluster stops, and the fixture's
  // folder goes last.
  struct Stop {
    std::string command;
    ~Stop() { (void)std::system(command.c_str()); }
  } stopCluster{script + " stop " + state.string()};
  if (url.rfind("skip: ", 0) == 0) GTEST_SKIP() << url;

  ServerProcess server(url, keys_);
  SignedClient app(server.Port(), cloudtest::App());
  ASSERT_EQ(app.Post("/v1/maps", {{"name", "before"}, {"payload", "AAAA"}}).status, 201);

  // Load throughout: every answer is 200 or 503, none hangs or is anything else.
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::set<int> statuses;
  std::mutex mutex;
  // The load has its own client, so the main thread's requests do not share a connection object
  // with it.
  std::thread load([&] {
    SignedClient client(server.Port(), cloudtest::App());
    while (!stop) {
      const int status = client.Get("/v1/maps").status;
      std::lock_guard lock(mutex);
      // A failed connection is recorded as 0 and fails the final check, just like an unexpected
      // HTTP status.
      statuses.insert(status);
      ++answered;
    }
  });
  ASSERT_EQ(std::system((script + " pause " + state.string()).c_str()), 0);
  EXPECT_EQ(app.Get("/v1/maps").status, 503);
  EXPECT_EQ(app.Post("/v1/maps", {{"name", "during"}, {"payload", "AAAA"}}).status, 503);
  httplib::Client raw("127.0.0.1", server.Port());
  EXPECT_EQ(raw.Get("/healthz")->status, 503);
  ASSERT_EQ(std::system((script + " resume " + state.string()).c_str()), 0);
  // There is no retry, so the service must regain its database connections within this one
  // request.
  const Reply after = app.Post("/v1/maps", {{"name", "after"}, {"payload", "AAAA"}});
  EXPECT_EQ(after.status, 201) << after.body;
  const json maps = app.Get("/v1/maps").Json()["maps"];
  // Exactly two maps shows that the write answered with 503 was not stored after all.
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0]["name"], "before");
  EXPECT_EQ(maps[1]["name"], "after");
  // The flag must be set before the join, or the loop would never end. After the join, statuses
  // can be read without the lock.
  stop = true;
  load.join();
  for (int status : statuses) EXPECT_TRUE(status == 200 || status == 503) << status;
}

INSTANTIATE_TEST_SUITE_P(Backends, PostgresProcessTest, ::testing::Values("postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
