// Drawing key-input handles, the IME composition and the candidate window.
#include "library/input/key_input_draw.h"

#include "library/core/log.h"
#include "library/core/tracked_memory.h"
#include "library/core/winapi_table.h"
#include "library/input/ime.h"
#include "library/input/key_input.h"
#include "library/window/window.h"
#include "library/window/window_style.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Draws key-input handles, the IME's composition and its candidate list through the replaceable
// KeyInputDrawCalls table, whose defaults report an empty area and draw nothing. Each drawing call
// builds a Frame (font, line height, clip area, scale) and lays text out into Cells, breaking at
// line feeds and wrapping at the area's right edge. It then paints backgrounds, text and the
// cursor cell by cell, using colours from the Ime.colors slots. DrawKeyInputText scrolls the
// handle's firstShown so the cursor stays visible; for the active handle it also moves the system
// IME's window to the cursor and draws the composition there. DrawIMEComposition adds clause
// underlines and, on request, the candidate window, whose page it reports back to the IME.
#define IMM32(name) WINAPI_FN(imm32, name)

namespace {

int DefaultFont() { return -2; }
int DefaultFontSize(int) { return 16; }
int EmptyArea(RECT* area) {
  if (area) *area = RECT{0, 0, 0, 0};
  return 0;
}
uint32_t PackedColor(int r, int g, int b) {
  return (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF);
}
int NoBox(int, int, int, int, uint32_t, int) { return 0; }
int NoString(int, int, const char16_t*, int, uint32_t, uint32_t, int) { return 0; }
int NoScaledString(int, int, double, double, const char16_t*, int, uint32_t, uint32_t, int) { return 0; }

// ResetKeyInputDrawCalls copies this table back. PackedColor keeps only the low byte of each
// component, so a red of 300 becomes 44.
constexpr KEY_INPUT_DRAW_CALLS kDefaultDrawCalls{
    DefaultFont, DefaultFontSize, EmptyArea, PackedColor, NoBox, NoString, NoScaledString, FixedAdvanceStringWidth,
};

// Colour slots.
enum : int {
  // The slot numbers index Ime.colors and Ime.colorOn and follow the order of kDefaults in
  // SetDefaultKeyInputColors.
  kText = 0,
  kTextEdge = 1,
  kCursor = 2,
  kSelectedEdge = 3,
  kSelectionBack = 4,
  kSelectedText = 5,
  kCompText = 6,
  kCompEdge = 7,
  kCompBack = 8,
  kCompCursor = 9,
  kClauseLine = 10,
  kConvText = 11,
  kConvEdge = 12,
  kConvBack = 13,
  kCandText = 14,
  kCandEdge = 15,
  kCandSelText = 16,
  kCandSelEdge = 17,
  kCandHighlight = 18,
  kCandFrame = 19,
  kCandBack = 20,
  kKept21 = 21,
  kKept22 = 22,
};

int UnitsAt(const char16_t* text, int length, int i) {
  return i + 1 < length && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]) ? 2 : 1;
}

// What every drawing step shares: font, line height, area and the scale.
struct Frame {
  int font;
  int fontSize;
  int lineHeight;
  RECT area;
  int scaled;
  double sx;
  double sy;
};

bool MakeFrame(int scaled, double sx, double sy, Frame* f) {
  f->font = KeyInputDrawCalls.GetDefaultFontHandle();
  f->fontSize = KeyInputDrawCalls.GetFontSize(f->font);
  if (f->fontSize <= 0) return false;
  f->scaled = scaled;
  f->sx = scaled ? sx : 1.0;
  f->sy = scaled ? sy : 1.0;
  // Line height is the scaled font size plus three pixels per whole tenth of the size: font size
  // 16, unscaled, gives 16 + 1 x 3 = 19.
  f->lineHeight = static_cast<int>(f->fontSize * f->sy) + (f->fontSize / 10) * 3;
  f->area = RECT{0, 0, 0, 0};
  KeyInputDrawCalls.QueryDrawClipRect(&f->area);
  // An empty or inverted clip area fails the frame, and the callers then return -1.
  return f->area.right > f->area.left && f->area.bottom > f->area.top;
}

int WidthOf(const Frame& f, const char16_t* text, int units) {
  int w = KeyInputDrawCalls.GetStringWidthW(text, units, f.font);
  // A scaled width is the font's width times sx, truncated.
  return f.scaled ? static_cast<int>(w * f.sx) : w;
}

