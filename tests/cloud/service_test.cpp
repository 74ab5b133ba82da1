// The service on a loopback port over each backend: targets and recognition, maps, who may ask, and bad
// input, which gets its status and changes nothing stored.

#include "cloud/service.h"

#include <gtest/gtest.h>

#include <atomic>

#include "cloud/pictures.h"
#include "tests/cloud/cloud_test_support.h"

namespace {

using cloudtest::Reply;
using cloudtest::SignedClient;
using nlohmann::json;

// Runs the tests against a real cloud::Service on a loopback port, over SQLite and over
// PostgreSQL. SetUp opens a fresh database, and Start puts a service on it with two signing
// clients, one holding the app key and one the admin key; the tests act through HTTP and compare
// the answers. A test may call Start again to replace the service over the same storage with other
// keys or another body limit. The service is given steadyNow_ as its clock, so time moves only
// when a test moves it. Stored takes a snapshot that shows whether refused requests left the
// storage alone.
class ServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string missing = cloudtest::MissingBackend(GetParam());
    // An empty text means the backend can be used. After a skip storage_ and service_ are still
    // null, and TearDown resets them without harm.
    if (!missing.empty()) GTEST_SKIP() << missing;
    url_ = cloudtest::FreshDatabase(GetParam(), folder_.Path());
    storage_ = cloud::OpenStorage(url_);
    Start(cloudtest::Keys());
  }
  void TearDown() override {
    // The service works on *storage_ by reference, so it has to go before the storage does.
    service_.reset();
    storage_.reset();
  }

  // Stops the running service before it makes the next one. storage_ is kept, so stored targets
  // and maps survive the change. The default limit is 8 shifted left by 20, which is 8388608 bytes
  // or 8 MiB.
  void Start(cloud::AccessKeys keys, std::size_t maxBody = std::size_t{8} << 20) {
    service_.reset();
    cloud::ServiceOptions options;
    options.threads = 4;
    options.maxBodyBytes = maxBody;
    options.steadyNow = [this] { return steadyNow_.load(); };
    service_ = std::make_unique<cloud::Service>(*storage_, std::move(keys), options);
    port_ = service_->Bind("127.0.0.1", 0);
    service_->Start();
    // The port differs from start to start, so clients made for the previous service would call
    // the wrong one.
    app_ = std::make_unique<SignedClient>(port_, cloudtest::App());
    admin_ = std::make_unique<SignedClient>(port_, cloudtest::Admin());
  }

  // A refused upload is recorded as a failure with the service's answer, but the test goes on,
  // with an empty ID if the answer has none.
  std::string AddTarget(const std::string& name, const std::string& picture) {
    const Reply reply = admin_->Post("/v1/targets", cloudtest::TargetBody(name, picture));
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.Json().value("id", "");
  }
  // The query carries the camera intrinsics; 320 and 240 are the centre of a 640 x 480 picture.
  // Status 200 is expected without a match too, since TargetNotFound is an answer in the body and
  // not an HTTP error.
  json Recognize(const std::string& frame) {
    const Reply reply = app_->Send("POST", "/v1/recognize?fx=500&fy=500&cx=320&cy=240", frame, "image/jpeg");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Json();
  }
  // What is stored, to check that a refused request changed nothing.
  std::string Stored() {
    std::string text;
    for (const cloud::TargetSummary& t : storage_->ListTargets()) text += t.id + " " + t.name + "\n";
    for (const cloud::MapSummary& m : storage_->ListMaps()) text += m.id + " " + m.name + "\n";
    // LastChange is part of the snapshot, so a comparison covers the storage's change marker as
    // well as the listed IDs and names.
    return text + std::to_string(storage_->LastChange());
  }

  // Declared first and so destroyed last, after the storage whose database may lie in it.
  cloudtest::TempFolder folder_;
  std::string url_;
  std::unique_ptr<cloud::Storage> storage_;
  std::unique_ptr<cloud::Service> service_;
  // Atomic because the service may read the clock on its own threads while the test sets it.
  std::atomic<double> steadyNow_{1000};
  int port_ = 0;
  std::unique_ptr<SignedClient> app_;
  std::unique_ptr<SignedClient> admin_;
};

