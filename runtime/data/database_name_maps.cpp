/*
 * Keeps, for each of the three databases, maps from type, row and item names to their numbers, so
 * callers can find a number by name. RebuildDatabaseNameMaps fills every map from the global
 * databases and must run again after names change. ShiftDatabaseNameIndex patches only the row
 * numbers after rows are inserted or removed. The Find methods only read the maps and return none
 * for a bad selector, a type without maps, or an unknown name.
 */
#include "runtime/data/database_name_maps.h"

Game_DatabaseNameMaps DatabaseNameMaps;

namespace {

// Rebuild walks the selectors in this order; each one names one global database through
// DatabaseBySelector.
constexpr std::array<DatabaseSelector, 3> kSelectors = {DatabaseSelector::Variable, DatabaseSelector::System,
                                                        DatabaseSelector::User};

// Plain lookup: the stored number, or none when the name is absent.
std::optional<int32_t> FindIn(const std::map<std::string, int32_t>& map, const std::string& name) {
  auto it = map.find(name);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// Null for a negative type or one at or past the vector's end, so a stale type number reads as "no
// maps" and is not an out-of-range index.
const std::map<std::string, int32_t>* MapOfType(const std::vector<std::map<std::string, int32_t>>& maps,
                                                int32_t type) {
  if (type < 0 || static_cast<size_t>(type) >= maps.size()) return nullptr;
  return &maps[static_cast<size_t>(type)];
}

}  // namespace

// The selector is checked first because operator[] indexes the three-entry array without a bounds
// check.
std::optional<int32_t> Game_DatabaseNameMaps::FindType(DatabaseSelector selector, const std::string& name) const {
  if (!IsDatabaseSelectorValue(static_cast<int32_t>(selector))) return std::nullopt;
  return FindIn((*this)[selector].typeMap, name);
}

std::optional<int32_t> Game_DatabaseNameMaps::FindRow(DatabaseSelector selector, int32_t type,
                                                      const std::string& name) const {
  if (!IsDatabaseSelectorValue(static_cast<int32_t>(selector))) return std::nullopt;
  const auto* map = MapOfType((*this)[selector].rowMaps, type);
  return map != nullptr ? FindIn(*map, name) : std::nullopt;
}

std::optional<int32_t> Game_DatabaseNameMaps::FindItem(DatabaseSelector selector, int32_t type,
                                                       const std::string& name) const {
  if (!IsDatabaseSelectorValue(static_cast<int32_t>(selector))) return std::nullopt;
  const auto* map = MapOfType((*this)[selector].itemMaps, type);
  return map != nullptr ? FindIn(*map, name) : std::nullopt;
}

// The databases are linked to each other before any name is read, because GetRowName follows
// references into other databases through these pointers.
void RebuildDatabaseNameMaps() {
  for (Game_Database* database : {&UserDatabase, &VariableDatabase, &SystemDatabase}) {
    database->systemDatabase = &SystemDatabase;
    database->userDatabase = &UserDatabase;
    database->variableDatabase = &VariableDatabase;
  }
  for (DatabaseSelector selector : kSelectors) {
    const Game_Database& database = DatabaseBySelector(selector);
    Game_DatabaseNameSet& set = DatabaseNameMaps[selector];
    // The type count comes from the tables; a type number past the definitions gets the NoData
    // text as its name, so all such types share one key.
    const size_t typeCount = database.tables.size();
    set.typeMap.clear();
    set.rowMaps.assign(typeCount, {});
    set.itemMaps.assign(typeCount, {});
    // From the highest number down, so that a name given twice ends up with its lowest number.
    for (int32_t t = static_cast<int32_t>(typeCount) - 1; t >= 0; --t) {
      set.typeMap[database.GetTypeName(t)] = t;
      auto& rows = set.rowMaps[static_cast<size_t>(t)];
      // Row names start at depth 0, so names that follow references into other types or databases
      // are resolved here, and rows whose names lead to a cycle get the loop-error text.
      for (int32_t r = database.GetRowCount(t) - 1; r >= 0; --r) rows[database.GetRowName(t, r, 0)] = r;
      auto& items = set.itemMaps[static_cast<size_t>(t)];
      for (int32_t i = database.GetItemCount(t) - 1; i >= 0; --i) items[database.GetItemName(t, i)] = i;
    }
  }
}

// Item maps and the type map are left as they are. Example: delta -2 at position 4 turns rows 4
// and 5 into -1 and row 6 into 4; delta 3 at position 4 moves row 4 to 7. Row 3 is unchanged in
// both cases.
void ShiftDatabaseNameIndex(DatabaseSelector selector, int32_t type, int32_t position, int32_t delta) {
  if (delta == 0 || !IsDatabaseSelectorValue(static_cast<int32_t>(selector))) return;
  Game_DatabaseNameSet& set = DatabaseNameMaps[selector];
  if (type < 0 || static_cast<size_t>(type) >= set.rowMaps.size()) return;
  // Worked out in 64 bits so that position plus the removed count cannot overflow in the test
  // below.
  const int64_t removed = delta < 0 ? -static_cast<int64_t>(delta) : 0;
  for (auto& [name, row] : set.rowMaps[static_cast<size_t>(type)]) {
    if (row < position) continue;
    if (delta > 0) {
      row += delta;
    } else if (row < position + removed) {
      row = -1;
    } else {
      row = static_cast<int32_t>(row - removed);
    }
  }
}
