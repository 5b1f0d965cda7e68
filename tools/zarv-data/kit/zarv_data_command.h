// The zarv-data command line as a function, so that tests run it in their own process.
//   unscramble FILE [-k KIND] [-o OUT]   descrambles the body (the header is kept)
//   scramble FILE [-k KIND] [-o OUT]     scrambles the body again with the header's seeds
//   verify FILE [-k KIND]                reports the envelope and tests the checksum over the whole body
//   dump-db BASE                         lists the types, items and rows of BASE.dat + BASE.project
//   dump GAMEFOLDER                      lists what the runtime's loaders read from the game (loose or archived)
//   dump-common FILE [-i FIRST]          lists what importing a ".common" file from index FIRST (default 0) gives
//   dump-key KEYFILE                     lists an archive key file: seed, extension, key, its offsets, check byte
//   make-game SOURCE.json GAMEFOLDER     builds a game folder from its readable source (game_source.h)
// KIND is map, basic, database, common, tileset or save; by default it follows the file's name. Without -o the
// file is rewritten in place. The dump commands only read, and print UTF-8 (texts in the game's character set
// converted, move-route texts too; bytes that are no UTF-8 as \xHH). Gives the exit status: 0 done, 1 failed,
// 2 wrong arguments.
#pragma once

#include <string>
#include <vector>

int ZarvDataCommand(const std::vector<std::string>& args);