TEST_P(ServiceTest, TargetsAreStoredListedRecognisedAndDeleted) {
  const std::string graf = AddTarget("graffiti", "graf1.png");
  const std::string night = AddTarget("night", "starry_night.jpg");
  ASSERT_TRUE(cloud::IsValidId(graf));

  const json list = admin_->Get("/v1/targets").Json();
  ASSERT_EQ(list["targets"].size(), 2u);
  // The list keeps the order of the uploads, which is why the entries can be checked by position.
  EXPECT_EQ(list["targets"][0]["name"], "graffiti");
  EXPECT_EQ(list["targets"][0]["pictureWidth"], 800);
  const json one = admin_->Get("/v1/targets/" + night).Json();
  EXPECT_EQ(one["name"], "night");
  // AddTarget passes no width, so 0.2 is the one TargetBody fills in.
  EXPECT_DOUBLE_EQ(one["width"].get<double>(), 0.2);

  const json found = Recognize(cloudtest::FrameShowing("graf1.png"));
  ASSERT_EQ(found["status"], "FoundTarget") << found.dump();
  EXPECT_EQ(found["target"]["id"], graf);
  EXPECT_EQ(found["target"]["name"], "graffiti");
  // The picture the answer names is the one uploaded, for the app to track.
  const Reply picture = app_->Get(found["target"]["picture"].get<std::string>());
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.contentType, "image/png");
  // Compared byte for byte: the upload is served as it came, not encoded again.
  EXPECT_EQ(picture.body, cloudtest::AsString(cloudtest::ReadFile(cloudtest::Picture("graf1.png"))));

  EXPECT_EQ(Recognize(cloudtest::EmptyFrame())["status"], "TargetNotFound");
  // A picture full of detail that was not uploaded must not match either, which an empty frame
  // alone would not show.
  EXPECT_EQ(Recognize(cloudtest::FrameShowing("chelsea.png"))["status"], "TargetNotFound");

  EXPECT_EQ(admin_->Delete("/v1/targets/" + graf).status, 200);
  // Asked straight after the deletion, so a service that went on matching against its old index
  // would fail here.
  EXPECT_EQ(Recognize(cloudtest::FrameShowing("graf1.png"))["status"], "TargetNotFound");
  EXPECT_EQ(admin_->Get("/v1/targets/" + graf).status, 404);
  // Deleting a second time is a 404, not a repeated success.
  EXPECT_EQ(admin_->Delete("/v1/targets/" + graf).status, 404);
  EXPECT_EQ(admin_->Get("/v1/targets").Json()["targets"].size(), 1u);
}

TEST_P(ServiceTest, APictureAlreadyStoredIsRefusedSoTheFirstStaysRecognised) {
  const std::string first = AddTarget("first", "graf1.png");
  const Reply again = admin_->Post("/v1/targets", cloudtest::TargetBody("second", "graf1.png"));
  EXPECT_EQ(again.status, 409);
  // The refusal names the ID of the target that already holds the picture, so an admin can find
  // it.
  EXPECT_NE(again.Json().value("error", "").find(first), std::string::npos) << again.body;
  EXPECT_EQ(admin_->Get("/v1/targets").Json()["targets"].size(), 1u);
  EXPECT_EQ(Recognize(cloudtest::FrameShowing("graf1.png"))["target"]["id"], first);
}

TEST_P(ServiceTest, ATargetAnotherProcessAddsOrRemovesCountsForTheNextRequest) {
  // As the operator's command does: its own connection to the same database.
  const std::unique_ptr<cloud::Storage> other = cloud::OpenStorage(url_);
  cloud::TargetRecord record =
      cloud::NewTarget("elsewhere", 0.3, "{}", cloudtest::ReadFile(cloudtest::Picture("graf1.png")), 1);
  // Goes into the database past the running service, which gets no message about it.
  other->AddTarget(record);
  // There is no wait before this request, so the service has to notice the change while it
  // answers.
  const json found = Recognize(cloudtest::FrameShowing("graf1.png"));
  ASSERT_EQ(found["status"], "FoundTarget");
  EXPECT_EQ(found["target"]["id"], record.summary.id);
  ASSERT_TRUE(other->RemoveTarget(record.summary.id));
  EXPECT_EQ(Recognize(cloudtest::FrameShowing("graf1.png"))["status"], "TargetNotFound");
}

