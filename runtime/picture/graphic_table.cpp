/*
 * Loads image files by name into a table whose entries hold the whole image at index 0, followed
 * by the cells cut from it row by row. nameIndex maps each name to its entry, and cellsAcross,
 * cellsDown and entryNames_ run in step with entries, so that ReLoadGraphic can reload and recut
 * the same files. Lookup and Graph read the entries, and ClearGraphicTable frees them all.
 * LoadDividedGraphic cuts a file into a caller's list and does not touch the table.
 */
#include "runtime/picture/graphic_table.h"

#include "library/core/handle.h"
#include "library/file/file_handle.h"
#include "library/graphics/derived_graph.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_load.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/envelope.h"
#include "runtime/data/game_folders.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_helpers.h"
#include "runtime/text/text_code_services.h"

#include <algorithm>

Game_GraphicTable GraphicTable;

namespace {

enum class FileRead { Read, Missing, Unreadable };

// When the whole file cannot be read, an open attempt tells a missing file from one that exists
// but cannot be read; the test handle is closed at once.
FileRead ReadGraphicFile(const std::string& path, std::vector<uint8_t>& bytes) {
  if (ReadWholeGameFile(path.c_str(), bytes)) return FileRead::Read;
  const int handle = OpenFileHandle(path.c_str(), 0);
  if (handle <= 0) return FileRead::Missing;
  HandleDelete(handle);
  return FileRead::Unreadable;
}

int32_t MakeGraphFromBytes(const std::vector<uint8_t>& bytes) {
  return MakeGraphFromMemoryImage(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, 0, 1, 0);
}

// Appends the cells of `graph` row by row. Counts of 0 (or cells of less than a pixel) cut nothing: the graph
// stays whole.
void AppendCells(std::vector<int32_t>& entry, int32_t graph, int32_t across, int32_t down) {
  // Integer division drops leftover pixels: with a 100×64 image and 3 across and 2 down, the cells
  // are 33×32, taken at x 0, 33, 66 on row 0 and then on row 1.
  int width = 0, height = 0;
  if (across < 1 || down < 1 || QueryGraphSize(graph, &width, &height) != 0) return;
  const int cw = width / across, ch = height / down;
  if (cw < 1 || ch < 1) return;
  for (int32_t r = 0; r < down; ++r) {
    for (int32_t c = 0; c < across; ++c) entry.push_back(DeriveGraphFromRect(c * cw, r * ch, cw, ch, graph));
  }
}

// -1 marks a graph that failed to load, and it is not deleted.
void DeleteGraphs(std::vector<int32_t>& entry) {
  for (int32_t graph : entry) {
    if (graph != -1) DeleteGraphHandle(graph);
  }
  entry.clear();
}

// Lookup returns by reference, so failures need a vector that lives as long as the program.
const std::vector<int32_t> kNoGraphs;

}  // namespace

// Compares the last four characters regardless of case, so "clip.Mp4" counts; names shorter than
// four characters never do.
bool IsMovieFileName(const std::string& name) {
  if (name.size() < 4) return false;
  const std::string tail = UpperAscii(name.substr(name.size() - 4));
  return tail == ".MP4" || tail == ".OGV" || tail == ".MPG" || tail == ".AVI";
}

