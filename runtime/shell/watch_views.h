// Two modal debug views of test play, over the screen until they are closed (the game does not advance
// meanwhile): the picture watch view (F7) lists every shown picture with its place, size, corners, opacity,
// angle, zoom, running move and the events that last showed and moved it; the variable watch view (F9) lists
// every variable, string variable, system variable and system string with its name from the system database.
// F2 copies the highlighted choice, or the text picture under the mouse, to the clipboard.
#pragma once

void DrawPictureWatchView();
void DrawVariableWatchView(bool resetOffset);
void CopySelectedTextToClipboard();

// The picture view's page kept between openings.
extern int PictureWatchPage;
// The variable view's horizontal offset.
extern int VariableWatchOffset;

// The picture view's pages: line height, entries per page (at least 1, even on a screen too low for one) and
// the last page of n entries.
struct PictureWatchPaging {
  int lineHeight;
  int perPage;
  int lastPage;
};
PictureWatchPaging PicturePaging(int screenHeight, int tileSize, int screenScale, int pictureCount);

// The variable view's progress bar from `shown` items before to `shownAfter` items of `total`; false (no bar)
// when the total is 0 or less.
bool VariableBarSpan(int screenWidth, int shownBefore, int shownAfter, int total, int* left, int* right);
