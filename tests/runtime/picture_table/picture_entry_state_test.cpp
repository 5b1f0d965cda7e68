// The picture's save record: records of every older format version built here item by item from the format's
// table (not with the writer under test), read back; the writer's round trip; damaged and short records.
#include "picture_record_builder.h"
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

using namespace picture_records;

// Builds a read stream over the given bytes, tagged with the save format version and string
// encoding that ReadState consults; utf8 defaults to true, so only the code-page test passes
// false.
Game_SaveStream StreamOf(std::vector<uint8_t> bytes, int16_t version, bool utf8 = true) {
  Game_SaveStream s;
  s.Fill(std::move(bytes));
  s.saveFormatVersion = version;
  s.isUtf8 = utf8;
  return s;
}

class PictureRecordTest : public PictureReportWorld {};

// The format versions every record test loops over, in rising order; they include the 124/125, 135
// and 137 boundaries that the first test checks.
const int kVersions[] = {104, 105, 107, 114, 115, 116, 117, 118, 124, 125, 129, 134, 135, 137, 139};

TEST_F(PictureRecordTest, EveryVersionReadsExactlyItsItems) {
  // A default-constructed entry supplies the expected value of every item that a version predates,
  // because the reader must leave such fields untouched.
  const Game_PictureEntry fresh;
  for (int version : kVersions) {
    SCOPED_TRACE(version);
    // The third argument false makes BuildRecord emit an image record (not a string picture) with
    // the file name "pic.png".
    Game_SaveStream s = StreamOf(BuildRecord(version, "pic.png", false), static_cast<int16_t>(version));
    Game_PictureEntry e;
    ASSERT_TRUE(e.ReadState(s, false));
    EXPECT_FALSE(s.overflow);
    EXPECT_EQ(s.position, s.size) << "the whole record is read, nothing more";
    // BuildRecord stores picture number 42 and origin kind 3 in every version.
    EXPECT_EQ(e.pictureNumber, 42);
    EXPECT_EQ(e.originKind, 3);
    EXPECT_EQ(e.fileName, "pic.png");
    EXPECT_FALSE(e.isErased);
    const std::vector<SavedItem>& items = ItemsBeforeFilters();
    for (size_t i = 0; i < items.size(); ++i) {
      // Picks the expected value per item, e.g. at version 124 an item with since 125 must keep
      // the fresh default, while at 125 it must equal ValueOf(item, i).
      const double expected = version >= items[i].since ? ValueOf(items[i], i) : items[i].get(fresh);
      EXPECT_EQ(items[i].get(e), expected) << items[i].name;
    }
    // The movie values are applied at the next update only when the save carried them.
    EXPECT_EQ(e.movieStateDirty, version >= 135 ? 1 : 0);
    if (version >= 137) {
      EXPECT_EQ(e.filterList, kFilters);
      // From 137 on, the filter list and the items after it are present; the fifth item after the
      // filters is compared as cutWidth.
      EXPECT_EQ(e.cutWidth, static_cast<int32_t>(ValueOf(ItemsAfterFilters()[4], 504)));
      // The previous origin kind equals the stored origin kind only when the record is 137 or
      // newer; older records leave it at 0.
      EXPECT_EQ(e.previousOriginKind, 3);
    } else {
      EXPECT_TRUE(e.filterList.empty());
      EXPECT_EQ(e.previousOriginKind, 0);
    }
  }
}

// One string-picture record is read at each side of the 125 boundary: 124 must gain the 0x02 byte,
// and 125 must come through unchanged.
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
    // A string picture carries its text in the sprite, so the file name stays empty.
    EXPECT_TRUE(e.fileName.empty());
    EXPECT_FALSE(e.isErased) << "a string picture needs no file name";
  }
}

// The writer runs twice: a measuring pass and then a real pass into a buffer of the measured size,
// after which the bytes are read back at the current format version.
TEST_F(PictureRecordTest, RoundTripKeepsEverySavedField) {
  Game_PictureEntry source;
  source.pictureNumber = 77;
  source.isErasing = 1;
  source.originKind = 5;
  source.isWindowPicture = 1;
  // A non-ASCII file name checks that UTF-8 bytes survive the write and the read unchanged.
  source.fileName = "skins/ウィンドウ.png";
  std::vector<SavedItem> items = ItemsBeforeFilters();
  for (const SavedItem& item : ItemsAfterFilters()) items.push_back(item);
  // Gives every saved item a distinct known value, so that a field read into the wrong slot shows
  // up in the comparison.
  for (size_t i = 0; i < items.size(); ++i) items[i].set(source, ValueOf(items[i], i));
  source.filterList = {{1, 2, 3}, {}, {-5}};
  source.xTarget = 10.75;  // stored truncated toward zero
  // Truncation toward zero turns -0.5 into 0, not -1.
  source.yTarget = -0.5;

  Game_SaveStream out;
  // Measuring pass: only the position advances, yielding the record size.
  out.BeginWrite(true);
  ASSERT_TRUE(source.WriteState(out));
  const int32_t measured = out.position;
  // Real pass into a buffer of exactly the measured size; a different end position or an overflow
  // would mean the two passes disagree.
  out.BeginWrite(false, measured);
  ASSERT_TRUE(source.WriteState(out));
  ASSERT_EQ(out.position, measured);
  ASSERT_FALSE(out.overflow);

  // Reading at kPictureSaveFormatVersion makes every item expected, since none is newer than the
  // current format.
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

// Every prefix of every version's record, from 0 bytes up to one byte short of whole, must be
// refused with the overflow flag set.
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
  // The filter count sits 48 bytes before the end of the record: 7 × 4 plus 4 + 4 + 2 × 4 + 4.
  return BuildRecord(139, text, false).size() - 7 * 4 - (4 + 4 + 2 * 4 + 4);
}

