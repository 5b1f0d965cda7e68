// The render filter on its own, and the Windows player's DirectShow branch on a fake filter graph registered in
// CLSID_FilterGraph's place (the platform offers no filter graph of its own).
#include "movie_fakes.h"
#include "movie_test_support.h"

#include "library/core/handle.h"
#include "library/file/archive_cache.h"
#include "library/file/file_system.h"
#include "tools/zarv-archive/archive_writer.h"
#include "library/movie/windows/movie_render_filter.h"
#include "library/movie/windows/movie_win.h"
#include "platform/include/win_com.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A video media type with a VIDEOINFOHEADER (and room for a palette) as format block.
struct VideoType {
  // pbFormat points into this object's own format vector, so a copied VideoType would still point
  // at the original's bytes.
  AM_MEDIA_TYPE type{};
  std::vector<BYTE> format;
  VideoType(const GUID& subtype, int width, int height, size_t extra = 0) {
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.formattype = FORMAT_VideoInfo;
    // The block is zero-filled; an extra of 1024 leaves room for 256 four-byte palette entries
    // after the header.
    format.assign(sizeof(VIDEOINFOHEADER) + extra, 0);
    VIDEOINFOHEADER header{};
    // Only the width and height are set; a positive height such as 3 marks a bottom-up frame (see
    // the RGB32 storage test).
    header.bmiHeader.biWidth = width;
    header.bmiHeader.biHeight = height;
    std::memcpy(format.data(), &header, sizeof header);
    // cbFormat is what the filter measures the block by, so a test can shrink it below the header
    // without shortening the vector.
    type.cbFormat = static_cast<ULONG>(format.size());
    type.pbFormat = format.data();
  }
};

// A sample over bytes the test owns.
class FakeSample final : public IMediaSample {
 public:
  explicit FakeSample(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {}
  HRESULT QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The constant counts never reach zero: each sample lives on the test's stack and is never
  // deleted through Release.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetPointer(BYTE** buffer) override {
    *buffer = bytes_.data();
    return S_OK;
  }
  long GetSize() override { return static_cast<long>(bytes_.size()); }
  // GetTime fails on purpose, yet the tests still expect S_OK from DoRenderSample, so rendering
  // must not depend on timestamps.
  HRESULT GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_FAIL; }
  HRESULT SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT IsSyncPoint() override { return S_OK; }
  HRESULT SetSyncPoint(BOOL) override { return S_OK; }
  HRESULT IsPreroll() override { return S_FALSE; }
  HRESULT SetPreroll(BOOL) override { return S_OK; }
  // The data length is always the whole vector, so a vector shorter than one frame makes a short
  // sample.
  long GetActualDataLength() override { return static_cast<long>(bytes_.size()); }
  HRESULT SetActualDataLength(long) override { return S_OK; }
  HRESULT GetMediaType(AM_MEDIA_TYPE** type) override {
    *type = nullptr;
    return S_FALSE;
  }
  HRESULT SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT IsDiscontinuity() override { return S_FALSE; }
  HRESULT SetDiscontinuity(BOOL) override { return S_OK; }
  HRESULT GetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

 private:
  std::vector<BYTE> bytes_;
};

// A filter with its own reference, released at the end of the test.
struct Filter {
  D_CMovieRender* f = CreateMovieRenderFilter();
  // The constructor takes a reference and the destructor drops it, so the filter stays alive for
  // the whole scope.
  Filter() { f->AddRef(); }
  ~Filter() { f->Release(); }
  D_CMovieRender* operator->() const { return f; }
};

