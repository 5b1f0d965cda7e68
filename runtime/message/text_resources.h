// The game's fonts and text icons: the font family chosen by the game's character-set setting, one font name per
// slot, font handles cached per slot, edge size, smoothing column and size, and the icon images of "BasicData".
// One global instance, main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

inline constexpr int kFontSlotTables = 5;
inline constexpr int kFontEdgeSizes = 10;
inline constexpr int kFontColumns = 2;
inline constexpr size_t kFontTableStartSize = 500;
inline constexpr size_t kIconSizeEntries = 10000;
// Sizes above this make no font (a glyph taller than any screen).
inline constexpr int32_t kLargestFontSize = 4096;

struct Game_TextResources {
  // [slot][edge size][column]: the font handle by size; 0 not created yet, -1 could not be made.
  std::vector<int32_t> fontHandles[kFontSlotTables][kFontEdgeSizes][kFontColumns];
  int32_t plainFontType = 0;
  int32_t edgeFontType = 1;
  int32_t createdCount = 0;
  int32_t slotCharSets[4] = {7, 7, 7, 7};
  int32_t smoothingFlag = 0;
  std::string chosenFamily;
  std::vector<std::string> slotNames;
  std::vector<int32_t> iconHandles;
  std::vector<int32_t> iconWidths;
  std::vector<int32_t> iconHeights;
  int32_t textScale = 100;
  int32_t textCodePage = 65001;
  // Characters whose glyphs could not be cached, by size: each is reported once until the next reset.
  std::set<std::pair<std::string, int32_t>> reportedGlyphs;

  void ChooseFontFamilyForLanguage();
  void CreateGameFont(int32_t slot, int32_t size, int32_t thickness, int32_t edgeSize, int32_t smoothingMode);
  // The handle CreateGameFont left for these values; 0 or less when there is none.
  int32_t GameFontHandle(int32_t slot, int32_t size, int32_t edgeSize, int32_t smoothingMode) const;
  void ResetFontHandleCache();
  bool SetFontNameSlot(int32_t slot, const std::string& name);
  void LoadTextIcons();

  // The smoothing column of a smoothing mode (0, 1, or the configured one).
  int32_t ColumnOf(int32_t smoothingMode) const;
};

extern Game_TextResources TextResources;

// The icon number of an icon list line: the decimal number from its fifth character on, at most four characters
// ("icon0012.png" gives 12, "sub/icon0004.png" 0); -1 for a line shorter than 4 characters.
int32_t IconListLineNumber(const std::string& line);