TEST_P(ServiceTest, AServiceStartedOnAStoredLibraryRecognisesIt) {
  const std::string graf = AddTarget("graffiti", "graf1.png");
  // Replaces the service with a new one over the same storage_, as after a restart.
  Start(cloudtest::Keys());
  // Checked before the first recognition, so the index does not depend on a request having come.
  EXPECT_EQ(service_->Index().Size(), 1u);
  EXPECT_EQ(Recognize(cloudtest::FrameShowing("graf1.png"))["target"]["id"], graf);
}

TEST_P(ServiceTest, MapsAreHostedListedDownloadedAndDeleted) {
  // The length is given because the payload begins with a zero byte, at which a plain C string
  // would end: 2 bytes, the 11 of the words and 1 more make 14.
  const std::string payload = std::string("\x00\x01map payload\xff", 14);
  const cloud::Bytes preview = cloudtest::ReadFile(cloudtest::Picture("messi5.jpg"));
  const Reply hosted = app_->Post(
      "/v1/maps", {{"name", "hall"},
                   {"payload", io::EncodeBase64(std::span(
                                   reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()))},
                   {"preview", io::EncodeBase64(preview)}});
  ASSERT_EQ(hosted.status, 201) << hosted.body;
  const std::string id = hosted.Json()["id"];
  // AAAA is valid base64 for three zero bytes. The preview is left out to show that it is
  // optional.
  const Reply bare = app_->Post("/v1/maps", {{"name", "bare"}, {"payload", "AAAA"}});
  ASSERT_EQ(bare.status, 201) << bare.body;

  const json list = app_->Get("/v1/maps").Json();
  ASSERT_EQ(list["maps"].size(), 2u);
  EXPECT_EQ(list["maps"][0]["name"], "hall");
  // Counts the decoded bytes; the base64 text of 14 bytes is 20 characters long.
  EXPECT_EQ(list["maps"][0]["size"], 14);
  // A map without a preview has null here, and asking for its preview below gives 404.
  EXPECT_TRUE(list["maps"][1]["preview"].is_null());

  const Reply download = app_->Get("/v1/maps/" + id);
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.body, payload);
  const Reply picture = app_->Get("/v1/maps/" + id + "/preview");
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.contentType, "image/jpeg");
  EXPECT_EQ(picture.body, cloudtest::AsString(preview));
  EXPECT_EQ(app_->Get("/v1/maps/" + bare.Json()["id"].get<std::string>() + "/preview").status, 404);

  // The app key is enough to delete a map, while managing targets takes an admin key.
  EXPECT_EQ(app_->Delete("/v1/maps/" + id).status, 200);
  EXPECT_EQ(app_->Get("/v1/maps/" + id).status, 404);
  EXPECT_EQ(app_->Get("/v1/maps").Json()["maps"].size(), 1u);
}

TEST_P(ServiceTest, RequestsNotSignedRightAreRefusedAndChangeNothing) {
  AddTarget("graffiti", "graf1.png");
  const std::string before = Stored();
  // A sound body with a picture that is not stored yet: signed correctly it would be accepted, so
  // the refusals below come from the signing.
  const std::string body = cloudtest::TargetBody("intruder", "chelsea.png").dump();
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  struct Case {
    const char* what;
    cloud::AccessKey key;
    // Without a value the client chooses the time itself; the cases with a wrong time set it, in
    // seconds since the epoch.
    std::optional<std::int64_t> time;
    int status;
  };
  const cloud::AccessKey admin = cloudtest::Admin();
  // 360 s are 6 minutes, tried in both directions. The last case is signed correctly by a known
  // key that may not manage targets, hence 403 instead of 401.
  const Case cases[] = {
      {"an unknown app", {"nobody", admin.key, admin.secret, true, 0}, std::nullopt, 401},
      {"a wrong key", {admin.id, "wrong-key", admin.secret, true, 0}, std::nullopt, 401},
      {"a wrong secret", {admin.id, admin.key, "wrong-secret", true, 0}, std::nullopt, 401},
      {"a time 6 minutes old", admin, now - 360, 401},
      {"a time 6 minutes ahead", admin, now + 360, 401},
      {"an app key for target management", cloudtest::App(), std::nullopt, 403},
  };
  for (const Case& c : cases) {
    SignedClient client(port_, c.key);
    client.time = c.time;
    const Reply reply = client.Send("POST", "/v1/targets", body);
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_TRUE(reply.Json().contains("error")) << c.what;
    if (c.status == 401) {
      // The same words for a wrong ID, key, secret or time, so the answer does not tell the caller
      // which of them was wrong.
      EXPECT_EQ(reply.Json()["error"], "the request is not signed by a known key") << c.what;
    }
  }
  // Signed for one body or path, sent with another; and no signature at all.
  httplib::Client raw("127.0.0.1", port_);
  // The signature covers the method, the path, the time and the body. The first request below
  // keeps the path but changes the body, the second keeps the body but changes the path, and both
  // must fail.
  const std::string signature = io::RequestSignature(admin.secret, "POST", "/v1/targets", now, "{}");
  const httplib::Headers headers = {{io::kAppHeader, admin.id},
                                    {io::kKeyHeader, admin.key},
                                    {io::kTimeHeader, std::to_string(now)},
                                    {io::kSignatureHeader, signature}};
  EXPECT_EQ(raw.Post("/v1/targets", headers, body, "application/json")->status, 401);
  EXPECT_EQ(raw.Post("/v1/maps", headers, "{}", "application/json")->status, 401);
  EXPECT_EQ(raw.Get("/v1/targets")->status, 401);
  EXPECT_EQ(raw.Post("/v1/recognize", cloudtest::EmptyFrame(), "image/jpeg")->status, 401);
  EXPECT_EQ(Stored(), before);
  // The service keeps serving.
  EXPECT_EQ(admin_->Get("/v1/targets").status, 200);
}

