/*
 * Reads and writes values by numeric identifier. RangeOf sorts an identifier into a band by
 * comparing it with ascending bases. The integer and string getters and setters switch on that
 * band to reach map self variables, the variable lists, string variables, common self slots,
 * character attributes through the map seam, system values, or a database cell decoded from the
 * identifier's digits. The kept values live in the global VariableStore, sized by Reset from
 * CommonEventTable and the system database as they stand when it runs. A map override chooses
 * whose self variables the next access uses and is cleared on use; misuses report through
 * ShowErrorMessage and read back 0, -1 or kNoStringText.
 */
#include "runtime/interpreter/variable_store.h"

#include "runtime/interpreter/event_location.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/system_variables.h"

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/data/common_event_file.h"
#include "runtime/data/no_string_text.h"
#include "runtime/services/error_output.h"
#include "runtime/services/text_helpers.h"

// The one store that the getters, the setters and ResolveAddress all reach.
Game_VariableStore VariableStore;

namespace {

// The normal list plus nine spare lists, chosen by the offset from kVariableBase in
// hundred-thousands.
constexpr int32_t kVariableLists = 10;
// Each common event has 100 self slots. Slots 5 to 9 are text and are kept apart in
// commonSelfStrings at slot minus 5.
constexpr int32_t kCommonSelfInts = 100;
constexpr int32_t kCommonSelfStrings = 5;
constexpr int32_t kFirstCommonSelfString = 5;
// The system database's type of the normal variables' rows; spare lists 1-9 follow it.
constexpr int32_t kNormalVariableType = 14;
// Reset sizes the lists only when the system database has more tables than this.
constexpr int32_t kVariableTypesNeeded = 15;
constexpr int32_t kSystemStringEnd = 10000000;

// Bands of identifiers. On writes, only NoneNoDatabase makes SetVariable report, while None is
// ignored.
enum class Range {
  Literal, MapSelf, OldCommonSelf, Variable, StringVariable, Random, SystemVariable, EventAttribute,
  PartyAttribute, SystemString, CommonSelf, UserDatabase, VariableDatabase, SystemDatabase, NoneNoDatabase, None
};

// Each test assumes the ones before it failed, so the bases must stay ascending. Negative
// identifiers fall in Literal.
Range RangeOf(int32_t id) {
  if (id < kLiteralLimit) return Range::Literal;
  if (id < kOldCommonSelfBase) return Range::MapSelf;
  if (id < kRelativeCommonSelfBase) return Range::OldCommonSelf;
  if (id < kVariableBase) return Range::None;
  if (id < kStringVariableBase) return Range::Variable;
  if (id < 4000000) return Range::StringVariable;
  if (id < kRandomBase) return Range::None;
  if (id < kSystemVariableBase) return Range::Random;
  if (id < kEventAttributeBase) return Range::SystemVariable;
  if (id < kPartyAttributeBase) return Range::EventAttribute;
  if (id < kRelativeAttributeBase) return Range::PartyAttribute;
  if (id < kSystemStringBase) return Range::None;
  if (id < kSystemStringEnd) return Range::SystemString;
  if (id < kCommonSelfBase) return Range::None;
  if (id < 16000000) return Range::CommonSelf;
  if (id < kUserDatabaseBase) return Range::None;
  if (id < kVariableDatabaseBase) return Range::UserDatabase;
  if (id < 1200000000) return Range::VariableDatabase;
  if (id < kSystemDatabaseBase) return Range::NoneNoDatabase;
  if (id < 1400000000) return Range::SystemDatabase;
  return Range::NoneNoDatabase;
}

void Report(std::string line1, std::string line2, std::string line3) {
  ShowErrorMessage(std::move(line1), std::move(line2), std::move(line3));
}

// E1 to E11: the three lines of each store error.
void ReportOldCommonSelfRead() {
  Report(LocalizeText("読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"), GetEventLocationText(), "");
}

struct DatabaseCell {
  Game_Database* database;
  int32_t type, row, item;
  const char* kindName;  // which database the E10/E11 messages name
};

// The type is the offset from the band's base in millions, the row (id % 1,000,000) / 100 and the
// item id % 100. So 2,000,304 past a base ending in six zeros gives type 2, row 3, item 4. Only
// the variable database takes the alternative, and its kind name is the default the other cases
// overwrite.
DatabaseCell DatabaseCellOf(Range range, int32_t id, Game_Database* alternative) {
  DatabaseCell cell{nullptr, 0, 0, 0, "可変DB"};
  int32_t base = kUserDatabaseBase;
  switch (range) {
    case Range::UserDatabase:
      cell.database = &UserDatabase;
      cell.kindName = "ユーザDB";
      base = kUserDatabaseBase;
      break;
    case Range::VariableDatabase:
      cell.database = alternative != nullptr ? alternative : &VariableDatabase;
      base = kVariableDatabaseBase;
      break;
    default:
      cell.database = &SystemDatabase;
      cell.kindName = "システムDB";
      base = kSystemDatabaseBase;
      break;
  }
  cell.type = (id - base) / 1000000;
  cell.row = (id % 1000000) / 100;
  cell.item = id % 100;
  return cell;
}

bool RowExists(const Game_Database& database, int32_t type, int32_t row) {
  return database.GetRowCount(type) > row;
}

// Reading the live variable database creates the row it reads.
void GrowReadRow(const DatabaseCell& cell) {
  // Only the live VariableDatabase grows, never an alternative or the other databases. Reading row
  // 7 of a type with 5 rows sets its count to 8.
  if (cell.database == &VariableDatabase && !RowExists(*cell.database, cell.type, cell.row)) {
    cell.database->SetRowCount(cell.type, cell.row + 1);
  }
}

bool PrepareWriteRow(const DatabaseCell& cell) {
  // Any database may grow here. False means the row still does not exist or the item is past the
  // type's item count, and the write then does nothing.
  if (!RowExists(*cell.database, cell.type, cell.row)) cell.database->SetRowCount(cell.type, cell.row + 1);
  return RowExists(*cell.database, cell.type, cell.row) && cell.item < cell.database->GetItemCount(cell.type);
}

std::string DatabaseKindMessage(const DatabaseCell& cell, const char* suffix) {
  // The kind name and suffix are localized as one text.
  return LocalizeText((std::string(cell.kindName) + suffix).c_str());
}

int32_t MapForSelfVariables(int32_t overrideMap) {
  // -1 means no override, so the current map's self variables are used.
  return overrideMap == -1 ? MapSeam().CurrentMapNumber() : overrideMap;
}

// Party member k as a character ID: 0 the player (-2), k follower k - 1 (-2 - k).
int32_t PartyCharacter(int32_t member) { return -2 - member; }

}  // namespace

