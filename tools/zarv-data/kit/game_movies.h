// Movies that a game's source describes instead of shipping, written at build time by the zarv-movie writers:
//
// {"file": "Data/Movie/clip.ogv", "width": 64, "height": 48, "frames": 60, "fps": 30}
// A ".ogv" name is an Ogg Theora movie (libtheora's encoder), whose frame k is the flat grey of luma 40 + 12 k
// (k below 15) over a faint chroma texture; a ".mp4" name an MPEG-4 movie (libavcodec), whose frame k is the grey
// of luma 16 + 3 (k mod 64). Both without sound.
#pragma once

#include <string>

#include "tools/zarv-data/kit/json_value.h"

// Writes the movie below `gameFolder`; false with `error` for a bad description or a failed write.
bool WriteGameMovie(const JsonValue& source, const std::string& gameFolder, std::string& error);
