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

constexpr uint32_t kSkin = 0xFFF2C9A0u;
constexpr uint32_t kEyes = 0xFF202028u;

bool InEllipse(int64_t x, int64_t y, int64_t centreX, int64_t centreY, int64_t radiusX, int64_t radiusY) {
  const int64_t dx = x - centreX, dy = y - centreY;
  return dx * dx * radiusY * radiusY + dy * dy * radiusX * radiusX <= radiusX * radiusX * radiusY * radiusY;
}

// A standing figure in a character sheet's cell: rows face down, left, right and up (the sheet's row order);
// columns are the walking frames, the middle one standing and the outer two with one leg or the other forward.
// Colours: clothes, hair, trousers and shoes.
uint32_t FigurePixel(int64_t x, int64_t y, int64_t width, int64_t height, int64_t row, int64_t column,
                     const std::vector<uint32_t>& colors) {
  // Drawn on a 32 x 32 grid, scaled to the cell.
  const int64_t gx = x * 32 / width, gy = y * 32 / height;
  const uint32_t clothes = colors[0];
  const uint32_t hair = colors.size() > 1 ? colors[1] : Scaled(clothes, 50);
  const uint32_t legs = colors.size() > 2 ? colors[2] : Scaled(clothes, 40);
  const int64_t facing = row % 4;  // 0 down, 1 left, 2 right, 3 up
  const int64_t step = column % 3;  // 0 and 2 walking, 1 standing
  // The figure bobs up a pixel on its walking frames.
  const int64_t lift = step == 1 ? 0 : 1;
  const int64_t top = gy + lift;
  // Head.
  if (InEllipse(gx, top, 16, 9, 6, 6)) {
    const bool eyeRow = top >= 9 && top <= 10;
    if (facing == 0 && eyeRow && (gx == 13 || gx == 14 || gx == 18 || gx == 19)) return kEyes;
    if (facing == 1 && eyeRow && (gx == 11 || gx == 12)) return kEyes;
    if (facing == 2 && eyeRow && (gx == 20 || gx == 21)) return kEyes;
    const bool hairHere = facing == 3 || top <= 6 || (facing == 1 && gx >= 18) || (facing == 2 && gx <= 14);
    if (!InEllipse(gx, top, 16, 9, 5, 5)) return Scaled(hairHere ? hair : kSkin, 60);  // outline
    return hairHere ? hair : kSkin;
  }
  // Body, with arms swinging on the walking frames when seen from the front or back.
  if (top >= 15 && top <= 24) {
    if (gx >= 10 && gx <= 21) return gx == 10 || gx == 21 || top == 15 ? Scaled(clothes, 70) : clothes;
    if (facing == 0 || facing == 3) {
      const int64_t leftArmEnd = step == 0 ? 23 : step == 2 ? 20 : 22;
      const int64_t rightArmEnd = step == 2 ? 23 : step == 0 ? 20 : 22;
      if (gx >= 8 && gx <= 9 && top >= 16 && top <= leftArmEnd) return top >= leftArmEnd - 1 ? kSkin : clothes;
      if (gx >= 22 && gx <= 23 && top >= 16 && top <= rightArmEnd) return top >= rightArmEnd - 1 ? kSkin : clothes;
    } else {
      // From the side one arm shows, swinging forward or back.
      const int64_t armX = step == 1 ? 15 : (step == 0) == (facing == 1) ? 12 : 18;
      if (gx >= armX && gx <= armX + 1 && top >= 17 && top <= 23) return top >= 22 ? kSkin : Scaled(clothes, 80);
    }
  }
  // Legs.
  if (top >= 25 && top <= 31) {
    auto leg = [&](int64_t from, int64_t bottom) {
      if (gx < from || gx > from + 3 || top > bottom) return 0u;
      return top >= bottom - 1 ? Scaled(legs, 60) : legs;
    };
    if (facing == 0 || facing == 3) {
      const int64_t leftBottom = step == 0 ? 31 : step == 2 ? 28 : 30;
      const int64_t rightBottom = step == 2 ? 31 : step == 0 ? 28 : 30;
      if (uint32_t p = leg(11, leftBottom)) return p;
      if (uint32_t p = leg(17, rightBottom)) return p;
    } else {
      const int64_t apart = step == 1 ? 0 : 3;
      if (uint32_t p = leg(12 - apart, 30)) return p;
      if (uint32_t p = leg(16 + apart, step == 1 ? 30 : 29)) return p;
    }
  }
  return 0;
}

// A window skin of nine cells (3 x 3): the fill, a light border two pixels wide with rounded corners and a darker
// line inside it. Colours: fill, border, inner line. The choice cursor is the same form in its own colours.
uint32_t WindowPixel(int64_t x, int64_t y, int64_t width, int64_t height, const std::vector<uint32_t>& colors) {
  const uint32_t fill = colors[0];
  const uint32_t border = colors.size() > 1 ? colors[1] : 0xFFFFFFFFu;
  const uint32_t inner = colors.size() > 2 ? colors[2] : Scaled(border, 50);
  const int64_t edge = std::min({x, y, width - 1 - x, height - 1 - y});
  const int64_t cornerX = std::min(x, width - 1 - x), cornerY = std::min(y, height - 1 - y);
  if (cornerX + cornerY < 2) return 0;  // the rounded corner
  if (edge < 2 || cornerX + cornerY < 4) return border;
  if (edge == 2) return inner;
  return fill;
}

// The wait cursor: a triangle pointing down in each of the image's frames (stacked), lower on every other one.
uint32_t ArrowPixel(int64_t x, int64_t y, int64_t width, int64_t height, int64_t frame, uint32_t color) {
  const int64_t drop = frame % 2;
  const int64_t row = y - height / 4 - drop;
  const int64_t half = width / 2 - row - 1;
  if (row < 0 || half < 0) return 0;
  const int64_t distance = x < width / 2 ? width / 2 - 1 - x : x - width / 2;
  if (distance > half) return 0;
  return distance == half || row == 0 ? Scaled(color, 60) : color;
}

}  // namespace

bool WriteGeneratedImage(const JsonValue& source, const std::string& gameFolder, std::string& error) {
  const std::string file = source["file"].Text();
  const int64_t width = source["width"].Int(0), height = source["height"].Int(0);
  const auto& cell = source["cell"].items;
  const int64_t cellWidth = cell.size() > 0 ? cell[0].Int(0) : width;
  const int64_t cellHeight = cell.size() > 1 ? cell[1].Int(0) : height;
  const std::string shape = source["shape"].Text();
  const bool oval = shape == "oval", shadow = shape == "shadow", figure = shape == "figure", window = shape == "window",
             arrow = shape == "arrow";
  if (!shape.empty() && shape != "box" && !oval && !shadow && !figure && !window && !arrow) {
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
      if (figure) {
        pixel = FigurePixel(cx, cy, cellWidth, cellHeight, y / cellHeight, x / cellWidth, colors);
      } else if (window) {
        pixel = WindowPixel(x, y, width, height, colors);
      } else if (arrow) {
        pixel = ArrowPixel(cx, cy, cellWidth, cellHeight, y / cellHeight, colors[0]);
      } else if ((base >> 24) != 0) {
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
  // A ".bmp" name is written as a 24-bit BMP, without an alpha channel.
  const bool bmp = path.size() >= 4 && path.compare(path.size() - 4, 4, ".bmp") == 0;
  const int written = bmp ? SaveBaseImageToBmp(widePath.c_str(), &image) : SaveBaseImageToPng(widePath.c_str(), &image, 9);
  ReleaseBaseImage(&image);
  if (written != 0) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}