void DrawText(const Frame& f, int x, int y, const char16_t* text, int units, uint32_t color, uint32_t edge) {
  if (f.scaled) KeyInputDrawCalls.DrawScaledStringW(x, y, f.sx, f.sy, text, units, color, edge, f.font);
  else KeyInputDrawCalls.DrawStringW(x, y, text, units, color, edge, f.font);
}

// One laid-out character: its first unit, its units, its pen position and width.
struct Cell {
  int index;
  int units;
  int x;
  int y;
  int width;
};

// Lays out text[from, length) from (x, y): a line feed (zero width) and a character that would pass the area's
// right edge start a new line at the area's left. The pen after the last character is returned in *endX, *endY.
std::vector<Cell> Layout(const Frame& f, const char16_t* text, int from, int length, int x, int y, int* endX, int* endY) {
  std::vector<Cell> cells;
  for (int i = from; i < length;) {
    int units = UnitsAt(text, length, i);
    // A line feed gets a zero-width cell of its own, so a cursor lookup by index still finds it,
    // and it moves the pen to the next line.
    if (text[i] == u'\n') {
      cells.push_back(Cell{i, 1, x, y, 0});
      x = f.area.left;
      y += f.lineHeight;
      i += 1;
      continue;
    }
    int w = WidthOf(f, text + i, units);
    // Wrapping also needs x to be past the left edge, so a character wider than the whole area is
    // placed alone on a line instead of wrapping forever.
    if (x + w > f.area.right && x > f.area.left) {
      x = f.area.left;
      y += f.lineHeight;
    }
    cells.push_back(Cell{i, units, x, y, w});
    x += w;
    i += units;
  }
  *endX = x;
  *endY = y;
  return cells;
}

// The pen position of unit `index` in a layout (the end when it lies past the last cell).
void PositionOf(const std::vector<Cell>& cells, int index, int endX, int endY, int* x, int* y) {
  // A match needs the index of a cell's first unit; an index inside a pair or past the text falls
  // back to the pen's end.
  for (const Cell& c : cells) {
    if (c.index == index) {
      *x = c.x;
      *y = c.y;
      return;
    }
  }
  *x = endX;
  *y = endY;
}

// Tells the system's IME where the cursor is drawn (client co-ordinates), so that its own windows follow it.
void FollowCursorWithSystemIme(const Frame& f, int x, int y) {
  if (!Ime.on) return;
  double rx = 1.0, ry = 1.0;
  // Drawing co-ordinates are multiplied by the window's scale rate to get client co-ordinates; a
  // rate that is not positive counts as 1.
  GetWindowScaleRate(&rx, &ry);
  if (rx <= 0) rx = 1.0;
  if (ry <= 0) ry = 1.0;
  RECT r{static_cast<LONG>(x * rx), static_cast<LONG>(y * ry), static_cast<LONG>((x + 2) * rx),
         static_cast<LONG>((y + f.lineHeight) * ry)};
  // An unchanged rectangle skips the IME call. The rectangle is stored only after the IME accepts
  // it, so a failed call is tried again on the next frame.
  if (r.left == Ime.lastCursorRect.left && r.top == Ime.lastCursorRect.top && r.right == Ime.lastCursorRect.right &&
      r.bottom == Ime.lastCursorRect.bottom) {
    return;
  }
  HWND window = GetMainWindowHwnd();
  auto getContext = IMM32(ImmGetContext);
  auto setWindow = IMM32(ImmSetCompositionWindow);
  if (!window || !getContext || !setWindow) return;
  HIMC context = getContext(window);
  if (!context) return;
  COMPOSITIONFORM form{CFS_RECT, POINT{r.left, r.top}, r};
  if (setWindow(context, &form)) Ime.lastCursorRect = r;
  if (auto release = IMM32(ImmReleaseContext)) release(window, context);
}

