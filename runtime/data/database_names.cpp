// Names of types, items and rows; row names may follow references into other types and databases.
#include "runtime/data/database_model.h"
#include "runtime/data/database_reports.h"

namespace {

// Name references are followed at most this many steps, so that a cycle ends.
constexpr int32_t kMaxNameDepth = 50;

// Values of a table's nameMode: 0 takes the type's data names, 1 takes the row's first string, and
// 2 copies the name of the nearest type above that has another mode.
constexpr int32_t kNameModeDataName = 0;
constexpr int32_t kNameModeFirstString = 1;
constexpr int32_t kNameModeAsTypeAbove = 2;
// For modes from 10000 to 39999, the ten-thousands digit picks the database and the rest is the
// type number; for example, 20005 names type 5 of the user database.
constexpr int32_t kNameModeSystemRef = 1;  // 1xxxx
constexpr int32_t kNameModeUserRef = 2;    // 2xxxx
constexpr int32_t kNameModeVariableRef = 3;  // 3xxxx

// Text for a name that does not exist, in the current message language.
std::string NoData() { return DatabaseText("×NoData"); }

// True only when the type has a definition and the row is inside that definition's data names; the
// bounds are checked before anything is indexed.
bool HasDataName(const Game_Database& database, int32_t type, int32_t row) {
  return type >= 0 && row >= 0 && static_cast<size_t>(type) < database.types.size() &&
         static_cast<size_t>(row) < database.types[static_cast<size_t>(type)].dataNames.size();
}

}  // namespace

// Returns the NoData text instead of failing on an out-of-range type, so callers can use the
// result directly as a name.
std::string Game_Database::GetTypeName(int32_t type) const {
  if (type < 0 || static_cast<size_t>(type) >= types.size()) return NoData();
  return types[static_cast<size_t>(type)].name;
}

std::string Game_Database::GetItemName(int32_t type, int32_t item) const {
  if (type < 0 || item < 0 || static_cast<size_t>(type) >= types.size()) return NoData();
  const std::vector<std::string>& names = types[static_cast<size_t>(type)].itemNames;
  if (static_cast<size_t>(item) >= names.size()) return NoData();
  return names[static_cast<size_t>(item)];
}

// Each step through a reference adds one to depth, so a chain of references that loops ends with
// the loop-error text after kMaxNameDepth steps.
std::string Game_Database::GetRowName(int32_t type, int32_t row, int32_t depth) const {
  if (depth > kMaxNameDepth) return DatabaseText("×LoopError");
  if (!HasDataName(*this, type, row)) return NoData();
  // A type with a definition but no table (files that disagree) is named by its data names.
  const int32_t mode =
      static_cast<size_t>(type) < tables.size() ? tables[static_cast<size_t>(type)].nameMode : kNameModeDataName;
  const size_t t = static_cast<size_t>(type);
  const size_t r = static_cast<size_t>(row);

  if (mode == kNameModeDataName) return types[t].dataNames[r];
  // A missing row or an empty string list gives an empty name, not the NoData text.
  if (mode == kNameModeFirstString) {
    if (t >= tables.size() || r >= tables[t].rows.size()) return "";
    const std::vector<std::string>& strings = tables[t].rows[r].stringValues;
    return strings.empty() ? std::string() : strings[0];
  }
  // Skips up over a run of mode-2 types. For example, if types 3 and 4 are both mode 2, type 4
  // takes type 2's name for the same row; when no type is left above, the result is the NoData
  // text.
  if (mode == kNameModeAsTypeAbove) {
    int32_t source = type - 1;
    while (source >= 0 && static_cast<size_t>(source) < tables.size() &&
           tables[static_cast<size_t>(source)].nameMode == kNameModeAsTypeAbove) {
      --source;
    }
    if (!HasDataName(*this, source, row)) return NoData();
    return GetRowName(source, row, depth + 1);
  }
  // Modes outside the ranges handled here fall through to the empty name at the end.
  if (mode >= 10000 && mode <= 39999) {
    const Game_Database* target = nullptr;
    switch (mode / 10000) {
      case kNameModeSystemRef: target = systemDatabase; break;
      case kNameModeUserRef: target = userDatabase; break;
      case kNameModeVariableRef: target = variableDatabase; break;
    }
    // Empty when the database has not been linked yet, which RebuildDatabaseNameMaps does.
    if (target == nullptr) return "";
    const int32_t refType = mode % 10000;
    if (!HasDataName(*target, refType, row)) return NoData();
    const int32_t refMode = static_cast<size_t>(refType) < target->tables.size()
                                ? target->tables[static_cast<size_t>(refType)].nameMode
                                : kNameModeDataName;
    // A referenced type with this same reference mode would point to itself again, so it is named
    // NoData and the lookup does not walk the chain down to the depth limit.
    if (refMode == mode) return NoData();
    return target->GetRowName(refType, row, depth + 1);
  }
  return "";
}
