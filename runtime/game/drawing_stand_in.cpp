#include "runtime/game/drawing_stand_in.h"

int LoadGraphForBlendDraw(const char*) { return -1; }
int SetDrawBlendMode(int, int) { return 0; }
int DrawGraphAt(int, int, int, int) { return -1; }
int DrawGraphThroughBlendGraph(int, int, int, int, int, int, int) { return -1; }
int CopyDrawTargetToGraph(int, int, int, int, int, int) { return -1; }
int ClipCursorToRect(const RECT*) { return 0; }