Game_VariableStore::Game_VariableStore() = default;

void Game_VariableStore::Reset() {
  mapOverride = -1;
  mapSelf.clear();
  strings.clear();
  // One set of self slots for each common event in CommonEventTable, as it stands when Reset runs.
  commonSelfInts.assign(CommonEventTable.size(), std::vector<int32_t>(kCommonSelfInts, 0));
  commonSelfStrings.assign(CommonEventTable.size(), std::vector<std::string>(kCommonSelfStrings));
  variables.assign(kVariableLists, {});
  if (static_cast<int32_t>(SystemDatabase.tables.size()) > kVariableTypesNeeded) {
    for (int32_t i = 0; i < kVariableLists; ++i) {
      const int32_t rows = SystemDatabase.GetRowCount(kNormalVariableType + i);
      // List i takes the row count of system database type 14 + i. A list with no rows stays
      // empty, so writes to it report.
      if (rows > 0) variables[static_cast<size_t>(i)].assign(static_cast<size_t>(rows), 0);
    }
  }
}

int32_t GetVariable(int32_t id, Game_Database* alternative) {
  Game_VariableStore& store = VariableStore;
  const int32_t overrideMap = store.mapOverride;
  // The override is taken before it is cleared. Database identifiers leave it in place, so it
  // survives a database read.
  if (id < kUserDatabaseBase) store.mapOverride = -1;
  switch (RangeOf(id)) {
    case Range::Literal:
      return id;
    case Range::MapSelf: {
      const int32_t map = MapForSelfVariables(overrideMap);
      // Event and slot come from the last five digits: 12345 gives event 1234, slot 5. Map self
      // storage grows only on writes, so unknown cells read 0.
      const size_t event = static_cast<size_t>((id % 100000) / 10), slot = static_cast<size_t>(id % 10);
      if (map < 0 || static_cast<size_t>(map) >= store.mapSelf.size()) return 0;
      const auto& events = store.mapSelf[static_cast<size_t>(map)];
      if (event >= events.size() || slot >= events[event].size()) return 0;
      return events[event][slot];
    }
    case Range::OldCommonSelf:
      ReportOldCommonSelfRead();
      return 0;
    case Range::Variable: {
      // The index is the identifier's last five digits. Lists never grow, so an index past the
      // size set by Reset reads 0.
      const size_t list = static_cast<size_t>((id - kVariableBase) / 100000), index = static_cast<size_t>(id % 100000);
      if (list >= store.variables.size() || index >= store.variables[list].size()) return 0;
      return store.variables[list][index];
    }
    case Range::StringVariable:
      Report(FormatText(LocalizeText("「変数」呼び出し時の呼び出しIDが不適切です => ID %d"), id), GetEventLocationText(), "");
      return -1;
    case Range::Random: {
      // Reads from 0 up to the offset from kRandomBase, both included, so an offset of 6 reads 0
      // to 6.
      const uint32_t limit = static_cast<uint32_t>(id - kRandomBase) + 1;
      return static_cast<int32_t>(static_cast<uint32_t>(HostSeam().NextRandom()) % limit);
    }
    case Range::SystemVariable:
      return GetSystemVariable(id - kSystemVariableBase);
    case Range::EventAttribute: {
      int32_t value = 0;
      // The character is the offset divided by 10 and the attribute its last digit. Digit 9 is the
      // graphic name, a text, so it reads 0 here, as does a failed read.
      if (id % 10 == 9 || !MapSeam().ReadAttribute((id - kEventAttributeBase) / 10, id % 10, value)) return 0;
      return value;
    }
    case Range::PartyAttribute: {
      const int32_t member = (id - kPartyAttributeBase) / 10;
      // Member 0 is the player, and a member past the shown followers reads -1.
      if (member > MapSeam().ShownFollowerCount()) return -1;
      int32_t value = 0;
      if (id % 10 == 9 || !MapSeam().ReadAttribute(PartyCharacter(member), id % 10, value)) return 0;
      return value;
    }
    case Range::CommonSelf: {
      const size_t event = static_cast<size_t>((id - kCommonSelfBase) / 100), slot = static_cast<size_t>(id % 100);
      // The text slots 5 to 9 read 0 as integers.
      if (slot >= kFirstCommonSelfString && slot < kFirstCommonSelfString + kCommonSelfStrings) return 0;
      if (event >= store.commonSelfInts.size() || slot >= store.commonSelfInts[event].size()) return 0;
      return store.commonSelfInts[event][slot];
    }
    case Range::UserDatabase:
    case Range::VariableDatabase:
    case Range::SystemDatabase: {
      const DatabaseCell cell = DatabaseCellOf(RangeOf(id), id, alternative);
      GrowReadRow(cell);
      return GetDatabaseInt(*cell.database, cell.type, cell.row, cell.item);
    }
    case Range::SystemString:
    case Range::NoneNoDatabase:
    case Range::None:
      break;
  }
  return 0;
}