TEST_P(ServiceTest, BadInputGetsItsStatusAndChangesNothing) {
  // One target is stored first, so that the snapshot has content and recognition can be tried
  // again at the end.
  const std::string graf = AddTarget("graffiti", "graf1.png");
  const std::string before = Stored();
  const std::string truncated = cloudtest::AsString(cloudtest::ReadFile(cloudtest::Picture("truncated.jpg")));
  const std::string png = cloudtest::AsString(cloudtest::ReadFile(cloudtest::Picture("graf1.png")));
  // Each spoilt body starts as a sound one with a single thing changed. The picture is the one
  // already stored, so a body that slipped through the checks would get 409 and not the expected
  // 400.
  json noWidth = cloudtest::TargetBody("x", "graf1.png");
  noWidth.erase("width");
  json zeroWidth = cloudtest::TargetBody("x", "graf1.png", 0);
  json textWidth = cloudtest::TargetBody("x", "graf1.png");
  textWidth["width"] = "wide";
  json badMeta = cloudtest::TargetBody("x", "graf1.png");
  badMeta["meta"] = json::array({1, 2});
  json badBase64 = cloudtest::TargetBody("x", "graf1.png");
  badBase64["picture"] = "not base64!";
  json notPicture = cloudtest::TargetBody("x", "graf1.png");
  // Valid base64 whose 5 bytes are no picture, so the refusal has to come from the picture check
  // and not from the decoding.
  notPicture["picture"] = io::EncodeBase64(std::span(reinterpret_cast<const std::uint8_t*>("hello"), 5));
  json truncatedPicture = cloudtest::TargetBody("x", "graf1.png");
  truncatedPicture["picture"] = io::EncodeBase64(cloudtest::ReadFile(cloudtest::Picture("truncated.jpg")));
  json longName = cloudtest::TargetBody(std::string(300, 'n'), "graf1.png");
  // A PNG header that declares 20000 x 20000 pixels, over the picture budget.
  std::string huge = png.substr(0, 33);
  huge[16] = 0, huge[17] = 0, huge[18] = 0x4e, huge[19] = 0x20;
  huge[20] = 0, huge[21] = 0, huge[22] = 0x4e, huge[23] = 0x20;
  json hugePicture = cloudtest::TargetBody("x", "graf1.png");
  hugePicture["picture"] =
      io::EncodeBase64(std::span(reinterpret_cast<const std::uint8_t*>(huge.data()), huge.size()));
  json flatPicture = cloudtest::TargetBody("x", "graf1.png");
  // This picture decodes, but it has nothing to track.
  const std::string flat = cloudtest::EmptyFrame();
  flatPicture["picture"] =
      io::EncodeBase64(std::span(reinterpret_cast<const std::uint8_t*>(flat.data()), flat.size()));

  struct Case {
    const char* what;
    // The key that may make the request, so that 401 or 403 cannot hide the status under test.
    SignedClient* client;
    std::string method, path, body, type;
    int status;
  };
  SignedClient* admin = admin_.get();
  SignedClient* app = app_.get();
  // An ID of the wrong form gets 400, and one of the right form that is not stored gets 404: 32
  // times a passes as an ID, 32 times A does not, and a real ID with one more character is too
  // long.
  const Case cases[] = {
      {"garbage JSON", admin, "POST", "/v1/targets", "{not json", "application/json", 400},
      {"JSON nested too deep", admin, "POST", "/v1/targets", std::string(300, '[') + std::string(300, ']'),
       "application/json", 400},
      {"a JSON list", admin, "POST", "/v1/targets", "[1]", "application/json", 400},
      {"no width", admin, "POST", "/v1/targets", noWidth.dump(), "application/json", 400},
      {"a zero width", admin, "POST", "/v1/targets", zeroWidth.dump(), "application/json", 400},
      {"a text width", admin, "POST", "/v1/targets", textWidth.dump(), "application/json", 400},
      {"meta not an object", admin, "POST", "/v1/targets", badMeta.dump(), "application/json", 400},
      {"a name too long", admin, "POST", "/v1/targets", longName.dump(), "application/json", 400},
      {"picture not base64", admin, "POST", "/v1/targets", badBase64.dump(), "application/json", 400},
      {"picture not a picture", admin, "POST", "/v1/targets", notPicture.dump(), "application/json", 400},
      {"a truncated picture", admin, "POST", "/v1/targets", truncatedPicture.dump(), "application/json", 400},
      {"a picture over the budget", admin, "POST", "/v1/targets", hugePicture.dump(), "application/json",
       400},
      {"a picture without features", admin, "POST", "/v1/targets", flatPicture.dump(), "application/json",
       400},
      {"a frame of garbage", app, "POST", "/v1/recognize", "garbage", "image/jpeg", 400},
      {"a truncated frame", app, "POST", "/v1/recognize", truncated, "image/jpeg", 400},
      {"a frame of another type", app, "POST", "/v1/recognize", png, "text/plain", 400},
      {"intrinsics not numbers", app, "POST", "/v1/recognize?fx=abc", png, "image/png", 400},
      {"a map without payload", app, "POST", "/v1/maps", R"({"name":"m"})", "application/json", 400},
      {"a map preview not a JPEG", app, "POST", "/v1/maps",
       R"({"name":"m","payload":"AAAA","preview":"AAAA"})", "application/json", 400},
      {"an ID with a dot dot", admin, "GET", "/v1/targets/..%2F..%2Fetc%2Fpasswd", "", "", 404},
      {"an ID of dots", admin, "GET", "/v1/targets/..", "", "", 400},
      {"an ID too long", admin, "GET", "/v1/targets/" + graf + "0", "", "", 400},
      {"an ID in capitals", admin, "DELETE", "/v1/targets/" + std::string(32, 'A'), "", "", 400},
      {"a quote in an ID", app, "GET", "/v1/maps/x'%20OR%20'1'='1", "", "", 400},
      {"an unknown map", app, "DELETE", "/v1/maps/" + std::string(32, 'a'), "", "", 404},
      {"an unknown path", app, "GET", "/v1/nothing", "", "", 404},
  };
  for (const Case& c : cases) {
    const Reply reply = c.client->Send(c.method, c.path, c.body, c.type);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    // Refusals carry a JSON object with an error, including the one for an unknown path.
    EXPECT_TRUE(reply.Json().contains("error")) << c.what << ": " << reply.body;
  }
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(Recognize(cloudtest::FrameShowing("graf1.png"))["target"]["id"], graf);
}

