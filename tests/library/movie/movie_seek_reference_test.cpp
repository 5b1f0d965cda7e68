// Seeks of every kind of movie the players take (MPEG-1 and MPEG-2 program streams, with and without B-frames, MP4,
// Ogg Theora), each frame shown after a seek compared with FFmpeg's own decode of the same frame from the start of
// the file, both turned into XRGB8 by the players' own conversion. The FFmpeg movies also carry each frame's number
// in their pixels: the frame shown must be the one whose time was asked for, whatever time stamps the file holds
// (FFmpeg's program stream muxer writes B-frame movies whose stamps repeat and go back).
#include "movie_fakes.h"

#include "library/image/base_image.h"
#include "library/movie/movie_system.h"
#include "library/movie/theora_movie_decoder.h"
#include "library/movie/yuv_layers_convert.h"
#include "tools/zarv-movie/ffmpeg_reference.h"
#include "tools/zarv-movie/ffmpeg_writer.h"
#include "tools/zarv-movie/theora_writer.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 64, kHeight = 48, kFps = 24, kFrames = 48, kKeyframeInterval = 12;

// Peak signal-to-noise ratio in dB over the blue, green and red bytes of two XRGB8 images of the same size.
double Psnr(const BASEIMAGE& a, const BASEIMAGE& b) {
  double squares = 0;
  for (int y = 0; y < a.height; ++y) {
    const auto* pa = static_cast<const uint8_t*>(a.pixels) + static_cast<ptrdiff_t>(y) * a.pitch;
    const auto* pb = static_cast<const uint8_t*>(b.pixels) + static_cast<ptrdiff_t>(y) * b.pitch;
    for (int x = 0; x < a.width * 4; ++x) {
      if (x % 4 == 3) continue;
      const double d = double(pa[x]) - double(pb[x]);
      squares += d * d;
    }
  }
  if (squares == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 / (squares / (3.0 * a.width * a.height)));
}

// The frame number that a numbered FFmpeg movie's frame carries in its top rows, read at the middle of each block.
int ShownNumber(const BASEIMAGE& image) {
  int number = 0;
  for (int bit = 0; bit * 8 < image.width; ++bit) {
    const auto* p = static_cast<const uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(8) * image.pitch + (bit * 8 + 4) * 4;
    if (p[1] > 128) number |= 1 << bit;
  }
  return number;
}

struct Movie {
  const char* name;
  const char* file;
  const char* container;  // null: Ogg Theora
  const char* codec;
  int bFrames;
};

class MovieSeekReference : public MovieWorld {
 protected:
  void Write(const Movie& m) {
    if (m.container == nullptr) {
      THEORA_WRITER_OPTIONS o;
      o.pictureWidth = kWidth;
      o.pictureHeight = kHeight;
      o.frameCount = kFrames;
      o.fpsNumerator = kFps;
      o.keyframeInterval = kKeyframeInterval;
      // A pattern that moves in every frame, so that any other frame is far off.
      o.sample = [](int frame, int plane, int x, int y) {
        return plane == 0 ? uint8_t(((x * 4 + frame * 3) ^ (y * 5 + frame)) & 0xFF)
                          : uint8_t(128 + ((x + y + frame) % 9 - 4) * 6);
      };
      WriteFile(m.file, WriteTheoraMovie(o));
      return;
    }
    FFMPEG_WRITER_OPTIONS o;
    o.container = m.container;
    o.videoCodec = m.codec;
    o.bFrames = m.bFrames;
    o.width = kWidth;
    o.height = kHeight;
    o.fps = kFps;
    o.frameCount = kFrames;
    o.keyframeInterval = kKeyframeInterval;
    o.moving = true;
    o.numbered = true;
    ASSERT_TRUE(WriteFFmpegMovie(m.file, o));
  }
};

