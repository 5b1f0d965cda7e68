// The Direct3D 11 shader packs as the build writes them and the back end expands them: the base pack's entries
// in their order and stage, the 3-D pack, the light-combination classes and the 3-D shader choice's indices.
#include "library/file/archive_reader.h"
#include "library/graphics/d3d11/d3d11_shader_code.h"
#include "library/graphics/d3d11/d3d11_shaders.h"
#include "tools/zarv-shader-pack/shader_pack.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Takes the entry's text up to its first newline; the code is read as exactly size bytes, so an
// entry with no newline gives its whole text.
std::string Header(const D3D11_SHADER_CODE& code) {
  const std::string text(static_cast<const char*>(code.code), code.size);
  return text.substr(0, text.find('\n'));
}

// Entries below D3D11_BASE_VERTEX_SHADERS are vertex shaders, and so are the two transfer vertex
// entries placed among the rest; every other base entry must be a pixel shader.
bool IsVertexEntry(int i) {
  return i < D3D11_BASE_VERTEX_SHADERS || i == D3D11_BASE_PACK_TRANSFER_VERTEX || i == D3D11_BASE_PACK_TRANSFER8_VERTEX;
}

// Expanding is idempotent: the second call also returns 1 and leaves the same entries, and after
// Free a new Expand restores them.
TEST(D3D11ShaderPack, TheBasePackExpandsTo258EntriesOfTheirStageAndTheFilterArchiveOpens) {
  ASSERT_EQ(Graphics_D3D11_ShaderCode_Expand(), 1);
  ASSERT_EQ(Graphics_D3D11_ShaderCode_Expand(), 1);  // once per process
  for (int i = 0; i < D3D11_BASE_PACK_ENTRIES; ++i) {
    SCOPED_TRACE(i);
    const D3D11_SHADER_CODE& code = D3D11ShaderCode.Base[i];
    ASSERT_NE(code.code, nullptr);
    ASSERT_GT(code.size, 0u);
    // The first nine characters of the header name the stage, and IsVertexEntry decides which one
    // each index must carry.
    EXPECT_EQ(Header(code).substr(0, 9), IsVertexEntry(i) ? "//zarv vs" : "//zarv ps");
  }
  // The base vertex shaders read what their input layouts give.
  EXPECT_EQ(Header(D3D11ShaderCode.Base[2]), "//zarv vs POSITION0 COLOR0 COLOR1 TEXCOORD0 TEXCOORD1");
  // The transfer vertex shader reads a position and two texture coordinates but no colour, unlike
  // entry 2.
  EXPECT_EQ(Header(D3D11ShaderCode.Base[D3D11_BASE_PACK_TRANSFER_VERTEX]), "//zarv vs POSITION0 TEXCOORD0 TEXCOORD1");
  // The textured set 2, kind 3, ignore-colour 1, texture-alpha 0, compare 1 is entry 21 + 112 + 24 + 4 + 1.
  const std::string textured(static_cast<const char*>(D3D11ShaderCode.Base[162].code), D3D11ShaderCode.Base[162].size);
  // The five defines are searched as one string, so they must stand together in exactly this
  // order.
  EXPECT_NE(textured.find("#define SET 2\n#define KIND 3\n#define IGNORE_COLOUR 1\n#define TEXTURE_ALPHA 0\n"
                          "#define COMPARE 1\n"),
            std::string::npos);
  // The model code's table is there, its entries empty until the model renderers fill it.
  for (const D3D11_SHADER_CODE& code : D3D11ShaderCode.ModelBase) EXPECT_EQ(code.code, nullptr);
  EXPECT_NE(Archive_GetFileImage(&D3D11FilterArchive), nullptr);

  // Free returns 1, releases the block the entries point into and nulls every entry.
  ASSERT_EQ(Graphics_D3D11_ShaderCode_Free(), 1);
  EXPECT_EQ(D3D11ShaderCode.BaseBlock, nullptr);
  EXPECT_EQ(D3D11ShaderCode.Base[0].code, nullptr);
  // The text stays decoded; expanding again gives the same code.
  ASSERT_EQ(Graphics_D3D11_ShaderCode_Expand(), 1);
  // Entry 0's header asks for a position and a single colour, which is what the untextured 2-D
  // vertex layout gives.
  EXPECT_EQ(Header(D3D11ShaderCode.Base[0]), "//zarv vs POSITION0 COLOR0");
  Graphics_D3D11_ShaderCode_Free();
}

