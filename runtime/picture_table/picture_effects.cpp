/*
 * Starts picture effects and graph filters on a picture entry, and works out the values they need.
 * For each effect that moves towards a target, `ApplyEffect` first freezes the value now shown
 * into the previous field and only then sets the new target and length, so a restarted effect
 * carries on from where it stands. Filter effects are kept in `filterList` and applied at once:
 * `ApplyFilter` gets a private drawable copy from `MakeFilterCopy` and runs the library filter
 * that `DescribePictureFilter` picks. Movie effects call the picture services directly, and
 * `MakeWatchLine` builds the debug log line for watched pictures.
 */
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/interpreter/interpreter_frame.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/picture_table/picture_entry.h"
#include "runtime/picture_table/picture_filter_call.h"
#include "runtime/picture_table/picture_services.h"
#include "runtime/picture_table/picture_source.h"
#include "runtime/picture_table/picture_system_values.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/services/saturate_int32.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/image_filter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The value a running effect shows now; a duration of 0 (as a save may carry it) counts as 1.
int32_t Current(int32_t target, int32_t previous, int32_t framesLeft, int32_t duration) {
  // Works in 64 bits so that the difference cannot overflow, and the division truncates towards
  // zero. For example, target 100, previous 0, 15 frames left of 60 gives 100 - 100 x 15 / 60 =
  // 75.
  return SaturateToInt32(target - (int64_t(target) - previous) * framesLeft / std::max(1, duration));
}

int32_t PackColour(int32_t a, int32_t b, int32_t c) {
  // An operand of 0 gives 100, the neutral channel of `kNeutralColour`, and 100 gives 150. Results
  // are capped to 0..200, so -200 or less gives 0 and 200 or more gives 200.
  auto channel = [](int32_t v) { return std::clamp(v / 2 + 100, 0, 200); };
  // `a` goes into bits 16 to 23, `b` into bits 8 to 15 and `c` into the low byte.
  return channel(a) << 16 | channel(b) << 8 | channel(c);
}

// The tone a colour effect shows now, each channel limited to 0..200.
int32_t CurrentTone(int32_t target, int32_t previous, int32_t framesLeft, int32_t duration) {
  int32_t packed = 0;
  // Each byte is interpolated on its own, so no channel carries into its neighbour, and the clamp
  // keeps each result within one byte.
  for (int shift = 16; shift >= 0; shift -= 8) {
    const int32_t channel = Current((target >> shift) & 0xFF, (previous >> shift) & 0xFF, framesLeft, duration);
    packed |= std::clamp(channel, 0, 200) << shift;
  }
  return packed;
}

// An interpolating block laid out as X target, X previous, Y target, Y previous, duration, frames left.
void RestartPairBlock(int32_t (&block)[6], int32_t a, int32_t b, int32_t n) {
  block[1] = Current(block[0], block[1], block[5], block[4]);
  block[3] = Current(block[2], block[3], block[5], block[4]);
  block[0] = a;
  block[2] = b;
  // The shared duration and frames left both restart at n, so the new move runs its full length.
  block[4] = block[5] = n;
}

}  // namespace

// The movie volume of a picture at `percent` under the music volume: 10000 - t^3 / 100 with
// t = 100 - percent x music / 100. Operands of any size give an int32 volume.
int32_t PictureMovieVolume(int32_t percent, int32_t musicPercent) {
  // For example, percent 100 at music 100 gives t = 0 and volume 10000; percent 50 gives t = 50, a
  // cube of 125000 and volume 8750; percent 0 gives t = 100 and volume 0.
  const int64_t t = 100 - int64_t(percent) * musicPercent / 100;
  // Cubed in double, because a large t would overflow 64 bits.
  const double cube = std::trunc(double(t) * double(t) * double(t));
  const double volume = 10000.0 - std::trunc(cube / 100.0);
  // Clamped before the cast, because converting an out-of-range double to an integer is undefined.
  return static_cast<int32_t>(std::clamp(volume, double(std::numeric_limits<int32_t>::min()),
                                         double(std::numeric_limits<int32_t>::max())));
}

