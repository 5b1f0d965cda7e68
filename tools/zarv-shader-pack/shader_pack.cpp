#include "tools/zarv-shader-pack/shader_pack.h"

#include "tools/zarv-archive/archive_base64_encoder.h"
#include "tools/zarv-archive/archive_lz_encoder.h"
#include "tools/zarv-archive/archive_writer.h"

#include <fstream>
#include <map>
#include <sstream>

namespace {

bool ReadText(const std::string& path, std::string* text, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

// The templates of a folder, read once.
struct TEMPLATES {
  std::string vertexConstants, pixelConstants, baseVertex, basePixel, mask, transferVertex, transferPixel,
      normal3DVertex, normal3DPixel, kindColour, d3d9PixelConstants, d3d9BaseVertex, light, modelVertex,
      modelPixel, vertexHelpers, modelD3D11Vertex, modelD3D9Vertex, d3d9ModelVertex, modelD3D9Pixel, materialMaps,
      shadowMap;
  bool Read(const std::string& folder, std::string* error) {
    const std::pair<const char*, std::string*> files[] = {
        {"vertex_constants.glsl", &vertexConstants}, {"pixel_constants.glsl", &pixelConstants},
        {"base_vertex.glsl", &baseVertex},           {"base_pixel.glsl", &basePixel},
        {"mask_pixel.glsl", &mask},                  {"transfer_vertex.glsl", &transferVertex},
        {"transfer_pixel.glsl", &transferPixel},     {"normal3d_vertex.glsl", &normal3DVertex},
        {"normal3d_pixel.glsl", &normal3DPixel},     {"kind_colour.glsl", &kindColour},
        {"d3d9_pixel_constants.glsl", &d3d9PixelConstants}, {"d3d9_base_vertex.glsl", &d3d9BaseVertex},
        {"light.glsl", &light},                      {"model_vertex.glsl", &modelVertex},
        {"model_pixel.glsl", &modelPixel},          {"vertex_helpers.glsl", &vertexHelpers},
        {"model_d3d11_vertex.glsl", &modelD3D11Vertex}, {"model_d3d9_vertex.glsl", &modelD3D9Vertex},
        {"model_d3d9_pixel.glsl", &modelD3D9Pixel},  {"material_maps.glsl", &materialMaps},
        {"shadow_map.glsl", &shadowMap}};
    for (const auto& [name, text] : files) {
      if (!ReadText(folder + "/" + name, text, error)) return false;
    }
    // Each back end's constants come first, then the kind maths that both share.
    vertexConstants += vertexHelpers;
    pixelConstants += kindColour;
    d3d9PixelConstants += kindColour;
    // One lighting function for the base and 3-D vertex stages and the per-pixel lighting stage.
    const std::string vertexLight = "#define Z_COMMON zCommon\n" + light;
    baseVertex = vertexLight + baseVertex;
    normal3DVertex = vertexLight + normal3DVertex;
    // The model vertex stage over each back end's constants: Direct3D 11's buffers (after vertexConstants), or
    // Direct3D 9's registers gathered by its prologue.
    d3d9ModelVertex = modelD3D9Vertex + vertexHelpers + vertexLight + modelVertex;
    modelVertex = modelD3D11Vertex + vertexLight + modelVertex;
    normal3DPixel = "#define Z_COMMON zCommonPS\n" + light + normal3DPixel;
    // Every model pixel stage lays the material maps over the colour and can read the shadow maps (over its back
    // end's zShadowParam); the stages that light per pixel add the lighting function over their common names.
    modelPixel = materialMaps + shadowMap + modelPixel;
    return true;
  }
};

std::string Defines(std::initializer_list<std::pair<const char*, int>> defines) {
  std::string out;
  for (const auto& [name, value] : defines) out += "#define " + std::string(name) + " " + std::to_string(value) + "\n";
  return out;
}

// The inputs of the base vertex shader of each vertex format, as its input layout gives them.
const char* const kFormatInputs[7] = {
    "POSITION0 COLOR0",
    "POSITION0 COLOR0 TEXCOORD0",
    "POSITION0 COLOR0 COLOR1 TEXCOORD0 TEXCOORD1",
    "POSITION0 COLOR0",
    "POSITION0 COLOR0 TEXCOORD0",
    "POSITION0 NORMAL0 COLOR0 COLOR1 TEXCOORD0 TEXCOORD1",
    "POSITION0 POSITION1 NORMAL0 TANGENT0 BINORMAL0 COLOR0 COLOR1 TEXCOORD0 TEXCOORD1",
};
// The Direct3D 9 base vertex shader's inputs: the pre-transformed position, both colours and eight coordinate sets.
const char kD3D9TransformedInputs[] =
    "POSITIONT0 COLOR0 COLOR1 TEXCOORD0 TEXCOORD1 TEXCOORD2 TEXCOORD3 TEXCOORD4 TEXCOORD5 TEXCOORD6 TEXCOORD7";
// VERTEX3D, which every 3-D pack vertex shader reads.
const char kVertex3DInputs[] = "POSITION0 NORMAL0 COLOR0 COLOR1 TEXCOORD0 TEXCOORD1";

}  // namespace

bool ShaderPackTable(const std::vector<std::string>& entries, std::vector<uint8_t>* block, std::string* error) {
  block->clear();
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t n = entries[i].size();
    if (n > 0xFFFF) {
      *error = "entry " + std::to_string(i) + " is " + std::to_string(n) + " bytes, more than a 16-bit size holds";
      return false;
    }
    block->push_back(static_cast<uint8_t>(n & 0xFF));
    block->push_back(static_cast<uint8_t>(n >> 8));
  }
  for (const std::string& e : entries) block->insert(block->end(), e.begin(), e.end());
  return true;
}