TEST(D3D11ShaderPack, TheThreeDPackHoldsEverySetInItsStage) {
  ASSERT_EQ(Graphics_D3D11_ShaderCode_Normal3DExpand(), 1);
  // The running sum of the set sizes must equal each set's first entry, so the sets lie back to
  // back in the pack with no gaps or overlaps.
  int first = 0;
  for (int set = 0; set < D3D11_N3D_SET_COUNT; ++set) {
    EXPECT_EQ(D3D11_NORMAL3D_SET_FIRST[set], first);
    const bool vertex = set == D3D11_N3D_PIXEL_LIGHTING_VS || set == D3D11_N3D_SHADOW_MAP_VS ||
                        set == D3D11_N3D_UNLIT_VS || set == D3D11_N3D_VERTEX_LIGHTING_VS;
    for (int i = 0; i < D3D11_NORMAL3D_SET_SIZES[set]; ++i) {
      const D3D11_SHADER_CODE& code = D3D11ShaderCode.Normal3D[first + i];
      ASSERT_NE(code.code, nullptr) << set << " " << i;
      ASSERT_EQ(Header(code).substr(0, 9), vertex ? "//zarv vs" : "//zarv ps") << set << " " << i;
    }
    first += D3D11_NORMAL3D_SET_SIZES[set];
  }
  EXPECT_EQ(first, D3D11_NORMAL3D_PACK_ENTRIES);
  Graphics_D3D11_ShaderCode_Free();
  // Free also clears the 3-D expanded flag, so the next Normal3DExpand expands again instead of
  // returning early.
  EXPECT_EQ(D3D11ShaderCode.Normal3DExpanded, 0);
}

// Each table is indexed by a count-digit number in base maxValue + 1; the non-increasing digit
// sequences are numbered 0..classes-1, which is C(count + maxValue, count): C(9, 6) = 84, C(6, 3)
// = 20, C(5, 3) = 10.
TEST(D3D11ShaderPack, LightClassesNumberTheNonIncreasingSequences) {
  struct TABLE {
    int count, maxValue, classes;
    const uint16_t* table;
  };
  ASSERT_EQ(Graphics_D3D11_ShaderCode_Normal3DExpand(), 1);
  const TABLE tables[] = {{6, 3, 84, D3D11ShaderCode.SixLightClass},
                          {3, 3, 20, D3D11ShaderCode.ThreeLightClass},
                          {3, 2, 10, D3D11ShaderCode.ThreeKindClass}};
  for (const TABLE& t : tables) {
    SCOPED_TRACE(t.classes);
    std::set<int> seen;
    int total = 1;
    for (int i = 0; i < t.count; ++i) total *= t.maxValue + 1;
    for (int index = 0; index < total; ++index) {
      int digits[6] = {}, rest = index;
      // The last slot takes the lowest digit, so in base 4 index 1024 decodes to (1, 0, 0, 0, 0,
      // 0).
      for (int i = t.count - 1; i >= 0; --i, rest /= t.maxValue + 1) digits[i] = rest % (t.maxValue + 1);
      bool nonIncreasing = true;
      for (int i = 1; i < t.count; ++i) nonIncreasing = nonIncreasing && digits[i] <= digits[i - 1];
      if (!nonIncreasing) {
        // A sequence that rises anywhere maps to 0, the same value as class 0, so a table value of
        // 0 alone does not show a sorted sequence.
        EXPECT_EQ(t.table[index], 0);
        continue;
      }
      seen.insert(t.table[index]);
      // The pack writer's sequence of that class is this one.
      int sequence[6] = {};
      // ShaderPackClassSequence is the inverse of the table: from a class number it writes the
      // digits, which must match the index's own digits.
      ShaderPackClassSequence(t.table[index], t.count, t.maxValue, sequence);
      for (int i = 0; i < t.count; ++i) EXPECT_EQ(sequence[i], digits[i]);
    }
    EXPECT_EQ(static_cast<int>(seen.size()), t.classes);
    // The set size and its largest member together prove the classes are dense, from 0 to
    // classes-1 with none skipped.
    EXPECT_EQ(*seen.rbegin(), t.classes - 1);
  }
  // First slot slowest: (1, 0, ...) follows (0, ...); all directional is the last six-light class.
  EXPECT_EQ(D3D11ShaderCode.SixLightClass[1024], 1);
  // This index is 4095, all six digits 3, the highest index, and it takes the highest class.
  EXPECT_EQ(D3D11ShaderCode.SixLightClass[1024 * 3 + 256 * 3 + 64 * 3 + 16 * 3 + 4 * 3 + 3], 83);
  // Kinds: (0,0,0) 0, (1,0,0) 1, (1,1,0) 2, (1,1,1) 3, (2,0,0) 4, (2,1,0) 5, (2,1,1) 6, (2,2,0) 7 ...
  EXPECT_EQ(D3D11ShaderCode.ThreeKindClass[9 * 2 + 3 * 1 + 1], 6);
  // Index 26 decodes to (2, 2, 2), the last of the ten three-kind classes.
  EXPECT_EQ(D3D11ShaderCode.ThreeKindClass[9 * 2 + 3 * 2 + 2], 9);
  Graphics_D3D11_ShaderCode_Free();
}

