// Soft images: made, filled from the draw target, made into graphs that outlive them, deleted once.
#include "graph_test_support.h"

#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/soft_image.h"
#include "library/image/base_image.h"
#include "library/image/base_image_pixel.h"

namespace {

using SoftImage = GraphWorld;

// The 8x8 picture goes onto the draw target through a temporary graph and is released at once; the
// copy below reads only the draw target, whose (0, 0) and (7, 7) the checks expect red and white.
TEST_F(SoftImage, CopyOfTheDrawTargetBecomesAnIndependentGraph) {
  BASEIMAGE picture = QuadrantImage(8, 8);
  DrawBaseImageViaTempGraph(0, 0, &picture);
  ReleaseBaseImage(&picture);
  // Larger than what is copied: the rest keeps what was there.
  const int soft = MakeSoftImageXRGB8(12, 12);
  ASSERT_GE(soft, 0);
  SOFTIMAGE_HANDLE_DATA* s = GetSoftImageHandleData(soft);
  ASSERT_NE(s, nullptr);
  // Filling with 1, 2, 3 first makes any pixel outside the 8x8 copy read 0x010203, as (8, 8) does
  // below.
  FillBaseImageRect(&s->image, 0, 0, 12, 12, 1, 2, 3, 255);
  EXPECT_EQ(CopyDrawTargetToSoftImage(0, 0, 8, 8, soft), 0);
  EXPECT_EQ(GetBaseImagePixelCode(&s->image, 0, 0) & 0xFFFFFF, kRed);
  EXPECT_EQ(GetBaseImagePixelCode(&s->image, 7, 7) & 0xFFFFFF, kWhite);
  EXPECT_EQ(GetBaseImagePixelCode(&s->image, 8, 8) & 0xFFFFFF, 0x010203u);
  // The graph is made before the handle is deleted; afterwards each call on the handle returns -1,
  // yet the graph still reads the copied red at (0, 0) and the untouched fill at (11, 11), so it
  // holds the soft image's full 12x12.
  const int graph = MakeGraphFromSoftImage(soft);
  ASSERT_GE(graph, 0);
  EXPECT_EQ(DeleteSoftImageHandle(soft), 0);
  EXPECT_EQ(DeleteSoftImageHandle(soft), -1);
  EXPECT_EQ(CopyDrawTargetToSoftImage(0, 0, 8, 8, soft), -1);
  EXPECT_EQ(MakeGraphFromSoftImage(soft), -1);
  EXPECT_EQ(GraphPixel(graph, 0, 0), kRed);
  EXPECT_EQ(GraphPixel(graph, 11, 11), 0x010203u);
}

TEST_F(SoftImage, DeleteAllAndRefusedSizes) {
  EXPECT_EQ(MakeSoftImageXRGB8(-1, 4), -1);
  const int a = MakeSoftImageXRGB8(4, 4), b = MakeSoftImageXRGB8(4, 4);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // One call removes both handles, so neither resolves to data afterwards.
  EXPECT_EQ(DeleteAllSoftImages(), 0);
  EXPECT_EQ(GetSoftImageHandleData(a), nullptr);
  EXPECT_EQ(GetSoftImageHandleData(b), nullptr);
  EXPECT_EQ(InitSoftImageHandleType(), -1);  // the library start registered it
}

}  // namespace
