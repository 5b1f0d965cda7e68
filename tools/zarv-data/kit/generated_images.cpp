#include "tools/zarv-data/kit/generated_images.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "library/image/base_image.h"
#include "library/image/image_savers.h"
#include "tools/zarv-data/kit/kit_files.h"

namespace {

// 0xAARRGGBB; false for text that is no colour.
bool ParseColor(const std::string& text, uint32_t& color) {
  if (text.empty()) {
    color = 0;
    return true;
  }
  if (text[0] != '#' || (text.size() != 7 && text.size() != 9)) return false;
  uint32_t value = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  color = text.size() == 7 ? 0xFF000000u | value : value;
  return true;
}

uint32_t Scaled(uint32_t color, int percent) {
  uint32_t out = color & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t channel = std::min<uint32_t>(255, ((color >> shift) & 0xFF) * static_cast<uint32_t>(percent) / 100);
    out |= channel << shift;
  }
  return out;
}

}  // namespace

bool WriteGeneratedImage(const JsonValue& source, const std::string& gameFolder, std::string& error) {
  const std::string file = source["file"].Text();
  const int64_t width = source["width"].Int(0), height = source["height"].Int(0);
  const auto& cell = source["cell"].items;
  const int64_t cellWidth = cell.size() > 0 ? cell[0].Int(0) : width;
  const int64_t cellHeight = cell.size() > 1 ? cell[1].Int(0) : height;
  const std::string shape = source["shape"].Text();
  const bool oval = shape == "oval", shadow = shape == "shadow";
  if (!shape.empty() && shape != "box" && !oval && !shadow) {
    error = "unknown shape \"" + shape + "\" in " + file;
    return false;
  }
  if (!IsInsidePath(file) || width <= 0 || height <= 0 || width > 4096 || height > 4096 || cellWidth <= 0 ||
      cellHeight <= 0) {
    error = "an image without a file inside the game folder, or with a bad size or cell";
    return false;
  }
  std::vector<uint32_t> colors;
  for (const JsonValue& text : source["colors"].items) {
    uint32_t color = 0;
    if (!ParseColor(text.Text(), color)) {
      error = "bad colour \"" + text.Text() + "\" in " + file;
      return false;
    }
    colors.push_back(color);
  }
  if (colors.empty()) colors.push_back(0);

  BASEIMAGE image{};
  if (AllocARGB8BaseImage(static_cast<int>(width), static_cast<int>(height), &image) != 0) {
    error = "cannot make the image " + file;
    return false;
  }
  const int64_t columns = (width + cellWidth - 1) / cellWidth;
  for (int64_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint8_t*>(image.pixels) + y * image.pitch;
    for (int64_t x = 0; x < width; ++x) {
      const int64_t index = (y / cellHeight) * columns + x / cellWidth;
      const uint32_t base = colors[static_cast<size_t>(index) % colors.size()];
      const int64_t cx = x % cellWidth, cy = y % cellHeight;
      uint32_t pixel = base;
      if ((base >> 24) != 0) {
        if (oval || shadow) {
          // Inside the ellipse that the cell bounds (a shadow's: the cell's width and its lowest quarter), in
          // doubled coordinates to stay in integers.
          const int64_t boxHeight = shadow ? std::max<int64_t>(2, cellHeight / 4) : cellHeight;
          const int64_t dx = 2 * cx + 1 - cellWidth, dy = 2 * (cy - (cellHeight - boxHeight)) + 1 - boxHeight;
          if (dx * dx * boxHeight * boxHeight + dy * dy * cellWidth * cellWidth >
              cellWidth * cellWidth * boxHeight * boxHeight) {
            pixel = 0;
          }
        } else if (cx == 0 || cy == 0 || cx == cellWidth - 1 || cy == cellHeight - 1) {
          pixel = Scaled(base, 60);
        }
        const int64_t markX = 2 + (index * 5) % std::max<int64_t>(1, cellWidth - 6);
        const int64_t markY = 2 + (index * 3) % std::max<int64_t>(1, cellHeight - 6);
        if (pixel != 0 && cx >= markX && cx < markX + 3 && cy >= markY && cy < markY + 3) pixel = Scaled(base, 160);
      }
      for (int b = 0; b < 4; ++b) row[x * 4 + b] = static_cast<uint8_t>(pixel >> (8 * b));
    }
  }
  const std::string path = gameFolder + (gameFolder.empty() || gameFolder.back() == '/' ? "" : "/") + file;
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  const std::u16string widePath(path.begin(), path.end());  // the kit writes ASCII names only
  const int written = SaveBaseImageToPng(widePath.c_str(), &image, 9);
  ReleaseBaseImage(&image);
  if (written != 0) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}