TEST_P(ServiceTest, BodiesOverTheLimitAreRefusedBeforeTheyAreRead) {
  // The limit is 65536 bytes and the body sent below has 204800.
  Start(cloudtest::Keys(), 64 * 1024);
  const std::string before = Stored();
  const Reply reply = admin_->Send("POST", "/v1/targets", std::string(200 * 1024, 'x'));
  // The body is not JSON either, so 413 instead of 400 shows that its size is judged first.
  EXPECT_EQ(reply.status, 413);
  EXPECT_TRUE(reply.Json().contains("error")) << reply.body;
  EXPECT_EQ(Stored(), before);
  // The refused upload must not leave the service unable to answer the next request.
  EXPECT_EQ(admin_->Get("/v1/targets").status, 200);
}

TEST_P(ServiceTest, AnAppOverItsRateIsRefusedUntilTimeHasPassed) {
  // Gives the app 2 requests a second. The clock stands still at 1000, so two pass and the third
  // is refused however slowly the test runs.
  Start(cloudtest::Keys(2));
  EXPECT_EQ(app_->Get("/v1/maps").status, 200);
  EXPECT_EQ(app_->Get("/v1/maps").status, 200);
  const Reply over = app_->Get("/v1/maps");
  EXPECT_EQ(over.status, 429);
  EXPECT_TRUE(over.Json().contains("error"));
  // Admins have no rate.
  EXPECT_EQ(admin_->Get("/v1/targets").status, 200);
  // Half a second at 2 requests a second earns one more request, so the next call passes and the
  // one after it is refused.
  steadyNow_ = steadyNow_ + 0.5;
  EXPECT_EQ(app_->Get("/v1/maps").status, 200);
  EXPECT_EQ(app_->Get("/v1/maps").status, 429);
}

