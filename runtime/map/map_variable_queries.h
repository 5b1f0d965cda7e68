// What the variable operation+ and the string operation ask of the map and its characters: a character's
// attributes, the tile, tag, passability, event and autotile at a position, the map event under the mouse, and
// the names and graphics of the map events and the tile set. Every answer stays defined with no map loaded.
#pragma once

#include <cstdint>
#include <string>

// Attribute 0-22 of the character with this ID (other attributes 0); false when there is no such character.
bool QueryCharacterAttribute(int32_t characterId, int32_t attribute, int32_t& value);
// Position query 0-19 at (x, y), in half cells or in tiles (20 and above give 0).
int32_t QueryMapPosition(int32_t x, int32_t y, bool halfCells, int32_t query);
// The smallest ID of the map events under game-screen pixel (x, y), -1 when none.
int32_t MapEventUnderPoint(int32_t x, int32_t y);
// The tile index as games older than the newer numbering see it.
int32_t OlderTileNumber(int32_t index);
// The map event of the current map's name table, -1 when none; the name of the last event with this ID.
int32_t MapEventIdByName(const std::string& name);
bool MapEventName(int32_t eventId, std::string& name);
// The graphic of the event at position `index` of the event list: "<TILE>" and the chip number + 32, or the
// graphic file name followed by each overlay name after a line feed.
bool MapEventGraphicText(int32_t index, std::string& text);
// The player stands between two cells; the answer is also kept as its moving flag.
bool PlayerBetweenCells();
