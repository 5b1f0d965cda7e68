// One numbered picture: an image file shown whole or split into cells (or a movie), a text drawn through a text
// sprite, a window stretched from a 3 x 3 skin, or a shape; with its placement and running move, its delayed
// commands, picture effects, graph filters, cut rectangle, movie state and who last showed and moved it.
//
// A moving value is shown as target + (previous - target) x max(0, framesLeft) / max(1, duration). Positions and
// zooms (percent) are doubles, angles tenths of a degree; the rest is 32-bit unless stated, flags 0 or 1.
//
// The record owns its texts, lists and text sprite, but no graph: whole and cell graphs belong to the picture
// file cache (several records may hold the same handles), and the private filter copy is deleted only by
// ReleaseFilterCopy. Copies copy every field deeply (handles as plain values). Moves take the texts and lists
// over, leaving the source's empty, and copy everything else; the text sprite is always copied, never moved.
#pragma once

#include "runtime/data/data_stream.h"
#include "runtime/message/text_sprite.h"

#include <cstdint>
#include <string>
#include <vector>

struct Game_SaveStream;

// The save format the writers write; the readers take every older one, item by item.
inline constexpr int16_t kPictureSaveFormatVersion = kNewestSaveFormatVersion;
// A colour operand (R x 65536 + G x 256 + B percent) of 100 % on each channel: the colours stay as they are.
inline constexpr int32_t kNeutralColour = 0x646464;

struct Game_PictureEntry {
  // Graphics and source.
  int32_t graphHandle = 0;          // whole image or movie; 0 = none
  int32_t previousGraphHandle = 0;  // graphHandle before the latest show; 0 = the picture was new
  Game_TextSprite textSprite;       // a string picture's text is its sourceText
  std::vector<int32_t> splitHandles;          // cell graphs, row by row
  std::vector<int32_t> previousSplitHandles;  // splitHandles before the latest load
  std::string heldFileName;  // file whose cached graphics the picture holds
  std::string fileName;      // image, skin or movie below the data folder, capture keyword or shape keyword

  // Placement and move.
  double xTarget = 0, xPrevious = 0;
  double yTarget = 0, yPrevious = 0;
  int32_t pattern = 1, previousPattern = 1;  // cell number, 1 = first
  int32_t opacityTarget = 0, opacityPrevious = 0;
  int32_t blendMode = 0, previousBlendMode = 0;
  int32_t framesLeft = 0;  // counts down by the frame unit, stops at -1
  int32_t duration = 0;
  int32_t angleTarget = 0, anglePrevious = 0;
  int32_t width = 0, previousWidth = 0;  // one cell
  int32_t height = 0, previousHeight = 0;
  double zoomXTarget = 100, zoomXPrevious = 100;
  double zoomYTarget = 100, zoomYPrevious = 100;
  int32_t colorRTarget = 0, colorGTarget = 0, colorBTarget = 0;  // (percent - 100) x 2.55
  int32_t colorRPrevious = 0, colorGPrevious = 0, colorBPrevious = 0;
  int32_t drawOffsetX = 0, drawOffsetY = 0;  // added when the map loops
  double cornerXTarget[4] = {0, 0, 0, 0};
  double cornerXPrevious[4] = {0, 0, 0, 0};
  double cornerYTarget[4] = {0, 0, 0, 0};
  double cornerYPrevious[4] = {0, 0, 0, 0};
  uint8_t fourCornerMode = 0;  // placed by four corners instead of position, zoom and angle

  // Delayed commands: entry i of both lists is one command.
  std::vector<std::vector<std::string>> delayQueueStrings;
  std::vector<std::vector<int32_t>> delayQueue;

  // Kind and state.
  uint8_t isTextPicture = 0;
  uint8_t isWindowPicture = 0;  // window (3 x 3 skin) or shape
  uint8_t followsMap = 0;
  uint8_t tileWindowEdges = 0;
  int16_t originKind = 0;
  int16_t previousOriginKind = 0;
  int32_t pictureNumber = -1;  // the table's sort key
  int32_t splitX = 1, splitY = 1;  // window and shape pictures: their width and height in pixels
  uint8_t isErasing = 0;
  uint8_t isErased = 0;
  uint8_t graphicsMissing = 1;

  // Results of the last draw.
  double drawnLeft = -100, drawnRight = -100, drawnTop = -100, drawnBottom = -100;
  double drawnCornerX[4] = {0, 0, 0, 0};
  double drawnCornerY[4] = {0, 0, 0, 0};

