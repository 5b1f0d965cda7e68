// The platform loader's GIF decoding under an allocation cap of 1 MiB (allocation_cap.h): a GIF of a few dozen bytes
// whose image claims gigabytes is refused before a buffer of that size is asked for, and one whose logical screen
// claims them loads its small image without a buffer for the screen.
#include "allocation_cap.h"
#include "library/image/image_load.h"
#include "library/image/image_loaders.h"
#include "tests/library/image/image_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class GifClaimAllocation : public ::testing::Test {
 protected:
  void SetUp() override { CreateWicFactory(); }
  void TearDown() override { ReleaseWicFactory(); }
};

TEST_F(GifClaimAllocation, TinyFilesClaimingHugePicturesAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int loadedWidth;  // 0: refused
  };
  const Case cases[] = {
      // Found by fuzzing: a 5122 x 32779 screen around a 2 x 1 image, 35 bytes in all. The picture is the image.
      {"screen around a tiny image",
       {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x14, 0x0b, 0x80, 0xf0, 0x00, 0x00, 0x09, 0x09, 0x09, 0x08, 0x08,
        0x08, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x0c, 0x0a, 0x00, 0x3b},
       2},
      // A 3 x 2 screen whose image claims 65535 x 65535 pixels from one byte of data.
      {"image of four gigapixels",
       {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0xff,
        0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0x00, 0x02, 0x01, 0x44, 0x00, 0x3b},
       0},
      // A 2048 x 2048 screen whose image claims all of it from one byte of data.
      {"image its data cannot fill",
       {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x00, 0x08, 0x00, 0x08, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0xff,
        0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08, 0x00, 0x02, 0x01, 0x44, 0x00, 0x3b},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image_test::ByteStream stream(c.bytes);
    image_test::OwnedImage image;
    allocation_cap::Arm();
    const int result = LoadWicImage(stream.get(), image.get(), 0);
    const size_t largest = allocation_cap::Disarm();
    EXPECT_LE(largest, allocation_cap::kCap) << "largest request " << largest;
    if (c.loadedWidth == 0) {
      EXPECT_EQ(result, -1);
      continue;
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(image->width, c.loadedWidth);
    EXPECT_EQ(image->height, 1);
  }
}

}  // namespace
