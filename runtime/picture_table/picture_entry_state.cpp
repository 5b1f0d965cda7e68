// The picture's record in saves. Version 139 carries every item; an older save carries only the items that its
// version had, in the same order, so the writer and the reader ask the stream's version before each group (see
// kSince).
#include "library/graphics/graph_handle.h"
#include "runtime/data/data_stream.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/picture_table/picture_source.h"
#include "runtime/picture_table/picture_system_values.h"
#include "runtime/text/marker_conversions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The first save format version whose picture records carry each group of items.
namespace kSince {
// Both WriteState and ReadState compare each constant with the stream's saveFormatVersion using
// >=. A record at version 116, for example, holds the effects, followsMap, corners,
// effect5/event-record and effect7 groups, but not effect8 or any later group. A threshold
// therefore sets the layout on both sides at once.
constexpr int16_t effects = 105;
constexpr int16_t followsMap = 107;
constexpr int16_t corners = 114;
constexpr int16_t effect5AndEventRecord = 115;
constexpr int16_t effect7 = 116;
constexpr int16_t effect8 = 117;
constexpr int16_t shape = 118;
constexpr int16_t threeByteMarkers = 125;
constexpr int16_t effects11To14 = 129;
constexpr int16_t movie = 135;
constexpr int16_t filtersAndCut = 137;
}  // namespace kSince

// The text length is stored in an int16 that counts the terminating 0: 32,766 bytes at most.
constexpr size_t kMaxStoredTextBytes = 32766;

// Toward zero; a value no int32 holds (or not a number) is stored as the lowest int32, as the original
// conversion yields, instead of being undefined.
int32_t TruncateToInt32(double value) {
  // The negated range test also catches NaN, because every comparison with NaN is false. So 3e9
  // and NaN both give the lowest int32, while -2147483648.7 is in range and truncates to
  // -2147483648.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The text up to its first 0 byte and at most kMaxStoredTextBytes, cut before a UTF-8 character that would not
// fit whole.
std::string_view StorableText(const std::string& text) {
  // find returns npos when there is no 0 byte, and taking the min with size then keeps the whole
  // string.
  std::string_view body(text.data(), std::min(text.find('\0'), text.size()));
  if (body.size() <= kMaxStoredTextBytes) return body;
  // For a 40,000-byte body whose byte at 32,766 is a UTF-8 continuation byte (10xxxxxx), the cut
  // moves back onto that character's lead byte. substr then ends the text just before the lead
  // byte, so no character is split.
  size_t cut = kMaxStoredTextBytes;
  while (cut > 0 && (static_cast<uint8_t>(body[cut]) & 0xC0) == 0x80) --cut;
  return body.substr(0, cut);
}

// Reads in order until the first item the bytes cannot hold; every later read then does nothing.
class RecordReader {
 public:
  // The reader holds the stream by reference, so it must not outlive the stream it was made for.
  explicit RecordReader(Game_SaveStream& stream) : stream_(stream) {}
  bool ok() const { return ok_; }
  // Each read runs only while ok_ is true, and it stores the stream's result. The first failed
  // read latches the reader off and leaves that field and every later field untouched.
  void Byte(uint8_t& out) {
    if (ok_) ok_ = stream_.ReadByte(out);
  }
  void Int16(int16_t& out) {
    if (ok_) ok_ = stream_.ReadInt16(out);
  }
  void Int32(int32_t& out) {
    if (ok_) ok_ = stream_.ReadInt32(out);
  }
  template <class... T>
  void Int32s(T&... out) {
    (Int32(out), ...);
  }
  // Doubles are stored as int32 through TruncateToInt32, so reading widens the int32 back and any
  // fraction dropped on writing stays dropped. On a failed read, out keeps its old value.
  void Double(double& out) {
    int32_t v = 0;
    Int32(v);
    if (ok_) out = v;
  }
  // Uses the same 2 as the WriteText call in WriteState, so the reader and the writer agree on the
  // text's stored form.
  void Text(std::string& out) {
    if (ok_) ok_ = stream_.ReadText(out, 2);
  }
  // A count of items of at least minBytesEach bytes: refused as damage, before anything is sized by it, when
  // it is negative or the bytes left cannot hold that many.
  void Count(int32_t& out, int32_t minBytesEach) {
    Int32(out);
    if (!ok_) return;
    // The test runs in int64 so that a count near the int32 maximum times minBytesEach cannot
    // overflow. With 12 bytes left and minBytesEach 4, a count of 3 passes and 4 is refused.
    const int64_t left = static_cast<int64_t>(stream_.size) - stream_.position;
    if (out < 0 || static_cast<int64_t>(out) * minBytesEach > left) {
      // The damage is also flagged on the stream's overflow member, not only in this reader's ok_
      // flag.
      stream_.overflow = true;
      ok_ = false;
    }
  }

 private:
  Game_SaveStream& stream_;
  bool ok_ = true;
};

}  // namespace