// CheckMediaType must reject a null type with E_POINTER and a wrong format type with E_INVALIDARG,
// even when the major type is wrong too. A wrong major type or subtype gives E_FAIL, and every
// accepted subtype leaves its number in formatCode.
TEST(MovieRenderFilter, CheckMediaTypeTestsFormatThenMajorThenSubtype) {
  Filter filter;
  EXPECT_EQ(filter->CheckMediaType(nullptr), E_POINTER);
  VideoType notVideoInfo(MEDIASUBTYPE_RGB32, 4, 4);
  notVideoInfo.type.formattype = FORMAT_WaveFormatEx;
  notVideoInfo.type.majortype = MEDIATYPE_Audio;  // not looked at before the format type
  EXPECT_EQ(filter->CheckMediaType(&notVideoInfo.type), E_INVALIDARG);
  VideoType audio(MEDIASUBTYPE_RGB32, 4, 4);
  audio.type.majortype = MEDIATYPE_Audio;
  EXPECT_EQ(filter->CheckMediaType(&audio.type), E_FAIL);
  VideoType pcm(MEDIASUBTYPE_PCM, 4, 4);
  EXPECT_EQ(filter->CheckMediaType(&pcm.type), E_FAIL);
  // The eleven accepted subtypes and the formatCode each one is expected to record, numbered 0 to
  // 10.
  const struct {
    const GUID* subtype;
    int code;
  } codes[] = {{&MEDIASUBTYPE_RGB24, 0}, {&MEDIASUBTYPE_RGB32, 1},  {&MEDIASUBTYPE_YV12, 2}, {&MEDIASUBTYPE_NV12, 3},
               {&MEDIASUBTYPE_YUY2, 4},  {&MEDIASUBTYPE_UYVY, 5},   {&MEDIASUBTYPE_YVYU, 6}, {&MEDIASUBTYPE_NV11, 7},
               {&MEDIASUBTYPE_RGB565, 8}, {&MEDIASUBTYPE_RGB555, 9}, {&MEDIASUBTYPE_RGB8, 10}};
  for (const auto& c : codes) {
    // An even 8 by 4 size and 1024 extra bytes pass the odd-size and palette checks, so every
    // subtype here has to be accepted.
    VideoType t(*c.subtype, 8, 4, 1024);
    EXPECT_EQ(filter->CheckMediaType(&t.type), S_OK) << c.code;
    EXPECT_EQ(filter->formatCode, c.code);
  }
}

// In the table, RGB rows are width times bytes per pixel rounded up to a multiple of 4: RGB24 at
// width 5 needs 15 and gives 16, RGB565 needs 10 and gives 12, and RGB8 needs 5 and gives 8. YUV
// subtypes are converted to 4-byte pixels (width 8 gives a pitch of 32), and their uvPitch is
// twice uvWidth.
TEST(MovieRenderFilter, PitchesAndLayerSizesFollowTheSubtype) {
  const struct {
    const GUID* subtype;
    int width, height;
    int pitch, convert, uvWidth, uvHeight, uvPitch;
  } cases[] = {
      {&MEDIASUBTYPE_RGB24, 5, 3, 16, 0, 0, 0, 0},  {&MEDIASUBTYPE_RGB8, 5, 3, 8, 0, 0, 0, 0},
      {&MEDIASUBTYPE_RGB565, 5, 3, 12, 0, 0, 0, 0}, {&MEDIASUBTYPE_RGB32, 5, 3, 20, 0, 0, 0, 0},
      {&MEDIASUBTYPE_NV11, 8, 3, 32, 1, 2, 3, 4},   {&MEDIASUBTYPE_YV12, 8, 4, 32, 1, 4, 2, 8},
      {&MEDIASUBTYPE_YUY2, 8, 3, 32, 1, 4, 3, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pitch);
    Filter filter;
    VideoType t(*c.subtype, c.width, c.height, 1024);
    ASSERT_EQ(filter->CheckMediaType(&t.type), S_OK);
    // SetMediaType is called after CheckMediaType, as the graph would call them; it has to set
    // typeSet and allocate frameBuffer.
    ASSERT_EQ(filter->SetMediaType(&t.type), S_OK);
    EXPECT_EQ(filter->pitch, c.pitch);
    EXPECT_EQ(filter->convert, c.convert);
    EXPECT_EQ(filter->uvWidth, c.uvWidth);
    EXPECT_EQ(filter->uvHeight, c.uvHeight);
    EXPECT_EQ(filter->uvPitch, c.uvPitch);
    EXPECT_EQ(filter->typeSet, 1);
    EXPECT_NE(filter->frameBuffer, nullptr);
  }
}

