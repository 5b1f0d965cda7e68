// Writes MP4 (MPEG-4 part 2 video with AAC sound) and AVI movies through libavformat and libavcodec, for the
// tests and benchmarks of the Windows movie player. Frame k of the default pattern is a flat grey whose luma
// encodes k (FFmpegFixtureLuma), so that a reader that shows the wrong frame is caught by one pixel.
#pragma once

#include <cstdint>
#include <string>

struct FFMPEG_WRITER_OPTIONS {
  std::string container = "mp4";  // "mp4" or "avi"
  int width = 32;
  int height = 32;
  int fps = 30;
  int frameCount = 30;
  int keyframeInterval = 10;
  double soundSeconds = 0.0;  // 0: no sound stream
  int sampleRate = 22050;
  bool moving = false;  // a pattern that changes in every frame instead of the flat greys (for benchmarks)
};

// Luma of frame k (k = 0..63) in the written pattern.
inline int FFmpegFixtureLuma(int frame) { return 16 + 3 * (frame % 64); }

// True when the file was written whole.
bool WriteFFmpegMovie(const std::string& path, const FFMPEG_WRITER_OPTIONS& options);
