// Movies shown through graphs on Direct3D 11 and Direct3D 9 (the OpenGL shims on Mesa's llvmpipe): the players
// hand each frame over as a Y and a UV layer graph and the device's YUV-to-RGB filter makes the picture. Each
// picture must be the movie's own frame as FFmpeg decodes it, converted by the players' rule (BT.601 studio range:
// the image module's 14-bit tables for half-size chroma, single-precision floats with chroma sample (x / 2, y / 2)
// for an odd width or height), within 2 per channel: while playing, after a seek, paused, after the movie looped
// and, on Direct3D 9, after the device was lost and made again.
#include "library/core/handle.h"
#include "library/core/system_base.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_filter.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/screen_settings.h"
#include "library/image/base_image.h"
#include "library/movie/graph_movie.h"
#include "library/movie/movie_system.h"
#include "library/movie/theora_movie_internal.h"
#include "library/system/library_init.h"
#include "library/window/window_procedure.h"
#include "library/window/window_test_support.h"
#include "movie_fakes.h"
#include "platform/include/win_d3d11.h"
#include "platform/include/win_d3d9.h"
#include "platform/include/win_user.h"
#include "tools/zarv-movie/ffmpeg_reference.h"
#include "tools/zarv-movie/ffmpeg_writer.h"
#include "tools/zarv-movie/theora_writer.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRoadFrames = 12;

struct ROAD_MOVIE {
  const char* file;
  const char* container;  // null: Ogg Theora
  const char* codec;
  int width, height;
  int fps;  // MPEG-1 knows only the broadcast rates
};

// Chroma that changes along both axes and from frame to frame, so that a sample from the wrong place shows.
uint8_t RoadTheoraSample(int frame, int plane, int x, int y) {
  if (plane == 0) return static_cast<uint8_t>(((x * 4 + frame * 3) ^ (y * 5 + frame)) & 0xFF);
  if (plane == 1) return static_cast<uint8_t>(40 + ((x * 5 + frame * 7) % 48) * 4);
  return static_cast<uint8_t>(40 + ((y * 6 + x + frame * 5) % 48) * 4);
}

int RoadClamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The reference frame in the players' rule, written out here from its formulas, as 0xAARRGGBB.
std::vector<uint32_t> ExpectedPicture(const FFMPEG_REFERENCE_FRAME& r) {
  const int uvWidth = (r.width + 1) / 2;
  const bool tables = r.width % 2 == 0 && r.height % 2 == 0;
  std::vector<uint32_t> out;
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      const int Y = r.y[static_cast<size_t>(y) * r.width + x];
      const size_t c = (static_cast<size_t>(y / 2) * uvWidth + x / 2) * 2;
      const int U = r.uv[c], V = r.uv[c + 1];
      int red, green, blue;
      if (tables) {
        const int l = 19070 * (Y - 16);
        red = RoadClamp((l + 26148 * (V - 128)) >> 14);
        green = RoadClamp((l + 6406 * (128 - U) + 13320 * (128 - V)) >> 14);
        blue = RoadClamp((l + 33062 * (U - 128)) >> 14);
      } else {
        const float l = (static_cast<float>(Y) - 16.0f) * 1.164f, u = static_cast<float>(U) - 128.0f,
                    v = static_cast<float>(V) - 128.0f;
        red = RoadClamp(static_cast<int>(l + 1.596f * v));
        green = RoadClamp(static_cast<int>(l - 0.391f * u - 0.813f * v));
        blue = RoadClamp(static_cast<int>(l + 2.018f * u));
      }
      out.push_back(0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
                    static_cast<uint32_t>(blue));
    }
  }
  return out;
}