  // Picture effects, by the effect number of the picture effect command.
  int32_t effect0Color = 0, effect0Duration = 0, effect0FramesLeft = 0;
  int32_t effect17Color = 0, effect17Duration = 0, effect17FramesLeft = 0;
  int32_t effect1ColorTarget = kNeutralColour, effect1ColorPrevious = kNeutralColour;  // a colour operand
  int32_t effect1Duration = 0, effect1FramesLeft = 0;
  int32_t effect2ATarget = 0, effect2APrevious = 0, effect2BTarget = 0, effect2BPrevious = 0;
  int32_t effect2Duration = 0, effect2FramesLeft = 0;
  int32_t effect3A = 0, effect3B = 0, effect3C = 0, effect3Period = 0, effect3Counter = 0;
  int32_t effect4ATarget = 0, effect4APrevious = 0, effect4BTarget = 0, effect4BPrevious = 0;
  int32_t effect4CTarget = 100, effect4CPrevious = 100;
  int32_t effect4Duration = 0, effect4FramesLeft = 0;
  int32_t effect5Color = 0, effect5Duration = 0, effect5Counter = 0, effect5Reverse = 0;  // kinds 5 and 6
  int32_t effect7A = 0, effect7B = 0, effect7Counter = 0, effect7Period = 0, effect7C = 0;
  int32_t effect8A = 0, effect8B = 0, effect8Countdown = 0, effect8Interval = 0, effect8Variant = 0,
          effect8Current = 0;  // kinds 8 to 10
  int32_t effect11[6] = {0, 0, 0, 0, 0, 0};
  int32_t effect12[6] = {100, 100, 100, 100, 0, 0};
  int32_t effect13Target = 0, effect13Previous = 0, effect13Duration = 0, effect13FramesLeft = 0;
  int32_t effect14Target = 0, effect14Previous = 0, effect14Duration = 0, effect14FramesLeft = 0;

  // Who showed and moved the picture last (-1 = none), and its shape.
  int32_t shownMapId = -1, shownMapEventId = -1, shownCommonEventId = -1, shownLine = -1;
  int32_t movedMapId = -1, movedMapEventId = -1, movedCommonEventId = -1, movedLine = -1;
  int32_t shapeKind = -1;  // -1 = image file or window skin
  int32_t shapeDirection = -1;
  int32_t shapeFillOrThickness = 1;
  int32_t nearestNeighbour = 0;

  // Movie, then the effect flags.
  int32_t movieTimeMs = -1;
  int32_t movieState = -1;  // 1 = playing
  int32_t movieLoop = 0;
  int32_t movieVolume = 0;  // percent
  int32_t movieSpeed = 0;   // percent
  int32_t movieStateDirty = 0;  // apply position, speed, volume and state at the next update
  uint8_t effect12Active = 0, effect13Active = 0, effect11Active = 0;

  // Filters, cut and the rest.
  std::vector<std::vector<int32_t>> filterList;  // each filter's operands, kept to apply them again
  int32_t filterGraph = -1;            // private drawable copy the filters work on
  int32_t unfilteredGraphHandle = -1;  // graphHandle while filterGraph is in use
  std::vector<int32_t> unfilteredSplitHandles;
  int32_t effectFlag1001 = 0;  // 1 = drawn through the mask screen
  int32_t captureKind = 0;     // 2 = shows the "<SCREENSHOT>" capture (1 the map screenshot)
  int32_t isCut = 0, cutX = 0, cutWidth = 0, cutY = 0, cutHeight = 0;
  int32_t isMovie = 0;
  int32_t lastDrawnOpacity = -1;

  Game_PictureEntry() = default;
  Game_PictureEntry(const Game_PictureEntry&) = default;
  Game_PictureEntry& operator=(const Game_PictureEntry&) = default;
  // The sprite has no move, so these copy it; they are noexcept so that a growing table moves its records.
  Game_PictureEntry(Game_PictureEntry&&) noexcept = default;
  Game_PictureEntry& operator=(Game_PictureEntry&&) noexcept = default;
  ~Game_PictureEntry() = default;

  // The fewest bytes a save record takes in any version: its fixed fields up to the split counts, an empty text.
  static constexpr int32_t kLeastStateBytes = 4 + 1 + 1 + 2 + 1 + 1 + 2 + 4 + 4 + 4 + 4;

  // Appends the picture's save record (version 139) to the stream, or only advances it while measuring.
  bool WriteState(Game_SaveStream& stream) const;
  // Reads the record of the stream's save format version at its position. With loadGraphics the picture gets
  // its image through the file cache, renders its text and applies its filters again while it is read. False,
  // with the stream's overflow flag set, when the record ends early or holds a count or length the bytes left
  // cannot hold; the fields read so far stay.
  bool ReadState(Game_SaveStream& stream, bool loadGraphics);