bool ShaderPackArchive(const std::string& folder, std::vector<uint8_t>* block, std::string* error) {
  ArchiveWriterEntry root;
  root.directory = true;
  if (!folder.empty() && !ArchiveTreeFromFolder(folder, 932, &root, error)) return false;
  ArchiveWriterOptions options;
  options.noKey = true;
  return ArchiveWriteImage(root, options, block, error);
}

bool ShaderPackBaseEntries(const std::string& glslFolder, std::vector<std::string>* entries, std::string* error) {
  TEMPLATES t;
  if (!t.Read(glslFolder, error)) return false;
  entries->clear();
  for (int format = 0; format < 7; ++format) {
    entries->push_back("//zarv vs " + std::string(kFormatInputs[format]) + "\n" + Defines({{"FORMAT", format}}) +
                       t.vertexConstants + t.baseVertex);
  }
  const auto pixel = [&](int set, int kind, int ignoreColour, int textureAlpha, int compare) {
    entries->push_back("//zarv ps\n" +
                       Defines({{"SET", set}, {"KIND", kind}, {"IGNORE_COLOUR", ignoreColour},
                                {"TEXTURE_ALPHA", textureAlpha}, {"COMPARE", compare}}) +
                       t.pixelConstants + t.basePixel);
  };
  // Untextured: 2 x kind + compare; textured: set x 56 + 8 x kind + 4 x ignore-colour + 2 x texture-alpha +
  // compare.
  for (int kind = 0; kind < 7; ++kind) {
    for (int compare = 0; compare < 2; ++compare) pixel(-1, kind, 0, 0, compare);
  }
  for (int set = 0; set < 4; ++set) {
    for (int kind = 0; kind < 7; ++kind) {
      for (int i = 0; i < 8; ++i) pixel(set, kind, i >> 2 & 1, i >> 1 & 1, i & 1);
    }
  }
  const auto mask = [&](int channel, int invert) {
    entries->push_back("//zarv ps\n" + Defines({{"CHANNEL", channel}, {"INVERT", invert}}) + t.mask);
  };
  mask(-1, 0);
  mask(-1, 1);
  for (int c = 0; c < 4; ++c) mask(c, 0);
  for (int c = 0; c < 4; ++c) mask(c, 1);
  entries->push_back("//zarv vs POSITION0 TEXCOORD0 TEXCOORD1\n" + Defines({{"COORDINATES", 2}}) + t.transferVertex);
  entries->push_back(
      "//zarv vs POSITION0 TEXCOORD0 TEXCOORD1 TEXCOORD2 TEXCOORD3 TEXCOORD4 TEXCOORD5 TEXCOORD6 TEXCOORD7\n" +
      Defines({{"COORDINATES", 8}}) + t.transferVertex);
  entries->push_back("//zarv ps\n" + t.transferPixel);
  return true;
}

