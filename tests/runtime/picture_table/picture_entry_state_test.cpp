// The picture's save record: records of every older format version built here item by item from the format's
// table (not with the writer under test), read back; the writer's round trip; damaged and short records.
#include "picture_test_support.h"

#include "runtime/data/data_stream.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_file_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// One saved item after the text: the first version that carries it, its width (1 or 4 bytes) and the field.
struct SavedItem {
  int since;
  int width;
  const char* name;
  std::function<double(const Game_PictureEntry&)> get;
  std::function<void(Game_PictureEntry&, double)> set;
};

#define ITEM(since, width, member)                                                                       \
  SavedItem {                                                                                            \
    since, width, #member, [](const Game_PictureEntry& e) { return static_cast<double>(e.member); },      \
        [](Game_PictureEntry& e, double v) {                                                             \
          e.member = static_cast<std::remove_reference_t<decltype(e.member)>>(v);                       \
        }                                                                                                \
  }

// The items between the text and the filter list, in stored order.
const std::vector<SavedItem>& ItemsBeforeFilters() {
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
const std::vector<SavedItem>& ItemsAfterFilters() {
  static const std::vector<SavedItem> items = {
      ITEM(137, 4, effectFlag1001), ITEM(137, 4, captureKind), ITEM(137, 4, isCut), ITEM(137, 4, cutX),
      ITEM(137, 4, cutWidth), ITEM(137, 4, cutY), ITEM(137, 4, cutHeight),
  };
  return items;
}

// A distinct value per item, so that an item read from another's place shows; flags are 1, and the items that
// would drop or cut the picture are 0.
double ValueOf(const SavedItem& item, size_t index) {
  if (item.width == 1) return 1;
  const std::string name = item.name;
  if (name == "captureKind" || name == "isCut") return 0;
  return 1000 + static_cast<double>(index) * 7;
}

struct Bytes {
  std::vector<uint8_t> data;
  void U8(uint8_t v) { data.push_back(v); }
  void I16(int16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  void I32(int32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  void Text(const std::string& text) {
    I16(static_cast<int16_t>(text.size() + 1));
    for (char c : text) U8(static_cast<uint8_t>(c));
    U8(0);
  }
};

const std::vector<std::vector<int32_t>> kFilters = {{7, 8}, {}};

// The record of picture 42 as a save of `version` stores it.
std::vector<uint8_t> BuildRecord(int version, const std::string& text, bool isText, bool isWindow = false) {
  Bytes b;
  b.I32(42);
  b.U8(0);  // isErasing
  b.U8(0);  // isErased
  b.I16(3);  // originKind
  b.U8(isText ? 1 : 0);
  b.U8(isWindow ? 1 : 0);
  b.Text(text);
  const std::vector<SavedItem>& items = ItemsBeforeFilters();
  for (size_t i = 0; i < items.size(); ++i) {
    if (version < items[i].since) continue;
    if (items[i].width == 1) b.U8(static_cast<uint8_t>(ValueOf(items[i], i)));
    else b.I32(static_cast<int32_t>(ValueOf(items[i], i)));
  }
  if (version >= 137) {
    b.I32(static_cast<int32_t>(kFilters.size()));
    for (const std::vector<int32_t>& filter : kFilters) {
      b.I32(static_cast<int32_t>(filter.size()));
      for (int32_t v : filter) b.I32(v);
    }
    const std::vector<SavedItem>& after = ItemsAfterFilters();
    for (size_t i = 0; i < after.size(); ++i) b.I32(static_cast<int32_t>(ValueOf(after[i], 500 + i)));
  }
  return b.data;
}

Game_SaveStream StreamOf(std::vector<uint8_t> bytes, int16_t version, bool utf8 = true) {
  Game_SaveStream s;
  s.Fill(std::move(bytes));
  s.saveFormatVersion = version;
  s.isUtf8 = utf8;
  return s;
}

class PictureRecordTest : public PictureReportWorld {};

const int kVersions[] = {104, 105, 107, 114, 115, 116, 117, 118, 124, 125, 129, 134, 135, 137, 139};

TEST_F(PictureRecordTest, EveryVersionReadsExactlyItsItems) {
  const Game_PictureEntry fresh;
  for (int version : kVersions) {
    SCOPED_TRACE(version);
    Game_SaveStream s = StreamOf(BuildRecord(version, "pic.png", false), static_cast<int16_t>(version));
    Game_PictureEntry e;
    ASSERT_TRUE(e.ReadState(s, false));
    EXPECT_FALSE(s.overflow);
    EXPECT_EQ(s.position, s.size) << "the whole record is read, nothing more";
    EXPECT_EQ(e.pictureNumber, 42);
    EXPECT_EQ(e.originKind, 3);
    EXPECT_EQ(e.fileName, "pic.png");
    EXPECT_FALSE(e.isErased);
    const std::vector<SavedItem>& items = ItemsBeforeFilters();
    for (size_t i = 0; i < items.size(); ++i) {
      const double expected = version >= items[i].since ? ValueOf(items[i], i) : items[i].get(fresh);
      EXPECT_EQ(items[i].get(e), expected) << items[i].name;
    }
    // The movie values are applied at the next update only when the save carried them.
    EXPECT_EQ(e.movieStateDirty, version >= 135 ? 1 : 0);
    if (version >= 137) {
      EXPECT_EQ(e.filterList, kFilters);
      EXPECT_EQ(e.cutWidth, static_cast<int32_t>(ValueOf(ItemsAfterFilters()[4], 504)));
      EXPECT_EQ(e.previousOriginKind, 3);
    } else {
      EXPECT_TRUE(e.filterList.empty());
      EXPECT_EQ(e.previousOriginKind, 0);
    }
  }
}

TEST_F(PictureRecordTest, StringPictureMarkersBecomeThreeByteBefore125) {
  // 0x01 0x05 is an old two-byte marker; from version 125 the text is stored in the current form already.
  const std::string oldText = std::string("\x01\x05", 2) + "Hi";
  const std::string converted = std::string("\x01\x02\x05", 3) + "Hi";
  for (int version : {124, 125}) {
    SCOPED_TRACE(version);
    Game_SaveStream s = StreamOf(BuildRecord(version, oldText, true), static_cast<int16_t>(version));
    Game_PictureEntry e;
    ASSERT_TRUE(e.ReadState(s, false));
    EXPECT_EQ(e.textSprite.sourceText, version == 124 ? converted : oldText);
    EXPECT_TRUE(e.fileName.empty());
    EXPECT_FALSE(e.isErased) << "a string picture needs no file name";
  }
}

TEST_F(PictureRecordTest, RoundTripKeepsEverySavedField) {
  Game_PictureEntry source;
  source.pictureNumber = 77;
  source.isErasing = 1;
  source.originKind = 5;
  source.isWindowPicture = 1;
  source.fileName = "skins/ウィンドウ.png";
  std::vector<SavedItem> items = ItemsBeforeFilters();
  for (const SavedItem& item : ItemsAfterFilters()) items.push_back(item);
  for (size_t i = 0; i < items.size(); ++i) items[i].set(source, ValueOf(items[i], i));
  source.filterList = {{1, 2, 3}, {}, {-5}};
  source.xTarget = 10.75;  // stored truncated toward zero
  source.yTarget = -0.5;

  Game_SaveStream out;
  out.BeginWrite(true);
  ASSERT_TRUE(source.WriteState(out));
  const int32_t measured = out.position;
  out.BeginWrite(false, measured);
  ASSERT_TRUE(source.WriteState(out));
  ASSERT_EQ(out.position, measured);
  ASSERT_FALSE(out.overflow);

  Game_SaveStream in = StreamOf(out.buffer, kPictureSaveFormatVersion);
  Game_PictureEntry read;
  ASSERT_TRUE(read.ReadState(in, false));
  EXPECT_EQ(in.position, measured);
  EXPECT_EQ(read.pictureNumber, 77);
  EXPECT_EQ(read.isErasing, 1);
  EXPECT_EQ(read.originKind, 5);
  EXPECT_EQ(read.isWindowPicture, 1);
  EXPECT_EQ(read.fileName, source.fileName);
  EXPECT_EQ(read.filterList, source.filterList);
  EXPECT_EQ(read.xTarget, 10);
  EXPECT_EQ(read.yTarget, 0);
  for (size_t i = 2; i < items.size(); ++i) EXPECT_EQ(items[i].get(read), items[i].get(source)) << items[i].name;
  // Previous values are not saved: a move continues from a new record's initial values.
  EXPECT_EQ(read.xPrevious, 0);
  EXPECT_EQ(read.zoomXPrevious, 100);
}

TEST_F(PictureRecordTest, ARecordCutAnywhereIsShortAndRefused) {
  for (int version : kVersions) {
    const std::vector<uint8_t> whole = BuildRecord(version, "pic.png", false);
    for (size_t length = 0; length < whole.size(); ++length) {
      Game_SaveStream s = StreamOf(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)),
                                   static_cast<int16_t>(version));
      Game_PictureEntry e;
      EXPECT_FALSE(e.ReadState(s, false)) << version << " cut at " << length;
      EXPECT_TRUE(s.overflow) << version << " cut at " << length;
    }
  }
}

// The byte offset of the filter count in a version-139 record of `text`.
size_t FilterCountOffset(const std::string& text) {
  return BuildRecord(139, text, false).size() - 7 * 4 - (4 + 4 + 2 * 4 + 4);
}

TEST_F(PictureRecordTest, CountsTheBytesCannotHoldAreDamage) {
  struct Case {
    const char* what;
    size_t offset;  // where the count is patched
    int32_t value;
  };
  const size_t k = FilterCountOffset("pic.png");
  const Case cases[] = {
      {"filter count beyond the bytes", k, 0x7FFFFFFF},
      {"negative filter count", k, -1},
      {"operand count beyond the bytes", k + 4, 0x40000000},
      {"negative operand count", k + 4, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = BuildRecord(139, "pic.png", false);
    for (int i = 0; i < 4; ++i) bytes[c.offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (8 * i));
    Game_SaveStream s = StreamOf(bytes, 139);
    Game_PictureEntry e;
    EXPECT_FALSE(e.ReadState(s, false));
    EXPECT_TRUE(s.overflow);
    EXPECT_LE(e.filterList.size(), 2u);
  }
  // A negative text length (an int16 of the stored form) is damage too.
  std::vector<uint8_t> bytes = BuildRecord(139, "pic.png", false);
  bytes[10] = 0xF0;
  bytes[11] = 0xFF;
  Game_SaveStream s = StreamOf(bytes, 139);
  Game_PictureEntry e;
  EXPECT_FALSE(e.ReadState(s, false));
  EXPECT_TRUE(s.overflow);
}

TEST_F(PictureRecordTest, PicturesThatCannotBeShownAgainAreDroppedWhenRead) {
  struct Case {
    const char* what;
    std::string text;
    bool isText;
    int32_t captureKind;
    bool erased;
  };
  const Case cases[] = {
      {"an image without a file", "", false, 0, true},
      {"a screenshot picture", "<SCREENSHOT>", false, 2, true},
      {"an empty string picture", "", true, 0, false},
      {"an image", "a.png", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = BuildRecord(139, c.text, c.isText);
    const size_t captureAt = bytes.size() - 6 * 4;
    bytes[captureAt] = static_cast<uint8_t>(c.captureKind);
    Game_SaveStream s = StreamOf(bytes, 139);
    Game_PictureEntry e;
    ASSERT_TRUE(e.ReadState(s, false));
    EXPECT_EQ(e.isErased != 0, c.erased);
    if (c.erased && !c.text.empty()) {
      EXPECT_EQ(PictureFileCache.releasedFileOwners[c.text], 42) << "the erase marks the file for release";
    }
  }
}

TEST_F(PictureRecordTest, TextsTooLongForTheLengthAreCutAtACharacter) {
  // "a" and 11,000 three-byte characters: 33,001 bytes, more than the int16 length can count; byte 32,766 lies
  // inside a character.
  std::string text = "a";
  for (int i = 0; i < 11000; ++i) text += "あ";
  Game_PictureEntry source;
  source.pictureNumber = 1;
  source.isTextPicture = 1;
  source.textSprite.sourceText = text;
  Game_SaveStream out;
  out.BeginWrite(true);
  source.WriteState(out);
  out.BeginWrite(false, out.position);
  source.WriteState(out);
  ASSERT_FALSE(out.overflow);

  Game_SaveStream in = StreamOf(out.buffer, 139);
  Game_PictureEntry read;
  ASSERT_TRUE(read.ReadState(in, false));
  EXPECT_EQ(read.textSprite.sourceText.size(), 1u + 10921 * 3) << "the last whole character within 32,766 bytes";
  EXPECT_EQ(read.textSprite.sourceText, text.substr(0, 1 + 10921 * 3));
}

TEST_F(PictureRecordTest, NonUtf8SavesAreConvertedFromTheGameCodePage) {
  // "ア" in code page 932 is 0x83 0x41.
  Game_SaveStream s = StreamOf(BuildRecord(139, "\x83\x41.png", false), 139, false);
  Game_PictureEntry e;
  ASSERT_TRUE(e.ReadState(s, false));
  EXPECT_EQ(e.fileName, "ア.png");
}

TEST(PictureEntryCopy, CopiesAreDeepAndMovesTakeTheListsOnly) {
  Game_PictureEntry a;
  a.pictureNumber = 9;
  a.fileName = "a.png";
  a.delayQueue = {{3, 1, 2}};
  a.delayQueueStrings = {{""}};
  a.filterList = {{4, 5}};
  a.splitHandles = {11, 12};
  a.textSprite.sourceText = "text";

  Game_PictureEntry copy(a);
  copy.delayQueue[0][0] = 99;
  copy.filterList.clear();
  EXPECT_EQ(a.delayQueue[0][0], 3);
  EXPECT_EQ(a.filterList.size(), 1u);

  Game_PictureEntry moved(std::move(a));
  EXPECT_EQ(moved.fileName, "a.png");
  EXPECT_EQ(moved.delayQueue.size(), 1u);
  EXPECT_EQ(moved.textSprite.sourceText, "text");
  EXPECT_TRUE(a.fileName.empty());
  EXPECT_TRUE(a.delayQueue.empty());
  EXPECT_TRUE(a.delayQueueStrings.empty());
  EXPECT_TRUE(a.filterList.empty());
  EXPECT_TRUE(a.splitHandles.empty());
  EXPECT_EQ(a.pictureNumber, 9) << "plain fields are copied";
  EXPECT_EQ(a.textSprite.sourceText, "text") << "the sprite is copied, never moved";

  Game_PictureEntry assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.filterList.size(), 1u);
  EXPECT_TRUE(moved.filterList.empty());
  EXPECT_EQ(moved.textSprite.sourceText, "text");

  Game_PictureEntry& self = assigned;
  assigned = self;
  EXPECT_EQ(assigned.fileName, "a.png");
}

TEST(PictureEntryCopy, ANewRecordHasTheInitialValues) {
  const Game_PictureEntry e;
  EXPECT_EQ(e.pictureNumber, -1);
  EXPECT_EQ(e.pattern, 1);
  EXPECT_EQ(e.splitX, 1);
  EXPECT_EQ(e.zoomXTarget, 100);
  EXPECT_EQ(e.graphicsMissing, 1);
  EXPECT_EQ(e.effect1ColorTarget, 100 * 65536 + 100 * 256 + 100);
  EXPECT_EQ(e.effect12[3], 100);
  EXPECT_EQ(e.effect12[4], 0);
  EXPECT_EQ(e.movieTimeMs, -1);
  EXPECT_EQ(e.filterGraph, -1);
  EXPECT_EQ(e.drawnLeft, -100);
  EXPECT_EQ(e.lastDrawnOpacity, -1);
}

}  // namespace