  // The end of an erase: the file is marked for release, the filter copy dropped, the graphs forgotten and the
  // picture marked erased, so that the table drops it.
  void FinishErase();
  // Drops the private filter copy and gives the picture its own image and cells back.
  void ReleaseFilterCopy();

  // The shows (runtime/picture_table/picture_show.cpp). Each either queues itself when delay is 1 or more, or
  // runs now: a transition of `frames` frames from what the picture shows at this moment to the new targets.
  // kind 0 is an image picture, 4 a window or shape picture (splitX and splitY are then its size in pixels).
  void Show(int32_t splitX, int32_t splitY, int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t flags,
            int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t origin, int32_t colour,
            int32_t delay, bool relative, int32_t kind, std::string name);
  // An image placed by its four corners: top-left, top-right, bottom-left, bottom-right. kind is always 5.
  void ShowExtended(int32_t splitX, int32_t splitY, const int32_t (&cornerX)[4], const int32_t (&cornerY)[4],
                    int32_t pattern, int32_t opacity, int32_t flags, int32_t frames, int32_t zoomX, int32_t zoomY,
                    int32_t angle, int32_t origin, int32_t colour, int32_t delay, bool relative, int32_t kind,
                    std::string name);
  // A text drawn by the picture's text sprite, revealed progressively.
  void ShowString(int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t flags, int32_t frames,
                  int32_t zoomX, int32_t zoomY, int32_t angle, int32_t origin, int32_t colour, int32_t delay,
                  bool relative, std::string text);

  // Moves and erase (runtime/picture_table/picture_move.cpp). Each either queues itself when delay is 1 or more,
  // or runs now. Operands of -1000000 (blend mode 15, colour with bit 24) leave their property unchanged.
  void StartMove(int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t blend, int32_t duration,
                 int32_t zoomX, int32_t zoomY, int32_t angle, int32_t colour, int32_t delay, int32_t relative);
  // The four corners top-left, top-right, bottom-left, bottom-right; a string or window picture moves by its
  // first corner instead.
  void StartMoveExtended(const int32_t (&cornerX)[4], const int32_t (&cornerY)[4], int32_t pattern,
                         int32_t opacity, int32_t blend, int32_t duration, int32_t zoomX, int32_t zoomY,
                         int32_t angle, int32_t colour, int32_t delay, int32_t relative);
  // Fades out over `frames` towards the colour; 0 frames erases at once.
  void Erase(int32_t frames, int32_t delay, int32_t colour);
  // One property of the picture for the picture queries: 0 X, 1 Y, 2 width, 3 height, 4 pattern, 5 opacity,
  // 6 angle, 7 zoom, 8 mouse over, 9 shown, 10 text finished, 11 and 12 zoom X and Y, 13-20 the corners,
  // 21 movie position, 22 movie length (ms); -1 for any other kind or one that does not apply.
  int32_t GetInfo(int32_t kind);
  // Whether game-screen point (x, y) lies on the picture as it was last drawn or measured: the rotated rectangle
  // or the four corners' triangles from version 230, else the bounding box (GetInfo kind 8 at the mouse).
  bool IsUnderPoint(double x, double y) const;

  // The per-frame step (runtime/picture_table/picture_update.cpp): delayed commands, text reveal, effect
  // counters, pattern animation, movie, and the move's or erase's frames.
  void Update();

  // Draws the picture for this frame (runtime/picture_table/picture_draw.cpp). Without `draw` only the drawn
  // rectangle, corners and map-loop offsets are computed and stored.
  void Draw(uint8_t draw);

  // The effects (runtime/picture_table/picture_effects.cpp). kind 0 to 27 of the picture effect command with its
  // three values and its length in frames (1/60 s).
  void ApplyEffect(int32_t kind, int32_t a, int32_t b, int32_t c, int32_t frames);
  // Gives the picture a private copy of its image and cells for the filters to change, unless it has one.
  void MakeFilterCopy();
  // One filter record [kind, a, b, c, n] applied to the picture's image.
  void ApplyFilter(const std::vector<int32_t>& filter);
  // The picture watch log's line for kind 0 "New", 1 "Move" or 2 "Delete"; empty when the picture is not watched.
  std::string MakeWatchLine(int32_t kind) const;
};

// The value of a picture operand that leaves its property unchanged.
inline constexpr int32_t kPictureValueUnchanged = -1000000;
