/*
 * Keeps the game's font setup and text icons in the one TextResources record.
 * ChooseFontFamilyForLanguage picks a font family from the character-set setting byte, fills the
 * four slot names and reads the smoothing setting. CreateGameFont makes font handles on demand and
 * caches them by slot, edge size, smoothing column and size, and GameFontHandle only reads that
 * cache. Any change of names or types goes through ResetFontHandleCache, which reinitializes the
 * host's fonts and zeroes every cached entry. LoadTextIcons reloads the icon images by number,
 * from the icon list file or else from matching file names.
 */
#include "runtime/message/text_resources.h"

#include "runtime/message/text_host.h"
#include "runtime/picture/system_state.h"

#include <algorithm>
#include <cctype>

Game_TextResources TextResources;

namespace {

constexpr int kAntialiasType = 34;      // 8x8 smoothing
constexpr int kAntialiasEdgeType = 35;
constexpr int kNormalType = 0;
constexpr int kEdgeType = 1;

// Names are probed in order for installation; fallBack is taken without a check once the list runs
// out.
struct FamilyList {
  std::vector<const char*> names;
  const char* fallBack;
};

// Fonts of each language, tried in order; the last entry is used untested when none is installed.
const FamilyList* FamiliesFor(int remainder) {
  static const FamilyList japanese{{"Meiryo"}, "MS UI Gothic"};
  static const FamilyList korean{{"Malgun Gothic", "Batang", "Gulim"}, "Malgun Gothic"};
  static const FamilyList traditional{{"Microsoft JhengHei", "微軟正黑體", "PMingLiu", "新細明體"}, "Microsoft JhengHei"};
  static const FamilyList simplified{
      {"Microsoft YaHei", "黑体", "SimHei", "KaiTi", "楷体", "SimSun", "宋体", "SimSun-ExtB", "中易宋体"},
      "Microsoft YaHei"};
  static const FamilyList english{{"Arial", "Segoe UI", "Times New Roman", "MS Serif", "System"}, "Arial"};
  static const FamilyList german{{"Segoe UI", "Times New Roman", "MS Serif"}, "Arial"};
  // Negative remainders also land here: a setting byte of 200 reads as -56 after the signed cast,
  // and -56 % 100 is -56.
  if (remainder <= 1) return &japanese;
  switch (remainder) {
    case 2: return &korean;
    case 3: return &traditional;
    case 4: return &simplified;
    case 5: return &english;
    case 6:
    case 7: return &german;
    // Other remainders choose no list, and the caller then leaves chosenFamily as it was.
    default: return nullptr;
  }
}

// Reads at most count characters from `from` on, and stops at the first non-digit or at the
// string's end; 0 when no digit comes first. For example, ("icon12a.png", 4, 3) gives 12.
int32_t DigitsValue(const std::string& text, size_t from, size_t count) {
  int32_t value = 0;
  for (size_t i = from; i < text.size() && i < from + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) break;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

int32_t IconListLineNumber(const std::string& line) {
  if (line.size() < 4) return -1;
  return DigitsValue(line, 4, 4);
}

// Modes other than 0 and 1 follow smoothingFlag, which ChooseFontFamilyForLanguage sets from
// setting byte 14.
int32_t Game_TextResources::ColumnOf(int32_t smoothingMode) const {
  if (smoothingMode == 0) return 0;
  if (smoothingMode == 1) return 1;
  return smoothingFlag ? 1 : 0;
}

void Game_TextResources::ChooseFontFamilyForLanguage() {
  TextHost& host = CurrentTextHost();
  // The four slot names start as the host's basic names; any that are empty take the chosen family
  // further down.
  slotNames.assign(4, std::string());
  for (int slot = 0; slot < 4; ++slot) slotNames[static_cast<size_t>(slot)] = host.BasicFontName(slot);
  host.SetDefaultFontSize(10);
  host.SetDefaultFontThickness(5);

  // The byte is read as signed, and only its last two decimal digits pick the language list.
  const int setting = static_cast<int8_t>(host.BasicSettingByte(17));
  if (const FamilyList* list = FamiliesFor(setting % 100)) {
    chosenFamily = list->names.front();
    size_t next = 1;
    // Each name is tried in turn until one is installed; if none is, fallBack is used even when it
    // is not installed.
    while (!host.CheckFontNameInstalled(chosenFamily, -1)) {
      if (next >= list->names.size()) {
        chosenFamily = list->fallBack;
        break;
      }
      chosenFamily = list->names[next++];
    }
  }

  textCodePage = 65001;
  // Keeps the five name entries that SetFontNameSlot indexes in place.
  if (SystemState.fontNames.size() < 5) SystemState.fontNames.resize(5);
  SystemState.currentFontName = chosenFamily;
  host.SetDefaultFontName(chosenFamily, 7);
  for (int slot = 0; slot < 4; ++slot) {
    if (slotNames[static_cast<size_t>(slot)].empty()) slotNames[static_cast<size_t>(slot)] = chosenFamily;
    slotCharSets[slot] = 7;
  }
  // Handles already cached were made with the old names and types.
  ResetFontHandleCache();

  // The scale is set back to 100 first, so only setting 2 leaves it doubled.
  textScale = 100;
  switch (host.BasicSettingByte(14)) {
    case 0:
      plainFontType = kAntialiasType, edgeFontType = kAntialiasEdgeType, smoothingFlag = 1;
      break;
    case 1:
      plainFontType = kNormalType, edgeFontType = kEdgeType, smoothingFlag = 0;
      break;
    // This case keeps the previous smoothingFlag.
    case 2:
      plainFontType = kNormalType, edgeFontType = kEdgeType, textScale = 200;
      break;
    // Other values keep the font types and flag from before.
    default:
      break;
  }
}

void Game_TextResources::ResetFontHandleCache() {
  CurrentTextHost().ReinitializeFonts();
  createdCount = 0;
  for (auto& slot : fontHandles)
    for (auto& edge : slot)
      for (auto& list : edge) list.assign(kFontTableStartSize, 0);
  reportedGlyphs.clear();
}

// Only reads: a size past the end of a list gives 0 instead of growing it.
int32_t Game_TextResources::GameFontHandle(int32_t slot, int32_t size, int32_t edgeSize,
                                           int32_t smoothingMode) const {
  if (slot < 0 || slot >= kFontSlotTables || edgeSize < 0 || edgeSize >= kFontEdgeSizes || size < 0) return 0;
  const auto& list = fontHandles[slot][edgeSize][ColumnOf(smoothingMode)];
  return static_cast<size_t>(size) < list.size() ? list[static_cast<size_t>(size)] : 0;
}

// Makes the font for one slot, size, edge size and smoothing mode, unless the cache already holds
// a handle or marker for it. A failed make resets the cache and tries again, then falls back to
// the chosen family.
void Game_TextResources::CreateGameFont(int32_t slot, int32_t size, int32_t thickness, int32_t edgeSize,
                                        int32_t smoothingMode) {
  if (slot < 0 || slot > 3 || edgeSize < 0 || edgeSize >= kFontEdgeSizes || size < 0) return;
  // The tables are indexed by size: a size from a system variable (the ruby's) must not grow them without bound.
  if (size > kLargestFontSize) return;
  int32_t plain = plainFontType;
  int32_t edged = edgeFontType;
  // An explicit mode 0 or 1 overrides the configured types, and mode 0 stays on column 0 and mode
  // 1 on column 1, so the two never share entries.
  if (smoothingMode == 0) plain = kNormalType, edged = kEdgeType;
  if (smoothingMode == 1) plain = kAntialiasType, edged = kAntialiasEdgeType;
  const int32_t column = ColumnOf(smoothingMode);
  // Once 101 fonts have been made, the next call drops every cached handle and the count starts
  // again at 0.
  if (createdCount > 100) ResetFontHandleCache();
  const size_t at = static_cast<size_t>(size);
  // The reference is looked up again at each call, because a reset reassigns the lists; this grows
  // the list for sizes at or past its current length, such as 600 against the starting 500.
  auto entry = [&]() -> int32_t& {
    auto& list = fontHandles[slot][edgeSize][column];
    if (list.size() <= at) list.resize(at + 1, 0);
    return list[at];
  };
  // A handle, or the -1 marker, is already there.
  if (entry() != 0) return;
  if (slotNames.size() < 4) slotNames.resize(4);
  TextHost& host = CurrentTextHost();
  // Only edge size 0 uses the plain type; sizes 1 to 9 use the edged type.
  const int32_t type = edgeSize == 0 ? plain : edged;
  auto make = [&] {
    return host.MakeFontHandle(slotNames[static_cast<size_t>(slot)], size, thickness, type,
                               slotCharSets[slot], edgeSize);
  };
  int32_t handle = make();
  // The retry runs after freeing every cached font.
  if (handle <= 0) {
    ResetFontHandleCache();
    handle = make();
  }
  if (handle <= 0) {
    host.Report(slotNames[static_cast<size_t>(slot)], "This font was not generable.", "");
    // The slot keeps the chosen family from now on, until SetFontNameSlot or
    // ChooseFontFamilyForLanguage names it again.
    slotNames[static_cast<size_t>(slot)] = chosenFamily;
    handle = make();
    // Remembered until the next reset: a font that cannot be made is neither retried nor reported again for
    // every character of every frame.
    if (handle <= 0) handle = -1;
  }
  // entry() is called again here because the resets above may have reassigned the list the first
  // call resolved.
  entry() = handle;
  ++createdCount;
}

// Slots 0 to 3 set a slot's name, and slot 4 sets the current font name. The requested name is
// always stored in SystemState.fontNames, even when it is not installed.
bool Game_TextResources::SetFontNameSlot(int32_t slot, const std::string& name) {
  if (slot < 0 || slot > 4) return true;
  TextHost& host = CurrentTextHost();
  if (SystemState.fontNames.size() < 5) SystemState.fontNames.resize(5);
  if (SystemState.fontSlots.size() < 5) SystemState.fontSlots.resize(5);
  if (slotNames.size() < 4) slotNames.resize(4);
  const size_t at = static_cast<size_t>(slot);
  SystemState.fontNames[at] = name;
  std::string& target = slot < 4 ? slotNames[at] : SystemState.currentFontName;
  if (!name.empty() && host.CheckFontNameInstalled(name, 7)) {
    // fontSlots records 1 for an installed name, -1 for one that is not installed, and 0 for an
    // empty name.
    SystemState.fontSlots[at] = 1;
    target = name;
  } else {
    SystemState.fontSlots[at] = -1;
    const std::string basic = slot < 4 ? host.BasicFontName(slot) : std::string();
    // Slot 4 has no basic name, so it always falls back to the chosen family.
    target = basic.empty() ? chosenFamily : basic;
    if (name.empty()) SystemState.fontSlots[at] = 0;
  }
  ResetFontHandleCache();
  // Returns true in every case, out-of-range slots included.
  return true;
}

void Game_TextResources::LoadTextIcons() {
  TextHost& host = CurrentTextHost();
  ResetFontHandleCache();
  for (int32_t handle : iconHandles)
    if (handle > 0) host.DeleteGraphHandle(handle);
  iconHandles.clear();
  iconWidths.assign(kIconSizeEntries, 0);
  iconHeights.assign(kIconSizeEntries, 0);

  const std::string folder = host.DataFolder() + "BasicData/";
  std::vector<std::pair<std::string, int32_t>> loadList;
  std::string content;
  if (host.ReadWholeFile(folder + "EncodedIconList.xxxxx", content)) {
    // Lines may end in CR LF; with the CR removed, each line is a bare path.
    content.erase(std::remove(content.begin(), content.end(), '\r'), content.end());
    size_t start = 0;
    while (start < content.size()) {
      size_t end = content.find('\n', start);
      if (end == std::string::npos) end = content.size();
      const std::string line = content.substr(start, end - start);
      // Lines too short to hold a number (empty lines among them) name no icon.
      if (line.size() >= 4) loadList.emplace_back("BasicData/" + line, IconListLineNumber(line));
      start = end + 1;
    }
  } else {
    // The pattern carries the folder, so the current folder never changes: other threads resolve relative
    // paths against it.
    for (const std::string& name : host.FindFiles(folder + "icon???.png"))
      loadList.emplace_back("BasicData/" + name, DigitsValue(name, 4, 3));
    // Four-digit names count only from 1000 on: "icon0012.png" matches this pattern too but is
    // skipped, so icon 12 comes only from "icon012.png".
    for (const std::string& name : host.FindFiles(folder + "icon????.png")) {
      const int32_t number = DigitsValue(name, 4, 4);
      if (number >= 1000) loadList.emplace_back("BasicData/" + name, number);
    }
  }

  // Handles are stored at their icon number, so iconHandles grows to the largest number loaded
  // plus one.
  for (const auto& [file, number] : loadList) {
    if (number < 0) continue;
    const int32_t handle = host.LoadIconGraph(file);
    if (handle == -1) continue;
    const size_t at = static_cast<size_t>(number);
    if (iconHandles.size() < at + 1) iconHandles.resize(at + 1, 0);
    // When two files give the same number, the later one replaces the earlier, and the earlier
    // handle is freed.
    if (iconHandles[at] > 0 && iconHandles[at] != handle) host.DeleteGraphHandle(iconHandles[at]);
    iconHandles[at] = handle;
    int width = 0, height = 0;
    host.QueryGraphSize(handle, width, height);
    // Numbers of 10000 and above still get a handle, but their size is not recorded.
    if (at < iconWidths.size()) iconWidths[at] = width, iconHeights[at] = height;
  }
}
