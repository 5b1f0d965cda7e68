// Operations on every picture of the live table at once: drawing one band of picture numbers, rebuilding the
// pictures' graphs after the graphics device was restored or the screen mode changed, dropping the cached graphs
// of files no picture shows any more, reloading every picture of one file (a capture keyword after a new capture)
// and the name a picture shows.
#pragma once

#include <cstdint>
#include <string>

// Band -2: numbers up to -100000 (under the map's tiles); -1: -99999 to -1 (between tiles and characters);
// 0: 0 to 99999 (over the map); 1: from 100000 (over the message windows). Any other band draws nothing.
void DrawPictureLayer(int32_t band);
// mode 0 after the graphics device was restored: every cached graph is filled again from its file and keeps its
// handles. mode 1 after a screen-mode change: every cached graph is loaded anew and cut again, and every picture
// takes its new handles from the cache.
void ReloadPictureGraphics(int32_t mode);
// Deletes the cached graphs of the files released since the last call that no picture still shows.
void ReleaseDroppedPictureFiles();
// Every cache position and picture of `name` (ASCII case ignored) loads it anew.
void ReloadPicturesUsingFile(std::string name);
// The file name a picture shows, or a string picture's text; "<<NotFound>>" for a number not shown.
std::string GetPictureFileName(int32_t number);
