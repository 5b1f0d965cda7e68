/*
 * Tests the movie handle record. The first test registers the movie handle type, creates one
 * handle and compares its bytes past the common head with a zeroed record whose yGraph and uvGraph
 * are -1. The second test only holds compile-time size checks on the open parameters, the path
 * buffer and the two pointer fields.
 */
#include "library/movie/movie_handle_data.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MovieHandleRecord, AFreshRecordIsZeroButItsLayerGraphs) {
  ASSERT_EQ(HandleTypeInitialize(HANDLE_TYPE_MOVIE, sizeof(MOVIE_HANDLE_DATA), HANDLE_MAX_MOVIE, MovieHandleCreated,
                                 nullptr, nullptr, u"Movie"),
            0);
  const int handle = HandleNew(HANDLE_TYPE_MOVIE, 0);
  ASSERT_NE(handle, -1);
  auto* movie = reinterpret_cast<MOVIE_HANDLE_DATA*>(HandleGetRecordNoLock(handle));
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->yGraph, -1);
  EXPECT_EQ(movie->uvGraph, -1);
  MOVIE_HANDLE_DATA expected;
  std::memset(&expected, 0, sizeof expected);
  expected.yGraph = -1;
  expected.uvGraph = -1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(movie);
  const auto* want = reinterpret_cast<const unsigned char*>(&expected);
  // The shared head that the handle system fills is left out, so only the movie's own fields are
  // compared.
  const size_t from = sizeof(HANDLE_COMMON_HEAD);
  EXPECT_EQ(0, std::memcmp(bytes + from, want + from, sizeof(MOVIE_HANDLE_DATA) - from));
  // The type is terminated again so that later tests can initialise it afresh.
  EXPECT_EQ(HandleTypeTerminate(HANDLE_TYPE_MOVIE), 0);
}

TEST(MovieHandleRecord, FieldsHoldRealPointersAndTheWholePath) {
  static_assert(sizeof(MOVIE_OPEN_PARAM) == 12);
  static_assert(sizeof(static_cast<MOVIE_HANDLE_DATA*>(nullptr)->path) == 1536 * sizeof(char16_t));
  static_assert(sizeof(static_cast<MOVIE_HANDLE_DATA*>(nullptr)->decoder) == sizeof(void*));
  static_assert(sizeof(static_cast<MOVIE_HANDLE_DATA*>(nullptr)->stream) == sizeof(void*));
  SUCCEED();
}

}  // namespace