void SetVariable(int32_t id, int32_t value, Game_Database* alternative) {
  Game_VariableStore& store = VariableStore;
  const int32_t overrideMap = store.mapOverride;
  // Same override rule as GetVariable.
  if (id < kUserDatabaseBase) store.mapOverride = -1;
  switch (RangeOf(id)) {
    case Range::MapSelf: {
      const int32_t map = MapForSelfVariables(overrideMap);
      // Map numbers at or past kDatabaseMaxRows are dropped. Otherwise the map, event and slot
      // lists grow to fit, with new slots set to 0.
      if (map < 0 || map >= kDatabaseMaxRows) return;
      const size_t event = static_cast<size_t>((id % 100000) / 10), slot = static_cast<size_t>(id % 10);
      auto& maps = store.mapSelf;
      if (static_cast<size_t>(map) >= maps.size()) maps.resize(static_cast<size_t>(map) + 1);
      auto& events = maps[static_cast<size_t>(map)];
      if (event >= events.size()) events.resize(event + 1);
      if (slot >= events[event].size()) events[event].resize(slot + 1, 0);
      events[event][slot] = value;
      return;
    }
    case Range::Variable: {
      const int32_t list = (id - kVariableBase) / 100000, index = id % 100000;
      const size_t listIndex = static_cast<size_t>(list);
      // Variable lists never grow. An index past the list is reported with the size needed, so
      // index 1500 asks for 1501.
      if (listIndex < store.variables.size() && static_cast<size_t>(index) < store.variables[listIndex].size()) {
        store.variables[listIndex][static_cast<size_t>(index)] = value;
      } else if (list == 0) {
        Report(GetEventLocationText(),
               FormatText(LocalizeText("エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください"),
                          index + 1),
               std::to_string(id));
      } else {
        Report(GetEventLocationText(),
               FormatText(LocalizeText("エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください"),
                          list, index + 1),
               std::to_string(id));
      }
      return;
    }
    case Range::SystemVariable:
      SetSystemVariable(id - kSystemVariableBase, value);
      return;
    case Range::EventAttribute:
    case Range::PartyAttribute: {
      const bool party = RangeOf(id) == Range::PartyAttribute;
      const int32_t number = (id - (party ? kPartyAttributeBase : kEventAttributeBase)) / 10;
      // Digit 9 holds text and is ignored here, as are members past the shown followers and
      // characters that do not exist.
      if (id % 10 == 9 || (party && number > MapSeam().ShownFollowerCount())) return;
      const int32_t character = party ? PartyCharacter(number) : number;
      if (MapSeam().CharacterExists(character)) MapSeam().WriteAttribute(character, id % 10, value);
      return;
    }
    case Range::CommonSelf: {
      const size_t event = static_cast<size_t>((id - kCommonSelfBase) / 100), slot = static_cast<size_t>(id % 100);
      if (slot >= kFirstCommonSelfString && slot < kFirstCommonSelfString + kCommonSelfStrings) {
        Report(LocalizeText("整数をコモンセルフの文字列域に代入しようとしました"), GetEventLocationText(), std::to_string(id));
        return;
      }
      // Integer self slots never grow, so an event or slot past them is dropped without a report.
      if (event < store.commonSelfInts.size() && slot < store.commonSelfInts[event].size()) {
        store.commonSelfInts[event][slot] = value;
      }
      return;
    }
    case Range::UserDatabase:
    case Range::VariableDatabase:
    case Range::SystemDatabase: {
      const DatabaseCell cell = DatabaseCellOf(RangeOf(id), id, alternative);
      // A write needs the row after growth, an item within the type, and an item with an integer
      // code.
      if (!PrepareWriteRow(cell)) return;
      const int32_t code = cell.database->tables[static_cast<size_t>(cell.type)].itemCodes[static_cast<size_t>(cell.item)];
      if (!IsDatabaseIntCode(code)) {
        Report(DatabaseKindMessage(cell, "の「変数」を格納すべき場所に「文字列変数」を代入しようとしました"),
               GetEventLocationText(), FormatText(LocalizeText("格納先 %d"), id));
        return;
      }
      if (int32_t* target = cell.database->GetIntCell(cell.type, cell.row, cell.item)) *target = value;
      return;
    }
    // Only this band reports a failed integer write. The other bands that cannot be written ignore
    // it.
    case Range::NoneNoDatabase:
      Report(FormatText(LocalizeText("格納先 %d 代入値 %d  変数処理:エラー、代入できません"), id, value), GetEventLocationText(),
             "");
      return;
    case Range::Literal:
    case Range::OldCommonSelf:
    case Range::StringVariable:
    case Range::Random:
    case Range::SystemString:
    case Range::None:
      return;
  }
}

