/*
 * Carries out the three show commands over a range of picture numbers. Each public function wraps
 * its operands in a callback and hands it to ShowOverRange. ShowOverRange finds or inserts the
 * table record of each number in turn, lets the callback show it, then stamps the map, event and
 * line that ran the command. The table's sample index is rebuilt once, after the whole range.
 */
#include "runtime/picture_table/picture_show_commands.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/map/map_state.h"
#include "runtime/picture_table/picture_table.h"
#include "runtime/services/error_output.h"
#include "runtime/text/text_code_services.h"

#include <functional>

namespace {

// A range whose end-to-end distance reaches this in either direction is reported, but it is still
// shown if its count fits kMaxPicturesPerShow.
constexpr int64_t kRangeWarning = 10000;

// Runs `show` on the record of every number from first to last, in sorted place. Counts are 64-bit: an extreme
// range cannot overflow, and a range too large to show is refused after its report.
void ShowOverRange(int32_t first, int32_t last, const std::function<void(Game_PictureEntry&)>& show) {
  // Computed in 64 bits, so first = INT32_MIN and last = INT32_MAX give 4294967295 instead of
  // wrapping.
  const int64_t difference = int64_t(last) - first;
  const int64_t count = difference + 1;
  // Reversed ranges are reported too. For example, first 20000 and last 5 give -19995, which is
  // reported; its count is then negative, so nothing is shown.
  if (difference >= kRangeWarning || -difference >= kRangeWarning) {
    ShowErrorMessage(LocalizeText("[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"),
                     std::to_string(first) + " - " + std::to_string(last), TextServiceEventLocation());
  }
  // For example, first 1 and last 100001 give a count of 100001: the range is reported above and
  // refused here, and the table is left untouched.
  if (count > kMaxPicturesPerShow) return;
  Game_PictureTable& table = PictureTable;
  // The loop relies on FindIndex giving where the record of first is, or belongs, in the
  // number-sorted entries, so that number first + i belongs at start + i.
  const int32_t start = table.FindIndex(first);
  for (int64_t i = 0; i < count; ++i) {
    const auto number = static_cast<int32_t>(first + i);
    const auto p = static_cast<size_t>(start + i);
    // A missing or different number at p means no record exists yet. A default record inserted at
    // p pushes the later ones along, which keeps the order for the next i.
    if (p >= table.entries.size() || table.entries[p].pictureNumber != number) {
      table.entries.insert(table.entries.begin() + static_cast<std::ptrdiff_t>(p), Game_PictureEntry());
      table.entries[p].pictureNumber = number;
    }
    Game_PictureEntry& picture = table.entries[p];
    // The callback runs first, so the stamps below record this command whatever the show itself
    // sets.
    show(picture);
    picture.shownMapId = MapState.mapId;
    picture.shownMapEventId = RunningCommand.mapEvent;
    picture.shownCommonEventId = RunningCommand.commonEvent;
    picture.shownLine = RunningCommand.line;
  }
  // Runs once after all inserts, and also for a reversed range where the loop ran no step.
  table.RebuildSampleIndex();
}

}  // namespace

void ShowPicture(const int32_t& first, const int32_t& last, const std::string& name,
                 const PictureShowOperands& operands, bool relative, bool window) {
  // Operands are captured by reference, so every record of the range gets the same values.
  ShowOverRange(first, last, [&](Game_PictureEntry& picture) {
    const PictureShowOperands& o = operands;
    picture.Show(o.splitX, o.splitY, o.x, o.y, o.pattern, o.opacity, o.flags, o.frames, o.zoomX, o.zoomY, o.angle,
                 o.origin, o.colour, o.delay, relative, window ? 4 : 0, name);
  });
}

void ShowPictureExtended(const int32_t& first, const int32_t& last, const std::string& name,
                         const PictureShowExtendedOperands& operands, bool relative) {
  // Takes the same path as ShowPicture, with the four corners in place of x and y.
  ShowOverRange(first, last, [&](Game_PictureEntry& picture) {
    const PictureShowExtendedOperands& o = operands;
    picture.ShowExtended(o.splitX, o.splitY, o.cornerX, o.cornerY, o.pattern, o.opacity, o.flags, o.frames, o.zoomX,
                         o.zoomY, o.angle, o.origin, o.colour, o.delay, relative, 5, name);
  });
}

void ShowStringPicture(const int32_t& first, const int32_t& last, const std::string& text,
                       const PictureStringOperands& operands, bool relative) {
  // The string form passes no split counts and no name; the text is the last argument.
  ShowOverRange(first, last, [&](Game_PictureEntry& picture) {
    const PictureStringOperands& o = operands;
    picture.ShowString(o.x, o.y, o.pattern, o.opacity, o.flags, o.frames, o.zoomX, o.zoomY, o.angle, o.origin,
                       o.colour, o.delay, relative, text);
  });
}
