/*
 * Checks a JSON movie description, makes its folders below the game folder and writes an Ogg
 * Theora or MPEG-4 file, chosen by the name's ending. The first failure is reported through
 * `error`.
 */
#include "tools/zarv-data/kit/game_movies.h"

#include "tools/zarv-data/kit/kit_files.h"
#include "tools/zarv-movie/ffmpeg_writer.h"
#include "tools/zarv-movie/theora_writer.h"

#include <filesystem>

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool WriteGameMovie(const JsonValue& source, const std::string& gameFolder, std::string& error) {
  const std::string file = source["file"].Text();
  const int64_t width = source["width"].Int(32), height = source["height"].Int(32);
  const int64_t frames = source["frames"].Int(30), fps = source["fps"].Int(30);
  // Sides must be even and from 16 to 1024, frames 1 to 3600 and the rate 1 to 120. A 64 by 48
  // movie passes, while 65 by 48 fails on its odd width.
  if (!IsInsidePath(file) || width < 16 || height < 16 || width > 1024 || height > 1024 || width % 2 != 0 ||
      height % 2 != 0 || frames < 1 || frames > 3600 || fps < 1 || fps > 120) {
    error = "a movie without a file inside the game folder, or with a bad size, frame count or rate";
    return false;
  }
  // A slash is added only when the folder is non-empty and lacks one. "game" and
  // "Data/Movie/a.ogv" give "game/Data/Movie/a.ogv", and an empty folder gives the file name as it
  // is.
  const std::string path = gameFolder + (gameFolder.empty() || gameFolder.back() == '/' ? "" : "/") + file;
  std::error_code ignored;
  // A failure here is not reported on its own; it shows up as the write below failing.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  if (EndsWith(file, ".ogv")) {
    THEORA_WRITER_OPTIONS options;
    options.pictureWidth = static_cast<int>(width);
    options.pictureHeight = static_cast<int>(height);
    options.frameCount = static_cast<int>(frames);
    options.fpsNumerator = static_cast<int>(fps);
    options.keyframeInterval = 16;
    const std::vector<uint8_t> bytes = WriteTheoraMovie(options);
    if (bytes.empty() || !WriteKitFile(path, bytes)) {
      error = "cannot write " + file;
      return false;
    }
    return true;
  }
  if (EndsWith(file, ".mp4")) {
    FFMPEG_WRITER_OPTIONS options;
    options.width = static_cast<int>(width);
    options.height = static_cast<int>(height);
    options.frameCount = static_cast<int>(frames);
    options.fps = static_cast<int>(fps);
    if (!WriteFFmpegMovie(path, options)) {
      error = "cannot write " + file;
      return false;
    }
    return true;
  }
  error = "a movie whose name ends in neither .ogv nor .mp4: " + file;
  return false;
}