// Each 8-byte row of the 2 by 3 sample is filled with 10, 11 and 12. Stored top-down, offset 0
// holds the last row (12), offset 8 holds 11 and offset 16 holds 10.
TEST(MovieRenderFilter, ABottomUpRgb32FrameIsStoredTopDown) {
  Filter filter;
  VideoType t(MEDIASUBTYPE_RGB32, 2, 3);  // positive height: bottom-up
  ASSERT_EQ(filter->SetMediaType(&t.type), S_OK);
  EXPECT_EQ(filter->bottomUp, 1);
  std::vector<BYTE> rows(2 * 4 * 3);
  for (int r = 0; r < 3; ++r) std::memset(rows.data() + r * 8, 10 + r, 8);
  FakeSample sample(rows);
  EXPECT_EQ(filter->DoRenderSample(&sample), S_OK);
  EXPECT_EQ(filter->frameChanged.load(), 1);
  EXPECT_EQ(filter->frameBuffer[0], 12);
  EXPECT_EQ(filter->frameBuffer[8], 11);
  EXPECT_EQ(filter->frameBuffer[16], 10);
  EXPECT_EQ(filter->DoRenderSample(nullptr), E_POINTER);
}

// YUY2 packs Y U Y V per two pixels, so each 2-pixel row is 4 bytes. The output rows are 8 bytes,
// so frameBuffer[8] is the first pixel of row 1, and the fourth byte of a pixel is expected to be
// 255.
TEST(MovieRenderFilter, AYuvFrameIsConvertedTopDown) {
  Filter filter;
  VideoType t(MEDIASUBTYPE_YUY2, 2, 2);
  ASSERT_EQ(filter->SetMediaType(&t.type), S_OK);
  EXPECT_EQ(filter->bottomUp, 0);
  // Row 0 dark (Y 16), row 1 light (Y 235), grey chroma; luma is taken at full range.
  FakeSample sample({16, 128, 16, 128, 235, 128, 235, 128});
  ASSERT_EQ(filter->DoRenderSample(&sample), S_OK);
  EXPECT_NEAR(filter->frameBuffer[0], 16, 1);
  EXPECT_NEAR(filter->frameBuffer[8], 235, 1);
  EXPECT_EQ(filter->frameBuffer[3], 255);
}

// Bad types are refused before any buffer is sized: an RGB8 type with no palette, a format block
// one byte short of the header, a width of 100000, or an NV12 type with an odd width.
TEST(MovieRenderFilter, ShortFormatBlocksOddSizesAndShortSamplesAreRefused) {
  Filter filter;
  VideoType noPalette(MEDIASUBTYPE_RGB8, 4, 4);  // no room for the 256 entries
  EXPECT_EQ(filter->CheckMediaType(&noPalette.type), E_INVALIDARG);
  EXPECT_EQ(filter->SetMediaType(&noPalette.type), E_INVALIDARG);
  VideoType cut(MEDIASUBTYPE_RGB32, 4, 4);
  cut.type.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
  EXPECT_EQ(filter->CheckMediaType(&cut.type), E_INVALIDARG);
  VideoType huge(MEDIASUBTYPE_RGB32, 100000, 4);
  EXPECT_EQ(filter->CheckMediaType(&huge.type), E_INVALIDARG);
  VideoType odd(MEDIASUBTYPE_NV12, 5, 4);
  EXPECT_EQ(filter->CheckMediaType(&odd.type), E_INVALIDARG);
  VideoType ok(MEDIASUBTYPE_RGB32, 4, 4);
  ASSERT_EQ(filter->SetMediaType(&ok.type), S_OK);
  // This sample is 63 bytes where a 4 by 4 RGB32 frame needs 64. It still returns S_OK, but
  // frameChanged must stay 0, so the short sample is dropped rather than copied.
  FakeSample shortSample(std::vector<BYTE>(4 * 4 * 4 - 1, 7));
  EXPECT_EQ(filter->DoRenderSample(&shortSample), S_OK);
  EXPECT_EQ(filter->frameChanged.load(), 0);
}

