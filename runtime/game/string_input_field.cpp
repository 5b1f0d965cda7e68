#include "runtime/game/string_input_field.h"

#include "library/font/default_font.h"
#include "library/image/color_code.h"
#include "library/input/key_input_draw.h"
#include "runtime/data/database_model.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/system_variables.h"
#include "runtime/map/map_state.h"
#include "runtime/picture/system_state.h"
#include "runtime/services/runtime_globals.h"

#include <algorithm>

namespace {

// System-database type 12 holds the string input's colours in rows 10 (text), 11 (cursor) and 12 (marked text),
// each as red, green and blue in items 0 to 2.
constexpr int32_t kColourType = 12;
constexpr int32_t kTextRow = 10, kCursorRow = 11, kMarkRow = 12;
// System variables: the field's position in game pixels and its font style.
constexpr int32_t kFieldX = 40, kFieldY = 41, kFontStyle = 42;

// A drawing step's read: a game without these rows draws black, and no event command is blamed for the reads.
int64_t RowColour(int32_t row) {
  auto item = [&](int32_t n) { return std::max(GetDatabaseInt(SystemDatabase, kColourType, row, n), 0); };
  return ReadDatabaseQuietly([&] { return static_cast<int64_t>(GetColorCode(item(0), item(1), item(2))); });
}

// The font style setting as the library's font type; -1 leaves the type as it is.
int FontTypeOfStyle(int32_t style) {
  switch (style) {
    case 0: return 0;    // plain
    case 1: return 34;   // anti-aliased 8 x 8
    case 2: return 1;    // edged
    case 3: return 35;   // anti-aliased 8 x 8 with edge
    default: return -1;
  }
}

}  // namespace

StringInputFieldCalls LibraryStringInputFieldCalls() {
  return {SetKeyInputColors, SetDefaultFontType, DrawKeyInputTextWithCursor};
}

StringInputFieldCalls StringInputFieldDraw = LibraryStringInputFieldCalls();

void DrawStringInput(const Game_EventInterpreter& interpreter) {
  const Game_EventInterpreter* deepest = &interpreter;
  while (!deepest->children.empty()) deepest = &deepest->children.front();
  if (deepest->stringInputHandle == 0) return;
  const int64_t text = RowColour(kTextRow), cursor = RowColour(kCursorRow), mark = RowColour(kMarkRow);
  const int64_t colours[17] = {text, text, cursor, text, mark, text, mark, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1};
  StringInputFieldDraw.setKeyInputColors(colours);
  const int fontType = FontTypeOfStyle(GetSystemVariable(kFontStyle));
  if (fontType >= 0) StringInputFieldDraw.setDefaultFontType(fontType);
  StringInputFieldDraw.drawKeyInputTextWithCursor(GetSystemVariable(kFieldX) * ScreenScale,
                                                  GetSystemVariable(kFieldY) * ScreenScale,
                                                  deepest->stringInputHandle, 1);
}

void DrawStringInputs() {
  DrawStringInput(SystemState.mainInterpreter);
  for (const Game_ParallelCommonEvent& parallel : MapState.parallelCommonEvents) {
    if (!parallel.interpreters.empty()) DrawStringInput(parallel.interpreters.front());
  }
  for (const Game_Event& event : MapState.events) {
    if (!event.interpreters.empty()) DrawStringInput(event.interpreters.front());
  }
}