// The candidate strings of the list, with bounds checked against its byte size.
bool CandidateText(int index, std::u16string* out) {
  const CANDIDATELIST* list = Ime.candidates;
  const size_t bytes = static_cast<size_t>(Ime.candidateBytes);
  // The offsets array begins where CANDIDATELIST's one-element dwOffset starts. Index i needs its
  // four bytes inside candidateBytes, and each offset counts from the start of the list.
  const size_t offsetsAt = sizeof(CANDIDATELIST) - sizeof(DWORD);
  if (!list || index < 0 || offsetsAt + 4 * (static_cast<size_t>(index) + 1) > bytes) return false;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(list);
  DWORD offset;
  // memcpy reads offsets and units without depending on the list's alignment.
  std::memcpy(&offset, base + offsetsAt + 4 * static_cast<size_t>(index), 4);
  out->clear();
  // Units are read only while both of their bytes lie inside the list.
  for (size_t at = offset; at + 1 < bytes; at += 2) {
    char16_t c;
    std::memcpy(&c, base + at, 2);
    if (c == 0) return true;
    out->push_back(c);
  }
  return false;  // no terminator inside the list
}

std::u16string Number(int value) {
  std::u16string s;
  std::string n = std::to_string(value);
  for (char c : n) s.push_back(static_cast<char16_t>(c));
  return s;
}

void DrawCandidateWindow(const Frame& f, int pageSize, int compX, int compLineY) {
  const CANDIDATELIST* list = Ime.candidates;
  const size_t offsetsAt = sizeof(CANDIDATELIST) - sizeof(DWORD);
  if (!list || static_cast<size_t>(Ime.candidateBytes) < offsetsAt || list->dwCount == 0) return;
  // The count is capped and the selection clamped into it, so the page arithmetic below stays in
  // range.
  int count = static_cast<int>(std::min<DWORD>(list->dwCount, 0x100000));
  int selection = static_cast<int>(std::min<DWORD>(list->dwSelection, static_cast<DWORD>(count - 1)));
  const int areaHeight = f.area.bottom - f.area.top;
  // The page shrinks until its candidates, the counter line and two-thirds of a line of padding
  // fit the area. With line height 19, area height 100 and page size 5, the sizes go 126, 107 and
  // then 88, so three candidates show.
  int n = pageSize < 1 ? 1 : pageSize;
  while (n > 1 && (n + 1) * f.lineHeight + f.lineHeight * 2 / 3 > areaHeight) --n;
  // Pages align to multiples of n: selection 7 with n 3 starts the page at 6, numbered 1 to 3 on
  // screen, and the counter reads 8/count.
  int pageStart = selection - selection % n;
  std::vector<std::u16string> lines;
  for (int i = pageStart; i < pageStart + n && i < count; ++i) {
    std::u16string text;
    CandidateText(i, &text);
    lines.push_back(Number(i - pageStart + 1) + u":" + text);
  }
  lines.push_back(Number(selection + 1) + u"/" + Number(count));
  int widest = 0;
  for (const std::u16string& l : lines) widest = std::max(widest, WidthOf(f, l.data(), static_cast<int>(l.size())));
  const int pad = f.lineHeight / 3;
  int width = widest + f.lineHeight * 2 / 3;
  int height = static_cast<int>(lines.size()) * f.lineHeight + f.lineHeight * 2 / 3;
  int x = compX;
  // The window goes one and a half lines below the composition's line. If that passes the bottom,
  // it goes half a line above, or failing that against the bottom edge, and it is shifted left to
  // fit the right edge.
  int y = compLineY + f.lineHeight + f.lineHeight / 2;
  if (y + height > f.area.bottom) {
    int above = compLineY - f.lineHeight / 2 - height;
    y = above >= f.area.top ? above : f.area.bottom - height;
  }
  if (x + width > f.area.right) x = f.area.right - width;
  KeyInputDrawCalls.PaintBox(x, y, x + width, y + height, Ime.colors[kCandBack], 1);
  KeyInputDrawCalls.PaintBox(x, y, x + width, y + height, Ime.colors[kCandFrame], 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    int lineY = y + pad + static_cast<int>(i) * f.lineHeight;
    // The last line is the counter, which is never highlighted.
    bool selected = i + 1 < lines.size() && pageStart + static_cast<int>(i) == selection;
    if (selected && Ime.colorOn[kCandHighlight]) {
      KeyInputDrawCalls.PaintBox(x + 1, lineY, x + width - 1, lineY + f.lineHeight, Ime.colors[kCandHighlight], 1);
    }
    DrawText(f, x + pad, lineY, lines[i].data(), static_cast<int>(lines[i].size()),
             Ime.colors[selected ? kCandSelText : kCandText], Ime.colors[selected ? kCandSelEdge : kCandEdge]);
  }
  HWND window = GetMainWindowHwnd();
  auto getContext = IMM32(ImmGetContext);
  auto notify = IMM32(ImmNotifyIME);
  if (window && getContext && notify) {
    if (HIMC context = getContext(window)) {
      // The IME is told the page size and start that were actually drawn, so its own paging keys
      // step through the same pages.
      notify(context, NI_SETCANDIDATE_PAGESIZE, 0, static_cast<DWORD>(n));
      notify(context, NI_SETCANDIDATE_PAGESTART, 0, static_cast<DWORD>(pageStart));
      if (auto release = IMM32(ImmReleaseContext)) release(window, context);
    }
  }
}

}  // namespace