TEST_F(PictureRecordTest, CountsTheBytesCannotHoldAreDamage) {
  // Each case patches one little-endian int32 at the given offset with a value the remaining bytes
  // cannot satisfy.
  struct Case {
    const char* what;
    size_t offset;  // where the count is patched
    int32_t value;
  };
  // The offset depends on the text length, so it is computed for the same "pic.png" record that
  // each case builds.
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
    // Writes the value least significant byte first, e.g. -1 becomes FF FF FF FF and 0x40000000
    // becomes 00 00 00 40.
    for (int i = 0; i < 4; ++i) bytes[c.offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.value) >> (8 * i));
    Game_SaveStream s = StreamOf(bytes, 139);
    Game_PictureEntry e;
    EXPECT_FALSE(e.ReadState(s, false));
    EXPECT_TRUE(s.overflow);
    // Whatever the reader kept before refusing the record stays within two filters.
    EXPECT_LE(e.filterList.size(), 2u);
  }
  // A negative text length (an int16 of the stored form) is damage too.
  std::vector<uint8_t> bytes = BuildRecord(139, "pic.png", false);
  // Bytes 10 and 11 become 0xFFF0, which as a little-endian int16 is -16.
  bytes[10] = 0xF0;
  bytes[11] = 0xFF;
  Game_SaveStream s = StreamOf(bytes, 139);
  Game_PictureEntry e;
  EXPECT_FALSE(e.ReadState(s, false));
  EXPECT_TRUE(s.overflow);
}

// Patches the capture kind and checks which records the reader erases: an image with no file name
// and a screenshot picture are erased, while an empty string picture and a plain image are kept.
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
    // The capture kind sits 24 bytes before the end; only its low byte is set, which holds every
    // kind used here.
    const size_t captureAt = bytes.size() - 6 * 4;
    bytes[captureAt] = static_cast<uint8_t>(c.captureKind);
    Game_SaveStream s = StreamOf(bytes, 139);
    Game_PictureEntry e;
    ASSERT_TRUE(e.ReadState(s, false));
    EXPECT_EQ(e.isErased != 0, c.erased);
    if (c.erased && !c.text.empty()) {
      // 42 is the picture number that BuildRecord stores, recorded as the owner whose erase
      // releases the file.
      EXPECT_EQ(PictureFileCache.releasedFileOwners[c.text], 42) << "the erase marks the file for release";
    }
  }
}

TEST_F(PictureRecordTest, TextsTooLongForTheLengthAreCutAtACharacter) {
  // "a" and 11,000 three-byte characters: 33,001 bytes, more than the int16 length can count; byte 32,766 lies
  // inside a character.
  std::string text = "a";
  // Each "あ" is three UTF-8 bytes, so the text is 1 + 33,000 = 33,001 bytes.
  for (int i = 0; i < 11000; ++i) text += "あ";
  Game_PictureEntry source;
  source.pictureNumber = 1;
  source.isTextPicture = 1;
  source.textSprite.sourceText = text;
  Game_SaveStream out;
  out.BeginWrite(true);
  // Same measure-then-write sequence as the round trip; the long text must be cut during writing
  // without overflowing the buffer.
  source.WriteState(out);
  out.BeginWrite(false, out.position);
  source.WriteState(out);
  ASSERT_FALSE(out.overflow);

  Game_SaveStream in = StreamOf(out.buffer, 139);
  Game_PictureEntry read;
  ASSERT_TRUE(read.ReadState(in, false));
  // Worked through: 32,766 − 1 = 32,765 bytes for the characters, and 32,765 / 3 = 10,921 whole
  // characters with 2 bytes over, so 32,764 bytes are kept.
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

// A copy duplicates the vectors, so editing the copy leaves the original intact; a move empties
// the file name and all four lists but leaves plain fields and the text sprite in place.
TEST(PictureEntryCopy, CopiesAreDeepAndMovesTakeTheListsOnly) {
  Game_PictureEntry a;
  a.pictureNumber = 9;
  a.fileName = "a.png";
  // Each delay queue entry is paired with one entry of the string queue.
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
  // Move assignment takes the lists in the same way as the move constructor and leaves the sprite
  // text behind.
  assigned = std::move(moved);
  EXPECT_EQ(assigned.filterList.size(), 1u);
  EXPECT_TRUE(moved.filterList.empty());
  EXPECT_EQ(moved.textSprite.sourceText, "text");

  Game_PictureEntry& self = assigned;
  // Assigning through a reference to itself must keep the file name intact.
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
  // Three packed 100 percentages: 100 × 65536 + 100 × 256 + 100 = 6,579,300.
  EXPECT_EQ(e.effect1ColorTarget, 100 * 65536 + 100 * 256 + 100);
  EXPECT_EQ(e.effect12[3], 100);
  EXPECT_EQ(e.effect12[4], 0);
  EXPECT_EQ(e.movieTimeMs, -1);
  EXPECT_EQ(e.filterGraph, -1);
  EXPECT_EQ(e.drawnLeft, -100);
  EXPECT_EQ(e.lastDrawnOpacity, -1);
}

}  // namespace
