// What another client must agree on with the service: the request signature, base64, IDs, the keys file
// and the request rate.

#include <gtest/gtest.h>

#include "cloud/access_keys.h"
#include "cloud/rate_limiter.h"
#include "cloud/storage.h"
#include "platform/io/base64.h"
#include "platform/io/request_signature.h"

namespace {

TEST(RequestSignatureTest, MatchesAnIndependentlyComputedSignature) {
  // Python: hmac.new(b"s3cret", b"GET\n/v1/targets\n1700000000\n" + sha256(b"").hexdigest(), sha256)
  EXPECT_EQ(io::RequestSignature("s3cret", "GET", "/v1/targets", 1700000000, ""),
            "719128b3323ea014bf543f89a9e157d6cbe6351bc07081ca4e2e1c5144119e13");
  EXPECT_EQ(io::Sha256Hex(std::string_view("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Each part counts.
  const std::string base = io::RequestSignature("k", "POST", "/v1/maps?a=1", 5, "body");
  // Each of these comparisons changes one input against the base: the query string, the time, the
  // case of one body letter, the method, then the secret.
  EXPECT_NE(base, io::RequestSignature("k", "POST", "/v1/maps?a=2", 5, "body"));
  EXPECT_NE(base, io::RequestSignature("k", "POST", "/v1/maps?a=1", 6, "body"));
  EXPECT_NE(base, io::RequestSignature("k", "POST", "/v1/maps?a=1", 5, "bodY"));
  EXPECT_NE(base, io::RequestSignature("k", "PUT", "/v1/maps?a=1", 5, "body"));
  EXPECT_NE(base, io::RequestSignature("K", "POST", "/v1/maps?a=1", 5, "body"));
  EXPECT_TRUE(io::ConstantTimeEqual(base, base));
  // Inputs of different length must compare unequal, and so must an empty one, without reading
  // past the shorter text.
  EXPECT_FALSE(io::ConstantTimeEqual(base, base.substr(1)));
  EXPECT_FALSE(io::ConstantTimeEqual("", "a"));
}

TEST(Base64Test, RoundTripsAndRefusesWhatIsNotBase64) {
  // One, two and three bytes cover the paddings ==, = and none. The last entry gives its length
  // explicitly because it starts with a zero byte: 00 FF splits into the six-bit values 0, 15 and
  // 60, which are A, P and 8.
  const struct {
    std::string plain, encoded;
  } known[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
               {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& k : known) {
    const std::vector<std::uint8_t> bytes(k.plain.begin(), k.plain.end());
    EXPECT_EQ(io::EncodeBase64(bytes), k.encoded);
    EXPECT_EQ(io::DecodeBase64(k.encoded), bytes) << k.encoded;
  }
  // In order: a wrong length, a foreign character, too much padding, padding in the middle, a
  // leading space, a trailing newline, and text after the padding. Refusal is an empty optional,
  // so it differs from the empty text above, which decodes to zero bytes.
  for (const char* bad : {"Zg=", "Zm9v!A==", "Z===", "Zm=v", " Zm9v", "Zm9v\n", "Zg==Zg=="}) {
    EXPECT_FALSE(io::DecodeBase64(bad)) << bad;
  }
}

TEST(IdTest, NewIdsAreValidAndHostileTextIsNot) {
  const std::string id = cloud::NewId();
  EXPECT_TRUE(cloud::IsValidId(id));
  EXPECT_NE(id, cloud::NewId());
  // An ID is exactly 32 lower-case hexadecimal digits, so these miss by one character in length,
  // by case, by path characters, or by g, the first letter past the hexadecimal range.
  for (const std::string& bad :
       {std::string(""), std::string(31, 'a'), std::string(33, 'a'), std::string(32, 'A'),
        std::string(30, 'a') + "..", std::string(31, 'a') + "/", std::string(31, 'a') + "g"}) {
    EXPECT_FALSE(cloud::IsValidId(bad)) << bad;
  }
}

TEST(AccessKeysTest, ReadsAppsAndAdminsAndNamesTheFaultyEntry) {
  const cloud::AccessKeys keys = cloud::AccessKeys::Parse(
      R"({"apps":[{"id":"a","key":"k","secret":"s","requestsPerSecond":5}],"admins":[{"id":"b","key":"k2","secret":"s2"}]})");
  ASSERT_EQ(keys.Size(), 2u);
  EXPECT_FALSE(keys.Find("a")->admin);
  EXPECT_EQ(keys.Find("a")->requestsPerSecond, 5);
  EXPECT_TRUE(keys.Find("b")->admin);
  // An unknown ID gives a null pointer rather than an exception, so callers have to test the
  // result.
  EXPECT_EQ(keys.Find("c"), nullptr);
  // The messages are matched as fragments. They must name the list and the index of the entry, so
  // that an operator can find the mistake in the file.
  const struct {
    const char* json;
    const char* message;
  } bad[] = {
      {"[]", "not a JSON object"},
      {R"({"apps":{}})", "\"apps\" must be a list"},
      {R"({"apps":[{"id":"a","key":"k"}]})", "apps[0] needs a non-empty string \"secret\""},
      {R"({"admins":[{"id":"a","key":"","secret":"TOPSECRET"}]})",
       "admins[0] needs a non-empty string \"key\""},
      {R"({"apps":[{"id":"a","key":"k","secret":"s","requestsPerSecond":-1}]})", "apps[0].requestsPerSecond"},
      {R"({"apps":[{"id":"a","key":"k","secret":"s"}],"admins":[{"id":"a","key":"k","secret":"s"}]})",
       "given twice"},
  };
  for (const auto& b : bad) {
    try {
      cloud::AccessKeys::Parse(b.json);
      // Reached when Parse accepts the bad file. An exception of another type is not caught below
      // and fails the test as well.
      ADD_FAILURE() << b.json;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
      // A message may end up in a log, so it must not repeat a secret, even when the fault lies in
      // another field of the same entry.
      EXPECT_EQ(std::string(e.what()).find("TOPSECRET"), std::string::npos);
    }
  }
}

TEST(RateLimiterTest, AllowsOneSecondsRequestsAtOnceThenTheRate) {
  // The time is passed in as seconds, so the test needs no sleeping and gives the same result on a
  // slow machine.
  cloud::RateLimiter limiter;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Take("a", 3, 10.0)) << i;
  EXPECT_FALSE(limiter.Take("a", 3, 10.0));
  // Another app has its own.
  EXPECT_TRUE(limiter.Take("b", 3, 10.0));
  // At 3 requests a second, 0.2 seconds earn 0.6 of a request, too little for one. By 10.4 it is
  // 1.2, which is enough, provided the refusal did not throw away what had been earned.
  EXPECT_FALSE(limiter.Take("a", 3, 10.2));
  EXPECT_TRUE(limiter.Take("a", 3, 10.4));
  // A long pause refills no more than a second's worth.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Take("a", 3, 100.0)) << i;
  EXPECT_FALSE(limiter.Take("a", 3, 100.0));
  // A rate of 0 must not refuse a request; the test key from App() has that rate by default.
  EXPECT_TRUE(limiter.Take("c", 0, 1.0));
}

TEST(StorageUrlTest, RefusesOtherSchemesAndKeepsPasswordsOutOfMessages) {
  EXPECT_THROW(cloud::OpenStorage("mysql://x"), cloud::StorageError);
  // A known scheme with an empty path is refused too, rather than opening a database without a
  // name.
  EXPECT_THROW(cloud::OpenStorage("sqlite:"), cloud::StorageError);
  // A password can stand before the host or in the query. Both are masked while the user, the host
  // and the other parameters stay readable, and a URL without a password comes back unchanged.
  EXPECT_EQ(cloud::RedactedUrl("postgresql://u:pw@h/db"), "postgresql://u:***@h/db");
  EXPECT_EQ(cloud::RedactedUrl("postgresql://h/db?password=pw&x=1"), "postgresql://h/db?password=***&x=1");
  EXPECT_EQ(cloud::RedactedUrl("sqlite:/tmp/a.db"), "sqlite:/tmp/a.db");
}

}  // namespace
