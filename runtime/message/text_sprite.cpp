// STAND-IN until the text renderer is built (see text_sprite.h).
#include "runtime/message/text_sprite.h"

// Swapping with empty temporaries gives back the storage itself, which clear() would keep.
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

// Takes the widest recorded line and the lowest line bottom from the line lists already recorded;
// for example, tops 0 and 30 with heights 24 and 24 give 54. A line lacking a top or height adds
// no height.
void Game_TextSprite::MeasureText(int32_t& width, int32_t& height) {
  width = 0;
  height = 0;
  for (size_t i = 0; i < lineWidths.size(); ++i) {
    if (lineWidths[i] > width) width = lineWidths[i];
    if (i < lineTops.size() && i < lineHeights.size() && lineTops[i] + lineHeights[i] > height) {
      height = lineTops[i] + lineHeights[i];
    }
  }
}
