// Images that the test game's source describes instead of shipping: grids of cells painted in a few colours,
// written as PNG through the library's own writer (as a 24-bit BMP when the file's name ends in ".bmp").
//
// {"file": "Data/MapChip/base.png", "width": 256, "height": 160, "cell": [32, 32],
//  "colors": ["#RRGGBB" | "#AARRGGBB" | "", ...], "shape": "box" | "oval" | "shadow" | "figure" | "window" | "arrow"}
// Cell i (row by row) takes colors[i % count]: "" leaves it transparent, a box fills the cell and draws its edge
// darker, an oval fills the ellipse inside the cell, a shadow the flat ellipse across the cell's width in its
// lowest quarter (where a character's feet stand). Each painted cell carries a light mark whose place follows
// its index, so that neighbouring cells of one colour (animation frames, directions) still differ.
// The drawn forms take their colours by role instead: a figure draws a person in every cell of a character sheet
// (rows facing down, left, right, up; the middle column standing, the outer ones walking) in clothes, hair and
// trousers; a window draws the whole image as a window skin of 3 x 3 cells (fill, border, the line inside it); an
// arrow draws a wait cursor's triangle in each cell, a pixel lower in every other one.
#pragma once

#include <string>

#include "tools/zarv-data/kit/json_value.h"

// Writes the image below `gameFolder`; false with `error` for a bad description or a failed write.
bool WriteGeneratedImage(const JsonValue& source, const std::string& gameFolder, std::string& error);