TEST(MovieRenderFilter, ThePaletteOfAnRgb8TypeIsKept) {
  Filter filter;
  VideoType t(MEDIASUBTYPE_RGB8, 4, 1, 1024);
  // Entry 9 starts at 4 * 9 bytes past the header; setting its bytes 0 and 2 shows the filter
  // copies the palette entry by entry in byte order.
  t.format[sizeof(VIDEOINFOHEADER) + 4 * 9 + 0] = 1;
  t.format[sizeof(VIDEOINFOHEADER) + 4 * 9 + 2] = 3;
  ASSERT_EQ(filter->SetMediaType(&t.type), S_OK);
  EXPECT_EQ(filter->palette[9][0], 1);
  EXPECT_EQ(filter->palette[9][2], 3);
}

TEST(MovieRenderFilter, AReleaseWhileReferencesRemainKeepsTheBuffers) {
  Filter filter;
  VideoType t(MEDIASUBTYPE_RGB32, 4, 4);
  ASSERT_EQ(filter->SetMediaType(&t.type), S_OK);
  uint8_t* buffer = filter->frameBuffer;
  // This AddRef and Release pair leaves Filter's own reference in place, so the buffers must
  // survive at the same address.
  filter->AddRef();
  filter->Release();
  EXPECT_EQ(filter->frameBuffer, buffer);
}

// The fake filter graph: it connects nothing, but agrees the test's media type with the renderer it was given
// and reports the positions the test sets.
struct FAKE_GRAPH_STATE {
  // The path the player passed to RenderFile, as it arrived.
  std::u16string renderedPath;
  // Set by each AddFilter; the dynamic_cast gives null for a filter that is not the renderer.
  D_CMovieRender* renderer = nullptr;
  const AM_MEDIA_TYPE* type = nullptr;
  // The stop position in 100-nanosecond units, returned unless the time format is frames.
  LONGLONG stop = 20000000;  // 2 s
  // The stop position returned once TIME_FORMAT_FRAME is selected; a test sets it to 0 to see the
  // player use a default frame time.
  LONGLONG frames = 60;
  LONGLONG duration = 20000000;
  // Returned by GetCurrentPosition; tests move it by hand to act as playback time.
  LONGLONG position = 0;
  bool frameFormat = false;
  int runs = 0, pauses = 0, seeks = 0;
  // -1 until an absolute seek happens.
  LONGLONG lastSeek = -1;
  // Starts at values the player is not expected to produce, so a test can see that volume and rate
  // were set.
  long volume = 1;
  double rate = 0;
  // Count of FakeGraph objects alive; TearDown expects 0, so every graph the player created must
  // be released.
  int live = 0;
};
// The one shared state the fake graph reads and writes; each DirectShowMovies test resets it in
// SetUp.
FAKE_GRAPH_STATE Graph;