KEY_INPUT_DRAW_CALLS KeyInputDrawCalls = kDefaultDrawCalls;

void ResetKeyInputDrawCalls() { KeyInputDrawCalls = kDefaultDrawCalls; }

int FixedAdvanceStringWidth(const char16_t* text, int units, int font) {
  // A character counts half the font size when it is below 0x80 or in 0xFF61 to 0xFF9F, and the
  // full size otherwise; a surrogate pair counts once. With size 16, "Ab" measures 16.
  int size = KeyInputDrawCalls.GetFontSize(font);
  if (size <= 0 || !text) return 0;
  int width = 0;
  for (int i = 0; i < units;) {
    char16_t c = text[i];
    bool half = c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F);
    width += half ? size / 2 : size;
    i += UnitsAt(text, units, i);
  }
  return width;
}

void SetDefaultKeyInputColors() {
  static const int kDefaults[kKeyInputColorSlots][3] = {
      {255, 255, 255}, {0, 0, 0},     {255, 255, 255}, {0, 0, 0},       {128, 128, 128}, {255, 255, 255},
      {0, 0, 0},       {0, 0, 0},     {255, 255, 0},   {0, 255, 255},   {255, 255, 255}, {0, 0, 0},
      {0, 0, 0},       {255, 0, 0},   {255, 255, 255}, {0, 0, 0},       {255, 0, 0},     {0, 0, 0},
      {0, 0, 0},       {255, 255, 0}, {0, 0, 0},       {255, 255, 20},  {0, 0, 0},
  };
  for (int i = 0; i < kKeyInputColorSlots; ++i) {
    Ime.colors[i] = KeyInputDrawCalls.GetColorCode(kDefaults[i][0], kDefaults[i][1], kDefaults[i][2]);
    Ime.colorOn[i] = 1;
  }
  // The composition edge, converted-text edge and candidate highlight start off, so those edges
  // fall back to their background colours and no highlight box is painted.
  Ime.colorOn[kCompEdge] = Ime.colorOn[kConvEdge] = Ime.colorOn[kCandHighlight] = 0;
}

int SetKeyInputColors(const int64_t (&pairs)[17]) {
  // Pairs are numbered from 1. A value of -1 means not given; any other value keeps its low 32
  // bits as the colour.
  auto given = [&](int pair) { return pairs[pair - 1] != -1; };
  auto color = [&](int pair) { return static_cast<uint32_t>(static_cast<uint64_t>(pairs[pair - 1]) & 0xFFFFFFFFu); };
  auto set = [&](int slot, int pair) {
    if (given(pair)) Ime.colors[slot] = color(pair);
  };
  // setOr slots fall back to a fixed colour when not given, while set slots keep whatever colour
  // they had.
  auto setOr = [&](int slot, int pair, int r, int g, int b) {
    Ime.colors[slot] = given(pair) ? color(pair) : KeyInputDrawCalls.GetColorCode(r, g, b);
  };
  set(kText, 1);
  set(kCandText, 1);
  set(kTextEdge, 8);
  set(kCandEdge, 8);
  set(kCursor, 2);
  setOr(kSelectedEdge, 14, 0, 0, 0);
  setOr(kSelectionBack, 15, 128, 128, 128);
  setOr(kSelectedText, 13, 255, 255, 255);
  set(kCompText, 16);
  // Giving pair 17 also turns the composition edge on; nothing here turns it off again.
  if (given(17)) {
    Ime.colors[kCompEdge] = color(17);
    Ime.colorOn[kCompEdge] = 1;
  }
  set(kCompBack, 3);
  set(kCompCursor, 4);
  set(kClauseLine, 5);
  set(kConvBack, 6);
  set(kCandSelText, 6);
  set(kCandSelEdge, 9);
  // Without pair 11, the candidate frame follows the composition background, but only when pair 3
  // was given.
  if (given(11)) Ime.colors[kCandFrame] = color(11);
  else if (given(3)) Ime.colors[kCandFrame] = Ime.colors[kCompBack];
  setOr(kCandBack, 12, 0, 0, 0);
  set(kKept21, 7);
  set(kKept22, 10);
  return 0;
}

