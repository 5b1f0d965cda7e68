// What the database commands share with each other and with the common-event translation: names and negative
// numbers of a cell address, cell identifiers formed without aliasing, the commands' operators, the prepared
// form's database handle and the item-number codes of item names.
#pragma once

#include "runtime/data/database_model.h"
#include "runtime/data/event_records.h"

#include <cstdint>
#include <string>

class Game_EventInterpreter;

// Bits of the commands' flag word: the type, row or item is given by its name (the command's texts 1 to 3).
inline constexpr int32_t kDatabaseTypeByName = 0x10000;
inline constexpr int32_t kDatabaseRowByName = 0x20000;
inline constexpr int32_t kDatabaseItemByName = 0x40000;

// Numbers at or above these would name a cell of another type, row or database through the decimal identifier.
inline constexpr int32_t kDatabaseAddressedTypes = 100;
inline constexpr int32_t kDatabaseAddressedRows = 10000;
inline constexpr int32_t kDatabaseAddressedItems = 100;

// The variable identifier of a cell of the selected database; false (and nothing set) for a negative number or
// one that would alias another cell.
bool DatabaseCellId(DatabaseSelector selector, int32_t type, int32_t row, int32_t item, int32_t& id);
// 1,100,000,000 variable, 1,300,000,000 system, 1,000,000,000 user.
int32_t DatabaseIdentifierBase(DatabaseSelector selector);

// The type, row and item that `flags` asks for by name, looked up in the name maps of the database
// `selectorValue` picks (nothing is found in a database that is not one); false when a name is missing (reported).
// Nothing is looked up unless the command has its four texts.
bool ResolveDatabaseNames(const Game_EventInterpreter& in, int32_t flags, int32_t selectorValue, int32_t& type,
                          int32_t& row, int32_t& item);
// Reports each negative number of a cell address in turn (type, row, item); false when any was reported. A write
// reports the type and item with the number in the second line.
bool CheckDatabaseNumbersNotNegative(int32_t type, int32_t row, int32_t item, bool write);

// The database commands' operators over a current value and an operand, in 32-bit arithmetic that wraps:
// 0 :=, 1 +=, 2 -=, 3 *=, 4 /= (by 0 leaves the value), 5 remainder (by 0 gives 0, or 1 in the prepared form),
// 6 max, 7 min. False for the operators that store nothing (8 to 15).
bool CombineDatabaseValue(int32_t op, int32_t current, int32_t value, bool prepared, int32_t& result);

// Each "\d[n]" of an item name becomes the decimal value of n + item; an unclosed "\d[" loses its "\d".
std::string ExpandItemNumberCodes(std::string name, int32_t item);

// The database a prepared command names: its cell's `variableId` holds the database's identifier base.
Game_Database* PreparedDatabase(const PreparedCell& cell);