// Items are written in exactly the order ReadState reads them, and every group after the colours
// is gated by the same kSince threshold. A change here needs the matching change in ReadState.
bool Game_PictureEntry::WriteState(Game_SaveStream& s) const {
  s.WriteInt32(pictureNumber);
  s.WriteByte(isErasing);
  s.WriteByte(isErased);
  s.WriteInt16(originKind);
  s.WriteByte(isTextPicture);
  s.WriteByte(isWindowPicture);
  // A text picture stores its source text and any other picture stores its file name. Either one
  // is cut by StorableText at its first 0 byte and at the int16 length limit.
  s.WriteText(StorableText(isTextPicture ? textSprite.sourceText : fileName), 2);
  auto ints = [&s](std::initializer_list<int32_t> values) {
    for (int32_t v : values) s.WriteInt32(v);
  };
  // Position and zoom targets are doubles stored truncated toward zero, so 12.9 is saved as 12 and
  // -12.9 as -12.
  ints({TruncateToInt32(xTarget), TruncateToInt32(yTarget), splitX, splitY, pattern, opacityTarget, blendMode,
        framesLeft, duration, TruncateToInt32(zoomXTarget), TruncateToInt32(zoomYTarget), angleTarget});
  ints({colorRTarget, colorGTarget, colorBTarget, colorRPrevious, colorGPrevious, colorBPrevious});
  // The stream's version decides the layout, so writing at an older version leaves out the groups
  // that version did not have.
  const int16_t version = s.saveFormatVersion;
  if (version >= kSince::effects) {
    ints({effect1ColorTarget, effect1ColorPrevious, effect1FramesLeft, effect1Duration, effect2ATarget,
          effect2BTarget, effect2APrevious, effect2BPrevious, effect2FramesLeft, effect2Duration, effect4ATarget,
          effect4APrevious, effect4BTarget, effect4BPrevious, effect4FramesLeft, effect4Duration, effect4CTarget,
          effect4CPrevious});
  }
  if (version >= kSince::followsMap) s.WriteByte(followsMap);
  if (version >= kSince::corners) {
    s.WriteByte(tileWindowEdges);
    s.WriteByte(fourCornerMode);
    // All four X corners are written before the four Y corners, each truncated like the position.
    for (double x : cornerXTarget) s.WriteInt32(TruncateToInt32(x));
    for (double y : cornerYTarget) s.WriteInt32(TruncateToInt32(y));
  }
  if (version >= kSince::effect5AndEventRecord) ints({effect5Color, effect5Duration, effect5Counter, effect5Reverse});
  if (version >= kSince::effect7) ints({effect7A, effect7B, effect7Counter, effect7Period, effect7C});
  if (version >= kSince::effect8) {
    ints({effect8A, effect8B, effect8Countdown, effect8Interval, effect8Variant, effect8Current});
  }
  // The event-record group shares effect5's threshold but sits after effect7 and effect8. Its
  // place in the record therefore does not follow the order of kSince.
  if (version >= kSince::effect5AndEventRecord) {
    ints({shownMapEventId, shownCommonEventId, shownLine, movedMapEventId, movedCommonEventId, movedLine});
  }
  if (version >= kSince::shape) ints({shapeKind, shapeDirection, shapeFillOrThickness});
  if (version >= kSince::effects11To14) {
    for (int32_t v : effect11) s.WriteInt32(v);
    for (int32_t v : effect12) s.WriteInt32(v);
    ints({effect13Target, effect13Previous, effect13Duration, effect13FramesLeft, nearestNeighbour, effect14Target,
          effect14Previous, effect14Duration, effect14FramesLeft});
  }
  if (version >= kSince::movie) ints({movieTimeMs, movieState, movieLoop, movieVolume, movieSpeed});
  if (version >= kSince::filtersAndCut) {
    // The filter count comes first, then each filter as its length followed by its values.
    // ReadState sizes its lists from these counts.
    s.WriteInt32(static_cast<int32_t>(filterList.size()));
    for (const std::vector<int32_t>& filter : filterList) {
      s.WriteInt32(static_cast<int32_t>(filter.size()));
      for (int32_t v : filter) s.WriteInt32(v);
    }
    ints({effectFlag1001, captureKind, isCut, cutX, cutWidth, cutY, cutHeight});
  }
  return true;
}

