// Every picture of a movie's video stream as FFmpeg's own decoder gives it, decoded from the start to the end
// without seeking: the reference that the movie players' frames are compared with. Pictures are numbered by
// their order, not by their time stamps, which some program streams carry only now and then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FFMPEG_REFERENCE_FRAME {
  int64_t number = 0;  // its place in presentation order, counted from 0
  int width = 0, height = 0;
  std::vector<uint8_t> y;   // width x height
  std::vector<uint8_t> uv;  // (width + 1) / 2 x (height + 1) / 2 pairs, U first (planar 4:2:0 interleaved)
};

// The pictures in presentation order; empty when the file cannot be decoded or its frames are not planar 4:2:0.
std::vector<FFMPEG_REFERENCE_FRAME> DecodeFFmpegReferenceFrames(const std::string& path);