int DrawKeyInputText(int x, int y, int scaled, double sx, double sy, int handle, int drawCandidates) {
  KEY_INPUT_RECORD* r = GetKeyInputRecord(handle);
  if (!r || r->finished) return -1;
  Frame f;
  if (!MakeFrame(scaled, sx, sy, &f)) return -1;
  // The origin is clamped to the clip area's top-left corner.
  x = std::max<int>(x, f.area.left);
  y = std::max<int>(y, f.area.top);
  const bool active = GetActiveKeyInputHandle() == handle;

  // Scrolling: first shown goes back to the cursor when the cursor is before it, and forward one character at a
  // time while the cursor's line lies below the area.
  if (r->firstShown > r->length) r->firstShown = r->length;
  if (r->cursor < r->firstShown) r->firstShown = r->cursor;
  std::vector<Cell> cells;
  int endX = x, endY = y, cursorX = x, cursorY = y;
  for (;;) {
    cells = Layout(f, r->text, r->firstShown, r->length, x, y, &endX, &endY);
    PositionOf(cells, r->cursor, endX, endY, &cursorX, &cursorY);
    // Each step lays the text out again, starting one character later. The loop ends when the
    // cursor's line fits above the bottom or first shown has reached the cursor.
    if (cursorY + f.lineHeight <= f.area.bottom || r->firstShown >= r->cursor) break;
    r->firstShown += UnitsAt(r->text, r->length, r->firstShown);
  }

  const bool selection = r->selectionStart >= 0 && r->selectionEnd >= 0 && r->selectionStart != r->selectionEnd;
  const int lo = std::min(r->selectionStart, r->selectionEnd), hi = std::max(r->selectionStart, r->selectionEnd);
  for (const Cell& c : cells) {
    // Cells come in reading order and their y never decreases, so the first cell below the area
    // ends the drawing.
    if (c.y >= f.area.bottom) break;
    if (r->text[c.index] == u'\n') continue;
    // The selection covers unit indexes lo to hi - 1, the same half-open range DeleteSelection
    // removes.
    if (selection && c.index >= lo && c.index < hi) {
      KeyInputDrawCalls.PaintBox(c.x, c.y, c.x + c.width, c.y + f.lineHeight, Ime.colors[kSelectionBack], 1);
      DrawText(f, c.x, c.y, r->text + c.index, c.units, Ime.colors[kSelectedText], Ime.colors[kSelectedEdge]);
    } else {
      DrawText(f, c.x, c.y, r->text + c.index, c.units, Ime.colors[kText], Ime.colors[kTextEdge]);
    }
  }
  // Only the active handle shows a cursor, moves the IME's window and draws the composition, which
  // starts at the cursor with a candidate page of five.
  if (active) {
    KeyInputDrawCalls.PaintBox(cursorX, cursorY, cursorX + 2, cursorY + f.lineHeight, Ime.colors[kCursor], 1);
    FollowCursorWithSystemIme(f, cursorX, cursorY);
    DrawIMEComposition(cursorX, cursorY, scaled, sx, sy, 5, drawCandidates);
  }
  return 0;
}

int DrawKeyInputTextWithCursor(int x, int y, int handle, int drawCandidates) {
  return DrawKeyInputText(x, y, 0, 1.0, 1.0, handle, drawCandidates);
}

