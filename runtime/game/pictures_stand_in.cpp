/*
 * Picture updates, layer drawing and reloads by file do nothing here.
 */
#include "runtime/game/shell_stand_in.h"

void UpdatePictures() {}
void DrawPictureLayer(int) {}
void ReloadPicturesUsingFile(const std::string&) {}
