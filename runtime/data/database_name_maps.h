// Look-up of types, rows and items by name, one set of maps per database selector.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/data/database_model.h"

struct Game_DatabaseNameSet {
  // Type name -> type number.
  std::map<std::string, int32_t> typeMap;
  // Per type: row name (as `Game_Database::GetRowName` gives it) -> row number; -1 for removed rows.
  std::vector<std::map<std::string, int32_t>> rowMaps;
  // Per type: item name -> item number.
  std::vector<std::map<std::string, int32_t>> itemMaps;
};

struct Game_DatabaseNameMaps {
  // Indexed by `DatabaseSelector` (0 variable, 1 system, 2 user).
  std::array<Game_DatabaseNameSet, 3> sets;

  Game_DatabaseNameSet& operator[](DatabaseSelector selector) { return sets[static_cast<size_t>(selector)]; }
  const Game_DatabaseNameSet& operator[](DatabaseSelector selector) const {
    return sets[static_cast<size_t>(selector)];
  }

  // Look-ups; none when the selector's maps have no such name (or no maps for the type, or the selector names
  // no database).
  std::optional<int32_t> FindType(DatabaseSelector selector, const std::string& name) const;
  std::optional<int32_t> FindRow(DatabaseSelector selector, int32_t type, const std::string& name) const;
  std::optional<int32_t> FindItem(DatabaseSelector selector, int32_t type, const std::string& name) const;
};

extern Game_DatabaseNameMaps DatabaseNameMaps;

// Links the three global databases to each other and rebuilds `DatabaseNameMaps` from them.
void RebuildDatabaseNameMaps();
// Moves the row numbers of one type's row map after rows were inserted (delta > 0) or removed (delta < 0)
// at `position`.
void ShiftDatabaseNameIndex(DatabaseSelector selector, int32_t type, int32_t position, int32_t delta);