TEST_F(MovieSeekReference, EverySeekShowsFFmpegsOwnFrame) {
  const Movie movies[] = {
      {"MPEG-1 program stream", "clip1.mpg", "mpeg", "mpeg1video", 0},
      {"MPEG-2 program stream", "clip2.mpg", "vob", "mpeg2video", 0},
      {"MPEG-1 program stream with B-frames", "clip1b.mpg", "mpeg", "mpeg1video", 2},
      {"MPEG-2 program stream with B-frames", "clip2b.mpg", "vob", "mpeg2video", 2},
      {"MPEG-2 program stream with 3 B-frames", "clip2b3.mpg", "vob", "mpeg2video", 3},
      {"MP4", "clip.mp4", "mp4", "mpeg4", 0},
      {"Ogg Theora", "clip.ogv", nullptr, nullptr, 0},
  };
  // Milliseconds: the start, inside and at the start of groups of pictures, the last frame, and back again.
  const int times[] = {0, 250, 500, 1000, 1460, 1990, 40, 520, 960, 1040, 1940};
  for (const Movie& m : movies) {
    SCOPED_TRACE(m.name);
    Write(m);
    const std::vector<FFMPEG_REFERENCE_FRAME> reference = DecodeFFmpegReferenceFrames(m.file);
    ASSERT_EQ(reference.size(), size_t(kFrames));
    const std::string name(m.file);
    const std::u16string path(name.begin(), name.end());
    const int movie = OpenMovieFile(1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 0, nullptr);
    ASSERT_NE(movie, -1);
    MOVIE_HANDLE_DATA* record = Record(movie);
    EXPECT_EQ(record->theora, m.container == nullptr ? 1 : 0);
    // Every frame can be sought: the whole length counts, the last frame's time included.
    EXPECT_EQ(GetMovieHandleFrameCount(movie), kFrames);
    for (const int ms : times) {
      SCOPED_TRACE(ms);
      const int frame = ms * kFps / 1000;
      ASSERT_EQ(reference[size_t(frame)].number, frame);
      ASSERT_EQ(SeekMovieHandle(movie, ms), 0);
      if (record->theora) TheoraMovie_ConvertFrame(record->decoder, 1, 0, 0, nullptr);
      const BASEIMAGE* shown = record->theora ? TheoraMovie_GetImage(record->decoder) : record->currentImage;
      ASSERT_NE(shown, nullptr);
      ASSERT_EQ(shown->width, kWidth);
      ASSERT_EQ(shown->height, kHeight);
      const FFMPEG_REFERENCE_FRAME& r = reference[size_t(frame)];
      BASEIMAGE expected{};
      ASSERT_EQ(AllocXRGB8BaseImage(kWidth, kHeight, &expected), 0);
      ConvertYuvLayersToXrgb8(r.y.data(), kWidth, kHeight, kWidth, r.uv.data(), kWidth / 2, kHeight / 2, kWidth,
                              &expected);
      EXPECT_GT(Psnr(*shown, expected), 45.0) << "frame " << frame;
      if (m.container != nullptr) {
        EXPECT_EQ(ShownNumber(*shown), frame);
      }
      ReleaseBaseImage(&expected);
    }
  }
}

// Played on from a seek, program streams with and without B-frames show every frame in turn, each the frame its
// time says: the times the reader hands out neither repeat nor go back.
TEST_F(MovieSeekReference, PlayingOnShowsEachFrameAtItsTime) {
  const Movie movies[] = {
      {"MPEG-2 program stream", "clip2.mpg", "vob", "mpeg2video", 0},
      {"MPEG-1 program stream with B-frames", "clip1b.mpg", "mpeg", "mpeg1video", 2},
      {"MPEG-2 program stream with B-frames", "clip2b.mpg", "vob", "mpeg2video", 2},
  };
  for (const Movie& m : movies) {
    SCOPED_TRACE(m.name);
    Write(m);
    const std::string name(m.file);
    const std::u16string path(name.begin(), name.end());
    const int movie = OpenMovieFile(1, nullptr, path.c_str(), nullptr, 0, nullptr, nullptr, 0, 0, nullptr);
    ASSERT_NE(movie, -1);
    MOVIE_HANDLE_DATA* record = Record(movie);
    for (const int startMs : {0, 460}) {
      SCOPED_TRACE(startMs);
      ASSERT_EQ(SeekMovieHandle(movie, startMs), 0);
      ASSERT_EQ(PlayMovieHandle(movie, 1, 0), 0);
      // Half a frame or so on each step, to the last frame: the frame the player has reached by its clock is the
      // frame shown.
      int wrong = 0, last = -1;
      for (int ms = startMs + 20; ms < kFrames * 1000 / kFps; ms += 20) {
        AdvanceMs(20);
        UpdateMovieFrame(movie);
        ASSERT_NE(record->currentImage, nullptr);
        const int frame = record->mediaFoundation.currentFrame;
        const int shown = ShownNumber(*record->currentImage);
        if ((shown != frame || frame < last) && wrong++ < 3) {
          ADD_FAILURE() << ms << " ms: frame " << frame << " shows " << shown << ", after " << last;
        }
        last = frame;
      }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(last, kFrames - 1);
      PauseMovieHandle(movie, 0);
    }
  }
}

}  // namespace