PictureFilterCall DescribePictureFilter(const std::vector<int32_t>& filter) {
  // Missing operands read as 0, so a short or empty record still describes a call; an empty one is
  // kind 0 with all values 0.
  auto value = [&](size_t i) { return i < filter.size() ? filter[i] : 0; };
  const int32_t kind = value(0), a = value(1), b = value(2), c = value(3), n = value(4);
  PictureFilterCall call;
  switch (kind) {
    case 0:
    case 1:
      call.filter = PictureFilterCall::HueSatBright;
      call.hueMode = kind;
      // A shift takes the nearest way round: 190 degrees is -170. The remainders keep the dividend's sign.
      call.hue = kind == 0 ? ((a % 360) + 180) % 360 - 180 : a;
      call.saturation = b;
      call.brightness = c;
      break;
    case 2:
      call.filter = PictureFilterCall::GaussBlur;
      // Any `a` up to 7, negatives included, gives 8, 8 to 11 gives 16, and anything larger gives
      // 32.
      call.blurPixelWidth = a <= 7 ? 8 : a <= 11 ? 16 : 32;
      // For example, a = 5 gives 5 x 6 x 10 = 300 and a = 20 gives 16 x 21 x 10 = 3360. A negative
      // `a` gives 0 through the clamp, and a huge one saturates instead of overflowing.
      call.blurStrength = SaturateToInt32(int64_t(std::clamp(a, 0, 16)) * (int64_t(a) + 1) * 10);
      break;
    case 3:
      call.filter = PictureFilterCall::Invert;
      break;
    case 5:
      call.filter = PictureFilterCall::Levels;
      call.inputMin = std::clamp(a, 0, 255);
      call.inputMax = std::clamp(b, 0, 255);
      call.outputMin = std::clamp(c, 0, 255);
      call.outputMax = std::clamp(n, 0, 255);
      break;
    // Kind 4 and any other kind return the call as constructed.
    default:
      break;
  }
  return call;
}

