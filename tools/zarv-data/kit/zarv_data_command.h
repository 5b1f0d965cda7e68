// The zarv-data command line as a function, so that tests run it in their own process.
//   unscramble FILE [-k KIND] [-o OUT]   descrambles the body (the header is kept)
//   scramble FILE [-k KIND] [-o OUT]     scrambles the body again with the header's seeds
//   verify FILE [-k KIND]                reports the envelope and tests the checksum over the whole body
//   dump-db BASE                         lists the types, items and rows of BASE.dat + BASE.project
//   dump GAMEFOLDER                      lists what the runtime's loaders read from the game (loose or archived)
//   make-game SOURCE.json GAMEFOLDER     builds a game folder from its readable source (game_source.h)
// KIND is map, basic, database, common, tileset or save; by default it follows the file's name. Without -o the
// file is rewritten in place. Gives the exit status: 0 done, 1 failed, 2 wrong arguments.
#pragma once

#include <string>
#include <vector>

int ZarvDataCommand(const std::vector<std::string>& args);
