/*
 * Support code for the movie tests. A global test environment moves the whole run into a fresh
 * temporary folder, so the decoder's Log.txt lands there, and removes that folder afterwards.
 * OpenMovie owns a copy of the movie bytes, a memory stream over that copy and a Theora decoder
 * reading the stream. The remaining helpers measure how far a converted image or a stock frame's
 * luma is from a fixture frame's grey, poll the decoder thread's state under its lock, and decode
 * a reference frame with libtheora directly.
 */
#include "movie_test_support.h"

#include "library/file/file_system.h"
#include "library/image/image_module.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

// The movie tests run in a temporary folder of their own: the log the decoder writes to lands there and goes
// with it.
class TemporaryFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/zarv-movie-test-XXXXXX";
    // If mkdtemp fails, folder_ stays empty: the run stays in the current folder and TearDown does
    // nothing.
    if (!mkdtemp(pattern)) return;
    folder_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    if (folder_.empty()) return;
    // The folder is left before it is removed, and the error_code overload keeps a failed removal
    // from throwing during teardown.
    std::filesystem::current_path(previous_);
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }

 private:
  std::filesystem::path folder_, previous_;
};

// Registering at static initialisation lets gtest run SetUp before any test; gtest takes ownership
// of the environment.
[[maybe_unused]] ::testing::Environment* const kTemporaryFolder =
    ::testing::AddGlobalTestEnvironment(new TemporaryFolderEnvironment);

}  // namespace