class FakeGraph final : public IGraphBuilder, public IMediaControl, public IMediaSeeking, public IBasicAudio {
 public:
  FakeGraph() { ++Graph.live; }
  // IFilterGraph is answered with the IGraphBuilder pointer. A reference is added only on success,
  // as COM requires.
  HRESULT QueryInterface(const GUID& id, void** object) override {
    *object = nullptr;
    if (IsEqualGUID(id, IID_IGraphBuilder) || IsEqualGUID(id, IID_IFilterGraph)) *object = static_cast<IGraphBuilder*>(this);
    else if (IsEqualGUID(id, IID_IMediaControl)) *object = static_cast<IMediaControl*>(this);
    else if (IsEqualGUID(id, IID_IMediaSeeking)) *object = static_cast<IMediaSeeking*>(this);
    else if (IsEqualGUID(id, IID_IBasicAudio)) *object = static_cast<IBasicAudio*>(this);
    if (!*object) return E_NOINTERFACE;
    ++references_;
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  // At zero the graph releases every filter it holds before deleting itself, so the renderer's
  // reference from AddFilter is returned.
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      for (IBaseFilter* f : filters_) f->Release();
      --Graph.live;
      delete this;
    }
    return left;
  }
  // The graph keeps its own reference to each added filter until its final Release.
  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR) override {
    filter->AddRef();
    filters_.push_back(filter);
    Graph.renderer = dynamic_cast<D_CMovieRender*>(filter);
    return S_OK;
  }
  HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT Connect(IPin*, IPin*) override { return E_NOTIMPL; }
  HRESULT Render(IPin*) override { return E_NOTIMPL; }
  // No pins are connected. The renderer's CheckMediaType and SetMediaType are called with the
  // test's type, so the player sees a negotiated format. With no renderer, no type, or a refused
  // type the call fails with E_FAIL.
  HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
    Graph.renderedPath = file;
    if (!Graph.renderer || !Graph.type || Graph.renderer->CheckMediaType(Graph.type) != S_OK) return E_FAIL;
    return Graph.renderer->SetMediaType(Graph.type);
  }
  HRESULT Run() override {
    ++Graph.runs;
    return S_OK;
  }
  HRESULT Pause() override {
    ++Graph.pauses;
    return S_OK;
  }
  HRESULT Stop() override { return S_OK; }
  // Always reports stopped, whatever Run or Pause did.
  HRESULT GetState(long, OAFilterState* state) override {
    *state = State_Stopped;
    return S_OK;
  }
  HRESULT SetTimeFormat(const GUID* format) override {
    // Only TIME_FORMAT_FRAME switches GetStopPosition to answer with frames; any other format
    // switches it back to time.
    Graph.frameFormat = IsEqualGUID(*format, TIME_FORMAT_FRAME);
    return S_OK;
  }
  HRESULT GetDuration(LONGLONG* duration) override {
    *duration = Graph.duration;
    return S_OK;
  }
  HRESULT GetStopPosition(LONGLONG* stop) override {
    *stop = Graph.frameFormat ? Graph.frames : Graph.stop;
    return S_OK;
  }
  HRESULT GetCurrentPosition(LONGLONG* current) override {
    *current = Graph.position;
    return S_OK;
  }
  // Every call is counted, but the position is kept only when the flags are exactly absolute
  // positioning.
  HRESULT SetPositions(LONGLONG* current, DWORD flags, LONGLONG*, DWORD) override {
    ++Graph.seeks;
    if (flags == AM_SEEKING_AbsolutePositioning) Graph.lastSeek = *current;
    return S_OK;
  }
  HRESULT SetRate(double rate) override {
    Graph.rate = rate;
    return S_OK;
  }
  HRESULT put_Volume(long volume) override {
    Graph.volume = volume;
    return S_OK;
  }

 private:
  // The destructor is private, so a graph can only end through Release.
  ~FakeGraph() = default;
  // Starts at 1 for the creator's reference.
  ULONG references_ = 1;
  std::vector<IBaseFilter*> filters_;
};

// The graph starts with one reference and QueryInterface adds one on success. Releasing the
// creator's reference leaves the caller the only holder; on failure the graph is deleted at once
// and Graph.live drops back.
HRESULT CreateFakeGraph(const GUID& id, void** object) {
  auto* g = new FakeGraph();
  const HRESULT r = g->QueryInterface(id, object);
  g->Release();
  return r;
}

int Callbacks = 0;
// Returns the new count, so the callback's result also shows how many times it has run.
int CountCallback(MOVIE_HANDLE_DATA*, int) { return ++Callbacks; }