TEST(D3D11ShaderPack, ThreeDChoicesStayInsideTheirSetsAndFourLightsTakeThePerPixelPair) {
  ASSERT_EQ(Graphics_D3D11_ShaderCode_Normal3DExpand(), 1);
  const auto inside = [](int entry, int set) {
    return entry >= D3D11_NORMAL3D_SET_FIRST[set] && entry < D3D11_NORMAL3D_SET_FIRST[set] + D3D11_NORMAL3D_SET_SIZES[set];
  };
  int types[6];
  int checked = 0;
  for (int code = 0; code < 4096; ++code) {
    // Each code packs six 2-bit light types with the first light in the top bits; of the 4096
    // codes only 84 are non-increasing.
    for (int i = 0; i < 6; ++i) types[i] = code >> (2 * (5 - i)) & 3;
    // Only the orders the front end sends (directional, spot, point) reach the tables.
    bool sorted = true;
    for (int i = 1; i < 6; ++i) sorted = sorted && types[i] <= types[i - 1];
    if (!sorted) continue;
    for (int kind = 0; kind < 7; ++kind) {
      for (int variant = 0; variant < 16; ++variant) {
        // The 16 variants split as bit 0 compare, bit 1 extra and bits 2-3 fog, so fog runs 0..3.
        const int compare = variant & 1, extra = variant >> 1 & 1, fog = variant >> 2;
        for (int lights : {3, 6}) {
          const D3D11_NORMAL3D_CHOICE c = D3D11_ChooseNormal3DShaders(0, 1, types, kind, compare, extra, fog, lights);
          // Six enabled lights must pick the per-pixel sets and three the per-vertex sets.
          if (lights >= 4) {
            ASSERT_TRUE(inside(c.vertexEntry, D3D11_N3D_PIXEL_LIGHTING_VS));
            ASSERT_TRUE(inside(c.pixelEntry, D3D11_N3D_PIXEL_LIGHTING_PS));
          } else {
            ASSERT_TRUE(inside(c.vertexEntry, D3D11_N3D_VERTEX_LIGHTING_VS));
            ASSERT_TRUE(inside(c.pixelEntry, D3D11_N3D_VERTEX_LIGHTING_PS));
          }
          ++checked;
        }
        // A second argument of 0 picks the unlit sets and a first argument of 1 the shadow-map
        // sets, whatever the light types.
        const D3D11_NORMAL3D_CHOICE unlit = D3D11_ChooseNormal3DShaders(0, 0, types, kind, compare, extra, fog, 6);
        ASSERT_TRUE(inside(unlit.vertexEntry, D3D11_N3D_UNLIT_VS));
        ASSERT_TRUE(inside(unlit.pixelEntry, D3D11_N3D_UNLIT_PS));
        const D3D11_NORMAL3D_CHOICE shadow = D3D11_ChooseNormal3DShaders(1, 1, types, kind, compare, extra, fog, 6);
        ASSERT_TRUE(inside(shadow.vertexEntry, D3D11_N3D_SHADOW_MAP_VS));
        ASSERT_TRUE(inside(shadow.pixelEntry, D3D11_N3D_SHADOW_MAP_PS));
      }
    }
  }
  // 84 sorted codes x 7 kinds x 16 variants x 2 light counts = 18816 choices, so no sorted code
  // was skipped.
  EXPECT_EQ(checked, 84 * 7 * 16 * 2);
  // Three directional and two point lights: five enabled take the per-pixel pair, three the per-vertex one.
  const int five[6] = {3, 3, 3, 1, 1, 0};
  const D3D11_NORMAL3D_CHOICE perPixel = D3D11_ChooseNormal3DShaders(0, 1, five, 0, 0, 0, 0, 5);
  // Digits (3, 3, 3, 1, 1, 0) give the six-light index 3072 + 768 + 192 + 16 + 4; with kind 0 and
  // every flag 0 the entry is that class times 14 past the set's start.
  EXPECT_EQ(perPixel.pixelEntry,
            D3D11_NORMAL3D_SET_FIRST[D3D11_N3D_PIXEL_LIGHTING_PS] +
                2 * 7 * D3D11ShaderCode.SixLightClass[1024 * 3 + 256 * 3 + 64 * 3 + 16 * 1 + 4 * 1]);
  const D3D11_NORMAL3D_CHOICE perVertex = D3D11_ChooseNormal3DShaders(0, 1, five, 0, 0, 0, 0, 3);
  // Offset 19 is the last three-light class, the one (3, 3, 3) takes, so only the first three
  // light types count here.
  EXPECT_EQ(perVertex.vertexEntry, D3D11_NORMAL3D_SET_FIRST[D3D11_N3D_VERTEX_LIGHTING_VS] + 19);
  // Offset 14 x 9 uses 9, the last three-kind class.
  EXPECT_EQ(perVertex.pixelEntry, D3D11_NORMAL3D_SET_FIRST[D3D11_N3D_VERTEX_LIGHTING_PS] + 2 * 7 * 9);
  Graphics_D3D11_ShaderCode_Free();
}

