/*
 * Keeps the panorama and fog layers in step with their settings and draws them. Each
 * Game_ScrollLayer reaches its settings through SettingsOf, which binds references to the
 * SystemState values and to the global text, text flag and divisor of its kind. Draw first applies
 * a changed number through ChangeByNumber or a pending text through ChangeByText, then draws the
 * image wrapped at its scroll offset. Scroll moves the offsets in eighths of a pixel by speed, map
 * scroll over the divisor, and shake. Number -1 means no image and -2 an image given by text.
 */
#include "runtime/map/panorama_fog.h"

#include <algorithm>
#include <array>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/database_model.h"
#include "runtime/map/map_draw_calls.h"
#include "runtime/map/map_services.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/marker_conversions.h"

// The fog's image text, its pending-text flag and its scroll divisor; SettingsOf hands them out by
// reference.
std::string FogText;
bool FogTextFlag = false;
int32_t FogDivisor = 0;
Game_ScrollLayer* PanoramaLayer = nullptr;
Game_ScrollLayer* FogLayer = nullptr;

namespace {

// System database type of layer images: field 0 is the name, 1 and 2 the speeds, and 3 the
// divisor.
constexpr int32_t kLayerImageType = 13;

// Every member is a reference, so each write through it lands in the shared settings.
struct LayerSettings {
  std::array<int32_t, 3>& values;  // number, x speed, y speed
  std::string& text;
  bool& textFlag;
  int32_t& divisor;
};

LayerSettings SettingsOf(ScrollLayerKind kind) {
  if (kind == ScrollLayerKind::Panorama) {
    return {SystemState.panoramaSettings, PanoramaText, PanoramaTextFlag, PanoramaDivisor};
  }
  return {SystemState.fogSettings, FogText, FogTextFlag, FogDivisor};
}

// Fails when loading fails or the name index has no handle for the name; the size comes from the
// first handle.
bool LoadLayerImage(const std::string& name, int32_t& graphic, int32_t& width, int32_t& height) {
  if (!GraphicTable.LoadGraphic(1, 1, 0, name)) return false;
  auto found = GraphicTable.nameIndex.find(name);
  if (found == GraphicTable.nameIndex.end() || GraphicTable.entries[static_cast<size_t>(found->second)].empty()) {
    return false;
  }
  graphic = found->second;
  int w = 0, h = 0;
  MapDraw.queryGraphSize(GraphicTable.entries[static_cast<size_t>(graphic)][0], &w, &h);
  width = w;
  height = h;
  return true;
}

}  // namespace

void Game_ScrollLayer::Reset() {
  // An appliedNumber of -1 matches the no-image setting, so Draw calls ChangeByNumber only once a
  // number is set.
  appliedNumber = -1;
  graphic = -1;
  imageWidth = imageHeight = 0;
  drawnX = drawnY = accumulatedX = accumulatedY = 0;
}

// Clears the offsets and uses a 2×2 size until a load succeeds. On failure it reports the number,
// clears the text and leaves graphic at -1. It always records appliedNumber so Draw does not apply
// the same number again, and scrolls once when an image is loaded.
void Game_ScrollLayer::ChangeByNumber() {
  LayerSettings settings = SettingsOf(kind);
  drawnX = drawnY = accumulatedX = accumulatedY = 0;
  graphic = -1;
  imageWidth = imageHeight = 2;
  const int32_t number = settings.values[0];
  std::string name;
  if (number == -1) {
    settings.text.clear();
  } else if (number == -2) {
    // A text set by an event was expanded: its markers (a backslash of a path among them) become codes again.
    name = MarkersToTextCodes(settings.text);
  } else {
    name = GetDatabaseString(SystemDatabase, kLayerImageType, number, 0);
    settings.values[1] = GetDatabaseInt(SystemDatabase, kLayerImageType, number, 1);
    settings.values[2] = GetDatabaseInt(SystemDatabase, kLayerImageType, number, 2);
    // Field 3 is read only when GetItemCount for the type reports at least 4; otherwise the
    // divisor is left as it was.
    if (SystemDatabase.GetItemCount(kLayerImageType) >= 4) {
      settings.divisor = GetDatabaseInt(SystemDatabase, kLayerImageType, number, 3);
    }
  }
  if (number != -1 && !name.empty()) {
    if (LoadLayerImage(name, graphic, imageWidth, imageHeight)) {
      settings.text = name;
    } else {
      graphic = -1;
      const char* message = kind == ScrollLayerKind::Panorama
                                ? LocalizeText("遠景画像%d番に変更されましたが、画像がありません！")
                                : LocalizeText("フォグ画像%d番に変更されましたが、画像がありません！");
      ShowErrorMessage(FormatText(message, number), name, "");
      settings.text.clear();
    }
  }
  appliedNumber = number;
  if (number != -1 && graphic != -1) Scroll();
}

