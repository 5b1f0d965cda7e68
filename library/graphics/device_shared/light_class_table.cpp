#include "library/graphics/device_shared/light_class_table.h"

#include <cstring>

void D3D11_BuildLightClassTable(int count, int maxValue, uint16_t* table) {
  int total = 1;
  for (int i = 0; i < count; ++i) total *= maxValue + 1;
  std::memset(table, 0, sizeof(uint16_t) * static_cast<size_t>(total));
  int digits[8] = {};
  int next = 0;
  // Lexicographic order with the first slot slowest: each slot runs from 0 up to the one before it.
  const auto walk = [&](auto&& self, int slot, int limit) -> void {
    if (slot == count) {
      int index = 0;
      for (int i = 0; i < count; ++i) index = index * (maxValue + 1) + digits[i];
      table[index] = static_cast<uint16_t>(next++);
      return;
    }
    for (int v = 0; v <= limit; ++v) {
      digits[slot] = v;
      self(self, slot + 1, v);
    }
  };
  walk(walk, 0, maxValue);
}