TEST(ShaderPackWriter, TablesRefuseEntriesTooLongForTheirSizeAndAnEmptyArchiveOpens) {
  std::vector<uint8_t> block;
  std::string error;
  ASSERT_TRUE(ShaderPackTable({"ab", "", "cde"}, &block, &error));
  // Each entry gets a 16-bit little-endian size (2, 0, 3), then the bodies follow back to back;
  // the empty entry adds no body bytes.
  const std::vector<uint8_t> expected = {2, 0, 0, 0, 3, 0, 'a', 'b', 'c', 'd', 'e'};
  EXPECT_EQ(block, expected);
  D3D11_SHADER_CODE entries[3];
  ASSERT_TRUE(D3D11_ReadShaderTable(block.data(), block.size(), 3, entries));
  // A size of 0 reads back as a null code pointer, not as an empty string.
  EXPECT_EQ(entries[1].code, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(entries[2].code), entries[2].size), "cde");
  // A size reaching past the block is refused.
  EXPECT_FALSE(D3D11_ReadShaderTable(block.data(), block.size() - 1, 3, entries));
  // 65536 bytes does not fit the 16-bit size field, whose limit is 65535.
  EXPECT_FALSE(ShaderPackTable({std::string(65536, 'x')}, &block, &error));
  EXPECT_NE(error.find("16-bit"), std::string::npos);

  ASSERT_TRUE(ShaderPackArchive("", &block, &error)) << error;
  VFA_ARCHIVE archive{};
  // An archive packed from an empty string still opens from memory, returning 0, before it is
  // closed.
  ASSERT_EQ(Archive_OpenFromMemory(&archive, block.data(), block.size(), 1, 0, nullptr, u""), 0);
  Archive_CloseAndClear(&archive);
}

}  // namespace