bool ShaderPackD3D9BaseArchive(const std::string& glslFolder, std::vector<uint8_t>* block, std::string* error) {
  TEMPLATES t;
  if (!t.Read(glslFolder, error)) return false;
  ArchiveWriterEntry root;
  root.directory = true;
  const auto add = [&](const std::string& name, const std::string& text) {
    ArchiveWriterEntry file;
    file.name = name;
    // Terminated, as the layer reads shader text up to its first zero byte.
    file.contents.assign(text.begin(), text.end());
    file.contents.push_back(0);
    // Stored as they are: the back end hands the code to the device straight from the expanded pack, which is
    // packed as a whole.
    file.storage = ArchiveStorage::Plain;
    root.children.push_back(std::move(file));
  };
  // The vertex stage of pre-transformed vertices, reading every input the back end's vertex formats give.
  add("Base2DVertexShader.vso", "//zarv vs " + std::string(kD3D9TransformedInputs) + "\n" + t.d3d9BaseVertex);
  // The alpha channel digit selects nothing the layer draws differently: both files hold the same program.
  const auto pixel = [&](int set, int kind, int ignoreColour, int ignoreTextureAlpha) {
    return "//zarv ps\n" +
           Defines({{"SET", set}, {"KIND", kind}, {"IGNORE_COLOUR", ignoreColour},
                    {"TEXTURE_ALPHA", ignoreTextureAlpha}, {"COMPARE", 0}}) +
           t.d3d9PixelConstants + t.basePixel;
  };
  for (int kind = 0; kind < 7; ++kind) {
    for (int ach = 0; ach < 2; ++ach) {
      add("ps_nonetex_type" + std::to_string(kind) + "_ach" + std::to_string(ach) + ".pso", pixel(-1, kind, 0, 0));
    }
  }
  for (int blend = 0; blend < 4; ++blend) {
    for (int kind = 0; kind < 7; ++kind) {
      for (int i = 0; i < 8; ++i) {
        add("ps_blend" + std::to_string(blend) + "_type" + std::to_string(kind) + "_igcolor" +
                std::to_string(i >> 2 & 1) + "_igtalpha" + std::to_string(i >> 1 & 1) + "_ach" +
                std::to_string(i & 1) + ".pso",
            pixel(blend, kind, i >> 2 & 1, i >> 1 & 1));
      }
    }
  }
  const auto mask = [&](int channel, int invert) {
    return "//zarv ps\n" + Defines({{"CHANNEL", channel}, {"INVERT", invert}}) + t.mask;
  };
  add("ps_mask_blend.pso", mask(-1, 0));
  const std::pair<const char*, int> channels[4] = {{"a", 3}, {"r", 0}, {"g", 1}, {"b", 2}};
  for (const auto& [letter, channel] : channels) {
    add(std::string("ps_mask_blend_use_grhandle_ch") + letter + ".pso", mask(channel, 0));
    add(std::string("ps_mask_blend_use_grhandle_ch") + letter + "_reverse.pso", mask(channel, 1));
  }
  ArchiveWriterOptions options;
  options.noKey = true;
  return ArchiveWriteImage(root, options, block, error);
}