class DirectShowMovies : public MovieWorld {
 protected:
  void SetUp() override {
    MovieWorld::SetUp();
    // Graph is reset after the base SetUp and before the factory is registered, so no graph from
    // an earlier test can see this test's state.
    Graph = FAKE_GRAPH_STATE{};
    // Points at the fixture's own type_, which outlives every graph the test creates.
    Graph.type = &type_.type;
    Callbacks = 0;
    // From here on, creating CLSID_FilterGraph gives a FakeGraph.
    PlatformReplaceComClass(CLSID_FilterGraph, CreateFakeGraph);
    // Not a movie Media Foundation can read: the DirectShow branch plays it.
    fs::create_directories("sub");
    // Three hundred bytes of 0x33 are not a movie Media Foundation can read.
    path_ = WriteFile("sub/clip.avi", std::vector<uint8_t>(300, 0x33));
  }
  void TearDown() override {
    // The movies are deleted first so their graphs are released before the live count is checked.
    MovieWorld::TearDown();
    PlatformReplaceComClass(CLSID_FilterGraph, nullptr);
    EXPECT_EQ(Graph.live, 0);
  }
  int Open() { return OpenMovieFile(1, nullptr, path_.c_str(), nullptr, 0, nullptr, nullptr, 0, 0, nullptr); }
  // 4 by 2 RGB32: the pitch is 16 and one frame is 4 * 4 * 2 = 32 bytes.
  VideoType type_{MEDIASUBTYPE_RGB32, 4, 2};
  std::u16string path_;
};

TEST_F(DirectShowMovies, AnOpenBuildsTheGraphAndDescribesTheFrameFromTheFilter) {
  int width = 0, height = 0;
  const int movie = OpenMovieFile(1, nullptr, path_.c_str(), nullptr, 0, &width, &height, 0, 0, nullptr);
  ASSERT_NE(movie, -1);
  MOVIE_HANDLE_DATA* m = Record(movie);
  EXPECT_EQ(m->mediaFoundation.sourceReader, nullptr);
  ASSERT_NE(m->directShow.graphBuilder, nullptr);
  // The player hands RenderFile the path with backslashes.
  EXPECT_EQ(Graph.renderedPath, u"sub\\clip.avi");
  EXPECT_EQ(width, 4);
  EXPECT_EQ(height, 2);
  // endPosition comes from the stop position in time units, and the frame count from the stop
  // position in frames. 20000000 / 60 truncates to a frameTime of 333333, and
  // GetMovieHandleFrameTime answers 33333, a tenth of it.
  EXPECT_EQ(m->endPosition, 20000000);
  EXPECT_EQ(m->directShowFrameCount, 60);
  EXPECT_EQ(m->frameTime, 333333);
  EXPECT_EQ(GetMovieHandleFrameCount(movie), 60);
  EXPECT_EQ(GetMovieHandleFrameTime(movie), 33333);
  // The frame image borrows the filter's buffer instead of copying it.
  EXPECT_EQ(m->frameImage.pixels, m->directShow.renderFilter->frameBuffer);
  EXPECT_EQ(m->pixelsBorrowed, 1);
  EXPECT_EQ(m->frameImage.pitch, 16);
}

// A seek to 1500 reaches the graph as 15000000, 10000 times as much. The volume values fit the
// given volume minus 10000, capped at 0: 7000 gives -3000 and 12000 gives 0. A position of
// 12345678 reads back as 1234, divided by 10000 and truncated.
TEST_F(DirectShowMovies, OperationsGoToTheGraph) {
  const int movie = Open();
  ASSERT_NE(movie, -1);
  EXPECT_EQ(PlayMovieHandle(movie, 1, 0), 0);
  EXPECT_EQ(Graph.runs, 1);
  EXPECT_EQ(SeekMovieHandle(movie, 1500), 0);
  EXPECT_EQ(Graph.lastSeek, 15000000);
  EXPECT_EQ(SetMovieHandleVolume(12000, movie), 0);
  EXPECT_EQ(Graph.volume, 0);
  EXPECT_EQ(SetMovieHandleVolume(7000, movie), 0);
  EXPECT_EQ(Graph.volume, -3000);
  EXPECT_EQ(SetMovieHandleSpeed(movie, 1.5), 0);
  EXPECT_EQ(Graph.rate, 1.5);
  Graph.position = 12345678;
  EXPECT_EQ(GetMovieHandleTime(movie), 1234);
  EXPECT_EQ(PauseMovieHandle(movie, 0), 0);
  EXPECT_EQ(Graph.pauses, 1);
}

