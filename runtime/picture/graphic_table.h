// Graphics loaded by file name for the whole runtime: character chips, tile sets, far views, fog and images named
// in texts. Each file is loaded once, cut into equal cells and kept under its name until the table is cleared
// (title restart, loading a save, reset, some map changes). After the graphics device is restored or the screen
// mode changes, ReLoadGraphic brings every entry back from its file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Game_GraphicTable {
 public:
  // Per loaded file: the graph of the whole image first, then its cells row by row.
  std::vector<std::vector<int32_t>> entries;
  // File name as the caller passes it (relative to the data folder) to its entry's index.
  std::map<std::string, int32_t> nameIndex;
  // Cells per row and cell rows of each entry.
  std::vector<int32_t> cellsAcross;
  std::vector<int32_t> cellsDown;

  // mode 0: a and b are the numbers of cells across and down; mode 1: the cell width and height in pixels.
  // True when the file is in the table afterwards (or the name is empty); false after an error, which has been
  // reported. A name already in the table is not loaded again, whatever the cell counts.
  bool LoadGraphic(int32_t a, int32_t b, int32_t mode, const std::string& name);
  // mode 0 refills every entry's graphs from their files (the handles stay); mode 1 deletes and remakes them.
  // Each entry is reloaded once, from the file that loaded it; a file that cannot be opened is reported and
  // skipped, and its entry keeps its graphs. False when any file was missing.
  bool ReLoadGraphic(int32_t mode);
  // Deletes every graph and empties the table.
  bool ClearGraphicTable();

  // The entry of a file. A name that is not in the table is entered with the first entry's index, so a file that
  // failed to load is drawn with the first entry's graphics and is not tried again until the table is cleared.
  // An empty table answers an entry without graphs (Graph gives -1) and enters nothing.
  const std::vector<int32_t>& Lookup(const std::string& name);
  // Graph `index` of a file's entry (0 the whole image, 1 the first cell), or -1 when it has none.
  int32_t Graph(const std::string& name, int32_t index);

 private:
  // The name that loaded each entry: the one ReLoadGraphic reads it from again.
  std::vector<std::string> entryNames_;
};

// The runtime's one table.
extern Game_GraphicTable GraphicTable;

// Loads a file without the table (window skins, the choice cursor, icons). With `cells` given and more than one
// cell across or down, `cells` becomes the whole graph followed by the cells row by row. The graph of the whole
// image, or -1 (reported unless `quiet`, or when the file exists and gives no image).
int32_t LoadDividedGraphic(int32_t cellsAcross, int32_t cellsDown, std::vector<int32_t>* cells, bool quiet,
                           const std::string& name);

// True for a name of at least four characters ending in "." and "AVI", "MP4", "MPG" or "OGV" in any ASCII case:
// a movie, which no graphic loads.
bool IsMovieFileName(const std::string& name);