namespace {

// The blend modes' entry stems of blend types 0 to 16 (type 1, the channel selection, has none).
const char* const kBlendStems[17] = {"Normal",    "",         "Multiple",  "Difference",   "Add",
                                     "Screen",    "Overlay",  "Dodge",     "Burn",         "Darken",
                                     "Lighten",   "SoftLight", "HardLight", "Exclusion",   "Normal_AlphaCh",
                                     "Add_AlphaCh", "Multiple_AOnly"};
const char kChannelLetters[] = "RGBA";

// The header that names the filter registers ZF_C(i) for the shared filter bodies.
std::string FilterRegisters(bool direct3D9) {
  return direct3D9 ? "#define ZF_C(i) ps_c[i]\n" : "CB3 { vec4 zFilter[80]; };\n#define ZF_C(i) zFilter[i]\n";
}

// The filter archive of a back end: the shared filter maths under the back end's wrapper, one entry per name; the
// blends, channel selections, scalers and (Direct3D 11) the ambient occlusion and float colour scale share one
// body under either back end's register names. `names` (when given) receives the entry names in order.
bool FilterArchive(const std::string& glslFolder, const char* wrapper, bool direct3D9, std::vector<uint8_t>* block,
                   std::vector<std::string>* names, std::string* error) {
  std::string maths, pixel, blendMaths, shared;
  if (!ReadText(glslFolder + "/filter_maths.glsl", &maths, error) ||
      !ReadText(glslFolder + "/" + wrapper, &pixel, error) ||
      !ReadText(glslFolder + "/filter_blend_maths.glsl", &blendMaths, error) ||
      !ReadText(glslFolder + "/filter_shared_pixel.glsl", &shared, error)) {
    return false;
  }
  ArchiveWriterEntry root;
  root.directory = true;
  using SWITCHES = std::vector<std::pair<std::string, int>>;
  // Every switch the bodies read, at its default unless the entry sets it.
  const auto add = [&](const std::string& name, int filter, const SWITCHES& set) {
    std::map<std::string, int> values{{"PM", 0},       {"SIZE", 8},      {"FACTOR", 2},    {"GREATER", 0},
                                      {"FILL", 0},     {"MODE", 0},      {"REVERSE", 0},   {"UV", 0},
                                      {"RRA", 0},      {"HSB_PASS", -1}, {"BLEND", 0},     {"SELECT_R", -1},
                                      {"SELECT_G", -1}, {"SELECT_B", -1}, {"SELECT_A", -1}, {"SSAO_PASS", 0}};
    for (const auto& [key, value] : set) values[key] = value;
    std::string text = "//zarv ps\n" + Defines({{"FILTER", filter}});
    for (const auto& [key, value] : values) text += "#define " + key + " " + std::to_string(value) + "\n";
    text += filter < 14 ? maths + pixel : FilterRegisters(direct3D9) + maths + blendMaths + shared;
    ArchiveWriterEntry file;
    file.name = name;
    // Terminated and stored plain, as the base archive's entries.
    file.contents.assign(text.begin(), text.end());
    file.contents.push_back(0);
    file.storage = ArchiveStorage::Plain;
    root.children.push_back(std::move(file));
    if (names) names->push_back(name);
  };
  // The straight entry and its "_PMA" twin.
  const auto pair = [&](const std::string& stem, int filter, SWITCHES set) {
    add(stem + ".pso", filter, set);
    set.push_back({"PM", 1});
    add(stem + "_PMA.pso", filter, set);
  };
  add("Mono.pso", 0, {});
  add("Gauss_08Pixel_PS.pso", 1, {{"SIZE", 8}});
  add("Gauss_16Pixel_PS.pso", 1, {{"SIZE", 16}});
  add("Gauss_32Pixel_PS.pso", 1, {{"SIZE", 32}});
  add("DownScaleX2.pso", 2, {{"FACTOR", 2}});
  add("DownScaleX4.pso", 2, {{"FACTOR", 4}});
  add("DownScaleX8.pso", 2, {{"FACTOR", 8}});
  pair("BrightClipLess", 3, {});
  pair("BrightClipFillLess", 3, {{"FILL", 1}});
  pair("BrightClipGreater", 3, {{"GREATER", 1}});
  pair("BrightClipFillGreater", 3, {{"GREATER", 1}, {"FILL", 1}});
  pair("BrightnessScale", 4, {});
  if (direct3D9) {
    // Mode 0 in two passes: the brightness, then the HSL round trip.
    pair("Hsb_RGB_TO_HSB", 5, {{"HSB_PASS", 0}});
    pair("Hsb_HSB_TO_RGB", 5, {{"HSB_PASS", 1}});
  } else {
    pair("Hsb_HSB_BASE", 5, {});
  }
  pair("Hsb_HSB_HLOCK", 5, {{"MODE", 1}});
  pair("Invert", 6, {});
  pair("Level", 7, {});
  pair("TwoColor", 8, {});
  pair("GradientMap", 9, {});
  pair("GradientMapRev", 9, {{"REVERSE", 1}});
  pair("Replacement", 10, {});
  add("PremultipliedAlpha.pso", 11, {});
  add("InterpolatedAlpha.pso", 12, {});
  add("Y2uv2ToRgb.pso", 13, {});
  add("Y2uv1ToRgb.pso", 13, {{"UV", 1}});
  add("Y2uv2ToRgb_RRA.pso", 13, {{"RRA", 1}});
  add("Y2uv1ToRgb_RRA.pso", 13, {{"UV", 1}, {"RRA", 1}});
  add("Bicubic.pso", 16, {});
  add("Lanczos3.pso", 17, {});
  if (!direct3D9) {
    add("SSAO.pso", 19, {{"SSAO_PASS", 0}});
    add("SSAO_Blur.pso", 19, {{"SSAO_PASS", 1}});
    add("SSAO_MIX.pso", 19, {{"SSAO_PASS", 2}});
    add("FloatColorScale.pso", 18, {});
  }
  for (int mode = 0; mode < 17; ++mode) {
    if (mode != 1) pair(std::string("BasBF_") + kBlendStems[mode], 14, {{"BLEND", mode}});
  }
  // The channel selections: every selector from c0; the source colour with a blend channel for alpha; one
  // source channel for the colour with a blend channel for alpha.
  pair("RGBAMix_Base", 15, {});
  const auto mixName = [](int r, int g, int b, int a) {
    return std::string("RGBAMix_S") + kChannelLetters[r] + "S" + kChannelLetters[g] + "S" + kChannelLetters[b] +
           "B" + kChannelLetters[a];
  };
  for (int a = 0; a < 4; ++a) {
    pair(mixName(0, 1, 2, a), 15, {{"SELECT_R", 0}, {"SELECT_G", 1}, {"SELECT_B", 2}, {"SELECT_A", 4 + a}});
  }
  for (int c = 0; c < 3; ++c) {
    for (int a = 0; a < 4; ++a) {
      pair(mixName(c, c, c, a), 15, {{"SELECT_R", c}, {"SELECT_G", c}, {"SELECT_B", c}, {"SELECT_A", 4 + a}});
    }
  }
  if (!block) return true;
  ArchiveWriterOptions options;
  options.noKey = true;
  return ArchiveWriteImage(root, options, block, error);
}

}  // namespace

bool ShaderPackChannelMixEntries(const std::string& glslFolder, std::vector<std::string>* entries,
                                 std::string* error) {
  std::string select;
  if (!ReadText(glslFolder + "/filter_channel_select.glsl", &select, error)) return false;
  entries->clear();
  // [((red x 4 + green) x 4 + blue) x 4 + alpha] x 2 + premultiplied.
  for (int i = 0; i < SHADER_PACK_CHANNEL_MIX_ENTRIES; ++i) {
    const int pm = i & 1, a = i >> 1 & 3, b = i >> 3 & 3, g = i >> 5 & 3, r = i >> 7 & 3;
    entries->push_back("//zarv ps\n" +
                       Defines({{"PM", pm}, {"SELECT_R", r}, {"SELECT_G", g}, {"SELECT_B", b}, {"SELECT_A", a}}) +
                       select);
  }
  return true;
}