// The map override is neither read nor cleared here. Places that hold no text return
// kNoStringText, while a text place not yet stored returns an empty string.
std::string GetStringVariable(int32_t id, Game_Database* alternative) {
  Game_VariableStore& store = VariableStore;
  switch (RangeOf(id)) {
    case Range::OldCommonSelf:
      ReportOldCommonSelfRead();
      return kNoStringText;
    case Range::StringVariable: {
      const size_t index = static_cast<size_t>(id - kStringVariableBase);
      return index < store.strings.size() ? store.strings[index] : std::string();
    }
    case Range::EventAttribute:
    case Range::PartyAttribute: {
      const bool party = RangeOf(id) == Range::PartyAttribute;
      const int32_t number = (id - (party ? kPartyAttributeBase : kEventAttributeBase)) / 10;
      std::string name;
      // Only digit 9, the graphic name, is text.
      if (id % 10 != 9 || (party && number > MapSeam().ShownFollowerCount())) return kNoStringText;
      if (!MapSeam().ReadGraphicName(party ? PartyCharacter(number) : number, name)) return kNoStringText;
      return name;
    }
    case Range::SystemString:
      return GetSystemString(id - kSystemStringBase);
    case Range::CommonSelf: {
      const size_t event = static_cast<size_t>((id - kCommonSelfBase) / 100), slot = static_cast<size_t>(id % 100);
      if (slot < kFirstCommonSelfString || slot >= kFirstCommonSelfString + kCommonSelfStrings) return kNoStringText;
      const size_t index = slot - kFirstCommonSelfString;
      if (event >= store.commonSelfStrings.size() || index >= store.commonSelfStrings[event].size()) return {};
      return store.commonSelfStrings[event][index];
    }
    case Range::UserDatabase:
    case Range::VariableDatabase:
    case Range::SystemDatabase: {
      const DatabaseCell cell = DatabaseCellOf(RangeOf(id), id, alternative);
      GrowReadRow(cell);
      // As in GetVariable, a read of the live variable database creates the row.
      return GetDatabaseString(*cell.database, cell.type, cell.row, cell.item);
    }
    default:
      return kNoStringText;
  }
}