TEST_F(DirectShowMovies, TheStopPositionPausesAndALoopSeeksBackToTheStart) {
  const int once = Open();
  ASSERT_NE(once, -1);
  PlayMovieHandle(once, 1, 0);
  // One unit before the stop position the movie keeps playing.
  Graph.position = 19999999;
  UpdateMovieFrame(once);
  EXPECT_EQ(GetMovieHandleState(once), 1);
  Graph.position = 20000000;
  // At the stop position the update pauses the graph once and marks the movie paused and not
  // playing.
  UpdateMovieFrame(once);
  EXPECT_EQ(Graph.pauses, 1);
  EXPECT_EQ(Record(once)->playing, 0);
  EXPECT_EQ(Record(once)->paused, 1);
  HandleDelete(once);

  // Graph.position is still 20000000 from the first movie, so the looping movie's first update
  // finds it at the end. It seeks back to 0 and runs the graph again.
  const int loop = Open();
  ASSERT_NE(loop, -1);
  PlayMovieHandle(loop, 3, 0);
  const int runs = Graph.runs;
  UpdateMovieFrame(loop);
  EXPECT_EQ(Graph.lastSeek, 0);
  EXPECT_EQ(Graph.runs, runs + 1);
  EXPECT_EQ(GetMovieHandleState(loop), 1);
}

TEST_F(DirectShowMovies, ANewFrameReachesTheCallbackOnce) {
  const int movie = Open();
  ASSERT_NE(movie, -1);
  SetMovieHandleCallback(movie, CountCallback, 1);
  // No sample has arrived yet, so the update must not call the callback.
  UpdateMovieFrame(movie);
  EXPECT_EQ(Callbacks, 0);
  FakeSample sample(std::vector<BYTE>(4 * 4 * 2, 9));
  ASSERT_EQ(Graph.renderer->DoRenderSample(&sample), S_OK);
  // Two updates after one sample must give one callback: the second finds no new frame.
  UpdateMovieFrame(movie);
  UpdateMovieFrame(movie);
  EXPECT_EQ(Callbacks, 1);
  EXPECT_EQ(Record(movie)->frameChanged, 1);
  EXPECT_EQ(static_cast<uint8_t*>(Record(movie)->frameImage.pixels)[0], 9);
}

// Counts frames whose 32 bytes did not all come from the same sample.
int TornFrames = 0;
// Every byte of the taken-over frame comes from one sample.
int CheckWholeFrame(MOVIE_HANDLE_DATA* m, int) {
  // Every sample fills all 32 bytes with one value, so a frame is whole only if each byte equals
  // the first.
  const auto* p = static_cast<const uint8_t*>(m->frameImage.pixels);
  for (int i = 1; i < 4 * 4 * 2; ++i) {
    if (p[i] != p[0]) {
      ++TornFrames;
      break;
    }
  }
  return ++Callbacks;
}

// Samples come on the streaming thread while the main thread takes frames over (on a shader device it uploads
// the layers from the filter's buffers): a sample waits until the frame before it is taken over whole.
TEST_F(DirectShowMovies, ASampleArrivingWhileAFrameIsTakenOverWaitsForIt) {
  const int movie = Open();
  ASSERT_NE(movie, -1);
  TornFrames = 0;
  SetMovieHandleCallback(movie, CheckWholeFrame, 1);
  std::atomic<bool> stop{false};
  // The streaming thread renders samples without pause, each filled with k cut to a byte, until
  // stop is set.
  std::thread streaming([&] {
    for (int k = 0; !stop.load(); ++k) {
      FakeSample sample(std::vector<BYTE>(4 * 4 * 2, static_cast<BYTE>(k)));
      Graph.renderer->DoRenderSample(&sample);
    }
  });
  // The deadline ends the loop even if callbacks stall; EXPECT_GT below then still catches a loop
  // that got no frame.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Callbacks < 200 && std::chrono::steady_clock::now() < until) UpdateMovieFrame(movie);
  // The thread is stopped and joined before checking, so it no longer touches the renderer or the
  // counters.
  stop = true;
  streaming.join();
  EXPECT_GT(Callbacks, 0);
  EXPECT_EQ(TornFrames, 0);
}