bool ShaderPackFilterNames(const std::string& glslFolder, bool direct3D9, std::vector<std::string>* names,
                           std::string* error) {
  names->clear();
  return FilterArchive(glslFolder, direct3D9 ? "filter_d3d9_pixel.glsl" : "filter_d3d11_pixel.glsl", direct3D9,
                       nullptr, names, error);
}

bool ShaderPackD3D11FilterArchive(const std::string& glslFolder, std::vector<uint8_t>* block, std::string* error) {
  return FilterArchive(glslFolder, "filter_d3d11_pixel.glsl", false, block, nullptr, error);
}

bool ShaderPackD3D9ModelArchive(const std::string& glslFolder, std::vector<uint8_t>* block, std::string* error) {
  return FilterArchive(glslFolder, "filter_d3d9_pixel.glsl", true, block, nullptr, error);
}

void ShaderPackClassSequence(int classIndex, int count, int maxValue, int* values) {
  int seq[8] = {};
  int index = 0;
  // Walks the non-increasing sequences in lexicographic order until the class-th.
  const auto walk = [&](auto&& self, int slot, int limit) -> bool {
    if (slot == count) return index++ == classIndex;
    for (int v = 0; v <= limit; ++v) {
      seq[slot] = v;
      if (self(self, slot + 1, v)) return true;
    }
    return false;
  };
  if (!walk(walk, 0, maxValue)) {
    for (int i = 0; i < count; ++i) seq[i] = 0;
  }
  for (int i = 0; i < count; ++i) values[i] = seq[i];
}

bool ShaderPack3DEntries(const std::string& glslFolder, std::vector<std::string>* entries, std::string* error) {
  TEMPLATES t;
  if (!t.Read(glslFolder, error)) return false;
  entries->clear();
  // MODE: 0 unlit, 1 per-vertex lighting, 2 per-pixel lighting, 3 shadow map. LIGHTn: the type of light n (the
  // kind 0..2 for the per-vertex pixel shaders, which only tell lights from no lights).
  const auto vertex = [&](int mode, int fog, int extra, const int* lights, int lightCount) {
    std::string d = Defines({{"MODE", mode}, {"FOG", fog}, {"EXTRA", extra}, {"LIGHTS", lightCount}});
    for (int i = 0; i < lightCount; ++i) d += Defines({{("LIGHT" + std::to_string(i)).c_str(), lights[i]}});
    entries->push_back("//zarv vs " + std::string(kVertex3DInputs) + "\n" + d + t.vertexConstants + t.normal3DVertex);
  };
  const auto pixel = [&](int mode, int kind, int compare, int extra, const int* lights, int lightCount) {
    std::string d = Defines({{"MODE", mode}, {"KIND", kind}, {"COMPARE", compare}, {"EXTRA", extra},
                             {"LIGHTS", lightCount}, {"IGNORE_COLOUR", 0}, {"TEXTURE_ALPHA", 0}, {"SET", 0},
                             {"NO_SPECULAR", 0}});
    for (int i = 0; i < lightCount; ++i) d += Defines({{("LIGHT" + std::to_string(i)).c_str(), lights[i]}});
    entries->push_back("//zarv ps\n" + d + t.pixelConstants + t.normal3DPixel);
  };
  int lights[6] = {};
  // 8 per-pixel vertex shaders [fog + 4 x extra].
  for (int extra = 0; extra < 2; ++extra) {
    for (int fog = 0; fog < 4; ++fog) vertex(2, fog, extra, lights, 0);
  }
  // 2352 per-pixel pixel shaders [compare + 2 x (kind + 7 x (six-light class + 84 x extra))].
  for (int extra = 0; extra < 2; ++extra) {
    for (int c = 0; c < 84; ++c) {
      ShaderPackClassSequence(c, 6, 3, lights);
      for (int kind = 0; kind < 7; ++kind) {
        for (int compare = 0; compare < 2; ++compare) pixel(2, kind, compare, extra, lights, 6);
      }
    }
  }
  // 2 shadow-map vertex shaders, 4 unlit vertex shaders [fog].
  for (int i = 0; i < 2; ++i) vertex(3, 0, i, lights, 0);
  for (int fog = 0; fog < 4; ++fog) vertex(0, fog, 0, lights, 0);
  // 160 per-vertex vertex shaders [three-light class + 20 x (fog + 4 x extra)].
  for (int extra = 0; extra < 2; ++extra) {
    for (int fog = 0; fog < 4; ++fog) {
      for (int c = 0; c < 20; ++c) {
        ShaderPackClassSequence(c, 3, 3, lights);
        vertex(1, fog, extra, lights, 3);
      }
    }
  }
  // 2 shadow-map pixel shaders [compare], 14 unlit pixel shaders [2 x kind + compare].
  for (int compare = 0; compare < 2; ++compare) pixel(3, 0, compare, 0, lights, 0);
  for (int kind = 0; kind < 7; ++kind) {
    for (int compare = 0; compare < 2; ++compare) pixel(0, kind, compare, 0, lights, 0);
  }
  // 280 per-vertex pixel shaders [compare + 2 x (kind + 7 x (three-kind class + 10 x extra))].
  for (int extra = 0; extra < 2; ++extra) {
    for (int c = 0; c < 10; ++c) {
      ShaderPackClassSequence(c, 3, 2, lights);
      for (int kind = 0; kind < 7; ++kind) {
        for (int compare = 0; compare < 2; ++compare) pixel(1, kind, compare, extra, lights, 3);
      }
    }
  }
  return true;
}