TEST_P(ServiceTest, ATargetIsRatedAndItsFeaturesAreDrawnForAnAdmin) {
  const json added = admin_->Post("/v1/targets", cloudtest::TargetBody("graffiti", "graf1.png")).Json();
  EXPECT_GT(added["rating"].get<int>(), 50) << added.dump();
  EXPECT_TRUE(added["reasons"].is_array());
  // The list shows the rating that the upload was answered with.
  EXPECT_EQ(admin_->Get("/v1/targets").Json()["targets"][0]["rating"], added["rating"]);
  const Reply features = admin_->Get(added["features"].get<std::string>());
  ASSERT_EQ(features.status, 200);
  EXPECT_EQ(features.contentType, "image/png");
  // Decoded again to read its size: the features are drawn on a picture as large as the upload,
  // 800 x 640.
  const cv::Mat drawn = cloud::DecodeGrey(
      std::span(reinterpret_cast<const std::uint8_t*>(features.body.data()), features.body.size()));
  EXPECT_EQ(drawn.cols, 800);
  EXPECT_EQ(drawn.rows, 640);
  // The drawing is for admins; an app key is known to the service but gets 403.
  EXPECT_EQ(app_->Get(added["features"].get<std::string>()).status, 403);
}

TEST_P(ServiceTest, TheManagerPageIsServedWithAStrictPolicy) {
  httplib::Client raw("127.0.0.1", port_);
  // Fetched without a signature, since a browser has to load the page before anyone can sign in.
  for (const char* path : {"/manage/", "/manage/manage.js", "/manage/manage.css"}) {
    const auto page = raw.Get(path);
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->status, 200) << path;
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff") << path;
    // With scripts allowed only from the service itself and no unsafe-inline, the browser does not
    // run script written into the page.
    const std::string policy = page->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << path;
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << path;
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << path;
  }
  const auto index = raw.Get("/manage/");
  EXPECT_NE(index->body.find("<script src=\"manage.js\" defer></script>"), std::string::npos);
  // The page names its script relative to its own address, so without the closing slash manage.js
  // would be looked for at the root.
  EXPECT_EQ(raw.Get("/manage")->status, 302);
  // The page gives no way around the signatures.
  EXPECT_EQ(raw.Get("/v1/targets")->status, 401);
}

TEST_P(ServiceTest, HealthAndMetricsNeedNoKey) {
  // The counts expected below are exact, so adding or removing a request in this test changes
  // them.
  AddTarget("graffiti", "graf1.png");
  Recognize(cloudtest::EmptyFrame());
  httplib::Client raw("127.0.0.1", port_);
  const auto health = raw.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(json::parse(health->body)["targets"], 1);
  // Sent unsigned on purpose, to give the metrics one request with status 401.
  raw.Get("/v1/targets");
  const auto metrics = raw.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_NE(metrics->body.find("armod_requests_total{route=\"POST /v1/recognize\",status=\"200\"} 1"),
            std::string::npos)
      << metrics->body;
  EXPECT_NE(metrics->body.find("armod_requests_total{route=\"GET /v1/targets\",status=\"401\"} 1"),
            std::string::npos);
  EXPECT_NE(metrics->body.find("armod_request_seconds_count{route=\"POST /v1/targets\"} 1"),
            std::string::npos);
  EXPECT_NE(metrics->body.find("armod_index_targets 1"), std::string::npos);
}

// The generator returns the backend's name, so test names end in sqlite or postgresql. GoogleTest
// takes only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Backends, ServiceTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
