// Pictures decoded into the package's own images.

#include "platform/ar/image_convert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/assets/image.h"
#include "platform/assets/image_codec.h"

namespace {

// Encodes small engine images as PNG and expects DecodePicture to give the same bytes as
// converting the image directly.
TEST(PictureDecoding, GivesTheRgbRowsTopDownOfEitherFormat) {
  for (const assets::TextureFormat format : {assets::TextureFormat::RGB24, assets::TextureFormat::RGBA32}) {
    for (const int height : {1, 4, 5}) {
      assets::Image image(3, height, format);
      for (int y = 0; y < height; ++y) {
        // Red steps by column and green by row, so rows in the wrong order or mirrored would
        // change the buffer.
        for (int x = 0; x < 3; ++x) image.SetPixel(x, y, engine::Color(x / 3.0f, y / 5.0f, 0.5f, 0.25f));
      }
      const ar::Image decoded = ar::DecodePicture(assets::EncodePng(image));
      EXPECT_EQ(decoded.Buffer(), ar::FromEngineImage(image).Buffer()) << height;
    }
  }
}

}  // namespace