namespace {

// The inputs of a model vertex declaration: the 3-D vertex, the tangent and binormal of a normal-mapped one, and
// one or two sets of bone numbers and weights for 4- or 8-bone skinning.
std::string ModelVertexInputs(int skin, int normalMap) {
  std::string inputs = kVertex3DInputs;
  if (normalMap) inputs += " TANGENT0 BINORMAL0";
  if (skin >= 1) inputs += " BLENDINDICES0 BLENDWEIGHT0";
  if (skin == 2) inputs += " BLENDINDICES1 BLENDWEIGHT1";
  return inputs;
}

}  // namespace

bool ShaderPackModelEntries(const std::string& glslFolder, std::vector<std::string>* entries, std::string* error) {
  TEMPLATES t;
  if (!t.Read(glslFolder, error)) return false;
  entries->clear();
  int lights[3] = {};
  // Vertex shaders [light class + 21 x (fog + 4 x (normal map + 2 x (skin + 3 x shadow maps)))]; light class 20
  // is unlit. An unlit vertex casts no light to shadow, so its entries with shadow maps stay empty: the choice
  // asks for them with 0 shadow maps.
  for (int shadowMaps = 0; shadowMaps < 4; ++shadowMaps) {
    for (int skin = 0; skin < 3; ++skin) {
      for (int normalMap = 0; normalMap < 2; ++normalMap) {
        const std::string inputs = ModelVertexInputs(skin, normalMap);
        for (int fog = 0; fog < 4; ++fog) {
          for (int c = 0; c < SHADER_PACK_MODEL_LIGHT_CLASSES; ++c) {
            const int lit = c < SHADER_PACK_MODEL_LIGHT_CLASSES - 1 ? 1 : 0;
            if (!lit && shadowMaps > 0) {
              entries->push_back(std::string());
              continue;
            }
            if (lit) ShaderPackClassSequence(c, 3, 3, lights);
            else lights[0] = lights[1] = lights[2] = 0;
            std::string d =
                Defines({{"SKIN", skin}, {"NORMAL_MAP", normalMap}, {"FOG", fog}, {"LIT", lit}, {"OUTLINE", 0},
                         {"PER_PIXEL", 0}, {"SHADOW_DEPTH", 0}, {"SHADOW_MAPS", shadowMaps}});
            for (int i = 0; i < 3; ++i) d += Defines({{("LIGHT" + std::to_string(i)).c_str(), lights[i]}});
            entries->push_back("//zarv vs " + inputs + "\n" + d + t.vertexConstants + t.modelVertex);
          }
        }
      }
    }
  }
  // Pixel shaders [compare + 2 x (toon + 2 x (normal map + 2 x shadow maps))]; the normal-mapped and shadowed
  // ones light each pixel with the common constants' lights; the specular map scales every highlight (slot 2
  // holds white without one).
  for (int shadowMaps = 0; shadowMaps < 4; ++shadowMaps) {
    for (int normalMap = 0; normalMap < 2; ++normalMap) {
      for (int toon = 0; toon < 2; ++toon) {
        for (int compare = 0; compare < 2; ++compare) {
          entries->push_back("//zarv ps\n" +
                             Defines({{"COMPARE", compare}, {"KIND", 0}, {"IGNORE_COLOUR", 0}, {"TEXTURE_ALPHA", 0},
                                      {"SET", 0}, {"SPECULAR", 1}, {"TOON", toon}, {"NORMAL_MAP", normalMap},
                                      {"SHADOW_MAPS", shadowMaps}, {"Z_NORMAL_MAP_LIGHTING", 1}}) +
                             t.pixelConstants + "#define Z_COMMON zCommonPS\n" + t.light + t.modelPixel);
        }
      }
    }
  }
  // Drawing into a shadow map: vertex shaders [skin + 3 x normal map] passing on the clip depth, pixel shaders
  // [compare] writing it as colour (the 3-D pack's shadow-map pixel stage).
  for (int normalMap = 0; normalMap < 2; ++normalMap) {
    for (int skin = 0; skin < 3; ++skin) {
      const std::string inputs = ModelVertexInputs(skin, normalMap);
      std::string d = Defines({{"SKIN", skin}, {"NORMAL_MAP", normalMap}, {"FOG", 0}, {"LIT", 0}, {"OUTLINE", 0},
                               {"PER_PIXEL", 0}, {"SHADOW_DEPTH", 1}, {"SHADOW_MAPS", 0}});
      for (int i = 0; i < 3; ++i) d += Defines({{("LIGHT" + std::to_string(i)).c_str(), 0}});
      entries->push_back("//zarv vs " + inputs + "\n" + d + t.vertexConstants + t.modelVertex);
    }
  }
  for (int compare = 0; compare < 2; ++compare) {
    std::string d = Defines({{"MODE", 3}, {"KIND", 0}, {"COMPARE", compare}, {"EXTRA", 0}, {"LIGHTS", 0},
                             {"IGNORE_COLOUR", 0}, {"TEXTURE_ALPHA", 0}, {"SET", 0}, {"NO_SPECULAR", 1}});
    for (int i = 0; i < 6; ++i) d += Defines({{("LIGHT" + std::to_string(i)).c_str(), 0}});
    entries->push_back("//zarv ps\n" + d + t.pixelConstants + t.normal3DPixel);
  }
  return true;
}

