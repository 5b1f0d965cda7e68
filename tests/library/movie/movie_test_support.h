// Opening the test movies over memory streams, reading back which fixture frame a picture shows, and decoding
// a movie's first frame with libtheora's own decoder as the reference.
#pragma once

#include "library/file/memory_stream.h"
#include "library/movie/theora_movie_decoder.h"
#include "tools/zarv-movie/theora_writer.h"

#include <cstdint>
#include <string>
#include <vector>

// A decoder over a memory stream of the bytes; both are closed with it.
class OpenMovie {
 public:
  explicit OpenMovie(const std::vector<uint8_t>& bytes, int stockSize = kTheoraStockSize);
  ~OpenMovie();
  OpenMovie(const OpenMovie&) = delete;
  OpenMovie& operator=(const OpenMovie&) = delete;
  THEORA_MOVIE_DECODER* get() const { return decoder_; }
  THEORA_MOVIE_DECODER* operator->() const { return decoder_; }
  // Closes now (for the tests of closing).
  void Close();

 private:
  std::vector<uint8_t> bytes_;
  MEMORY_STREAM* stream_ = nullptr;
  THEORA_MOVIE_DECODER* decoder_ = nullptr;
};

// The grey that the table conversion makes of the luma of the flat fixture frame k.
int FixtureGrey(int frame);
// Largest difference of any pixel's luma (weighted from its red, green and blue) from the grey of frame k.
int DistanceFromFrame(const BASEIMAGE& image, int frame);
// Largest difference of a stock entry's luma from the flat luma of its own data frame.
int StockEntryLumaError(const THEORA_STOCK_FRAME& entry);
// The log the library wrote into the test's folder ("Log.txt"), as its bytes (UTF-8).
std::string ReadLogText();
// Waits (up to a few seconds) until the thread is idle with a full stock; false on time-out.
bool WaitUntilIdle(THEORA_MOVIE_DECODER* decoder);
// The decoder's shared fields read under its lock.
int ThreadState(THEORA_MOVIE_DECODER* decoder);

struct REFERENCE_FRAME {
  int width = 0, height = 0;  // the picture
  int hShift = 0, vShift = 0;
  std::vector<uint8_t> y, u, v;  // the picture's planes, cut at its offsets (chroma at its own resolution)
  int uvWidth = 0, uvHeight = 0;
};
// The first frame of the movie as libtheora's th_decode interface gives it.
REFERENCE_FRAME DecodeReferenceFrame(const std::vector<uint8_t>& bytes);
