#include "runtime/message/text_sprite.h"

#include "runtime/message/text_host.h"

#include <algorithm>

void Game_TextSprite::Init() {
  *this = Game_TextSprite();
  TextHost& host = CurrentTextHost();
  host.SetDefaultFontType(34);
  host.SetDefaultFontThickness(5);
}

void Game_TextSprite::Release() {
  std::string().swap(text);
  std::string().swap(sourceText);
  std::string().swap(laidOutText);
  std::vector<int32_t>().swap(lineWidths);
  std::vector<int32_t>().swap(lineTops);
  std::vector<int32_t>().swap(lineHeights);
  std::vector<int32_t>().swap(lineDeviceWidths);
  std::vector<int32_t>().swap(colorTable);
}

void Game_TextSprite::MeasureText(int32_t& width, int32_t& height) {
  width = 0;
  height = 0;
  if (sourceText.empty()) return;
  RenderTextWithCodes(0, 0.0, 1.0, 1.0);
  for (size_t i = 0; i < lineWidths.size(); ++i) {
    width = std::max(width, lineWidths[i]);
    if (i < lineTops.size() && i < lineHeights.size()) height = std::max(height, lineTops[i] + lineHeights[i]);
  }
}

uint32_t Game_TextSprite::GetTextColor(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= colorTable.size()) return CurrentTextHost().GetColorCode(0, 0, 0);
  return static_cast<uint32_t>(colorTable[static_cast<size_t>(index)]);
}

void Game_TextSprite::RecordLineMetrics(int32_t height) {
  if (line < 0) return;
  const size_t at = static_cast<size_t>(line);
  for (auto* list : {&lineWidths, &lineTops, &lineHeights, &lineDeviceWidths})
    if (list->size() <= at) list->resize(at + 1, 0);
  const int32_t e = unitFactor != 0 ? unitFactor : 1;
  const int32_t width = penX * 2 / e;
  if (width > lineWidths[at]) {
    lineWidths[at] = width;
    lineDeviceWidths[at] = penX;
    widestDeviceLine = std::max(widestDeviceLine, penX);
  }
  lineTops[at] = penY * 2 / e;
  lineHeights[at] = height;
}

int32_t ClampFontSize(int32_t size, int32_t screenScale, int32_t version) {
  if (screenScale < 2) {
    int32_t lowest = 4;
    if (version < 220) {
      size = std::min(size, 128);
      lowest = 7;
    }
    size = std::max(size, lowest);
    switch (size) {
      case 8: size = 7; break;
      case 10:
      case 11: size = 9; break;
      case 13: size = 12; break;
      case 18: size = 17; break;
      case 22: size = 21; break;
      case 26: size = 25; break;
      default: break;
    }
    return std::min(size, 128);
  }
  if (version < 220) size = std::min(size, 80);
  size = std::max(size, 2);
  switch (size) {
    case 4: size = 3; break;
    case 5: size = 6; break;
    case 9: size = 8; break;
    case 11: size = 10; break;
    case 13: size = 12; break;
    default: break;
  }
  return std::min(size, 128 / screenScale);
}

int32_t ClampFontSize(int32_t size) {
  TextHost& host = CurrentTextHost();
  return ClampFontSize(size, host.ScreenScale(), host.BehaviorVersion());
}