bool ShaderPackD3D9ModelCodeEntries(const std::string& glslFolder, std::vector<std::string>* entries,
                                    std::string* error) {
  TEMPLATES t;
  if (!t.Read(glslFolder, error)) return false;
  entries->assign(SHADER_PACK_D3D9_MODEL_CODE_ENTRIES, std::string());
  // The vertex registers hold the bone matrices of every group. Only the normal-mapped programs read the tangent
  // and binormal a normal-mapped declaration adds; the others serve both declarations.
  const auto vertex = [&](int entry, int skin, int fog, int lit, int outline, const int* lights, int perPixel = 0,
                          int shadowDepth = 0, int shadowMaps = 0, int normalMap = 0) {
    const std::string inputs = ModelVertexInputs(skin, normalMap);
    std::string d = Defines({{"SKIN", skin}, {"NORMAL_MAP", normalMap}, {"FOG", fog}, {"LIT", lit},
                             {"OUTLINE", outline}, {"PER_PIXEL", perPixel}, {"SHADOW_DEPTH", shadowDepth},
                             {"SHADOW_MAPS", shadowMaps}});
    for (int i = 0; i < 3; ++i) d += Defines({{("LIGHT" + std::to_string(i)).c_str(), lights[i]}});
    // The shadowed and the normal-mapped vertex shaders serve every light class: they read the light types from
    // the light bools.
    if (shadowMaps || normalMap) d += "#define Z_LIGHTS_FROM_REGISTERS 1\n";
    // Terminated, as the layer reads shader text up to its first zero byte and the entries lie back to back.
    (*entries)[static_cast<size_t>(entry)] = "//zarv vs " + inputs + "\n" + d + t.d3d9ModelVertex + '\0';
  };
  int lights[3] = {};
  const int none[3] = {};
  for (int skin = 0; skin < 3; ++skin) {
    for (int fog = 0; fog < 4; ++fog) {
      for (int c = 0; c < 20; ++c) {
        ShaderPackClassSequence(c, 3, 3, lights);
        vertex(SHADER_PACK_D3D9_MODEL_LIT + c + 20 * (fog + 4 * skin), skin, fog, 1, 0, lights);
      }
      vertex(SHADER_PACK_D3D9_MODEL_UNLIT + fog + 4 * skin, skin, fog, 0, 0, none);
      vertex(SHADER_PACK_D3D9_MODEL_OUTLINE + fog + 4 * skin, skin, fog, 0, 1, none);
      vertex(SHADER_PACK_D3D9_MODEL_COMBINED_VERTEX + fog + 4 * skin, skin, fog, 0, 0, none, 1);
      // Lit through a normal map, without and with shadow maps in use: the lighting is the pixel stage's.
      vertex(SHADER_PACK_D3D9_MODEL_NORMAL_MAP_VERTEX + fog + 4 * skin, skin, fog, 1, 0, none, 0, 0, 0, 1);
      vertex(SHADER_PACK_D3D9_MODEL_NORMAL_MAP_SHADOWED_VERTEX + fog + 4 * skin, skin, fog, 1, 0, none, 0, 0, 3, 1);
    }
  }
  // Shadow maps in use: lit vertex shaders of every light class that pass on the light-space positions of the
  // three slots and leave the lighting to their pixel shaders [shadowed vertex + fog + 4 x skin].
  for (int skin = 0; skin < 3; ++skin) {
    for (int fog = 0; fog < 4; ++fog) {
      vertex(SHADER_PACK_D3D9_MODEL_SHADOWED_VERTEX + fog + 4 * skin, skin, fog, 1, 0, none, 0, 0, 3);
    }
  }
  // Drawing into a shadow map: the depth as colour.
  for (int skin = 0; skin < 3; ++skin) vertex(SHADER_PACK_D3D9_MODEL_SHADOW_VERTEX + skin, skin, 0, 0, 0, none, 0, 1);
  {
    std::string d = Defines({{"MODE", 3}, {"KIND", 0}, {"COMPARE", 0}, {"EXTRA", 0}, {"LIGHTS", 0},
                             {"IGNORE_COLOUR", 0}, {"TEXTURE_ALPHA", 0}, {"SET", 0}, {"NO_SPECULAR", 1}});
    for (int i = 0; i < 6; ++i) d += Defines({{("LIGHT" + std::to_string(i)).c_str(), 0}});
    (*entries)[static_cast<size_t>(SHADER_PACK_D3D9_MODEL_SHADOW_PIXEL)] =
        "//zarv ps\n" + d + t.d3d9PixelConstants + t.modelD3D9Pixel + t.normal3DPixel + '\0';
  }
  // The combined pixel shaders: lit per pixel by lights 0-5 of a six-light class, with and without the specular
  // highlight, over the shared 3-D pixel stage, with the material maps.
  int six[6] = {};
  for (int specular = 0; specular < 2; ++specular) {
    for (int c = 0; c < 84; ++c) {
      ShaderPackClassSequence(c, 6, 3, six);
      std::string d = Defines({{"MODE", 2}, {"KIND", 0}, {"COMPARE", 0}, {"EXTRA", 0}, {"LIGHTS", 6},
                               {"IGNORE_COLOUR", 0}, {"TEXTURE_ALPHA", 0}, {"SET", 0}, {"NO_SPECULAR", 1 - specular}});
      for (int i = 0; i < 6; ++i) d += Defines({{("LIGHT" + std::to_string(i)).c_str(), six[i]}});
      (*entries)[static_cast<size_t>(SHADER_PACK_D3D9_MODEL_COMBINED_PIXEL + c + 84 * specular)] =
          "//zarv ps\n" + d + "#define Z_MATERIAL_MAPS 1\n" + t.d3d9PixelConstants + t.modelD3D9Pixel +
          t.materialMaps + t.normal3DPixel + '\0';
    }
  }
  // The model pixel shaders, the material maps by the words in c24: plain and toon; lit per pixel with the lights
  // of the pixel registers, each shadowed by the three slots; lit per pixel through a normal map, without and with
  // the shadow maps.
  const auto pixel = [&](int entry, int specular, int toon, int normalMap, int shadowMaps) {
    std::string d = Defines({{"COMPARE", 0}, {"KIND", 0}, {"IGNORE_COLOUR", 0}, {"TEXTURE_ALPHA", 0}, {"SET", 0},
                             {"SPECULAR", specular}, {"TOON", toon}, {"NORMAL_MAP", normalMap},
                             {"SHADOW_MAPS", shadowMaps}});
    std::string code = t.d3d9PixelConstants;
    if (normalMap || shadowMaps) {
      d += Defines({{"Z_GATHER_PIXEL_CONSTANTS", 1}});
      if (normalMap) d += Defines({{"Z_NORMAL_MAP_LIGHTING", 1}});
      code += t.modelD3D9Pixel + "#define Z_COMMON zCommonPS\n" + t.light;
    }
    (*entries)[static_cast<size_t>(entry)] = "//zarv ps\n" + d + code + t.modelPixel + '\0';
  };
  for (int toon = 0; toon < 2; ++toon) {
    for (int specular = 0; specular < 2; ++specular) {
      pixel((toon ? SHADER_PACK_D3D9_MODEL_TOON_PIXEL : SHADER_PACK_D3D9_MODEL_PIXEL) + specular, specular, toon, 0, 0);
      pixel(SHADER_PACK_D3D9_MODEL_SHADOWED_PIXEL + specular + 2 * toon, specular, toon, 0, 3);
      pixel(SHADER_PACK_D3D9_MODEL_NORMAL_MAP_PIXEL + specular + 2 * toon, specular, toon, 1, 0);
      pixel(SHADER_PACK_D3D9_MODEL_NORMAL_MAP_SHADOWED_PIXEL + specular + 2 * toon, specular, toon, 1, 3);
    }
  }
  return true;
}

std::string ShaderPackSource(const std::string& symbol, const std::vector<uint8_t>& block,
                             const std::string& description) {
  const std::vector<uint8_t> packed = ArchiveLzEncode(block.data(), block.size());
  const std::string text = ArchiveBase64Encode(packed.data(), packed.size());
  std::string out = "// Written by zarv-shader-pack (tools/zarv-shader-pack) at build time; do not edit.\n// " +
                    description + ": " + std::to_string(block.size()) + " bytes, LZ-packed, as Base64 text.\n";
  out += "#include <cstddef>\n";
  out += "extern char " + symbol + "[];\nextern const std::size_t " + symbol + "Length;\n";
  out += "char " + symbol + "[] =";
  for (size_t i = 0; i < text.size(); i += 120) out += "\n    \"" + text.substr(i, 120) + "\"";
  out += ";\nconst std::size_t " + symbol + "Length = sizeof(" + symbol + ") - 1;\n";
  return out;
}
