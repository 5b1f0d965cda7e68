// Both device back ends' operation tables: every operation that a back end carries out has its entry, and the
// few that a back end leaves to the dispatcher's "none" result have none. An empty entry is silent at run time
// (the dispatcher returns its none value), so a missing one shows only as state that never reaches the device.
#include "library/graphics/graphics_api.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct TableEntry {
  std::string name;
  bool filled;
};

std::vector<TableEntry> EntriesOf(const GRAPHICS_API_BACK_END& b) {
  std::vector<TableEntry> entries;
#define GRAPHICS_API_TABLE_ENTRY(name, none, params, args) entries.push_back({#name, b.name != nullptr});
  GRAPHICS_API_OPERATIONS(GRAPHICS_API_TABLE_ENTRY)
#undef GRAPHICS_API_TABLE_ENTRY
  return entries;
}

struct BackEndCase {
  const char* label;
  const GRAPHICS_API_BACK_END* backEnd;
  std::set<std::string> leftToNone;  // operations this device has nothing to do for
};

TEST(GraphicsDispatchTable, EachDeviceFillsEveryOperationItCarriesOut) {
  const BackEndCase cases[] = {
      {"Direct3D 11",
       &Direct3D11BackEnd,
       {"ReleaseIdleMemoryCaches", "ApplyDialogBoxMode", "CheckDepthBufferGraph", "ReleaseMemoryCaches",
        "UpdateMovieGraphSurface", "SetMaxAnisotropy", "RefreshShaderUseIndex"}},
      {"Direct3D 9", &Direct3D9BackEnd, {}},
  };
  for (const BackEndCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<TableEntry> entries = EntriesOf(*c.backEnd);
    ASSERT_GT(entries.size(), 80u);
    for (const TableEntry& e : entries) {
      EXPECT_EQ(e.filled, c.leftToNone.count(e.name) == 0) << e.name;
    }
    EXPECT_NE(c.backEnd->TryInitialize, nullptr);
    EXPECT_NE(c.backEnd->Terminate, nullptr);
  }
}

// Without a device every dispatcher answers its none value; the shader model is 0 and so is the shader flag.
TEST(GraphicsDispatchTable, WithoutADeviceTheShaderModelIsZero) {
  const int kept = GraphicsApiKind;
  GraphicsApiKind = GRAPHICS_API_NONE;
  EXPECT_EQ(GetShaderModelVersion(), 0);
  EXPECT_EQ(Graphics_Api_ReleaseConstantBuffer(nullptr), 0);
  GraphicsApiKind = kept;
}

}  // namespace