// An empty name, or one already present in nameIndex, returns true without loading.
bool Game_GraphicTable::LoadGraphic(int32_t a, int32_t b, int32_t mode, const std::string& name) {
  if (nameIndex.count(name) != 0 || name.empty()) return true;
  const std::string path = DataFolderPath + name;
  std::vector<uint8_t> bytes;
  const FileRead read = ReadGraphicFile(path, bytes);
  if (read == FileRead::Missing) {
    ShowErrorMessage(LocalizeText("■LoadGraphic error:以下のファイルが見つかりません"),
                     FormatText(LocalizeText("■エラー:「%s」が見つかりません\n"), path.c_str()),
                     LocalizeText("ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
    return false;
  }
  const int32_t graph = read == FileRead::Read ? MakeGraphFromBytes(bytes) : -1;
  if (graph == -1) {
    if (IsMovieFileName(name)) {
      ShowErrorMessage(LocalizeText("■LoadGraphic error:動画ファイルは読み込めません"), name, "");
    } else {
      ShowErrorMessage(LocalizeText("【アクセスエラー】ファイルにアクセスできませんでした。 "),
                       LocalizeText("WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"),
                       name);
    }
    return false;
  }
  int width = 0, height = 0;
  QueryGraphSize(graph, &width, &height);
  // In mode 1, a and b are cell sizes in pixels that become counts: a 256×128 image with a = 32
  // and b = 64 gives 8 across and 2 down. In any other mode they are the counts themselves.
  int32_t across = a, down = b;
  if (mode == 1) {
    across = a > 0 ? width / a : 0;
    down = b > 0 ? height / b : 0;
  }
  cellsAcross.push_back(across);
  cellsDown.push_back(down);
  // The index is the entry count before the push, so the parallel lists stay the same length.
  nameIndex[name] = static_cast<int32_t>(entries.size());
  entryNames_.push_back(name);
  std::vector<int32_t> entry{graph};
  AppendCells(entry, graph, across, down);
  entries.push_back(std::move(entry));
  return true;
}

// Reloads every named entry from disk. A missing file makes the result false, but the other
// entries are still reloaded.
bool Game_GraphicTable::ReLoadGraphic(int32_t mode) {
  bool allFound = true;
  for (const auto& [name, index] : nameIndex) {
    // Names that a failed load left pointing at another file's entry are not that file: skip them.
    if (name.empty() || index < 0 || static_cast<size_t>(index) >= entries.size() ||
        static_cast<size_t>(index) >= entryNames_.size() || entryNames_[index] != name) {
      continue;
    }
    const std::string path = DataFolderPath + name;
    std::vector<uint8_t> bytes;
    if (ReadGraphicFile(path, bytes) == FileRead::Missing) {
      ShowErrorMessage(FormatText(LocalizeText("■ReLoadGraphic error:ファイル %s が見つかりません\n%s"), path.c_str(),
                                  name.c_str()),
                       LocalizeText("ファイル読み込みエラー"), "");
      allFound = false;
      continue;
    }
    std::vector<int32_t>& entry = entries[index];
    // Mode 1 deletes the entry and cuts it again with new handles. Other modes refill the whole
    // image under its existing handle and leave the cells as they were.
    if (mode == 1) {
      DeleteGraphs(entry);
      const int32_t graph = MakeGraphFromBytes(bytes);
      entry.push_back(graph);
      if (graph != -1) AppendCells(entry, graph, cellsAcross[index], cellsDown[index]);
    } else if (!entry.empty() && entry[0] != -1) {
      RefillGraphFromMemoryImage(bytes.data(), static_cast<int32_t>(bytes.size()), entry[0], nullptr, 0, 1, 0);
    }
  }
  return allFound;
}

bool Game_GraphicTable::ClearGraphicTable() {
  for (auto& entry : entries) DeleteGraphs(entry);
  entries.clear();
  nameIndex.clear();
  cellsAcross.clear();
  cellsDown.clear();
  entryNames_.clear();
  // Always returns true.
  return true;
}

const std::vector<int32_t>& Game_GraphicTable::Lookup(const std::string& name) {
  if (entries.empty()) return kNoGraphs;
  // emplace leaves a known name's index alone, but it records an unknown name with index 0, which
  // then reads entry 0.
  const auto [it, inserted] = nameIndex.emplace(name, 0);
  const int32_t index = it->second;
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return kNoGraphs;
  return entries[index];
}

int32_t Game_GraphicTable::Graph(const std::string& name, int32_t index) {
  const std::vector<int32_t>& entry = Lookup(name);
  // Index 0 is the whole image and 1 onward are the cells; anything out of range gives -1.
  return index >= 0 && static_cast<size_t>(index) < entry.size() ? entry[index] : -1;
}

// Returns the whole image, or -1. quiet silences only the missing-file message: a file that fails
// to decode is reported either way.
int32_t LoadDividedGraphic(int32_t cellsAcross, int32_t cellsDown, std::vector<int32_t>* cells, bool quiet,
                           const std::string& name) {
  if (name.empty()) return -1;
  const std::string path = DataFolderPath + name;
  const int handle = OpenFileHandle(path.c_str(), 0);
  if (handle <= 0) {
    if (!quiet) {
      ShowErrorMessage(
          FormatText(LocalizeText("■ファイル %s (分割 %d,%d)が見つかりません\n"), path.c_str(), cellsAcross, cellsDown),
          LocalizeText("ファイル読み込みエラー"), "");
    }
    return -1;
  }
  int32_t graph = -1;
  if (TestPlay) {
    std::vector<uint8_t> bytes;
    if (ReadWholeGameFile(path.c_str(), bytes)) graph = MakeGraphFromBytes(bytes);
  } else {
    graph = LoadGraphFromFile(path.c_str(), 0);
  }
  HandleDelete(handle);
  if (graph == -1) {
    ShowErrorMessage(FormatText(LocalizeText("【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"), name.c_str()), "",
                     TextServiceEventLocation());
  }
  // The caller's list is filled only when there is more than one cell; it then holds the whole
  // image first, even when that image is -1.
  if (cells && (cellsAcross > 1 || cellsDown > 1)) {
    cells->clear();
    cells->push_back(graph);
    if (graph != -1) AppendCells(*cells, graph, cellsAcross, cellsDown);
  }
  return graph;
}