std::string ReadLogText() {
  // A missing Log.txt gives an empty string.
  std::ifstream in("Log.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

OpenMovie::OpenMovie(const std::vector<uint8_t>& bytes, int stockSize) : bytes_(bytes) {
  // The stream points into bytes_, which this object owns, so the caller's vector need not outlive
  // it.
  stream_ = CreateMemStream(bytes_.data(), bytes_.size());
  decoder_ = TheoraMovie_Open(GetMemStreamFunctions(), stream_, stockSize, 0, 0, nullptr);
}

OpenMovie::~OpenMovie() { Close(); }

void OpenMovie::Close() {
  // The decoder is closed before the stream it reads through, and both pointers are nulled so that
  // a later Close, such as the destructor's, does nothing.
  if (decoder_) TheoraMovie_Close(decoder_);
  decoder_ = nullptr;
  if (stream_) MemStream_Close(stream_);
  stream_ = nullptr;
}

int FixtureGrey(int frame) {
  BuildBaseImageTables();
  // The tables are built on demand; the table's luma entry is shifted down 14 bits and passed
  // through ClampByte to give the grey.
  return ClampByte[YuvToRgbTables.y[MovieFixtureLuma(frame)] >> 14];
}

int DistanceFromFrame(const BASEIMAGE& image, int frame) {
  const int grey = FixtureGrey(frame);
  int worst = 0;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch;
    for (int x = 0; x < image.width; ++x) {
      // The usual luma weights cancel the chroma terms of the conversion, leaving the grey of the luma alone.
      const double luma = 0.114 * row[x * 4] + 0.587 * row[x * 4 + 1] + 0.299 * row[x * 4 + 2];
      worst = std::max(worst, static_cast<int>(std::lround(std::fabs(luma - grey))));
    }
  }
  // This is the largest rounded difference over all pixels, or 0 for an empty image.
  return worst;
}

int StockEntryLumaError(const THEORA_STOCK_FRAME& entry) {
  int worst = 0;
  for (int y = 0; y < entry.yHeight; ++y) {
    for (int x = 0; x < entry.yWidth; ++x) {
      const int luma = entry.yBuffer[static_cast<ptrdiff_t>(y) * entry.yStride + x];
      // Each entry is checked against the fixture luma of the frame it claims to hold (dataFrame),
      // luma plane only.
      worst = std::max(worst, std::abs(luma - MovieFixtureLuma(entry.dataFrame)));
    }
  }
  return worst;
}

int ThreadState(THEORA_MOVIE_DECODER* d) {
  // The decoding thread writes threadState, so it is read under the decoder's lock.
  SectionLockEnter(&d->lock, __FILE__, __LINE__);
  const int state = d->threadState;
  SectionLockLeave(&d->lock);
  return state;
}

bool WaitUntilIdle(THEORA_MOVIE_DECODER* d) {
  // 5000 tries with a 1 ms sleep after each: at least about five seconds before giving up with
  // false.
  for (int i = 0; i < 5000; ++i) {
    if (ThreadState(d) == THEORA_THREAD_IDLE) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

REFERENCE_FRAME DecodeReferenceFrame(const std::vector<uint8_t>& bytes) {
  REFERENCE_FRAME frame;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), buffer);
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  th_info info;
  th_info_init(&info);
  th_comment comment;
  th_comment_init(&comment);
  th_setup_info* setup = nullptr;
  th_dec_ctx* decoder = nullptr;
  ogg_stream_state stream{};
  bool haveStream = false, done = false;
  ogg_page page;
  while (!done && ogg_sync_pageout(&sync, &page) == 1) {
    // The first beginning-of-stream page whose first packet is a Theora header becomes the stream;
    // any other logical stream is cleared and its pages skipped.
    if (ogg_page_bos(&page) && !haveStream) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      ogg_stream_pagein(&stream, &page);
      ogg_packet probe;
      if (ogg_stream_packetpeek(&stream, &probe) == 1 && th_decode_headerin(&info, &comment, &setup, &probe) > 0) {
        ogg_stream_packetout(&stream, &probe);
        haveStream = true;
      } else {
        ogg_stream_clear(&stream);
      }
      continue;
    }
    if (!haveStream) continue;
    ogg_stream_pagein(&stream, &page);
    ogg_packet packet;
    while (!done && ogg_stream_packetout(&stream, &packet) == 1) {
      if (!decoder) {
        // th_decode_headerin returns 0 on the first data packet, which then falls through to be
        // decoded.
        if (th_decode_headerin(&info, &comment, &setup, &packet) > 0) continue;
        decoder = th_decode_alloc(&info, setup);
      }
      // Packets that fail, or that bring no new frame, are skipped.
      if (th_decode_packetin(decoder, &packet, nullptr) != 0) continue;
      th_ycbcr_buffer yuv;
      th_decode_ycbcr_out(decoder, yuv);
      frame.width = static_cast<int>(info.pic_width);
      frame.height = static_cast<int>(info.pic_height);
      // 4:4:4 has no chroma shift, 4:2:2 halves horizontally only, and 4:2:0 halves both ways.
      frame.hShift = info.pixel_fmt == TH_PF_444 ? 0 : 1;
      frame.vShift = info.pixel_fmt == TH_PF_420 ? 1 : 0;
      const int x0 = static_cast<int>(info.pic_x), y0 = static_cast<int>(info.pic_y);
      // Chroma spans the picture's edges: x0 = 1, width 63, hShift 1 gives ((1 + 63 + 1) >> 1) -
      // (1 >> 1) = 32 columns.
      frame.uvWidth = ((x0 + frame.width + (1 << frame.hShift) - 1) >> frame.hShift) - (x0 >> frame.hShift);
      frame.uvHeight = ((y0 + frame.height + (1 << frame.vShift) - 1) >> frame.vShift) - (y0 >> frame.vShift);
      for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) frame.y.push_back(yuv[0].data[(y0 + y) * yuv[0].stride + x0 + x]);
      }
      for (int y = 0; y < frame.uvHeight; ++y) {
        for (int x = 0; x < frame.uvWidth; ++x) {
          // Both chroma planes are indexed with plane 1's stride.
          const ptrdiff_t at = ((y0 >> frame.vShift) + y) * yuv[1].stride + (x0 >> frame.hShift) + x;
          frame.u.push_back(yuv[1].data[at]);
          frame.v.push_back(yuv[2].data[at]);
        }
      }
      // Only the first decoded frame is kept; if none decodes, the frame is returned as
      // default-constructed.
      done = true;
    }
  }
  if (decoder) th_decode_free(decoder);
  th_setup_free(setup);
  th_comment_clear(&comment);
  th_info_clear(&info);
  if (haveStream) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return frame;
}