TEST_F(DirectShowMovies, AGraphThatCountsNoFramesGetsTheDefaultFrameTime) {
  // With a stop position of 0 frames, no frame time can be taken from the count; 166666 is
  // 10000000 / 60 truncated.
  Graph.frames = 0;
  const int movie = Open();
  ASSERT_NE(movie, -1);
  EXPECT_EQ(Record(movie)->frameTime, 166666);
}

TEST_F(DirectShowMovies, WithoutAFilterGraphTheOpenFailsWithTheGraphsLine) {
  // With the factory removed, creating the filter graph fails; the open must log the CLSID line
  // and leave no movie handle.
  PlatformReplaceComClass(CLSID_FilterGraph, nullptr);
  EXPECT_EQ(Open(), -1);
  EXPECT_NE(ReadLogText().find("CoCreateInstance Error : CLSID_FilterGraph\r\n"), std::string::npos) << ReadLogText();
  EXPECT_EQ(LiveMovies(), 0);
}

TEST_F(DirectShowMovies, ARefusedFileFailsWithItsPath) {
  // Without a type, RenderFile fails, and the log line carries the path with forward slashes as
  // the caller gave it.
  Graph.type = nullptr;
  EXPECT_EQ(Open(), -1);
  EXPECT_NE(ReadLogText().find("Movie File Open Error : sub/clip.avi\r\n"), std::string::npos);
}

TEST_F(DirectShowMovies, AnArchivedMovieIsRenderedFromATemporaryCopyWithItsExtension) {
  // TMPDIR points at a folder inside the test's folder, so the temporary copy can be found and
  // seen to go.
  const fs::path tmp = fs::current_path() / "tmpdir";
  fs::create_directories(tmp);
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string previousTmp = oldTmp ? oldTmp : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  InitializeArchive();
  SetUseArchive(1);
  SetFileSystemFunctions(nullptr);
  SetArchiveExtension("zarv");
  ArchiveWriterEntry root;
  bool fit = true;
  // clip.avi is stored as 5000 plain bytes of 0x44 inside Movies.zarv.
  ArchiveWriterEntry& file = ArchiveTreeAddFile(&root, "clip.avi", 932, 0, &fit);
  file.contents.assign(5000, 0x44);
  file.storage = ArchiveStorage::Plain;
  std::string error;
  ASSERT_TRUE(ArchiveWriteFile(root, ArchiveWriterOptions{}, "Movies.zarv", &error)) << error;
  // The path names the archive by its base name, Movies, followed by the file inside it.
  const int movie = OpenMovieFile(1, nullptr, u"Movies/clip.avi", nullptr, 0, nullptr, nullptr, 0, 0, nullptr);
  ASSERT_NE(movie, -1);
  const std::string rendered(Graph.renderedPath.begin(), Graph.renderedPath.end());
  // With no backslash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
  // kept.
  const std::string name = rendered.substr(rendered.find_last_of('\\') + 1);
  EXPECT_EQ(name.rfind("tmp", 0), 0u) << rendered;
  EXPECT_EQ(name.substr(name.size() - 4), ".avi") << rendered;
  EXPECT_EQ(Record(movie)->temporaryCopy, 1);
  EXPECT_TRUE(fs::exists(tmp / name));
  EXPECT_EQ(fs::file_size(tmp / name), 5000u);
  // Deleting the movie must remove the copy and leave the folder empty.
  HandleDelete(movie);
  EXPECT_FALSE(fs::exists(tmp / name));
  EXPECT_TRUE(fs::is_empty(tmp));
  // The archive settings, file system functions and TMPDIR are put back so later tests do not
  // inherit them.
  TerminateArchive();
  SetArchiveExtension(nullptr);
  RegisterArchiveFileSystemFunctions(nullptr);
  SetFileSystemFunctions(nullptr);
  if (previousTmp.empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", previousTmp.c_str(), 1);
}

}  // namespace
