// Builds a game folder from a readable JSON source: "Game.dat", the three databases (the start databases, with
// the map list in the system database's map settings), "CommonEvent.dat", "TileSetData.dat", the map files, and
// when asked ".common" files and an archive key file.
//
// {
//   "utf8": true,                                  texts of every data file (false: code page 932)
//   "basic": {"bytes": {"21": 1}, "values": {"16": 640}, "texts": {"0": "タイトル"}},   overrides by index
//   "tileSets": [{"name": "", "files": ["chips.png"], "tags": [0], "flags": [0]}],
//   "commonEvents": [{"name": "", "conditionFlags": 1, "conditionVariable": 2000000, "conditionValue": 0,
//                     "returnSlot": -1, "commands": [COMMAND...]}],
//   "commonFiles": [{"file": "Data/Event/more.common", "commonEvents": [...]}],   ".common" files to import
//   "keyFile": {"file": "Game.pak", "key": "...", "extension": 2, "seed": 90},    an archive key file
//   "databases": {"system": [TYPE...], "variable": [TYPE...], "user": [TYPE...]},   types added to the start
//                                                  system database, and the variable and user databases' types
//                                                  (instead of their empty ones)
//   "images": [IMAGE...],   generated PNG graphics (see generated_images.h), or with "cellWidth" and no "cell"
//               {"file": "MapChip/chips.bmp", "width": 256, "height": 128, "cellWidth": 32, "cellHeight": 32,
//               "seed": 1}: 24-bit BMPs of coloured cells below "Data/"
//   "maps": [{"file": "MapData/Map000.mps", "name": "", "tileSet": 0, "width": 20, "height": 15,
//             "fill": [v0, v1, v2], "areas": [[layer, x, y, width, height, value]...],
//             "tiles": [[layer, x, y, value]...],   rectangles of one value, then single cells over them
//             "music": 0, "backgroundSound": -1,     rows of the BGM and BGS lists played on entering the map
//                                                  (-1 stops, -2 or absent leaves what plays)
//             "events": [{"id": 0, "name": "", "x": 0, "y": 0, "pages": [PAGE...]}]}]
//   "sounds": [SOUND...]    sound files made at build time and the sound lists naming them (game_sounds.h)
// }
// PAGE: {"graphic": "", "tileChip": -1, "direction": 2, "pattern": 1, "opacity": 255, "blendMode": 0,
//        "trigger": 0, "conditions": [[op, left, right]...], "route": ROUTE, "commands": [COMMAND...],
//        "extra": [b0, b1, b2]}
// TYPE: {"number": 7, "name": "", "items": [["name", "int" | "text"]...], "rows": [["data name", cell...]]}
// COMMAND: {"args": [code, ...], "indent": 0, "texts": ["..."], "route": ROUTE}
// ROUTE: {"moveType": 0, "animSpeed": 3, "moveSpeed": 3, "moveFrequency": 3, "flags": 3, "routeOptions": 2,
//         "commands": [{"code": 1, "args": [], "text": ""}]}
// Map i is row i of the system database's type 0, whose string item 0 names its file (items 1 and 2 its music and
// background sound, when some map names one). Map files lie below "Data/";
// ".common" and key files below the game folder. No path may leave its folder.
#pragma once

#include <string>

#include "tools/zarv-data/kit/json_value.h"

// Writes the game below `gameFolder` (its "Data/" folder); false with `error` when the source is not usable or a
// file cannot be written.
bool BuildGameFromSource(const JsonValue& source, const std::string& gameFolder, std::string& error);
// zarv-data make-game SOURCE GAMEFOLDER: 0 done, 1 failed.
int RunMakeGameCommand(const std::string& sourcePath, const std::string& gameFolder);