class MovieDeviceRoad : public WindowWorld, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    WindowWorld::SetUp();
    if (GetParam() == GRAPHICS_API_D3D11) {
      PlatformUseDirect3D11Shim(true);
    } else {
      PlatformUseDirect3D9Shim(true);
      ASSERT_EQ(SetAllowDirect3D11(0), 0);
    }
    SetScreenModeParams(64, 64, 32, 60);
    ASSERT_EQ(StartWindowedLibrary(title_), 0);
    ASSERT_EQ(GraphicsApiKind, GetParam());
    ASSERT_EQ(GraphicsShadersAvailable, 1);
    ASSERT_GE(GetShaderModelVersion(), 200);
    CurrentFakeSound = &sound_;
    MovieServices = FakeMovieServices();
  }
  void TearDown() override {
    LibraryEnd();
    MovieServices = DefaultMovieServices();
    CurrentFakeSound = nullptr;
    PlatformUseDirect3D11Shim(false);
    PlatformUseDirect3D9Shim(false);
    // The interface choice and what the device reported outlive a library run.
    GraphicsModule.direct3D11Forbidden = 0;
    GraphicsModule.direct3D9NoEx = 0;
    GraphicsDeviceCaps = GRAPHICS_DEVICE_INFO{};
    GraphicsApiKind = GRAPHICS_API_NONE;
    WindowWorld::TearDown();
  }
  static bool Write(const ROAD_MOVIE& c) {
    if (c.container == nullptr) {
      THEORA_WRITER_OPTIONS o;
      o.pictureWidth = c.width;
      o.pictureHeight = c.height;
      o.frameCount = kRoadFrames;
      o.fpsNumerator = c.fps;
      o.sample = RoadTheoraSample;
      const std::vector<uint8_t> bytes = WriteTheoraMovie(o);
      std::ofstream(c.file, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      return true;
    }
    FFMPEG_WRITER_OPTIONS o;
    o.container = c.container;
    o.videoCodec = c.codec;
    o.width = c.width;
    o.height = c.height;
    o.fps = c.fps;
    o.frameCount = kRoadFrames;
    o.keyframeInterval = 4;
    o.moving = true;
    o.colouredChroma = true;
    return WriteFFmpegMovie(c.file, o);
  }
  // The largest difference of a red, green or blue byte of the graph from the reference frame's picture.
  static int Distance(int graph, const FFMPEG_REFERENCE_FRAME& r) {
    BASEIMAGE image{};
    const RECT whole{0, 0, r.width, r.height};
    if (ImageFilter_ReadGraphRect(graph, &image, &whole) < 0) return 1000;
    const std::vector<uint32_t> want = ExpectedPicture(r);
    int worst = 0;
    for (int y = 0; y < r.height; ++y) {
      const auto* row = reinterpret_cast<const uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch;
      for (int x = 0; x < r.width; ++x) {
        const uint32_t w = want[static_cast<size_t>(y) * r.width + x];
        for (int c = 0; c < 3; ++c) {
          worst = std::max(worst, std::abs(static_cast<int>(row[x * 4 + c]) - static_cast<int>((w >> (8 * c)) & 0xFF)));
        }
      }
    }
    ReleaseBaseImage(&image);
    return worst;
  }
  // The frame reached the graph through the layer graphs and the device's filter, not through the CPU's picture.
  static void ExpectDeviceRoad(int movie, bool opened) {
    MOVIE_HANDLE_DATA* m = GetMovieHandleData(movie);
    ASSERT_NE(m, nullptr);
    if (m->theora) {
      EXPECT_EQ(IsValidGraphHandle(m->decoder->yGraph), 1);
      EXPECT_EQ(IsValidGraphHandle(m->decoder->uvGraph), 1);
      EXPECT_EQ(m->decoder->layersValid, 1);
      // The open converts its first frame into every output; later frames only into the layers.
      if (!opened) {
        EXPECT_EQ(m->decoder->imageValid, 0) << "the CPU converted the frame";
      }
    } else {
      EXPECT_EQ(IsValidGraphHandle(m->yGraph), 1);
      EXPECT_EQ(IsValidGraphHandle(m->uvGraph), 1);
      EXPECT_EQ(m->mediaFoundation.layersValid, 1);
      EXPECT_EQ(m->mediaFoundation.imageValid, 0) << "the CPU converted the frame";
    }
    // The filter's shader with a UV graph was made on the device.
    EXPECT_GE(ImageFilterShaderHandles[IMAGE_FILTER_SLOT_Y2UV + 2], 0);
  }
  // Moves the clock on by whole frames of the movie.
  void Advance(const ROAD_MOVIE& c, int frames) { sound_.now += static_cast<uint64_t>(frames) * 1000000 / c.fps; }
  // Draws the graph (which brings its movie up to date) and compares it with the reference frame.
  void Shows(int graph, const std::vector<FFMPEG_REFERENCE_FRAME>& reference, int frame, const char* when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
    ASSERT_LT(static_cast<size_t>(frame), reference.size());
    EXPECT_LE(Distance(graph, reference[static_cast<size_t>(frame)]), 2) << "frame " << frame;
    ExpectDeviceRoad(GetGraphHandleData(graph)->image->movieHandle, std::string(when) == "opened");
  }
  static void LoseAndRestoreDevice() {
    PlatformLoseDirect3D9Devices();
    ProcessActivation(WA_INACTIVE, 0, 0, 0);
    ProcessActivation(WA_ACTIVE, 0, 0, 0);
  }

  FakeMovieSound sound_;
};

