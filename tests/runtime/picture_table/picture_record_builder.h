// Picture save records of any format version, built item by item from the format's table (not with the writer
// under test), for the record and source tests.
#pragma once

#include "runtime/picture_table/picture_entry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace picture_records {

// One saved item after the text: the first version that carries it, its width (1 or 4 bytes) and the field.
struct SavedItem {
  // BuildRecord writes the item only when the version is at least this, so items with 0 are in
  // every version's record.
  int since;
  // A width of 1 writes one byte through U8, and any other width writes four through I32. ValueOf
  // also gives every 1-byte item the value 1, since the 1000-based values would not fit in the
  // byte.
  int width;
  // The member as ITEM spells it, subscript included (e.g. "cornerXTarget[0]"). ValueOf compares
  // this text to pick the special values.
  const char* name;
  // Reads the member widened to double, so integer and floating members share one signature.
  std::function<double(const Game_PictureEntry&)> get;
  // Narrows the double back to the member's own type.
  std::function<void(Game_PictureEntry&, double)> set;
};

// Stringizes the member for the name and builds both lambdas on that same member, so name, getter
// and setter cannot name different fields. remove_reference_t is needed because decltype of a
// subscripted member such as effect11[0] is a reference type.
#define ITEM(since, width, member)                                                                       \
  SavedItem {                                                                                            \
    since, width, #member, [](const Game_PictureEntry& e) { return static_cast<double>(e.member); },      \
        [](Game_PictureEntry& e, double v) {                                                             \
          e.member = static_cast<std::remove_reference_t<decltype(e.member)>>(v);                       \
        }                                                                                                \
  }

// The items between the text and the filter list, in stored order.
inline const std::vector<SavedItem>& ItemsBeforeFilters() {
  // Built once on first call and kept for the program's life. The order is the stored order, not
  // the version order: the 115 event-id items follow the 116 and 117 effect items, and each is
  // filtered by its own since.
  static const std::vector<SavedItem> items = {
      ITEM(0, 4, xTarget), ITEM(0, 4, yTarget), ITEM(0, 4, splitX), ITEM(0, 4, splitY), ITEM(0, 4, pattern),
      ITEM(0, 4, opacityTarget), ITEM(0, 4, blendMode), ITEM(0, 4, framesLeft), ITEM(0, 4, duration),
      ITEM(0, 4, zoomXTarget), ITEM(0, 4, zoomYTarget), ITEM(0, 4, angleTarget), ITEM(0, 4, colorRTarget),
      ITEM(0, 4, colorGTarget), ITEM(0, 4, colorBTarget), ITEM(0, 4, colorRPrevious), ITEM(0, 4, colorGPrevious),
      ITEM(0, 4, colorBPrevious),
      ITEM(105, 4, effect1ColorTarget), ITEM(105, 4, effect1ColorPrevious), ITEM(105, 4, effect1FramesLeft),
      ITEM(105, 4, effect1Duration), ITEM(105, 4, effect2ATarget), ITEM(105, 4, effect2BTarget),
      ITEM(105, 4, effect2APrevious), ITEM(105, 4, effect2BPrevious), ITEM(105, 4, effect2FramesLeft),
      ITEM(105, 4, effect2Duration), ITEM(105, 4, effect4ATarget), ITEM(105, 4, effect4APrevious),
      ITEM(105, 4, effect4BTarget), ITEM(105, 4, effect4BPrevious), ITEM(105, 4, effect4FramesLeft),
      ITEM(105, 4, effect4Duration), ITEM(105, 4, effect4CTarget), ITEM(105, 4, effect4CPrevious),
      ITEM(107, 1, followsMap),
      ITEM(114, 1, tileWindowEdges), ITEM(114, 1, fourCornerMode), ITEM(114, 4, cornerXTarget[0]),
      ITEM(114, 4, cornerXTarget[1]), ITEM(114, 4, cornerXTarget[2]), ITEM(114, 4, cornerXTarget[3]),
      ITEM(114, 4, cornerYTarget[0]), ITEM(114, 4, cornerYTarget[1]), ITEM(114, 4, cornerYTarget[2]),
      ITEM(114, 4, cornerYTarget[3]),
      ITEM(115, 4, effect5Color), ITEM(115, 4, effect5Duration), ITEM(115, 4, effect5Counter),
      ITEM(115, 4, effect5Reverse),
      ITEM(116, 4, effect7A), ITEM(116, 4, effect7B), ITEM(116, 4, effect7Counter), ITEM(116, 4, effect7Period),
      ITEM(116, 4, effect7C),
      ITEM(117, 4, effect8A), ITEM(117, 4, effect8B), ITEM(117, 4, effect8Countdown), ITEM(117, 4, effect8Interval),
      ITEM(117, 4, effect8Variant), ITEM(117, 4, effect8Current),
      ITEM(115, 4, shownMapEventId), ITEM(115, 4, shownCommonEventId), ITEM(115, 4, shownLine),
      ITEM(115, 4, movedMapEventId), ITEM(115, 4, movedCommonEventId), ITEM(115, 4, movedLine),
      ITEM(118, 4, shapeKind), ITEM(118, 4, shapeDirection), ITEM(118, 4, shapeFillOrThickness),
      ITEM(129, 4, effect11[0]), ITEM(129, 4, effect11[1]), ITEM(129, 4, effect11[2]), ITEM(129, 4, effect11[3]),
      ITEM(129, 4, effect11[4]), ITEM(129, 4, effect11[5]), ITEM(129, 4, effect12[0]), ITEM(129, 4, effect12[1]),
      ITEM(129, 4, effect12[2]), ITEM(129, 4, effect12[3]), ITEM(129, 4, effect12[4]), ITEM(129, 4, effect12[5]),
      ITEM(129, 4, effect13Target), ITEM(129, 4, effect13Previous), ITEM(129, 4, effect13Duration),
      ITEM(129, 4, effect13FramesLeft), ITEM(129, 4, nearestNeighbour), ITEM(129, 4, effect14Target),
      ITEM(129, 4, effect14Previous), ITEM(129, 4, effect14Duration), ITEM(129, 4, effect14FramesLeft),
      ITEM(135, 4, movieTimeMs), ITEM(135, 4, movieState), ITEM(135, 4, movieLoop), ITEM(135, 4, movieVolume),
      ITEM(135, 4, movieSpeed),
  };
  return items;
}

