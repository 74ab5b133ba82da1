// Pictures decoded ahead on the workers and handed over once.

#include "platform/ar/picture_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ar/image_convert.h"
#include "platform/assets/image.h"
#include "platform/assets/image_codec.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/worker_gate.h"

namespace {

// Runs the picture cache against real files in the app data directory, from a prefetch through to
// the take that hands the decoded picture over. The first test follows the results a take can
// give: a picture, nothing, or a decode error. The second holds the workers back with a gate, to
// see what forgetting does to a decode still in the queue.
class PictureCacheTest : public armod::testing::EngineTest {
 protected:
  std::vector<std::uint8_t> Png(int width, int height) {
    assets::Image image(width, height, assets::TextureFormat::RGB24);
    image.PixelAt(0, 0)[0] = 77;
    return assets::EncodePng(image);
  }
};

TEST_F(PictureCacheTest, APrefetchedPictureIsTheSameAsOneDecodedOnTheSpotAndAReplacedFileIsDecodedAnew) {
  const std::string path = (AppDataPath() / "p.png").string();
  Engine().Files().WriteAllBytes(path, Png(8, 4));
  auto& cache = ar::PictureCache::Of(Engine());
  EXPECT_FALSE(cache.Take(path)) << "nothing was fetched";
  cache.Prefetch(path);
  const auto fetched = cache.Take(path);
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->Buffer(), ar::DecodePicture(Engine().Files().ReadAllBytes(path)).Buffer());
  EXPECT_FALSE(cache.Take(path)) << "a fetched picture is handed over once";

  cache.Prefetch(path);
  // The new width, 16 instead of 8, guarantees that the replacement differs from the file that was
  // prefetched.
  Engine().Files().WriteAllBytes(path, Png(16, 4));
  EXPECT_FALSE(cache.Take(path)) << "the file changed after the prefetch";

  // A missing file yields an empty result, with no exception from either call.
  cache.Prefetch((AppDataPath() / "missing.png").string());
  EXPECT_FALSE(cache.Take((AppDataPath() / "missing.png").string()));
  const std::string broken = (AppDataPath() / "broken.png").string();
  Engine().Files().WriteAllBytes(broken, std::vector<std::uint8_t>{1, 2, 3});
  cache.Prefetch(broken);
  // The decode error surfaces in Take; a throw from Prefetch above would fall outside this matcher
  // and fail the test.
  EXPECT_THAT([&] { cache.Take(broken); },
              ::testing::ThrowsMessage<assets::ImageError>(::testing::HasSubstr("neither a PNG nor a JPEG")));
}

TEST_F(PictureCacheTest, ForgettingADecodeThatHasNotRunNeverWaitsForIt) {
  const std::string path = (AppDataPath() / "p.png").string();
  Engine().Files().WriteAllBytes(path, Png(8, 4));
  // Every worker busy until the test lets them go, so the decode stays queued behind them.
  armod::testing::WorkerPoolGate gate(Engine());
  auto& cache = ar::PictureCache::Of(Engine());
  cache.Prefetch(path);
  cache.Forget(path);  // returns at once: the main thread never waits for a decode it gave up
  // The gate is still closed and only this thread opens it, so a Take that waited for the
  // forgotten decode would hang here.
  EXPECT_FALSE(cache.Take(path));
  cache.Prefetch(path);
  gate.Open();
  ASSERT_TRUE(Engine().WaitIdle()) << "the drain waits for the workers";
  EXPECT_TRUE(cache.Take(path)) << "a later prefetch of the same picture decodes";
}

}  // namespace
