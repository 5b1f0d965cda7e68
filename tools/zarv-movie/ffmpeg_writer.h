// Writes MP4 (MPEG-4 part 2 video with AAC sound), AVI and MPEG program stream (MPEG-1 or MPEG-2 video) movies
// through libavformat and libavcodec, for the tests and benchmarks of the Windows movie player. Frame k of the default pattern is a flat grey whose luma
// encodes k (FFmpegFixtureLuma), so that a reader that shows the wrong frame is caught by one pixel.
#pragma once

#include <cstdint>
#include <string>

struct FFMPEG_WRITER_OPTIONS {
  std::string container = "mp4";  // "mp4", "avi", or "mpeg" and "vob" (MPEG-1 and MPEG-2 program streams)
  std::string videoCodec = "mpeg4";  // an encoder's name: "mpeg4", "mpeg1video", "mpeg2video"
  int bFrames = 0;                   // B-frames between references (their pictures come out of order)
  int width = 32;
  int height = 32;
  int fps = 30;
  int frameCount = 30;
  int keyframeInterval = 10;
  double soundSeconds = 0.0;  // 0: no sound stream
  int sampleRate = 22050;
  bool moving = false;  // a pattern that changes in every frame instead of the flat greys (for benchmarks)
  // With moving: the top 16 rows carry the frame's number instead, its bit b in columns 8b to 8b + 7 (luma 16 for
  // 0, 235 for 1, the lowest bit leftmost), so that a frame shows which one it is whatever its time stamp says.
  bool numbered = false;
  // Chroma that changes along both axes and from frame to frame (else flat grey), so that a chroma sample taken
  // from the wrong place or frame shows.
  bool colouredChroma = false;
};

// Luma of frame k (k = 0..63) in the written pattern.
inline int FFmpegFixtureLuma(int frame) { return 16 + 3 * (frame % 64); }

// True when the file was written whole.
bool WriteFFmpegMovie(const std::string& path, const FFMPEG_WRITER_OPTIONS& options);