// The seven items after the filter list.
inline const std::vector<SavedItem>& ItemsAfterFilters() {
  // All are 137 items. BuildRecord writes them only inside its version >= 137 branch and does not
  // check their since.
  static const std::vector<SavedItem> items = {
      ITEM(137, 4, effectFlag1001), ITEM(137, 4, captureKind), ITEM(137, 4, isCut), ITEM(137, 4, cutX),
      ITEM(137, 4, cutWidth), ITEM(137, 4, cutY), ITEM(137, 4, cutHeight),
  };
  return items;
}

// A distinct value per item, so that an item read from another's place shows; flags are 1, and the items that
// would drop or cut the picture are 0.
inline double ValueOf(const SavedItem& item, size_t index) {
  // A byte item always gets 1, whatever its index.
  if (item.width == 1) return 1;
  const std::string name = item.name;
  // Any other value for these two would drop or cut the picture, so they stay 0.
  if (name == "captureKind" || name == "isCut") return 0;
  if (name == "splitX" || name == "splitY") return 2;
  // Unique per index, e.g. xTarget at index 0 gives 1000 and pattern at index 4 gives 1028.
  return 1000 + static_cast<double>(index) * 7;
}

// Appends little-endian values to a growing byte vector, in call order.
struct Bytes {
  std::vector<uint8_t> data;
  void U8(uint8_t v) { data.push_back(v); }
  // Low byte first. The cast to uint16_t before shifting makes a negative value give its
  // two's-complement bytes, e.g. -1 gives FF FF.
  void I16(int16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  // Least significant byte first, e.g. 42 gives 2A 00 00 00.
  void I32(int32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  // A 16-bit length that counts the closing zero, then the characters, then the zero: "abc" gives
  // 04 00 61 62 63 00, and empty text gives 01 00 00.
  void Text(const std::string& text) {
    I16(static_cast<int16_t>(text.size() + 1));
    for (char c : text) U8(static_cast<uint8_t>(c));
    U8(0);
  }
};

// One filled and one empty filter, so a reader meets both a non-zero and a zero inner count.
inline const std::vector<std::vector<int32_t>> kFilters = {{7, 8}, {}};

// The record of picture 42 as a save of `version` stores it.
inline std::vector<uint8_t> BuildRecord(int version, const std::string& text, bool isText, bool isWindow = false) {
  Bytes b;
  // The picture number comes first, before the flags.
  b.I32(42);
  b.U8(0);  // isErasing
  b.U8(0);  // isErased
  // The only 16-bit field in the header.
  b.I16(3);  // originKind
  b.U8(isText ? 1 : 0);
  b.U8(isWindow ? 1 : 0);
  b.Text(text);
  const std::vector<SavedItem>& items = ItemsBeforeFilters();
  // The index counts skipped items too, so an item's value is the same in every version's record.
  for (size_t i = 0; i < items.size(); ++i) {
    if (version < items[i].since) continue;
    if (items[i].width == 1) b.U8(static_cast<uint8_t>(ValueOf(items[i], i)));
    else b.I32(static_cast<int32_t>(ValueOf(items[i], i)));
  }
  // Versions below 137 end the record after the items before the filters.
  if (version >= 137) {
    // The outer count, then each filter's length and values: here 2, then 2, 7, 8, then 0, each as
    // four bytes.
    b.I32(static_cast<int32_t>(kFilters.size()));
    for (const std::vector<int32_t>& filter : kFilters) {
      b.I32(static_cast<int32_t>(filter.size()));
      for (int32_t v : filter) b.I32(v);
    }
    const std::vector<SavedItem>& after = ItemsAfterFilters();
    // Indices from 500 keep these values apart from the before-filter ones, e.g. effectFlag1001
    // gets 1000 + 500 * 7 = 4500.
    for (size_t i = 0; i < after.size(); ++i) b.I32(static_cast<int32_t>(ValueOf(after[i], 500 + i)));
  }
  return b.data;
}


#undef ITEM

}  // namespace picture_records