void SetStringVariable(int32_t id, std::string text, Game_Database* alternative) {
  Game_VariableStore& store = VariableStore;
  // Unlike the integer forms, every string write clears the map override, database writes
  // included.
  store.mapOverride = -1;
  // Reports that the identifier holds no text and quotes the text. It runs only in the default
  // case, before text has been moved.
  auto reportNoString = [&] {
    Report(FormatText(LocalizeText("格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を代入しようとしました"),
                      id, text.c_str()),
           GetEventLocationText(), "");
  };
  switch (RangeOf(id)) {
    case Range::OldCommonSelf:
      Report(LocalizeText("格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"), GetEventLocationText(), "");
      return;
    case Range::StringVariable: {
      const size_t index = static_cast<size_t>(id - kStringVariableBase);
      // String variables grow to fit, with new entries empty.
      if (index >= store.strings.size()) store.strings.resize(index + 1);
      store.strings[index] = std::move(text);
      return;
    }
    case Range::EventAttribute:
    case Range::PartyAttribute: {
      const bool party = RangeOf(id) == Range::PartyAttribute;
      const int32_t number = (id - (party ? kPartyAttributeBase : kEventAttributeBase)) / 10;
      if (id % 10 != 9 || (party && number > MapSeam().ShownFollowerCount())) return;
      const int32_t character = party ? PartyCharacter(number) : number;
      if (MapSeam().CharacterExists(character)) MapSeam().WriteGraphicName(character, std::move(text));
      return;
    }
    case Range::SystemString:
      SetSystemString(id - kSystemStringBase, std::move(text));
      return;
    case Range::CommonSelf: {
      const size_t event = static_cast<size_t>((id - kCommonSelfBase) / 100), slot = static_cast<size_t>(id % 100);
      if (slot < kFirstCommonSelfString || slot >= kFirstCommonSelfString + kCommonSelfStrings) {
        Report(LocalizeText("文字列をコモンセルフの整数域に代入しようとしました"), GetEventLocationText(),
               FormatText(LocalizeText("格納先 %d"), id));
        return;
      }
      const size_t index = slot - kFirstCommonSelfString;
      // Text self slots grow to fit, unlike the integer ones.
      if (event >= store.commonSelfStrings.size()) store.commonSelfStrings.resize(event + 1);
      auto& strings = store.commonSelfStrings[event];
      if (index >= strings.size()) strings.resize(index + 1);
      strings[index] = std::move(text);
      return;
    }
    case Range::UserDatabase:
    case Range::VariableDatabase:
    case Range::SystemDatabase: {
      const DatabaseCell cell = DatabaseCellOf(RangeOf(id), id, alternative);
      if (!PrepareWriteRow(cell)) return;
      // A refused string write is reported under the database's kind name.
      if (!SetDatabaseString(*cell.database, cell.type, cell.row, cell.item, std::move(text))) {
        Report(DatabaseKindMessage(cell, "の「変数」を格納すべき場所に「文字列」を代入しようとしました"), GetEventLocationText(),
               FormatText(LocalizeText("格納先 %d"), id));
      }
      return;
    }
    default:
      reportNoString();
      return;
  }
}