// The first line gives the name, and optional lines give x speed, y speed and a divisor clamped to
// ±999. "sky\n3\n-1\n4" gives speeds 3 and -1 and divisor 4. A single line is just a name and
// keeps the earlier speeds. An empty name switches the layer off. A failed load reports and leaves
// graphic at -1. An image smaller than the screen only warns. Success sets number and
// appliedNumber to -2, so Draw does not call ChangeByNumber afterwards.
void Game_ScrollLayer::ChangeByText() {
  LayerSettings settings = SettingsOf(kind);
  settings.textFlag = false;
  std::string text = settings.text;
  std::string name;
  if (text.find('\n') == std::string::npos) {
    name = MarkersToTextCodes(text);
  } else {
    // The fog keeps a carriage return before a line feed as part of that line; the panorama drops them.
    if (kind == ScrollLayerKind::Panorama) text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    const size_t first = text.find('\n');
    name = MarkersToTextCodes(text.substr(0, first));
    settings.text = name;
    const size_t second = text.find('\n', first + 1);
    settings.values[1] = LeadingDecimalNumber(
        text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    if (second != std::string::npos) {
      const size_t third = text.find('\n', second + 1);
      settings.values[2] = LeadingDecimalNumber(
          text.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1));
      if (third != std::string::npos) {
        settings.divisor = std::clamp(LeadingDecimalNumber(text.substr(third + 1)), -999, 999);
      }
    }
  }
  if (name.empty()) {
    settings.values[0] = -1;
    return;
  }
  const bool panorama = kind == ScrollLayerKind::Panorama;
  if (!LoadLayerImage(name, graphic, imageWidth, imageHeight)) {
    ShowErrorMessage(LocalizeText(panorama ? "遠景画像が変更されましたが、以下の画像はありません！"
                                           : "フォグ画像が変更されましたが、以下の画像はありません！"),
                     name, "");
    graphic = -1;
    return;
  }
  const int32_t screenWidth = GameScreenWidth(), screenHeight = GameScreenHeight();
  if (imageWidth < screenWidth || imageHeight < screenHeight) {
    const char* message =
        panorama ? LocalizeText("変更された遠景画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)")
                 : LocalizeText("変更されたフォグ画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)");
    ShowErrorMessage(FormatText(message, imageWidth, imageHeight, screenWidth, screenHeight), name,
                     LocalizeText("このままでは正常に表示されません、画像のサイズを１画面分に増やしてください"));
  }
  drawnX = drawnY = accumulatedX = accumulatedY = 0;
  settings.values[0] = -2;
  appliedNumber = -2;
}

// Panorama speeds are multiplied by FrameTimeUnit and fog speeds divided by it, with a minimum of
// 1. Whole multiples of eight times the image size are removed so the sum stays bounded. For a
// 320-pixel image, w8 = 2560: acc 2500 plus speed 100 plus 2560 is 5160, then sx = 7720 and rx =
// 40, so acc becomes -2520 and drawnX is 40, five pixels.
void Game_ScrollLayer::Scroll() {
  LayerSettings settings = SettingsOf(kind);
  if (settings.values[0] == -1 || graphic == -1) return;
  const int64_t w8 = int64_t{8} * imageWidth, h8 = int64_t{8} * imageHeight;
  if (w8 <= 0 || h8 <= 0) return;
  const int32_t unit = std::max(1, FrameTimeUnit);
  if (kind == ScrollLayerKind::Panorama) {
    accumulatedX = static_cast<int32_t>(accumulatedX + int64_t{settings.values[1]} * unit + w8);
    accumulatedY = static_cast<int32_t>(accumulatedY + int64_t{settings.values[2]} * unit + h8);
  } else {
    accumulatedX = static_cast<int32_t>(accumulatedX + settings.values[1] / unit + w8);
    accumulatedY = static_cast<int32_t>(accumulatedY + settings.values[2] / unit + h8);
  }
  const int32_t divisor = settings.divisor;
  // The map scroll adds parallax of -2 × scroll / divisor; a divisor of 0 leaves the layer unmoved
  // by the map scroll.
  const int64_t px = divisor == 0 ? 0 : (int64_t{-2} * MapState.scrollX) / divisor;
  const int64_t py = divisor == 0 ? 0 : (int64_t{-2} * MapState.scrollY) / divisor;
  const int64_t sx = accumulatedX + px + MapState.shakeOffsetX + w8;
  const int64_t rx = sx % w8;
  if (sx > w8) accumulatedX = static_cast<int32_t>(accumulatedX - sx + rx);
  const int64_t sy = accumulatedY + py + MapState.shakeOffsetY + h8;
  const int64_t ry = sy % h8;
  if (sy > h8) accumulatedY = static_cast<int32_t>(accumulatedY - sy + ry);
  drawnX = static_cast<int32_t>(rx);
  drawnY = static_cast<int32_t>(ry);
}

