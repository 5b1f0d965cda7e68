/*
 * Reads of the three sound lists in the system database (types 1 to 3, one per kind) that check
 * kind, row and item against the database's own counts before any cell is touched, plus the
 * whole-file read, the MIDI name test and the error report. ItemInt and ItemText share RowExists,
 * so a row or item outside a list gives 0 or an empty text.
 */
#include "runtime/sound/sound_support.h"

#include "library/core/handle.h"
#include "library/file/file_handle.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/database_model.h"
#include "runtime/services/error_output.h"
#include "runtime/sound/sound_manager.h"
#include "runtime/text/text_code_services.h"

#include <algorithm>

namespace sound_detail {

// A negative count from the database becomes 0, so every row check against it fails.
int ListRowCount(int kind) { return std::max(0, SystemDatabase.GetRowCount(kind + 1)); }

namespace {
bool RowExists(int kind, int row, int item) {
  return kind >= 0 && kind <= 2 && row >= 0 && row < ListRowCount(kind) && item >= 0 &&
         item < SystemDatabase.GetItemCount(kind + 1);
}
}  // namespace

int ItemInt(int kind, int row, int item) {
  if (!RowExists(kind, row, item)) return 0;
  const int32_t* cell = SystemDatabase.GetIntCell(kind + 1, row, item);
  return cell ? *cell : 0;
}

std::string ItemText(int kind, int row, int item) {
  if (!RowExists(kind, row, item)) return std::string();
  return GetDatabaseString(SystemDatabase, kind + 1, row, item);
}

int RowLimit(int kind) { return SoundRows.rowLimits[kind]; }

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
  bytes.clear();
  int file = OpenFileHandle(path.c_str(), 0);
  // A handle of 0 means the open failed. A file that opens but has a size of 0 or less still
  // returns true, with no bytes.
  if (file == 0) return false;
  int64_t size = GetFileSizeByName(path.c_str());
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    int64_t got = ReadFileHandle(bytes.data(), size, file);
    // A short or failed read trims the buffer to what was read, clamped to 0 through the size, so
    // the caller never sees unread bytes.
    bytes.resize(static_cast<size_t>(std::clamp<int64_t>(got, 0, size)));
  }
  HandleDelete(file);
  return true;
}

bool EndsLikeMidi(const std::string& path) {
  // For "Data/song.mid" the tail is "g.mid". A path of five characters or fewer is searched whole.
  std::string tail = path.substr(path.size() > 5 ? path.size() - 5 : 0);
  return Contains(tail, ".mid") || Contains(tail, ".MID");
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

void Report(const std::string& text1, const std::string& text2, bool withLocation) {
  ShowErrorMessage(text1, text2, withLocation ? TextServiceEventLocation() : std::string());
}

}  // namespace sound_detail
