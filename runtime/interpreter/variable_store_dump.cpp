/*
 * Renders the store as text by walking its five containers in turn: map self variables, variable
 * lists, string variables, common-event integer slots and common-event string slots. Each line
 * carries its indices, so values stay tied to their cells when the containers' sizes differ
 * between runs.
 */
#include "runtime/interpreter/variable_store.h"

#include <sstream>

// One line per value in the save section's order (common self variables only when set), so that two runs can be
// compared with diff.
std::string DumpVariableStore(const Game_VariableStore& store) {
  std::ostringstream out;
  for (size_t map = 0; map < store.mapSelf.size(); ++map) {
    for (size_t event = 0; event < store.mapSelf[map].size(); ++event) {
      const auto& slots = store.mapSelf[map][event];
      for (size_t slot = 0; slot < slots.size(); ++slot) {
        out << "map " << map << " event " << event << " self " << slot << " = " << slots[slot] << '\n';
      }
    }
  }
  for (size_t list = 0; list < store.variables.size(); ++list) {
    for (size_t index = 0; index < store.variables[list].size(); ++index) {
      out << "variable " << list << ' ' << index << " = " << store.variables[list][index] << '\n';
    }
  }
  for (size_t index = 0; index < store.strings.size(); ++index) {
    out << "string " << index << " = \"" << store.strings[index] << "\"\n";
  }
  for (size_t event = 0; event < store.commonSelfInts.size(); ++event) {
    for (size_t slot = 0; slot < store.commonSelfInts[event].size(); ++slot) {
      if (store.commonSelfInts[event][slot] != 0) {
        out << "common " << event << " self " << slot << " = " << store.commonSelfInts[event][slot] << '\n';
      }
    }
  }
  for (size_t event = 0; event < store.commonSelfStrings.size(); ++event) {
    for (size_t slot = 0; slot < store.commonSelfStrings[event].size(); ++slot) {
      if (!store.commonSelfStrings[event][slot].empty()) {
        // Entry 0 of a common event's string list is self slot 5, so the printed slot number is
        // the index plus 5, matching the header's slot range 5-9.
        out << "common " << event << " self " << slot + 5 << " = \"" << store.commonSelfStrings[event][slot] << "\"\n";
      }
    }
  }
  return out.str();
}
