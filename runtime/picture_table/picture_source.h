// Picture sources: a picture's whole-image graph and its cells, from an image or movie file below the data
// folder or from one of the system state's two screen captures ("<MAP_SCREENSHOT>", "<SCREENSHOT>").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Game_PictureEntry;

// Gives the picture the source `name` cut into splitX x splitY cells, through the picture file cache: a name
// loaded before with the same split counts costs no file access. True when the picture got its source; false
// after a reported failure, with the picture and the cache unchanged.
bool LoadPictureSourceCached(Game_PictureEntry& picture, int32_t splitX, int32_t splitY, std::string name);
// The same without the cache, for the private copy the picture's filters work on: the caller owns the new graph
// and cells. Starts no movie.
bool LoadPictureSourceUncached(Game_PictureEntry& picture, int32_t splitX, int32_t splitY, std::string name);
// Derived graphs of `columns` x `rows` cells of w x h from the top-left of `graph`, row by row.
std::vector<int32_t> CutGraphGrid(int32_t graph, int32_t columns, int32_t rows, int32_t w, int32_t h);