void Game_ScrollLayer::Draw() {
  LayerSettings settings = SettingsOf(kind);
  if (appliedNumber != settings.values[0]) ChangeByNumber();
  if (settings.textFlag) ChangeByText();
  if (settings.values[0] == -1 || graphic == -1) return;
  const int32_t soft = SoftwareDrawingFlag();
  const bool panorama = kind == ScrollLayerKind::Panorama;
  if (panorama) {
    if (soft == 0) MapDraw.selectDrawBlendMode(0, 255);
    else MapDraw.selectDrawBlendMode(1, 254);
  } else {
    // Fog opacity is clamped to 0 through 255 minus the software flag. Draw value 0 or below
    // selects blend mode 1, 1 selects 2, 2 selects 3, and larger values select 4; the fog draws
    // with transparency and the panorama without.
    const int32_t o = std::max(0, std::min(SystemState.fogOpacity, 255 - soft));
    const int32_t type = SystemState.fogDrawValue;
    MapDraw.selectDrawBlendMode(type <= 0 ? 1 : type == 1 ? 2 : type == 2 ? 3 : 4, o);
  }
  const auto& entry = GraphicTable.entries[static_cast<size_t>(graphic)];
  if (entry.empty()) return;
  const int32_t h = entry[0];
  const int32_t W = imageWidth, H = imageHeight;
  const int32_t trans = panorama ? 0 : 1;
  const int32_t scale = std::max(1, ScreenScale);
  // At an effective 100% zoom, four rectangle draws wrap the image around the whole-pixel offset
  // drawnX/8, drawnY/8.
  if (MapState.zoomCurrent * scale == 100) {
    const int32_t ox = drawnX / 8, oy = drawnY / 8;
    MapDraw.drawGraphRect(ox, oy, 0, 0, W - ox, H - oy, h, trans, 0, 0);
    MapDraw.drawGraphRect(0, 0, W - ox, H - oy, ox, oy, h, trans, 0, 0);
    MapDraw.drawGraphRect(0, oy, W - ox, 0, ox, H - oy, h, trans, 0, 0);
    MapDraw.drawGraphRect(ox, 0, 0, H - oy, W - ox, oy, h, trans, 0, 0);
    return;
  }
  // Offsets of 4 to 7 eighths round up to a full pixel before the stretched drawing.
  if (drawnX >= 4 && drawnX <= 7) drawnX = 8;
  if (drawnY >= 4 && drawnY <= 7) drawnY = 8;
  const int32_t ox = drawnX / 8, oy = drawnY / 8;
  // The four derived pieces are the main part, the bottom-right corner, the right strip and the
  // bottom strip, placed so that the image wraps.
  const int32_t a = MapDraw.deriveGraphFromRect(0, 0, W - ox, H - oy, h);
  const int32_t b = MapDraw.deriveGraphFromRect(W - ox, H - oy, ox, oy, h);
  const int32_t c = MapDraw.deriveGraphFromRect(W - ox, 0, ox, H - oy, h);
  const int32_t d = MapDraw.deriveGraphFromRect(0, H - oy, W - ox, oy, h);
  // Each edge is stretched away from the zoom centre by (zoom - 100)% times the scale. At zoom
  // 150, scale 1 and centre 0, xw = W × 50 / 100 + W = 1.5W.
  const int64_t t = MapState.zoomCurrent - 100, s = scale;
  const int64_t cx = MapState.zoomCurrentX, cy = MapState.zoomCurrentY;
  const int32_t x0 = static_cast<int32_t>(-((cx * t * s) / 100));
  const int32_t xo = static_cast<int32_t>(((ox - cx) * t * s) / 100 + (drawnX * s) / 8);
  const int32_t xw = static_cast<int32_t>(((W - cx) * t * s) / 100 + W * s);
  const int32_t y0 = static_cast<int32_t>(-((cy * t * s) / 100));
  const int32_t yo = static_cast<int32_t>(((oy - cy) * t * s) / 100 + (drawnY * s) / 8);
  const int32_t yh = static_cast<int32_t>(((H - cy) * t * s) / 100 + H * s);
  MapDraw.drawGraphStretched(xo, yo, xw, yh, a, trans);
  MapDraw.drawGraphStretched(x0, y0, xo, yo, b, trans);
  MapDraw.drawGraphStretched(x0, yo, xo, yh, c, trans);
  MapDraw.drawGraphStretched(xo, y0, xw, yo, d, trans);
  // The derived handles are created afresh on every zoomed draw and deleted here.
  for (int32_t derived : {a, b, c, d}) MapDraw.deleteGraphHandle(derived);
}