TEST_P(MovieDeviceRoad, EveryFrameIsTheMoviesOwnPlayingSeekingPausedLoopingAndAfterADeviceLoss) {
  const ROAD_MOVIE cases[] = {
      {"even.ogv", nullptr, nullptr, 32, 24, 10},
      {"odd.ogv", nullptr, nullptr, 33, 17, 10},
      {"even.mp4", "mp4", "mpeg4", 32, 24, 10},
      {"odd.mp4", "mp4", "mpeg4", 33, 17, 10},
      {"even.mpg", "mpeg", "mpeg1video", 32, 24, 25},
  };
  for (const ROAD_MOVIE& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(Write(c));
    const std::vector<FFMPEG_REFERENCE_FRAME> reference = DecodeFFmpegReferenceFrames(c.file);
    ASSERT_EQ(reference.size(), static_cast<size_t>(kRoadFrames));
    const std::string name(c.file);
    const std::u16string path(name.begin(), name.end());
    const int graph = LoadGraphFromWideFile(path.c_str(), 1, 0, 0);
    ASSERT_NE(graph, -1);
    EXPECT_EQ(GetGraphHandleData(graph)->width, c.width);
    EXPECT_EQ(GetGraphHandleData(graph)->height, c.height);
    // The device writes the picture into the graph: it is a render target.
    EXPECT_EQ(GetGraphHandleData(graph)->image->format.drawable, 1);
    Shows(graph, reference, 0, "opened");
    ASSERT_EQ(PlayGraphMovie(graph, 3, 0), 0);  // looping
    Advance(c, 3);
    Shows(graph, reference, 3, "playing");
    ASSERT_EQ(SeekGraphMovie(graph, 7 * 1000 / c.fps), 0);
    Shows(graph, reference, 7, "after a seek");
    ASSERT_EQ(PauseGraphMovie(graph, 0), 0);
    Advance(c, 5);
    Shows(graph, reference, 7, "paused");
    if (GetParam() == GRAPHICS_API_D3D9) {
      LoseAndRestoreDevice();
      Shows(graph, reference, 7, "paused, after a device loss");
    }
    ASSERT_EQ(PlayGraphMovie(graph, 3, 0), 0);
    // Past the end to time frame 15, frame 3 of the second pass. The reader of a Media Foundation movie moves
    // back at the wrap and reads at the next step, so the picture is looked at one step on.
    Advance(c, 7);
    ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
    Advance(c, 1);
    Shows(graph, reference, 3, "looped");
    if (GetParam() == GRAPHICS_API_D3D9) {
      LoseAndRestoreDevice();
      Shows(graph, reference, 3, "playing, after a device loss");
      Advance(c, 3);
      Shows(graph, reference, 6, "playing on after a device loss");
    }
    EXPECT_EQ(DeleteGraphHandle(graph), 0);
  }
}

// A movie opened on a thread of the loading pool makes its layer graphs and its first frame there; their device
// work runs on the main thread, which serves the pool while the game waits.
TEST_P(MovieDeviceRoad, AMovieLoadedOnTheLoadingPoolShowsItsFrames) {
  const ROAD_MOVIE cases[] = {
      {"queued.ogv", nullptr, nullptr, 33, 17, 10},
      {"queued.mp4", "mp4", "mpeg4", 32, 24, 10},
  };
  for (const ROAD_MOVIE& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(Write(c));
    const std::vector<FFMPEG_REFERENCE_FRAME> reference = DecodeFFmpegReferenceFrames(c.file);
    ASSERT_EQ(reference.size(), static_cast<size_t>(kRoadFrames));
    const std::string name(c.file);
    const std::u16string path(name.begin(), name.end());
    SetASyncLoadSwitch(1);
    const int graph = LoadGraphFromWideFile(path.c_str(), 1, 0, 0);
    SetASyncLoadSwitch(0);
    ASSERT_NE(graph, -1);
    ASSERT_EQ(HandleWaitASyncLoad(graph), 0);
    Shows(graph, reference, 0, "opened");
    ASSERT_EQ(PlayGraphMovie(graph, 1, 0), 0);
    Advance(c, 4);
    Shows(graph, reference, 4, "playing");
    EXPECT_EQ(DeleteGraphHandle(graph), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, MovieDeviceRoad, ::testing::Values(GRAPHICS_API_D3D11, GRAPHICS_API_D3D9),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == GRAPHICS_API_D3D11 ? "Direct3D11" : "Direct3D9");
                         });

}  // namespace