bool IsIntegerVariableId(int32_t id) {
  // Relative common self slots 5 to 9 are text.
  if (id >= kRelativeCommonSelfBase + kFirstCommonSelfString && id < kRelativeCommonSelfBase + 10) return false;
  // The relative attributes of the running event name the graphic at digit 9 as well.
  if (id >= kRelativeAttributeBase && id < kRelativeAttributeBase + 10000 && id % 10 == 9) return false;
  // Otherwise the band decides. Unlisted bands, literals and random ones included, count as
  // integers.
  switch (RangeOf(id)) {
    case Range::StringVariable:
    case Range::SystemString:
      return false;
    case Range::CommonSelf:
      return !(id % 100 >= 5 && id % 100 <= 9);
    case Range::EventAttribute:
    case Range::PartyAttribute:
      return id % 10 != 9;
    case Range::UserDatabase:
    case Range::VariableDatabase:
    case Range::SystemDatabase: {
      const DatabaseCell cell = DatabaseCellOf(RangeOf(id), id, nullptr);
      // Items are checked on the live databases, never an alternative, and an item past the type's
      // item count is not an integer.
      if (cell.item >= cell.database->GetItemCount(cell.type)) return false;
      return IsDatabaseIntCode(cell.database->tables[static_cast<size_t>(cell.type)].itemCodes[static_cast<size_t>(cell.item)]);
    }
    default:
      return true;
  }
}

// Returns a pointer into the stored integers for the prepared form, or nullptr. Identifiers above
// 16,000,000 must be database cells, and variable lists are checked next. Every other identifier
// needs a commonEvent of 0 or above, even absolute common self slots that do not use it. Relative
// slots take commonEvent as the event, so slot 3 with common event 7 is commonSelfInts[7][3]. The
// pointer points into a vector and should be used before the next Reset.
int32_t* Game_VariableStore::ResolveAddress(int32_t id, int32_t commonEvent) {
  if (id > 16000000) {
    const Range range = RangeOf(id);
    if (range != Range::UserDatabase && range != Range::VariableDatabase && range != Range::SystemDatabase) return nullptr;
    const DatabaseCell cell = DatabaseCellOf(range, id, nullptr);
    return cell.database->GetIntCell(cell.type, cell.row, cell.item);
  }
  if (id >= kVariableBase && id < kStringVariableBase) {
    const size_t list = static_cast<size_t>((id - kVariableBase) / 100000), index = static_cast<size_t>(id % 100000);
    return list < variables.size() && index < variables[list].size() ? &variables[list][index] : nullptr;
  }
  if (commonEvent < 0) return nullptr;
  if (id >= kRelativeCommonSelfBase + kFirstCommonSelfString && id < kRelativeCommonSelfBase + 10) return nullptr;
  auto cellOf = [this](size_t event, size_t slot) -> int32_t* {
    return event < commonSelfInts.size() && slot < commonSelfInts[event].size() ? &commonSelfInts[event][slot] : nullptr;
  };
  if (id >= kRelativeCommonSelfBase && id < kRelativeCommonSelfBase + 100) {
    return cellOf(static_cast<size_t>(commonEvent), static_cast<size_t>(id - kRelativeCommonSelfBase));
  }
  if (id >= kCommonSelfBase && id < 16000000 && !(id % 100 >= 5 && id % 100 <= 9)) {
    return cellOf(static_cast<size_t>((id - kCommonSelfBase) / 100), static_cast<size_t>(id % 100));
  }
  return nullptr;
}
