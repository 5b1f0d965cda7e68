/*
 * Shader constants are kept in sets, one group per kind of register, and the test works through
 * that scheme. A register's owner is the highest enabled set that uses it, and only the owner's
 * value reaches the fake device. The fixture makes a bare device with shaders available,
 * initialises the shared record, enables set 0 alone, and then clears the fake's trace, so Sends
 * sees only each test's own calls. The tests cover writes, releases and set masks, the sorted,
 * disjoint range lists and their 256-range cap, and ten thousand random operations checked against
 * a model rebuilt from scratch.
 */
#include "d3d9_world.h"

#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/graphics_api.h"
#include "platform/d3d9/fake/fake_device9.h"

#include <cstring>
#include <random>
#include <sstream>

namespace {

// Every call in these tests works on the same global record that the back end itself uses.
D3D9_SHADER_CONSTANT_INFO& Info() { return D3D9ShaderConstants; }

class ConstantSets : public D3D9World {
 protected:
  void SetUp() override {
    D3D9World::SetUp();
    MakeBareDevice();
    GraphicsShadersAvailable = 1;
    Graphics_D3D9_ShaderConst_Initialize(&Info());
    // Mask 1 enables set 0 alone. The model below starts from the same mask.
    ASSERT_EQ(Graphics_D3D9_ShaderConst_ApplySets(&Info(), 1), 0);
    d3d9fake::Reset();
  }
  void TearDown() override {
    GraphicsShadersAvailable = 0;
    // The record is initialised again with shaders off, so the next test starts from a fresh
    // record.
    Graphics_D3D9_ShaderConst_Initialize(&Info());
    D3D9World::TearDown();
  }
  // Each line is cut before " ->" and so reads "method start count", for example
  // "SetPixelShaderConstantF 0 1".
  static std::vector<std::string> Sends() {
    std::vector<std::string> out;
    for (const std::string& line : d3d9fake::Record().trace) {
      if (line.find("ShaderConstant") != std::string::npos) out.push_back(line.substr(0, line.find(" ->")));
    }
    return out;
  }
  static std::vector<float> DevicePixel(int r) {
    const float* v = d3d9fake::Record().pixelConstantsF[r];
    return {v[0], v[1], v[2], v[3]};
  }
  // values.size() / 4 registers of four floats are written from start. mark is passed on as given.
  static void WritePixel(int set, int start, std::vector<float> values, int mark) {
    Graphics_D3D9_ShaderConst_Write(&Info(), D3D9_CONSTANT_PIXEL_FLOAT, set, start, values.data(),
                                    static_cast<int>(values.size() / 4), mark);
  }
};

const std::vector<float> kPixelBase = {0.0f, 0.5f, 1.0f, 2.0f};

TEST_F(ConstantSets, AHigherOwnerKeepsTheDeviceAndAReleaseHandsItBack) {
  WritePixel(0, 0, kPixelBase, 1);
  // Mask 3 enables sets 0 and 1, so set 1 outranks set 0 wherever both write.
  ASSERT_EQ(Graphics_D3D9_ShaderConst_ApplySets(&Info(), 3), 0);
  // A filter pass writes pixel c0-c2 without marking them.
  WritePixel(1, 0, {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7}, 0);
  EXPECT_EQ(DevicePixel(0), std::vector<float>({9, 9, 9, 9}));
  EXPECT_EQ(Info().owners[D3D9_CONSTANT_PIXEL_FLOAT][1], 1);

  // Set 0 written under set 1's ownership keeps its own value and sends set 1's.
  d3d9fake::Reset();
  // Set 0 keeps its own copy while set 1 still owns c0. One register is sent, but the device keeps
  // set 1's nines.
  WritePixel(0, 0, {5, 6, 7, 8}, 1);
  float stored[4];
  std::memcpy(stored, Info().sets[D3D9_CONSTANT_PIXEL_FLOAT][0].data, sizeof stored);
  EXPECT_EQ(std::vector<float>(stored, stored + 4), std::vector<float>({5, 6, 7, 8}));
  EXPECT_EQ(Sends(), std::vector<std::string>({"SetPixelShaderConstantF 0 1"}));
  EXPECT_EQ(DevicePixel(0), std::vector<float>({9, 9, 9, 9}));

  // The release gives c0 back to set 0 and sends zeros where no set is left.
  WritePixel(0, 0, kPixelBase, 1);
  d3d9fake::Reset();
  // Releasing c0-c2 of set 1 sends one run of three registers. c0 takes set 0's values back, and
  // c1 and c2, now unowned, get zeros.
  EXPECT_EQ(Graphics_D3D9_ShaderConst_ReleaseRange(&Info(), D3D9_CONSTANT_PIXEL_FLOAT, 1, 0, 3), 0);
  EXPECT_EQ(Sends(), std::vector<std::string>({"SetPixelShaderConstantF 0 3"}));
  EXPECT_EQ(DevicePixel(0), kPixelBase);
  EXPECT_EQ(DevicePixel(1), std::vector<float>({0, 0, 0, 0}));
  EXPECT_EQ(DevicePixel(2), std::vector<float>({0, 0, 0, 0}));
  EXPECT_EQ(Info().owners[D3D9_CONSTANT_PIXEL_FLOAT][0], 0);
  EXPECT_EQ(Info().owners[D3D9_CONSTANT_PIXEL_FLOAT][1], D3D9_CONSTANT_NO_OWNER);
}

TEST_F(ConstantSets, ApplySetsSendsOnlyRunsOfChangedOwners) {
  WritePixel(0, 0, kPixelBase, 1);
  // Set 2 is not in mask 1, so its values are only stored for now.
  WritePixel(2, 0, {1, 1, 1, 1, 2, 2, 2, 2}, 1);  // set 2 is disabled: nothing is sent
  WritePixel(2, 5, {3, 3, 3, 3}, 1);
  EXPECT_TRUE(Sends() == std::vector<std::string>({"SetPixelShaderConstantF 0 1"}));
  d3d9fake::Reset();
  ASSERT_EQ(Graphics_D3D9_ShaderConst_ApplySets(&Info(), 5), 0);
  // Mask 5 enables sets 0 and 2. Set 2 takes c0, c1 and c5, sent as one call for each contiguous
  // run of changed owners: "0 2" and "5 1".
  EXPECT_EQ(Sends(), std::vector<std::string>({"SetPixelShaderConstantF 0 2", "SetPixelShaderConstantF 5 1"}));
  EXPECT_EQ(DevicePixel(0), std::vector<float>({1, 1, 1, 1}));
  // The same mask again costs nothing.
  d3d9fake::Reset();
  ASSERT_EQ(Graphics_D3D9_ShaderConst_ApplySets(&Info(), 5), 0);
  EXPECT_TRUE(Sends().empty());
  // Back to set 0 alone: c0 returns to set 0, c1 and c5 lose their owner and are left as they are.
  ASSERT_EQ(Graphics_D3D9_ShaderConst_ApplySets(&Info(), 1), 0);
  // Only c0 changes to a set with a value. c1 and c5 lose their owner without a send.
  EXPECT_EQ(Sends(), std::vector<std::string>({"SetPixelShaderConstantF 0 1"}));
  EXPECT_EQ(DevicePixel(0), kPixelBase);
  EXPECT_EQ(Info().owners[D3D9_CONSTANT_PIXEL_FLOAT][5], D3D9_CONSTANT_NO_OWNER);
}

TEST_F(ConstantSets, PixelRegistersPast223AreNeverSent) {
  std::vector<float> values(4 * 10, 1.0f);
  // Of the ten registers written from 220, only 220 to 223 are kept. The range ends at 224, and
  // one run of 4 is sent.
  WritePixel(0, 220, values, 1);
  Graphics_D3D9_ShaderConst_Upload(&Info(), D3D9_CONSTANT_PIXEL_FLOAT, 250, nullptr, 6);
  Graphics_D3D9_ShaderConst_SendAllApplied(&Info());
  const std::vector<std::string> sends = Sends();
  EXPECT_EQ(sends.front(), "SetPixelShaderConstantF 220 4");
  EXPECT_EQ(Info().sets[D3D9_CONSTANT_PIXEL_FLOAT][0].ranges[0].end, 224);
  for (const std::string& line : sends) {
    std::istringstream in(line);
    std::string method;
    unsigned start = 0, count = 0;
    in >> method >> start >> count;
    if (method == "SetPixelShaderConstantF") {
      EXPECT_LE(start + count, 224u) << line;
    }
  }
}

TEST_F(ConstantSets, WithoutADeviceTheRecordStillFollowsTheWrites) {
  D3D9ForgetBackEnd();
  // Set 0 stays enabled from the device that went.
  Info().enabled[0] = 1;
  Info().enabledMask = 1;
  // With no device, applying another mask fails with -1 and leaves the mask at 1, and uploads fail
  // too. Writes still update use, owners and ranges.
  EXPECT_EQ(Graphics_D3D9_ShaderConst_ApplySets(&Info(), 3), -1);
  EXPECT_EQ(Info().enabledMask, 1);
  EXPECT_EQ(Graphics_D3D9_ShaderConst_Upload(&Info(), 0, 0, nullptr, 1), -1);
  WritePixel(0, 4, kPixelBase, 1);
  EXPECT_EQ(Info().used[D3D9_CONSTANT_PIXEL_FLOAT][0][4], 1);
  EXPECT_EQ(Info().owners[D3D9_CONSTANT_PIXEL_FLOAT][4], 0);
  ASSERT_EQ(Info().sets[D3D9_CONSTANT_PIXEL_FLOAT][0].rangeCount, 1);
  // A kind outside the six is ignored.
  Graphics_D3D9_ShaderConst_Write(&Info(), 6, 0, 0, kPixelBase.data(), 1, 1);
  EXPECT_EQ(Graphics_D3D9_ShaderConst_Upload(&Info(), -1, 0, nullptr, 1), -1);
}

// ---- Range lists ----

std::string Ranges(const D3D9_SHADER_CONSTANT_SET& set) {
  std::string out;
  for (int i = 0; i < set.rangeCount; ++i) {
    out += "[" + std::to_string(set.ranges[i].start) + "," + std::to_string(set.ranges[i].end) + ")";
  }
  return out;
}

TEST(D3D9ConstantRanges, AddAndRemoveKeepASortedDisjointList) {
  struct CASE {
    const char* name;
    std::vector<std::pair<int, int>> before;  // start, end
    int add, start, count;
    const char* after;
  };
  // add 1 inserts [start, start + count) and merges ranges that touch or overlap it. add 0 cuts
  // that span out. Worked: [0,4)[8,12) plus 4,4 gives [0,12); removing 5,1 from [0,12) splits it
  // into [0,5)[6,12).
  const CASE cases[] = {
      {"filling a gap joins both neighbours", {{0, 4}, {8, 12}}, 1, 4, 4, "[0,12)"},
      {"into a gap", {{0, 4}, {10, 12}}, 1, 6, 2, "[0,4)[6,8)[10,12)"},
      {"before all", {{10, 12}}, 1, 0, 2, "[0,2)[10,12)"},
      {"after all", {{0, 2}}, 1, 5, 2, "[0,2)[5,7)"},
      {"touching the end", {{0, 4}}, 1, 4, 2, "[0,6)"},
      {"touching the start", {{4, 8}}, 1, 2, 2, "[2,8)"},
      {"covering several", {{1, 2}, {4, 5}, {7, 8}, {20, 21}}, 1, 0, 10, "[0,10)[20,21)"},
      {"inside one", {{0, 10}}, 1, 3, 2, "[0,10)"},
      {"count 0", {{0, 4}}, 1, 8, 0, "[0,4)"},
      {"split", {{0, 12}}, 0, 5, 1, "[0,5)[6,12)"},
      {"cut the end", {{0, 12}}, 0, 8, 10, "[0,8)"},
      {"cut the start", {{4, 12}}, 0, 0, 6, "[6,12)"},
      {"remove several", {{0, 2}, {3, 5}, {6, 9}, {12, 14}}, 0, 1, 7, "[0,1)[8,9)[12,14)"},
      {"remove exactly", {{0, 2}, {4, 6}}, 0, 4, 2, "[0,2)"},
      {"remove nothing", {{0, 2}}, 0, 2, 5, "[0,2)"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    D3D9_SHADER_CONSTANT_SET set{};
    for (const auto& r : c.before) {
      // The before list is written straight into the set, bypassing UpdateRangeList, so each case
      // starts from exactly that list.
      set.ranges[set.rangeCount++] = D3D9_CONSTANT_RANGE{static_cast<uint16_t>(r.first), static_cast<uint16_t>(r.second)};
    }
    EXPECT_EQ(Graphics_D3D9_ShaderConst_UpdateRangeList(&set, c.add, c.start, c.count), 0);
    EXPECT_EQ(Ranges(set), c.after);
  }
}

TEST_F(ConstantSets, AListOf256RangesRefusesAnotherAndSaysSo) {
  D3D9_SHADER_CONSTANT_SET set{};
  // This builds 256 single-register ranges [2i, 2i+1), from [0,1) to [510,511), none touching
  // another.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(Graphics_D3D9_ShaderConst_UpdateRangeList(&set, 1, 2 * i, 1), 0);
  ASSERT_EQ(set.rangeCount, 256);
  // A disjoint range at 1000 would be the 257th, so it returns -1.
  EXPECT_EQ(Graphics_D3D9_ShaderConst_UpdateRangeList(&set, 1, 1000, 1), -1);
  EXPECT_EQ(Graphics_D3D9_ShaderConst_UpdateRangeList(&set, 0, 100, 1), 0);  // splits nothing: 100 is a range
  EXPECT_EQ(set.rangeCount, 255);
  ASSERT_EQ(Graphics_D3D9_ShaderConst_UpdateRangeList(&set, 1, 1000, 1), 0);
  // Splitting [0, 3) would need a 257th range.
  ASSERT_EQ(Graphics_D3D9_ShaderConst_UpdateRangeList(&set, 1, 0, 3), 0);
  ASSERT_EQ(Graphics_D3D9_ShaderConst_UpdateRangeList(&set, 1, 2000, 1), 0);
  const std::string before = Ranges(set);
  // Cutting register 1 out of [0,3) would need 257 ranges. The call returns -1, leaves the list as
  // it was, and writes a log line.
  EXPECT_EQ(Graphics_D3D9_ShaderConst_UpdateRangeList(&set, 0, 1, 1), -1);
  EXPECT_EQ(Ranges(set), before);
  EXPECT_TRUE(LogHas("シェーダー定数の使用範囲が 256 個を越えるため"));
}

// ---- Against a model that recomputes everything ----

// Each set's values and use flags; the owner of a register is the highest enabled set that uses it.
struct CONSTANT_MODEL {
  // Up to 16 bytes are held per register per set. The mask starts at 1 to match the fixture's
  // ApplySets.
  uint8_t values[D3D9_CONSTANT_KIND_COUNT][D3D9_CONSTANT_SET_COUNT][256][16] = {};
  bool used[D3D9_CONSTANT_KIND_COUNT][D3D9_CONSTANT_SET_COUNT][256] = {};
  int mask = 1;

  int Owner(int kind, int r) const {
    // The scan runs from the highest set down, so the first enabled user wins. For example, mask 5
    // with sets 0 and 2 both using r gives 2.
    for (int set = D3D9_CONSTANT_SET_COUNT - 1; set >= 0; --set) {
      if ((mask >> set & 1) && used[kind][set][r]) return set;
    }
    return D3D9_CONSTANT_NO_OWNER;
  }
};

const uint8_t* DeviceRegister(int kind, int r) {
  const d3d9fake::FAKE_RECORD& f = d3d9fake::Record();
  // Kinds 0-2 are the vertex float, int and bool registers, and 3-5 the pixel ones. The default
  // branch serves kind 5.
  switch (kind) {
    case 0: return reinterpret_cast<const uint8_t*>(f.vertexConstantsF[r]);
    case 1: return reinterpret_cast<const uint8_t*>(f.vertexConstantsI[r]);
    case 2: return reinterpret_cast<const uint8_t*>(&f.vertexConstantsB[r]);
    case 3: return reinterpret_cast<const uint8_t*>(f.pixelConstantsF[r]);
    case 4: return reinterpret_cast<const uint8_t*>(f.pixelConstantsI[r]);
    default: return reinterpret_cast<const uint8_t*>(&f.pixelConstantsB[r]);
  }
}

::testing::AssertionResult Agrees(const CONSTANT_MODEL& model) {
  // For every register, the owner must match the model and the applied copy must equal the device
  // bytes. An owned register must also hold its owner's model value on the device. The first
  // difference is returned.
  for (int kind = 0; kind < D3D9_CONSTANT_KIND_COUNT; ++kind) {
    const int unit = Graphics_D3D9_ShaderConst_UnitSize(kind);
    for (int r = 0; r < Graphics_D3D9_ShaderConst_RegisterCount(kind); ++r) {
      const int owner = model.Owner(kind, r);
      if (Info().owners[kind][r] != owner) {
        return ::testing::AssertionFailure() << "kind " << kind << " register " << r << " owner "
                                             << int{Info().owners[kind][r]} << ", expected " << owner;
      }
      if (std::memcmp(DeviceRegister(kind, r), Info().applied[kind].data + r * unit, unit) != 0) {
        return ::testing::AssertionFailure() << "kind " << kind << " register " << r << ": applied copy differs";
      }
      if (owner != D3D9_CONSTANT_NO_OWNER && std::memcmp(DeviceRegister(kind, r), model.values[kind][owner][r], unit)) {
        return ::testing::AssertionFailure() << "kind " << kind << " register " << r << ": device lacks set " << owner;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ConstantSets, TenThousandRandomOperationsMatchAModelRecomputedFromScratch) {
  // A fixed seed makes every run, and every failure, repeat the same sequence.
  std::mt19937 random(20261213);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  CONSTANT_MODEL model;
  auto range = [&](int kind, int& start, int& count) {
    const int registers = Graphics_D3D9_ShaderConst_RegisterCount(kind);
    // Mostly a crowded window so that ranges meet; sometimes running past the file's end.
    start = pick(4) == 0 ? registers - 1 - pick(6) : pick(24);
    count = 1 + pick(6);
  };
  auto write = [&](int kind, int set, int start, int count, int mark) {
    const int unit = Graphics_D3D9_ShaderConst_UnitSize(kind);
    std::vector<uint8_t> data(static_cast<size_t>(count) * unit);
    for (size_t i = 0; i < data.size(); i += 4) {
      const float value = static_cast<float>(pick(2000)) - 1000.0f;
      std::memcpy(&data[i], &value, 4);
    }
    Graphics_D3D9_ShaderConst_Write(&Info(), kind, set, start, data.data(), count, mark);
    // The model clamps to the register count, as the record does for the writes past the end shown
    // above.
    const int end = std::min(start + count, Graphics_D3D9_ShaderConst_RegisterCount(kind));
    for (int r = start; r < end; ++r) {
      std::memcpy(model.values[kind][set][r], &data[static_cast<size_t>(r - start) * unit], unit);
      model.used[kind][set][r] = true;
    }
  };
  auto release = [&](int kind, int set, int start, int count) {
    Graphics_D3D9_ShaderConst_ReleaseRange(&Info(), kind, set, start, count);
    const int end = std::min(start + count, Graphics_D3D9_ShaderConst_RegisterCount(kind));
    for (int r = start; r < end; ++r) model.used[kind][set][r] = false;
  };
  for (int step = 0; step < 10000; ++step) {
    // what 0-4 is a marked write (half of all steps), 5-7 a release, 8 a new mask, and 9 a filter
    // pass.
    const int kind = pick(D3D9_CONSTANT_KIND_COUNT), set = pick(D3D9_CONSTANT_SET_COUNT), what = pick(10);
    int start = 0, count = 0;
    range(kind, start, count);
    if (what < 5) {
      write(kind, set, start, count, 1);
    } else if (what < 8) {
      release(kind, set, start, count);
    } else if (what < 9) {
      // pick(16) yields every combination of the four lowest sets' bits.
      model.mask = pick(16);
      ASSERT_EQ(Graphics_D3D9_ShaderConst_ApplySets(&Info(), model.mask), 0);
    } else {
      // A filter pass: unmarked values of set 1, given back before anything else happens.
      write(kind, D3D9_CONSTANT_SET_FILTER, start, count, 0);
      ASSERT_TRUE(Agrees(model)) << "step " << step << " (filter write)";
      release(kind, D3D9_CONSTANT_SET_FILTER, start, count);
    }
    // Agreement is checked after every step, so the step and operation reported are the first ones
    // to diverge.
    ASSERT_TRUE(Agrees(model)) << "step " << step << " operation " << what;
  }
}

}  // namespace