int DrawIMEComposition(int x, int y, int scaled, double sx, double sy, int pageSize, int drawCandidates) {
  if (Ime.composition[0] == 0) return 0;
  Frame f;
  if (!MakeFrame(scaled, sx, sy, &f)) return -1;
  // The composition is read up to its terminator but never past kImeCompositionUnits.
  int length = 0;
  while (length < kImeCompositionUnits && Ime.composition[length] != 0) ++length;
  const size_t cellBytes = sizeof(Cell) * static_cast<size_t>(length);
  void* buffer = TrackedAlloc(cellBytes, __FILE__, __LINE__);
  if (!buffer) {
    LogWriteFormatUTF16LE(u"IME文字列描画情報を格納するメモリ領域の確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                          static_cast<int>(cellBytes));
    return -1;
  }
  int endX = x, endY = y;
  std::vector<Cell> laid = Layout(f, Ime.composition, 0, length, x, y, &endX, &endY);
  Cell* cells = static_cast<Cell*>(buffer);
  const int cellCount = static_cast<int>(laid.size());
  std::copy(laid.begin(), laid.end(), cells);
  // Attribute 1 marks a unit that is being converted; units past attributeCount count as
  // unconverted.
  auto converted = [&](const Cell& c) { return c.index < Ime.attributeCount && Ime.attributes[c.index] == 1; };

  for (int i = 0; i < cellCount; ++i) {
    const Cell& c = cells[i];
    const bool conv = converted(c);
    KeyInputDrawCalls.PaintBox(c.x, c.y, c.x + c.width, c.y + f.lineHeight, Ime.colors[conv ? kConvBack : kCompBack], 1);
    // When an edge slot is off, the background colour is used as the edge, so the edge blends in.
    uint32_t edge = conv ? Ime.colors[Ime.colorOn[kConvEdge] ? kConvEdge : kConvBack]
                         : Ime.colors[Ime.colorOn[kCompEdge] ? kCompEdge : kCompBack];
    DrawText(f, c.x, c.y, Ime.composition + c.index, c.units, Ime.colors[conv ? kConvText : kCompText], edge);
  }

  // The cursor counts characters; past the last cell it stands at the pen's end.
  int curX = endX, curY = endY;
  // compositionCursor indexes cells, which are characters, not units.
  if (Ime.compositionCursor >= 0 && Ime.compositionCursor < cellCount) {
    curX = cells[Ime.compositionCursor].x;
    curY = cells[Ime.compositionCursor].y;
  }
  // The composition cursor is drawn only while a candidate list exists.
  if (Ime.candidates) {
    KeyInputDrawCalls.PaintBox(curX, curY, curX + 2, curY + f.lineHeight, Ime.colors[kCompCursor], 1);
  }

  // Clause underlines, one per line a clause runs over.
  const int margin = std::max(1, f.fontSize / 20);
  // clauses holds clauseCount boundaries as unit indexes, so clause k runs from boundary k up to
  // boundary k + 1, and it is underlined once for each line it spans.
  for (int k = 0; k + 1 < Ime.clauseCount; ++k) {
    int from = Ime.clauses[k], to = Ime.clauses[k + 1];
    bool beingConverted = false;
    int segX1 = 0, segX2 = 0, segY = 0;
    bool open = false;
    auto flush = [&] {
      if (!open) return;
      // A clause containing any converted unit gets a thicker line: font size 16 gives 3 pixels
      // instead of 1, with a margin of 1 pixel at each end.
      int h = std::max(1, (beingConverted ? 2 : 1) * f.fontSize / 10);
      // A segment no wider than four margins gets no underline.
      if (segX2 - segX1 > 4 * margin) {
        KeyInputDrawCalls.PaintBox(segX1 + margin, segY + f.lineHeight - h, segX2 - margin, segY + f.lineHeight,
                                   Ime.colors[kClauseLine], 1);
      }
      open = false;
    };
    for (int i = 0; i < cellCount; ++i) {
      if (cells[i].index >= from && cells[i].index < to && converted(cells[i])) beingConverted = true;
    }
    for (int i = 0; i < cellCount; ++i) {
      const Cell& c = cells[i];
      if (c.index < from || c.index >= to) continue;
      if (open && c.y != segY) flush();
      if (!open) {
        open = true;
        segX1 = c.x;
        segY = c.y;
      }
      segX2 = c.x + c.width;
    }
    flush();
  }

  // The cursor's line is kept before the cell buffer is freed, and the candidate window is then
  // placed from it.
  const int cursorLineY = curY;
  TrackedFree(buffer);
  if (drawCandidates) DrawCandidateWindow(f, pageSize, curX, cursorLineY);
  return 0;
}
