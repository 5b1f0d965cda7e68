// libFuzzer target: the JSON reader of the readable game sources (make-game). Deep nesting must be refused, not
// followed until the stack ends; whatever parses is read back through the member look-ups.
#include "tools/zarv-data/kit/json_value.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  JsonValue value;
  std::string error;
  if (!ParseJson(source, value, error)) return 0;
  for (const JsonMember& member : value.members) {
    // A name given twice finds its first member; a member whose value is null counts as absent.
    const bool first = &value[member.first] == &member.second;
    if (first && value.Has(member.first) == member.second.IsNull()) __builtin_trap();
    value[member.first].Int();
    value[member.first].Text();
  }
  return 0;
}