void Game_PictureEntry::ApplyEffect(int32_t kind, int32_t a, int32_t b, int32_t c, int32_t frames) {
  // Lengths of 2 or more are divided by the frame unit (taken as at least 1), while 0, 1 and
  // negatives stay as given. For example, 60 frames at unit 2 gives 30.
  const int32_t n = frames >= 2 ? frames / std::max(1, FrameTimeUnit) : frames;
  switch (kind) {
    case 0:
      // Kind 0 keeps no previous colour: it starts afresh instead of continuing from the value
      // shown.
      effect0Color = PackColour(a, b, c);
      effect0Duration = effect0FramesLeft = n;
      break;
    case 1:
      effect1ColorPrevious = CurrentTone(effect1ColorTarget, effect1ColorPrevious, effect1FramesLeft, effect1Duration);
      effect1ColorTarget = PackColour(a, b, c);
      effect1Duration = effect1FramesLeft = n;
      break;
    case 2:
      effect2APrevious = Current(effect2ATarget, effect2APrevious, effect2FramesLeft, effect2Duration);
      effect2BPrevious = Current(effect2BTarget, effect2BPrevious, effect2FramesLeft, effect2Duration);
      effect2ATarget = a;
      effect2BTarget = b;
      effect2Duration = effect2FramesLeft = n;
      break;
    case 3:
      effect3A = a;
      effect3B = b;
      effect3C = c;
      // The period is at least 1, and the counter starts at twice the period, saturated to int32.
      effect3Period = std::max(1, n);
      effect3Counter = SaturateToInt32(2 * int64_t(effect3Period));
      break;
    case 4: {
      const int32_t percent = Current(effect4CTarget, effect4CPrevious, effect4FramesLeft, effect4Duration);
      // At 100 % the centre cannot be seen, so a new zoom starts at its own centre.
      if (percent == 100) {
        effect4APrevious = a;
        effect4BPrevious = b;
      } else {
        effect4APrevious = Current(effect4ATarget, effect4APrevious, effect4FramesLeft, effect4Duration);
        effect4BPrevious = Current(effect4BTarget, effect4BPrevious, effect4FramesLeft, effect4Duration);
      }
      effect4CPrevious = percent;
      effect4ATarget = a;
      effect4BTarget = b;
      effect4CTarget = c;
      effect4Duration = effect4FramesLeft = n;
      break;
    }
    case 5:
    case 6:
      effect5Color = PackColour(a, b, c);
      effect5Duration = n;
      effect5Counter = 0;
      // Kind 6 differs from kind 5 only in the reverse flag, and both restart the counter at 0.
      effect5Reverse = kind == 6 ? 1 : 0;
      break;
    case 7:
      effect7A = a;
      effect7B = b;
      effect7C = c;
      // Unlike kind 3, the period is taken as n with no floor of 1.
      effect7Period = n;
      effect7Counter = SaturateToInt32(2 * int64_t(n));
      break;
    case 8:
    case 9:
    case 10:
      effect8A = a;
      effect8B = b;
      // The countdown and the interval both start at n, the current value starts at `a`, and the
      // variant is 0, 1 or 2 for kinds 8, 9 and 10.
      effect8Countdown = effect8Interval = n;
      effect8Current = a;
      effect8Variant = kind - 8;
      break;
    case 11:
      RestartPairBlock(effect11, a, b, n);
      break;
    case 12:
      RestartPairBlock(effect12, a, b, n);
      break;
    case 13:
      effect13Previous = Current(effect13Target, effect13Previous, effect13FramesLeft, effect13Duration);
      effect13Target = a;
      effect13Duration = effect13FramesLeft = n;
      break;
    case 14:
      effect14Previous = Current(effect14Target, effect14Previous, effect14FramesLeft, effect14Duration);
      effect14Target = a;
      effect14Duration = effect14FramesLeft = n;
      break;
    case 17:
      effect17Color = PackColour(a, b, c);
      effect17Duration = effect17FramesLeft = n;
      break;
    case 18:
      if (a > 0) {
        // Speed is a percent, so 150 plays at 1.5. Zero or a negative speed pauses instead and
        // records speed 0.
        PictureServiceSetMovieSpeed(a * 0.01, graphHandle);
        PictureServicePlayMovie(graphHandle);
        movieSpeed = a;
        movieState = 1;
      } else {
        PictureServicePauseMovie(graphHandle);
        movieSpeed = 0;
        movieState = 0;
      }
      break;
    case 19:
      PictureServiceSeekMovie(graphHandle, a);
      movieTimeMs = a;
      break;
    case 20:
      // The service gets the volume derived from the percent and the current music volume, while
      // the entry keeps the percent itself.
      PictureServiceSetMovieVolume(PictureMovieVolume(a, MusicVolumePercent()), graphHandle);
      movieVolume = a;
      break;
    case 21:
    case 22:
    case 23:
    case 24:
    case 26:
      // Text, shape and movie pictures take no filter. The record stores kind - 21, so 21, 22, 23,
      // 24 and 26 become filter kinds 0, 1, 2, 3 and 5.
      if (isTextPicture || shapeKind >= 0 || isMovie) break;
      filterList.push_back({kind - 21, a, b, c, n});
      // Kept in `filterList` so that it can be applied again later, and applied now to the record
      // just added.
      ApplyFilter(filterList.back());
      break;
    case 25: {
      // Every effect back to rest; the movie and the filters stay.
      const Game_PictureEntry rest;
      effect0Color = effect0Duration = effect0FramesLeft = 0;
      effect17Color = effect17Duration = effect17FramesLeft = 0;
      effect1ColorTarget = effect1ColorPrevious = kNeutralColour;
      effect1Duration = effect1FramesLeft = 0;
      effect2ATarget = effect2APrevious = effect2BTarget = effect2BPrevious = effect2Duration = effect2FramesLeft = 0;
      effect3A = effect3B = effect3C = effect3Period = effect3Counter = 0;
      effect4ATarget = effect4APrevious = effect4BTarget = effect4BPrevious = 0;
      effect4CTarget = effect4CPrevious = 100;
      effect4Duration = effect4FramesLeft = 0;
      effect5Color = effect5Duration = effect5Counter = effect5Reverse = 0;
      effect7A = effect7B = effect7Counter = effect7Period = effect7C = 0;
      effect8A = effect8B = effect8Countdown = effect8Interval = effect8Variant = effect8Current = 0;
      std::copy(std::begin(rest.effect11), std::end(rest.effect11), std::begin(effect11));
      std::copy(std::begin(rest.effect12), std::end(rest.effect12), std::begin(effect12));
      effect13Target = effect13Previous = effect13Duration = effect13FramesLeft = 0;
      effect14Target = effect14Previous = effect14Duration = effect14FramesLeft = 0;
      effect11Active = effect12Active = effect13Active = 0;
      break;
    }
    case 27: {
      // Read before the release, which sets `filterGraph` to -1 and gives back the unfiltered
      // image and cells.
      const bool hadCopy = filterGraph != -1;
      ReleaseFilterCopy();
      // A copy made in software drawing from a capture or shape keeps no cells of its own to give back.
      const int64_t cells = int64_t(splitX) * splitY;
      // The 64-bit product keeps a large split count from overflowing, and the grid is cut again
      // only for 1 to 9999 cells.
      if (hadCopy && splitHandles.empty() && graphHandle > 0 && cells > 0 && cells < 10000) {
        splitHandles = CutGraphGrid(graphHandle, splitX, splitY, width, height);
      }
      break;
    }
    default:
      break;
  }
}

