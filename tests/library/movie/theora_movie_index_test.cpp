// The open's one pass over the stream: page index, keyframe flags and time-frame table against tables worked out
// by hand from the written files, and the streams the open refuses.
#include "library/core/heap.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/graphics_api.h"
#include "fuzz/theora_movie_input.h"
#include "movie_test_support.h"
#include "runtime/data/fuzz_replay_support.h"

#include <gtest/gtest.h>

#include <cstring>

// Comparisons for the expectations on the index (found by argument lookup, so beside the record's namespace).
bool operator==(const THEORA_PAGE_ENTRY& a, const THEORA_PAGE_ENTRY& b) {
  return a.offset == b.offset && a.firstDataFrame == b.firstDataFrame && a.reserved == b.reserved &&
         a.packetCount == b.packetCount;
}

void PrintTo(const THEORA_PAGE_ENTRY& e, std::ostream* os) {
  *os << "{" << e.offset << ", " << e.firstDataFrame << ", " << e.reserved << ", " << e.packetCount << "}";
}

namespace {

THEORA_WRITER_OPTIONS Flat32() { return THEORA_WRITER_OPTIONS{}; }

// The Theora data pages of a written file, as the index must list them: every Theora page after the header
// pages (the ones on which the three header packets end), with the packets that end on it.
std::vector<THEORA_PAGE_ENTRY> ExpectedEntries(const std::vector<uint8_t>& file) {
  std::vector<THEORA_PAGE_ENTRY> entries;
  int headerPackets = 0, frame = 0;
  for (const OGG_PAGE_INFO& page : ListOggPages(file)) {
    if (page.serial != kTheoraWriterSerial) continue;
    if (headerPackets < 3) {
      headerPackets += page.completedPackets;
      continue;
    }
    entries.push_back(THEORA_PAGE_ENTRY{static_cast<int64_t>(page.offset), frame, 0, page.completedPackets});
    frame += page.completedPackets;
  }
  if (!entries.empty()) entries[0].offset = 0;
  return entries;
}

std::vector<THEORA_PAGE_ENTRY> IndexOf(THEORA_MOVIE_DECODER* d) {
  return std::vector<THEORA_PAGE_ENTRY>(d->pageIndex, d->pageIndex + d->pageCount);
}

struct IndexCase {
  const char* name;
  THEORA_WRITER_OPTIONS options;
  std::vector<int> timeFrames;  // the time-frame table
};

TEST(TheoraMovieIndex, PagesKeyframesAndTimeFramesMatchTheWrittenFile) {
  THEORA_WRITER_OPTIONS vorbis = Flat32();
  vorbis.withVorbis = true;
  THEORA_WRITER_OPTIONS gaps = Flat32();
  gaps.granuleScale = 2;
  THEORA_WRITER_OPTIONS offset = Flat32();
  offset.pictureWidth = 100;
  offset.pictureHeight = 60;
  offset.pictureX = 6;
  offset.pictureY = 2;
  const std::vector<int> identity{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const IndexCase cases[] = {
      {"32x32", Flat32(), identity},
      {"with Vorbis", vorbis, identity},
      {"100x60 at an offset", offset, identity},
      // Stamped packets 0, 3, 4, 7, 8 and 11 name time frames 1, 7, 9, 15, 17 and 23; the unnamed ones before a
      // stamped packet show it.
      {"granule gaps", gaps, {0, 0, 1, 2, 3, 3, 3, 3, 4, 4, 5, 6, 7, 7, 7, 7, 8, 8, 9, 10, 11, 11, 11, 11}},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = WriteTheoraMovie(c.options);
    ASSERT_FALSE(file.empty());
    OpenMovie movie(file);
    ASSERT_NE(movie.get(), nullptr);
    const std::vector<THEORA_PAGE_ENTRY> expected = ExpectedEntries(file);
    EXPECT_EQ(IndexOf(movie.get()), expected);
    // Pages flushed after 1 and after 3 packets, by hand.
    ASSERT_EQ(expected.size(), 6u);
    const int firsts[] = {0, 1, 4, 5, 8, 9}, counts[] = {1, 3, 1, 3, 1, 3};
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(expected[i].firstDataFrame, firsts[i]);
      EXPECT_EQ(expected[i].packetCount, counts[i]);
    }
    EXPECT_EQ(movie->dataFrameCount, 12);
    const std::vector<uint8_t> keyframes(movie->keyframeFlags, movie->keyframeFlags + 12);
    EXPECT_EQ(keyframes, (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(movie->timeFrameTable, movie->timeFrameTable + movie->timeFrameCount), c.timeFrames);
    THEORA_MOVIE_INFO info{};
    TheoraMovie_QueryInfo(movie.get(), &info);
    EXPECT_EQ(info.fps, 10.0);
    EXPECT_EQ(info.frameCount, static_cast<int>(c.timeFrames.size()));
    EXPECT_EQ(info.width, c.options.pictureWidth);
    EXPECT_EQ(info.height, c.options.pictureHeight);
  }
}

TEST(TheoraMovieIndex, VorbisPagesOnlyMoveTheOffsets) {
  THEORA_WRITER_OPTIONS vorbis = Flat32();
  vorbis.withVorbis = true;
  const std::vector<uint8_t> plain = WriteTheoraMovie(Flat32()), mixed = WriteTheoraMovie(vorbis);
  // The Vorbis beginning page comes first: the Theora stream is found behind it.
  const std::vector<OGG_PAGE_INFO> pages = ListOggPages(mixed);
  ASSERT_FALSE(pages.empty());
  ASSERT_NE(pages[0].serial, kTheoraWriterSerial);
  OpenMovie a(plain), b(mixed);
  ASSERT_NE(a.get(), nullptr);
  ASSERT_NE(b.get(), nullptr);
  EXPECT_EQ(b->serialNumber, static_cast<int>(kTheoraWriterSerial));
  ASSERT_EQ(a->pageCount, b->pageCount);
  bool moved = false;
  for (int i = 0; i < a->pageCount; ++i) {
    EXPECT_EQ(a->pageIndex[i].firstDataFrame, b->pageIndex[i].firstDataFrame);
    EXPECT_EQ(a->pageIndex[i].packetCount, b->pageIndex[i].packetCount);
    moved = moved || a->pageIndex[i].offset != b->pageIndex[i].offset;
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(0, std::memcmp(a->timeFrameTable, b->timeFrameTable, sizeof(int) * 12));
  // And the pictures are the same: a seek after the Vorbis pages shows the right frame.
  TheoraMovie_SeekTimeFrame(b.get(), 9);
  ASSERT_EQ(TheoraMovie_ConvertFrame(b.get(), 1, 0, 0, nullptr), 1);
  EXPECT_LE(DistanceFromFrame(b->image, 9), 3);
}

TEST(TheoraMovieOpen, AFileThatIsNotOggIsRefusedBeforeAnyAllocation) {
  const std::vector<uint8_t> notOgg{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
  MEMORY_STREAM* stream = CreateMemStream(notOgg.data(), notOgg.size());
  const uint32_t small = TrackedSmallBlockHeap()->IDCounter, large = TrackedLargeBlockHeap()->IDCounter;
  THEORA_MOVIE_DECODER* d = TheoraMovie_Open(GetMemStreamFunctions(), stream, kTheoraStockSize, 0, 0, nullptr);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(TrackedSmallBlockHeap()->IDCounter, small);
  EXPECT_EQ(TrackedLargeBlockHeap()->IDCounter, large);
  EXPECT_EQ(MemStream_Tell(stream), 0);  // the caller's next player reads from the start
  MemStream_Close(stream);
}

TEST(TheoraMovieOpen, StreamsWithoutAPictureToShowFailTheOpenAndLeaveNothing) {
  THEORA_WRITER_OPTIONS headersOnly = Flat32();
  headersOnly.frameCount = 0;
  std::vector<uint8_t> cutHeaders = WriteTheoraMovie(Flat32());
  cutHeaders.resize(ListOggPages(cutHeaders)[1].offset + 40);  // inside the second header page
  THEORA_WRITER_OPTIONS farGranules = Flat32();
  farGranules.granuleScale = 1 << 22;  // frame 11 would be time frame 50 million: not a real movie
  std::vector<uint8_t> noTheora = WriteTheoraMovie(Flat32());
  for (const OGG_PAGE_INFO& page : ListOggPages(noTheora)) {
    if (page.bos) noTheora[page.offset + 28] ^= 0xFF;  // the identification header's packet type byte
  }
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"headers and no data frame", WriteTheoraMovie(headersOnly)},
      {"headers cut short", cutHeaders},
      {"no Theora header", noTheora},
      {"granule positions far beyond any movie", WriteTheoraMovie(farGranules)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    const int blocks = GetTrackedAllocCount();
    {
      OpenMovie movie(c.file);
      EXPECT_EQ(movie.get(), nullptr);
    }
    EXPECT_EQ(GetTrackedAllocCount(), blocks);
  }
}

TEST(TheoraMovieOpen, OpensWithoutLayersOrSurfaceOnTheSoftwareRenderer) {
  OpenMovie movie(WriteTheoraMovie(Flat32()));
  ASSERT_NE(movie.get(), nullptr);
  EXPECT_EQ(TheoraMovie_GetTimeFrame(movie.get()), 0);
  EXPECT_EQ(movie->currentDataFrame, 0);
  EXPECT_EQ(movie->imageValid, 1);
  EXPECT_LE(DistanceFromFrame(movie->image, 0), 3);
  EXPECT_EQ(TheoraMovie_GetYGraph(movie.get()), -1);
  EXPECT_EQ(TheoraMovie_GetUVGraph(movie.get()), -1);
  EXPECT_EQ(movie->surfaceInUse, 0);
  const int saved = GraphicsApiKind;
  for (int kind : {GRAPHICS_API_D3D9, GRAPHICS_API_D3D11}) {
    GraphicsApiKind = kind;
    EXPECT_EQ(GetTheoraYuvSurface(movie.get()), nullptr);
  }
  GraphicsApiKind = saved;
  TheoraMovie_MarkSurfaceLost(movie.get());
  EXPECT_EQ(movie->surfaceLost, 1);
}

}  // namespace

namespace {

// Damaged files: bytes flipped across the whole file and the file cut short at every page. Whatever opens must
// seek, convert and close; whatever does not must leave nothing allocated.
TEST(TheoraMovieOpen, DamagedFilesOpenOrFailCleanly) {
  THEORA_WRITER_OPTIONS vorbis{};
  vorbis.withVorbis = true;
  const std::vector<uint8_t> original = WriteTheoraMovie(vorbis);
  std::vector<std::vector<uint8_t>> files;
  uint32_t seed = 93;
  for (int i = 0; i < 40; ++i) {
    std::vector<uint8_t> file = original;
    for (int flips = 0; flips < 1 + i % 4; ++flips) {
      seed = seed * 1103515245u + 12345u;
      file[(seed >> 8) % file.size()] ^= static_cast<uint8_t>(1u << (seed % 8));
    }
    files.push_back(file);
  }
  for (const OGG_PAGE_INFO& page : ListOggPages(original)) {
    files.emplace_back(original.begin(), original.begin() + static_cast<ptrdiff_t>(page.offset) + 30);
  }
  int opened = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    const int blocks = GetTrackedAllocCount();
    opened += fuzz::ExerciseTheoraMovie(files[i].data(), files[i].size());
    EXPECT_EQ(GetTrackedAllocCount(), blocks);
  }
  EXPECT_GT(opened, 0);
}

// Every saved input of the fuzz target runs cleanly.
TEST(TheoraMovieOpen, FuzzSavedInputsReplay) {
  const int replayed =
      fuzz_replay::ReplaySavedInputs(fuzz_replay::SavedInputFolder("theora_movie"), [](const std::vector<uint8_t>& b) {
        const int blocks = GetTrackedAllocCount();
        fuzz::ExerciseTheoraMovie(b.data(), b.size());
        EXPECT_EQ(GetTrackedAllocCount(), blocks);
      });
  EXPECT_GT(replayed, 0);
}

}  // namespace