// Items are read in WriteState's order, and loadGraphics also rebuilds graphs and text measures
// from what was read. A false return means some read failed, and fields read before that point
// have already changed.
bool Game_PictureEntry::ReadState(Game_SaveStream& s, bool loadGraphics) {
  const int16_t version = s.saveFormatVersion;
  RecordReader r(s);
  r.Int32(pictureNumber);
  r.Byte(isErasing);
  r.Byte(isErased);
  r.Int16(originKind);
  r.Byte(isTextPicture);
  r.Byte(isWindowPicture);
  std::string text;
  r.Text(text);
  // The header is checked before the text is used, so a failed header read never hands an empty
  // text to the picture.
  if (!r.ok()) return false;
  if (isTextPicture) {
    // Records older than threeByteMarkers pass through ConvertShortMarkers; later records keep
    // their text as stored.
    textSprite.sourceText = version >= kSince::threeByteMarkers ? text : ConvertShortMarkers(text);
  } else {
    fileName = text;
  }
  // The graphics step below needs the file name, splitX and splitY, so these are read and checked
  // first. The rest of the record is read after that step.
  r.Double(xTarget);
  r.Double(yTarget);
  r.Int32s(splitX, splitY);
  if (!r.ok()) return false;

  // A text picture is measured, and both its current and previous sizes take the measured width
  // and height.
  if (loadGraphics) {
    if (isTextPicture) {
      graphicsMissing = 0;
      textSprite.revealSpeed = PictureTextSpeed();
      int32_t w = 0, h = 0;
      textSprite.MeasureText(w, h);
      width = previousWidth = w;
      height = previousHeight = h;
    } else if (fileName.empty()) {
      // Dropped below as erased.
    } else if (isWindowPicture) {
      // A window's split counts are its size in pixels; its skin is always cut 3 x 3.
      const int32_t windowWidth = splitX, windowHeight = splitY;
      // A skin name starting with '<' loads nothing and counts as present. Any other skin loads
      // cut 3 x 3 through the cache, and graphicsMissing clears only if a handle results.
      if (fileName[0] == '<') {
        graphicsMissing = 0;
      } else {
        LoadPictureSourceCached(*this, 3, 3, fileName);
        if (graphHandle != 0) graphicsMissing = 0;
      }
      // splitX and splitY hold the window's size, not the skin's cut, so the values kept before
      // the 3 x 3 load are put back.
      splitX = windowWidth;
      splitY = windowHeight;
    } else {
      // Only a nonzero handle counts as loaded. The previous size then takes the graph's real
      // size, but only when QueryGraphSize returns 0.
      LoadPictureSourceCached(*this, splitX, splitY, fileName);
      if (graphHandle != 0) {
        graphicsMissing = 0;
        int w = 0, h = 0;
        if (QueryGraphSize(graphHandle, &w, &h) == 0) {
          previousWidth = w;
          previousHeight = h;
        }
      }
    }
  }

  // Reading resumes at the item WriteState writes right after splitX and splitY.
  r.Int32s(pattern, opacityTarget, blendMode, framesLeft, duration);
  r.Double(zoomXTarget);
  r.Double(zoomYTarget);
  r.Int32s(angleTarget, colorRTarget, colorGTarget, colorBTarget, colorRPrevious, colorGPrevious, colorBPrevious);
  if (version >= kSince::effects) {
    r.Int32s(effect1ColorTarget, effect1ColorPrevious, effect1FramesLeft, effect1Duration, effect2ATarget,
             effect2BTarget, effect2APrevious, effect2BPrevious, effect2FramesLeft, effect2Duration,
             effect4ATarget, effect4APrevious, effect4BTarget, effect4BPrevious, effect4FramesLeft,
             effect4Duration, effect4CTarget, effect4CPrevious);
  }
  if (version >= kSince::followsMap) r.Byte(followsMap);
  if (version >= kSince::corners) {
    r.Byte(tileWindowEdges);
    r.Byte(fourCornerMode);
    for (double& x : cornerXTarget) r.Double(x);
    for (double& y : cornerYTarget) r.Double(y);
  }
  if (version >= kSince::effect5AndEventRecord) r.Int32s(effect5Color, effect5Duration, effect5Counter, effect5Reverse);
  if (version >= kSince::effect7) r.Int32s(effect7A, effect7B, effect7Counter, effect7Period, effect7C);
  if (version >= kSince::effect8) {
    r.Int32s(effect8A, effect8B, effect8Countdown, effect8Interval, effect8Variant, effect8Current);
  }
  if (version >= kSince::effect5AndEventRecord) {
    r.Int32s(shownMapEventId, shownCommonEventId, shownLine, movedMapEventId, movedCommonEventId, movedLine);
  }
  if (version >= kSince::shape) r.Int32s(shapeKind, shapeDirection, shapeFillOrThickness);
  if (version >= kSince::effects11To14) {
    for (int32_t& v : effect11) r.Int32(v);
    for (int32_t& v : effect12) r.Int32(v);
    r.Int32s(effect13Target, effect13Previous, effect13Duration, effect13FramesLeft, nearestNeighbour,
             effect14Target, effect14Previous, effect14Duration, effect14FramesLeft);
  }
  if (version >= kSince::movie) {
    r.Int32s(movieTimeMs, movieState, movieLoop, movieVolume, movieSpeed);
    // The check comes first so that a failed movie read does not mark the movie state dirty.
    if (!r.ok()) return false;
    movieStateDirty = 1;
  }
  if (version >= kSince::filtersAndCut) {
    int32_t k = 0;
    // Count refuses a negative count, or one the remaining bytes cannot cover at 4 bytes per
    // filter, before filterList is sized. For example, k = 1,000,000 with 100 bytes left fails
    // here instead of allocating a million empty filters.
    r.Count(k, 4);  // each filter holds at least its operand count
    if (!r.ok()) return false;
    filterList.assign(static_cast<size_t>(k), {});
    for (size_t j = 0; j < static_cast<size_t>(k); ++j) {
      int32_t m = 0;
      // Each filter's own length is checked the same way, at 4 bytes per value, before its vector
      // of m values is made.
      r.Count(m, 4);
      if (!r.ok()) return false;
      std::vector<int32_t> filter(static_cast<size_t>(m));
      for (int32_t& v : filter) r.Int32(v);
      if (!r.ok()) return false;
      if (j < filterList.size()) filterList[j] = filter;
      // With loadGraphics, each filter is applied as soon as it is read, in stored order.
      if (loadGraphics) ApplyFilter(filter);
    }
    r.Int32s(effectFlag1001, captureKind, isCut, cutX, cutWidth, cutY, cutHeight);
    if (!r.ok()) return false;
    // A cut picture takes the smaller of its loaded size and its cut size in each direction.
    if (isCut) {
      width = std::min(width, cutWidth);
      height = std::min(height, cutHeight);
    }
    previousOriginKind = originKind;
  }
  if (!r.ok()) return false;
  // A non-text picture with no file name, or a captureKind of 1 or more, ends erased through
  // FinishErase. For records older than filtersAndCut, captureKind is the value the entry held
  // before the read.
  if ((!isTextPicture && fileName.empty()) || captureKind >= 1) FinishErase();
  return true;
}