void Game_PictureEntry::MakeFilterCopy() {
  // A picture has at most one copy, so later filters stack on the same pixels.
  if (filterGraph != -1) return;
  // A window picture is always cut as the 3 x 3 cells of its skin.
  const int32_t columns = isWindowPicture ? 3 : splitX;
  const int32_t rows = isWindowPicture ? 3 : splitY;
  const bool software = PictureServiceSoftwareDrawing();
  if (software && captureKind < 1 && shapeKind < 0) {
    // The software renderer filters the pixels of the graph itself: the file is loaded again as the copy.
    const int32_t ownGraph = graphHandle;
    const std::vector<int32_t> ownCells = splitHandles;
    const std::vector<int32_t> ownPreviousCells = previousSplitHandles;
    // The load gives whole cells; a cut picture keeps showing its cut.
    const int32_t shownWidth = width, shownHeight = height;
    const int32_t shownPreviousWidth = previousWidth, shownPreviousHeight = previousHeight;
    // When the load fails, no copy is recorded and `ApplyFilter` stops.
    if (!LoadPictureSourceUncached(*this, columns, rows, fileName)) return;
    width = shownWidth;
    height = shownHeight;
    previousWidth = shownPreviousWidth;
    previousHeight = shownPreviousHeight;
    unfilteredGraphHandle = ownGraph;
    unfilteredSplitHandles = ownCells;
    previousSplitHandles = ownPreviousCells;
    // The freshly loaded graph is itself the copy the filters change.
    filterGraph = graphHandle;
    return;
  }
  // The copy is the cell size times the grid: 32 x 48 cells in a 4 x 2 grid give 128 x 96. The
  // range check keeps the int casts from overflowing and refuses an empty copy.
  const int64_t copyWidth = int64_t(width) * columns, copyHeight = int64_t(height) * rows;
  if (copyWidth <= 0 || copyHeight <= 0 || copyWidth > 0x7FFFFFFF || copyHeight > 0x7FFFFFFF) return;
  const int32_t copy = MakeDrawableGraph(static_cast<int>(copyWidth), static_cast<int>(copyHeight), software ? 0 : 1);
  if (copy == -1) return;
  // The current draw target is saved and selected again afterwards, so later drawing goes where it
  // did before. The blend and brightness are reset so that earlier settings do not change the
  // copied pixels.
  const int previousTarget = GetDrawTargetHandle();
  SelectDrawTarget(copy);
  SelectDrawBlendMode(0, 255);
  SetDrawBrightness(255, 255, 255);
  DrawGraphAt(0, 0, graphHandle, 1);
  SelectDrawTarget(previousTarget);
  unfilteredGraphHandle = graphHandle;
  // The cells of a picture shown from the file cache belong to the cache, which still holds them: they are kept
  // for the release, in software drawing as well.
  unfilteredSplitHandles = software ? std::vector<int32_t>() : splitHandles;
  graphHandle = copy;
  filterGraph = copy;
  // The cells are cut from the copy, so drawing any cell shows the filtered pixels.
  splitHandles = CutGraphGrid(copy, columns, rows, width, height);
}

void Game_PictureEntry::ApplyFilter(const std::vector<int32_t>& filter) {
  // Checked here as well, because the save reader calls this directly when it applies filters
  // again.
  if (shapeKind >= 0 || isTextPicture) return;
  MakeFilterCopy();
  if (filterGraph == -1) return;
  const PictureFilterCall call = DescribePictureFilter(filter);
  switch (call.filter) {
    case PictureFilterCall::HueSatBright:
      FilterGraphHueSatBright(graphHandle, call.hueMode, call.hue, call.saturation, call.brightness);
      break;
    case PictureFilterCall::GaussBlur:
      FilterGraphGaussBlur(graphHandle, call.blurPixelWidth, call.blurStrength);
      break;
    case PictureFilterCall::Invert:
      FilterGraphInvertColors(graphHandle);
      break;
    case PictureFilterCall::Levels:
      FilterGraphLevels(graphHandle, call.inputMin, call.inputMax, 100, call.outputMin, call.outputMax);
      break;
    case PictureFilterCall::None:
      break;
  }
}

std::string Game_PictureEntry::MakeWatchLine(int32_t kind) const {
  // Empty unless the debug log is open and this picture is in the watch set.
  if (!HostSeam().DebugLogOpen() || PictureWatchSet.empty() || PictureWatchSet.count(pictureNumber) == 0) return "";
  static const char* const kOperations[] = {"New", "Move", "Delete"};
  std::string operation;
  // A kind outside 0 to 2 leaves the operation name empty, and the line still gets the "/" and the
  // second label.
  if (kind >= 0 && kind <= 2) operation = LocalizeText(kOperations[kind]);
  operation += "/";
  operation += LocalizeText("D");
  std::string line = FormatText(LocalizeText("# PictureWatch=> %d <%s>"), pictureNumber, operation.c_str());
  // The second line names the running map event and common event only when each is 0 or more, and
  // always ends with the command's line.
  line += "\r\n     -->[";
  if (RunningCommand.mapEvent >= 0) line += FormatText("MapEv%d/", RunningCommand.mapEvent);
  if (RunningCommand.commonEvent >= 0) line += FormatText(LocalizeText("ｺﾓﾝ%d/"), RunningCommand.commonEvent);
  line += FormatText(LocalizeText("%d行]"), RunningCommand.line);
  return line;
}
