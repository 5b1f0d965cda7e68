// The one cache of picture sources shared by every picture: each position is a file (or capture keyword) loaded
// once for one pair of split counts, with its whole-image graph and its cells. Pictures borrow the handles and
// never delete them. Positions are in first-load order; the lists always have equal lengths.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Game_PictureFileCache {
  std::vector<std::string> cachedFileNames;  // exactly as the caller gave them, compared byte for byte
  std::vector<int32_t> cachedSplitX;         // the counts asked for, also when a single piece was made
  std::vector<int32_t> cachedSplitY;
  std::vector<int32_t> cachedGraphHandles;   // for a capture keyword: the system state's capture graph
  std::vector<std::vector<int32_t>> cachedSplitHandles;  // index = row x split X + column
  std::vector<int32_t> cachedFlags;          // bit 0 a movie file name, bit 1 a movie with a loop marker
  std::vector<int32_t> cachedPieceWidths;
  std::vector<int32_t> cachedPieceHeights;
  // Names some picture stopped showing since the last pruning, and the picture that released each last.
  std::map<std::string, int32_t> releasedFiles;
  std::map<std::string, int32_t> releasedFileOwners;

  int32_t Count() const { return static_cast<int32_t>(cachedFileNames.size()); }
  // Deletes the graphs position k owns: its cells, then its whole image. A capture keyword's whole image is the
  // system state's capture graph, which the system state keeps and replaces; only its cells go.
  void DeletePositionGraphs(int32_t k);
  // DeletePositionGraphs, then position k leaves every list; the others keep their order.
  void RemovePosition(int32_t k);
  // Deletes the graphs of every position and empties the lists; the release maps stay.
  void Clear();
};

// The live cache, beside the live picture table.
extern Game_PictureFileCache PictureFileCache;

// A name beginning with "<": a capture or shape keyword, not a file.
bool IsKeywordName(const std::string& name);
