/*
 * Puts a model mesh's material, blending and texture stages on the Direct3D 9 device, for the mesh
 * pass and for the toon outline pass, on both the fixed-function and the shader path. It also
 * builds each triangle list's system-memory copies: a vertex copy of (texCoordSetCount + 4) * 16
 * bytes per vertex, and an outline copy of positions pushed out along their normals. Processor
 * lighting reads positions and normals from the vertex copy and writes its diffuse and specular
 * bytes back, so MDL_D3D9_SetupSystemMemoryVertices must run before
 * MDL_D3D9_ComputeVertexLighting. MDL_D3D9_SetupOutlineMaterial fills the textureFactor that
 * MDL_D3D9_SetupOutlineBlend then reads from the same blend info.
 */
#include "library/model/model_d3d9_renderer.h"

#include "library/core/tracked_memory.h"
#include "library/graphics/d3d9/d3d9_blend.h"
#include "library/graphics/d3d9/d3d9_shader_constants.h"
#include "library/graphics/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/d3d9/d3d9_api.h"
#include "library/graphics/shader_handle.h"
#include "library/model/model_builtin_graphs.h"
#include "library/model/model_material_maps.h"
#include "library/model/model_system.h"
#include "library/model/model_vertex_layout.h"
#include "platform/include/win_d3d9.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Below this a colour counts as black, or as grey when its components differ by less.
constexpr float kBrightnessEpsilon = 1e-5f;

// Bytes per vertex of the fixed-function copy: position at 0, normal at 12, diffuse at 24,
// specular at 28, then 16 bytes for each texture set from 32. With 2 sets the stride is 96.
int SystemStride(const MDL_TRIANGLE_LIST_BASE& list) {
  return (list.mesh->texCoordSetCount + 4) * 16;
}

// Meshes whose diffuse alpha does not pass this are not drawn.
constexpr float kMinDiffuseAlpha = 1e-7f;
// A specular component above this turns the specular highlight on even when the material's
// specularOn is not set.
constexpr float kMinSpecular = 1e-5f;
// The vertex constant register of the outline width (set 2).
constexpr int kOutlineWidthRegister = 42;

// Toon materials (types 1 and 2) drawn without programmable shaders are lit on the processor, so
// their colours come from the vertices and the device's specular stays off.
bool ToonShadedWithoutShaders(int type) { return (type == 1 || type == 2) && !GraphicsShadersAvailable; }

// A null scale leaves the colour as it is; otherwise scale holds four multipliers. Example: rgb
// {0.5, 1, 0}, alpha 0.8, scale {2, 1, 1, 0.5} gives {1, 1, 0, 0.4}.
void PutColour(D3DCOLORVALUE* out, const float* rgb, float alpha, const float* scale) {
  out->r = rgb[0] * (scale ? scale[0] : 1.0f);
  out->g = rgb[1] * (scale ? scale[1] : 1.0f);
  out->b = rgb[2] * (scale ? scale[2] : 1.0f);
  out->a = alpha * (scale ? scale[3] : 1.0f);
}

// An unknown mode leaves blend unchanged. A disabling mode changes only alphaBlendEnable, so the
// earlier factors stay in place.
void ApplyBlend(D3D9_USER_BLEND_INFO* blend, int mode, bool material, bool oneSource) {
  MDL_D3D9_BLEND f;
  if (!MDL_D3D9_BlendFactors(mode, material, oneSource, &f)) return;
  blend->alphaBlendEnable = f.enable;
  if (!f.enable) return;
  blend->srcBlend = static_cast<int>(f.source);
  blend->destBlend = static_cast<int>(f.destination);
  blend->blendOp = static_cast<int>(f.operation);
}

// Sets the additive colour only when it differs from the one already in force.
void ApplyAdditive(const int colour[3]) {
  int r, g, b;
  GetDrawAdditiveColor(&r, &g, &b);
  if (r != colour[0] || g != colour[1] || b != colour[2]) SetDrawAdditiveColor(colour[0], colour[1], colour[2]);
}

}  // namespace

// Starts from ordinary alpha blending (source alpha, inverse source alpha, add). Mode 2 becomes
// additive, mode 3 subtracts the source from the destination, and modes 4 and 11 multiply by the
// source colour. False for unknown modes, and for modes 3 and 14 outside a material.
bool MDL_D3D9_BlendFactors(int blendMode, bool material, bool oneSource, MDL_D3D9_BLEND* out) {
  *out = MDL_D3D9_BLEND{1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD};
  switch (blendMode) {
    case 0:
      out->enable = 0;
      return true;
    case 1:
    case 10:
      break;
    case 2:
      out->destination = D3DBLEND_ONE;
      break;
    case 3:
      if (!material) return false;
      out->destination = D3DBLEND_ONE;
      out->operation = D3DBLENDOP_REVSUBTRACT;
      break;
    case 4:
    case 11:
      out->source = D3DBLEND_ZERO;
      out->destination = D3DBLEND_SRCCOLOR;
      return true;
    case 14:
      if (!material) return false;
      out->source = D3DBLEND_ONE;
      out->destination = D3DBLEND_ZERO;
      return true;
    default:
      return false;
  }
  // Only modes 1 to 3 take a source factor of one when oneSource is set; mode 10 keeps source
  // alpha.
  if (material && oneSource && blendMode <= 3) out->source = D3DBLEND_ONE;
  return true;
}

// Builds the copy once: a later call returns true without reading the vertices again.
bool MDL_D3D9_SetupSystemMemoryVertices(MDL_TRIANGLE_LIST_BASE* list) {
  if (list->systemCopies[0]) return true;
  const int stride = SystemStride(*list);
  auto* block = static_cast<uint8_t*>(
      TrackedAllocZero(static_cast<size_t>(list->vertexCount) * static_cast<size_t>(stride), __FILE__, __LINE__));
  // On a failed allocation no copy is kept, so the next call tries again.
  if (!block) return false;
  MDL_LIST_VERTEX v;
  for (int i = 0; i < list->vertexCount; ++i) {
    uint8_t* at = block + static_cast<size_t>(i) * stride;
    MDL_ReadListVertex(*list, list->sourcePositions, i, &v);
    // Positions and normals are filled only for vertex type 0; for other types they stay zero
    // here.
    if (list->vertexType == 0) {
      std::memcpy(at, v.position, 12);
      std::memcpy(at + 12, v.normal, 12);
    }
    std::memcpy(at + 24, v.diffuse, 4);
    std::memcpy(at + 28, v.specular, 4);
    const float one[2] = {1.0f, 1.0f};
    for (int s = 0; s < v.uvCount; ++s) {
      std::memcpy(at + 32 + 16 * s, v.uv + 2 * s, 8);
      // Each texture set fills its 16 bytes with u, v and then two 1.0 values; set 1 occupies
      // bytes 48 to 63.
      std::memcpy(at + 40 + 16 * s, one, 8);
    }
  }
  list->systemCopies[0] = block;
  return true;
}

// The outline copy is allocated one 16-byte entry larger than needed, so rounding its address up
// to a 16-byte boundary still leaves vertexCount entries of four floats. Null without the copy.
float* MDL_D3D9_OutlineVertices(const MDL_TRIANGLE_LIST_BASE* list) {
  if (!list->systemCopies[1]) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(list->systemCopies[1]);
  return reinterpret_cast<float*>((at + 15) & ~static_cast<uintptr_t>(15));
}

// The width is baked in at the first call; later calls return the existing copy whatever width
// they pass.
bool MDL_D3D9_SetupOutlineVertices(MDL_TRIANGLE_LIST_BASE* list, float outlineWidth) {
  if (list->systemCopies[1]) return true;
  list->systemCopies[1] =
      TrackedAllocZero((static_cast<size_t>(list->vertexCount) + 1) * 16, __FILE__, __LINE__);
  if (!list->systemCopies[1]) return false;
  // For vertex types other than 0 the copy is kept zero-filled.
  if (list->vertexType != 0) return true;
  float* out = MDL_D3D9_OutlineVertices(list);
  MDL_LIST_VERTEX v;
  for (int i = 0; i < list->vertexCount; ++i) {
    MDL_ReadListVertex(*list, list->sourcePositions, i, &v);
    // Each entry is position + normal x width, with the fourth float left zero.
    for (int a = 0; a < 3; ++a) out[4 * i + a] = v.position[a] + v.normal[a] * outlineWidth;
  }
  return true;
}

// Scales the colour so that its largest component is 1: (0.2, 0.4, 0.1) gives (0.5, 1, 0.25).
// Black and grey give white, e.g. (0.3, 0.3, 0.3) gives (1, 1, 1).
void RgbToMaxBrightnessRgbF(float r, float g, float b, float* outR, float* outG, float* outB) {
  const float high = std::max({r, g, b});
  const float low = std::min({r, g, b});
  if (r + g + b < kBrightnessEpsilon || high - low < kBrightnessEpsilon) {
    *outR = *outG = *outB = 1.0f;
    return;
  }
  *outR = r / high;
  *outG = g / high;
  *outB = b / high;
}

// The product of two 3 x 4 affine matrices, each with an implied bottom row 0 0 0 1. A point
// transformed by out goes through a first and then through b. out must not share storage with a or
// b, because its rows are written while they are still being read.
void MultiplyAffineMatrixD(double out[3][4], const double a[3][4], const double b[3][4]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      out[i][j] = b[i][0] * a[0][j] + b[i][1] * a[1][j] + b[i][2] * a[2][j] + (j == 3 ? b[i][3] : 0.0);
    }
  }
}

// Returns 0, with no device state changed, when there is no material or when the scaled diffuse
// alpha is at most kMinDiffuseAlpha; such a mesh is not drawn. The colour scale holds 16 floats,
// four each for diffuse, ambient, specular and emissive.
int MDL_D3D9_SetupMaterial(const MDL_MESH* mesh, D3D9_USER_BLEND_INFO* blend) {
  const MDL_MATERIAL* m = mesh ? mesh->material : nullptr;
  if (!m) return 0;
  const MDL_DRAW_STATE* frameState = mesh->frame ? &mesh->frame->effectiveDrawState : nullptr;
  const float* scale = frameState && frameState->colorScaleSet ? frameState->colorScale : nullptr;
  D3DMATERIAL9 d{};
  PutColour(&d.Diffuse, m->diffuse, m->diffuseAlpha, scale);
  if (d.Diffuse.a <= kMinDiffuseAlpha) return 0;
  PutColour(&d.Ambient, m->ambient, m->ambient[3], scale ? scale + 4 : nullptr);
  PutColour(&d.Specular, m->specular, m->specular[3], scale ? scale + 8 : nullptr);
  PutColour(&d.Emissive, m->emissive, m->emissive[3], scale ? scale + 12 : nullptr);
  d.Power = m->power;
  Graphics_D3D9_StateCache_SetMaterial(&d);
  Graphics_D3D9_StateCache_SetCullMode(m->cullMode);
  ApplyAdditive(m->additiveColor);
  const MDL_MODEL_BASE* base = mesh->frame && mesh->frame->model ? mesh->frame->model->base : nullptr;
  // Textures marked premultiplied select a source factor of one for blend modes 1 to 3.
  ApplyBlend(blend, m->blendMode, true, base && base->premultipliedTextures);
  const int type = m->base ? m->base->type : 0;
  const bool specular = m->specularOn || d.Specular.r > kMinSpecular || d.Specular.g > kMinSpecular ||
                        d.Specular.b > kMinSpecular;
  const bool toonFixed = ToonShadedWithoutShaders(type);
  Graphics_D3D9_StateCache_SetSpecularEnable(specular && !toonFixed ? 1 : 0);
  // Vertex colours are used on the processor-lit toon path and whenever the mesh asks for them.
  const int vertexColour = toonFixed || (mesh->base && mesh->base->vertexColor) ? 1 : 0;
  Graphics_D3D9_StateCache_SetUseVertexDiffuse(vertexColour);
  Graphics_D3D9_StateCache_SetUseVertexSpecular(vertexColour);
  // Device lighting is off for material types 1 to 8 and whenever the camera turns lighting off.
  Graphics_D3D9_StateCache_SetLighting(type >= 1 && type <= 8 ? 0 : Camera.lightingOff ? 0 : 1);
  return 1;
}

// The outline material is the opaque outline colour. The width goes to vertex register 42 for the
// shaders, and cull mode 2 culls clockwise faces.
int MDL_D3D9_SetupOutlineMaterial(D3D9_USER_BLEND_INFO* blend, const MDL_MESH* mesh, float outlineWidth) {
  const MDL_MATERIAL* m = mesh ? mesh->material : nullptr;
  if (!m) return 0;
  D3DMATERIAL9 d{};
  d.Diffuse = D3DCOLORVALUE{m->outlineColor[0], m->outlineColor[1], m->outlineColor[2], 1.0f};
  Graphics_D3D9_StateCache_SetMaterial(&d);
  const float width[4] = {outlineWidth, outlineWidth, outlineWidth, outlineWidth};
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_VERTEX_FLOAT, D3D9_CONSTANT_SET_MODEL,
                                  kOutlineWidthRegister, width, 1, 1);
  Graphics_D3D9_StateCache_SetCullMode(2);
  ApplyAdditive(m->additiveColor);
  // Alpha is alphaSetting when that is non-negative, else the diffuse alpha in bytes. Example:
  // diffuse alpha 0.5 gives 128; with opacity 0.5 that gives 64, and the texture factor becomes
  // 0x40FFFFFF.
  const int alpha = m->alphaSetting >= 0 ? m->alphaSetting
                                         : static_cast<int>(std::lround(std::clamp(m->diffuseAlpha, 0.0f, 1.0f) * 255));
  const int faded = static_cast<int>(std::lround(alpha * std::clamp(mesh->effectiveDrawState.opacity, 0.0f, 1.0f)));
  // White colour with the alpha in the top byte. A fully opaque outline gives 0xFFFFFFFF, which
  // MDL_D3D9_SetupOutlineBlend reads as needing no factor stage.
  blend->textureFactor = static_cast<int>(static_cast<uint32_t>(std::clamp(faded, 0, 255)) << 24 | 0xFFFFFFu);
  // With material false, modes 3 and 14 return false and leave the blend as it was.
  ApplyBlend(blend, m->blendMode, false, false);
  Graphics_D3D9_StateCache_SetSpecularEnable(0);
  Graphics_D3D9_StateCache_SetLighting(0);
  return 1;
}

// Needs the vertex copy and a material, else false. A non-null world transforms positions, and
// normals without the translation. Light type 3 is directional; the other types are positional,
// cut off at their range and attenuated by 1 / (a0 + a1 d + a2 d²).
bool MDL_D3D9_ComputeVertexLighting(MDL_TRIANGLE_LIST_BASE* list, const MDL_MATERIAL* material,
                                    const MDL_D3D9_VERTEX_LIGHT* lights, int lightCount, const float globalAmbient[3],
                                    const float world[3][4], const float eye[3], bool renormalise) {
  auto* bytes = static_cast<uint8_t*>(list->systemCopies[0]);
  if (!bytes || !material) return false;
  const int stride = SystemStride(*list);
  const bool toon = material->base && (material->base->type == 1 || material->base->type == 2);
  for (int i = 0; i < list->vertexCount; ++i) {
    uint8_t* at = bytes + static_cast<size_t>(i) * stride;
    float p[3], n[3];
    std::memcpy(p, at, 12);
    std::memcpy(n, at + 12, 12);
    if (world) {
      float wp[3], wn[3];
      for (int r = 0; r < 3; ++r) {
        wp[r] = world[r][0] * p[0] + world[r][1] * p[1] + world[r][2] * p[2] + world[r][3];
        wn[r] = world[r][0] * n[0] + world[r][1] * n[1] + world[r][2] * n[2];
      }
      std::memcpy(p, wp, 12);
      std::memcpy(n, wn, 12);
    }
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (renormalise && length > 0.0f) {
      for (float& c : n) c /= length;
    }
    float diffuse[3] = {}, specular[3] = {}, ambient[3] = {};
    for (int k = 0; k < lightCount; ++k) {
      const MDL_D3D9_VERTEX_LIGHT& light = lights[k];
      float l[3];
      float atten = 1.0f;
      if (light.type == 3) {
        for (int a = 0; a < 3; ++a) l[a] = -light.direction[a];
      } else {
        float d2 = 0.0f;
        for (int a = 0; a < 3; ++a) {
          l[a] = light.position[a] - p[a];
          d2 += l[a] * l[a];
        }
        // A light out of range adds nothing, not even its ambient term.
        if (d2 > light.range * light.range) continue;
        const float d = std::sqrt(d2);
        if (d > 0.0f) {
          for (float& c : l) c /= d;
        }
        const float divisor = light.attenuation[0] + light.attenuation[1] * d + light.attenuation[2] * d2;
        // A divisor that is not positive leaves the light unattenuated.
        atten = divisor > 0.0f ? 1.0f / divisor : 1.0f;
        if (light.type == 2) {
          // The cone: full inside theta / 2, nothing outside phi / 2, the falloff between.
          const float cosInner = std::cos(light.theta * 0.5f), cosOuter = std::cos(light.phi * 0.5f);
          float dl = std::sqrt(light.direction[0] * light.direction[0] + light.direction[1] * light.direction[1] +
                               light.direction[2] * light.direction[2]);
          if (dl <= 0.0f) dl = 1.0f;
          const float rho = -(l[0] * light.direction[0] + l[1] * light.direction[1] + l[2] * light.direction[2]) / dl;
          // Example: theta 0.5 and phi 1.0 give cosInner 0.969 and cosOuter 0.878, so rho 0.92
          // scales the light by 0.464 raised to the falloff.
          if (rho <= cosOuter) atten = 0.0f;
          else if (rho < cosInner) atten *= std::pow((rho - cosOuter) / (cosInner - cosOuter), light.falloff);
        }
      }
      const float nl = std::max(0.0f, n[0] * l[0] + n[1] * l[1] + n[2] * l[2]);
      // The halfway vector between the light and the viewer, both unit length: an unscaled eye offset would
      // outweigh the light and put the highlight wherever the camera looks from.
      float h[3] = {l[0], l[1], l[2]};
      if (eye) {
        float view[3] = {eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]};
        const float vl = std::sqrt(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);
        for (int a = 0; a < 3; ++a) h[a] += vl > 0.0f ? view[a] / vl : 0.0f;
      }
      const float hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
      const float nh = hl > 0.0f ? std::max(0.0f, (n[0] * h[0] + n[1] * h[1] + n[2] * h[2]) / hl) : 0.0f;
      // The highlight needs the surface to face the light; without an eye position the halfway
      // vector is the light direction alone.
      const float shine = nl > 0.0f ? std::pow(nh, material->power) : 0.0f;
      for (int a = 0; a < 3; ++a) {
        diffuse[a] += atten * nl * light.diffuse[a];
        specular[a] += atten * shine * light.specular[a];
        ambient[a] += atten * light.ambient[a];
      }
    }
    float colour[3], highlight[3];
    for (int a = 0; a < 3; ++a) {
      // The lit colour is material diffuse x light diffuse + material ambient x (light ambient +
      // global ambient) + emissive.
      colour[a] = material->diffuse[a] * diffuse[a] + material->ambient[a] * (ambient[a] + globalAmbient[a]) +
                  material->emissive[a];
      highlight[a] = material->specular[a] * specular[a];
    }
    // A toon vertex keeps only the hue of its lighting, at full brightness.
    if (toon) RgbToMaxBrightnessRgbF(colour[0], colour[1], colour[2], &colour[0], &colour[1], &colour[2]);
    // Blue, green, red, alpha, as the vertex colours are stored.
    const auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    // Vertex alpha is the material's diffuse alpha, which the lights do not change.
    const uint8_t outDiffuse[4] = {byte(colour[2]), byte(colour[1]), byte(colour[0]), byte(material->diffuseAlpha)};
    const uint8_t outSpecular[4] = {byte(highlight[2]), byte(highlight[1]), byte(highlight[0]), 255};
    std::memcpy(at + 24, outDiffuse, 4);
    std::memcpy(at + 28, outSpecular, 4);
  }
  return true;
}

namespace {

// The vertex register of the two texture-coordinate transform rows.
constexpr int kTexCoordRegister = 88;
// The pixel register of the material's two toon-value registers.
constexpr int kToonValueRegister = 6;
// The sampler stage that toon materials filter linearly and clamp; for type 1 it receives the
// brightness lookup when nothing else uses it.
constexpr int kBrightnessStage = 6;
// The pixel register (set 2) of the material-map words the model pixel shaders read: the sphere map, the second
// layer and whether stage 2 holds a specular map (1.0) or nothing (0.0).
constexpr int kMaterialMapRegister = 24;

// Fills one pixel register of four floats, the last one always zero.
void PutMaterialMapWords(int sphere, int second, bool specularMap) {
  const float words[4] = {static_cast<float>(sphere), static_cast<float>(second), specularMap ? 1.0f : 0.0f, 0.0f};
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_PIXEL_FLOAT, D3D9_CONSTANT_SET_MODEL,
                                  kMaterialMapRegister, words, 1, 1);
}

// Binds a graph to a texture-coordinate set and sets the other seven fields to -1.
D3D9_STAGE_SETUP Stage(int graph, int texCoordIndex) {
  return D3D9_STAGE_SETUP{graph, texCoordIndex, -1, -1, -1, -1, -1, -1, -1};
}

// Texture x diffuse in colour and alpha.
void Modulate(D3D9_STAGE_SETUP* stage, int16_t second) {
  // Stage k becomes texture x the second argument in both colour and alpha.
  stage->colourArg1 = stage->alphaArg1 = D3DTA_TEXTURE;
  stage->colourArg2 = stage->alphaArg2 = second;
  stage->colourOp = stage->alphaOp = D3DTOP_MODULATE;
}

// A stage without a texture or coordinate set, with both its operations disabled, which ends the
// cascade.
void EndCascade(D3D9_STAGE_SETUP* stage) {
  *stage = Stage(0, -1);
  stage->colourOp = stage->alphaOp = D3DTOP_DISABLE;
}

// The built-in no-texture graphs are created the first time they are needed.
int WhiteGraph() {
  if (ModelSystem.whiteGraph == -1) MDL_CreateNoTextureGraphs();
  return ModelSystem.whiteGraph;
}

// A graph set by the user comes first, then the texture's own loaded graph, then its base graph.
// The result is -1 for an index out of range or for missing model data.
int ModelTextureGraph(const MDL_MESH* mesh, int index) {
  const MDL_MODEL* model = mesh->frame ? mesh->frame->model : nullptr;
  if (!model || !model->base || !model->textures || index < 0 || index >= model->base->textureCount) return -1;
  const MDL_TEXTURE& t = model->textures[index];
  if (t.userGraphSet) return t.userGraph;
  if (t.ownGraphLoaded) return t.ownGraph;
  return t.base ? t.base->graph : -1;
}

// A map the material names by texture index: its graph, or 0 (no texture) for none.
int MapGraph(const MDL_MESH* mesh, int index) {
  // Both -1 (no texture) and 0 come out as 0.
  const int graph = index >= 0 ? ModelTextureGraph(mesh, index) : -1;
  return graph > 0 ? graph : 0;
}

// A toon gradation: a texture of the model, else the built-in graph of a negative toon index, else the stage's
// own built-in graph.
int GradationGraph(const MDL_MESH* mesh, int index, int builtIn) {
  const int graph = MapGraph(mesh, index);
  // Example: index -3 without a texture gives built-in graph -3; index 2 without a graph falls
  // back to builtIn.
  return graph > 0 ? graph : MDL_GetBuiltInToonGraph(index < 0 ? index : builtIn);
}

// Sets stage k (texture-coordinate set k); stages skipped on the way there are left without a texture.
void PutStage(D3D9_USER_BLEND_INFO* info, int k, int graph) {
  // Example: with stageCount 6 and k = 8, stages 6 and 7 get no texture, with coordinate sets 6
  // and 7, and stageCount becomes 9. A k below stageCount overwrites that stage and keeps the
  // count.
  for (int s = info->stageCount; s < k; ++s) info->stages[s] = Stage(0, s);
  info->stages[k] = Stage(graph, k);
  info->stageCount = std::max(info->stageCount, k + 1);
}

}  // namespace

// Always returns 0. Without shaders, stage 0 is diffuse texture x vertex diffuse and stage 1 ends
// the cascade. With shaders, the stages are: 0 diffuse, 1 normal map, 2 specular map (white for
// toon), 3 to 5 toon gradations and sphere map, 7 second layer, and 8 to 10 shadow maps, and user
// textures can replace any of them.
int MDL_D3D9_SetupMaterialTextures(D3D9_USER_BLEND_INFO* info, const MDL_MESH* mesh, int shaders, int* specular) {
  const MDL_MATERIAL* m = mesh ? mesh->material : nullptr;
  const int type = m && m->base ? m->base->type : 0;
  const bool toon = type == 1 || type == 2;
  int diffuse = m && m->diffuseTextureFlag ? ModelTextureGraph(mesh, m->diffuseTextureIndex) : -1;
  // A missing diffuse texture becomes white, so the modulation leaves the lit colour unchanged.
  if (diffuse <= 0) diffuse = WhiteGraph();
  info->stages[0] = Stage(diffuse, 0);
  info->stageCount = 1;
  if (!shaders) {
    Modulate(&info->stages[0], D3DTA_DIFFUSE);
    EndCascade(&info->stages[1]);
    info->stageCount = 2;
    // The caller's specular flag is cleared for toon materials drawn without shaders.
    if (toon && specular) *specular = 0;
    Graphics_D3D9_StateCache_SetUserBlendInfo(info, 0, 1, 0);
    return 0;
  }
  const MDL_MATERIAL_BASE* maps = m ? m->base : nullptr;
  const int specularMap = !toon && maps ? MapGraph(mesh, maps->specularMapTexture) : 0;
  // For a toon material maps is not null, since the type was read from m->base.
  const int sphereMap = toon ? MapGraph(mesh, maps->sphereMapTexture) : 0;
  const int second = maps ? MapGraph(mesh, maps->secondTexture) : 0;
  PutMaterialMapWords(MDL_SphereMapWord(maps, sphereMap > 0), MDL_SecondLayerWord(maps, second > 0), specularMap > 0);
  info->stages[1] = Stage(maps ? MapGraph(mesh, maps->normalMapTexture) : 0, 1);
  info->stages[2] = Stage(toon ? WhiteGraph() : specularMap, 2);
  info->stageCount = 3;
  if (toon) {
    info->stages[3] = Stage(GradationGraph(mesh, maps->toonDiffuseGradation, -1), 3);
    info->stages[4] = Stage(GradationGraph(mesh, maps->toonSpecularGradation, -2), 4);
    info->stages[5] = Stage(sphereMap, 5);
    info->stageCount = 6;
    Graphics_D3D9_StateCache_SetSamplerFilter(kBrightnessStage, 16, D3DTEXF_LINEAR);
    Graphics_D3D9_StateCache_SetSamplerFilter(kBrightnessStage, 17, D3DTEXF_LINEAR);
    Graphics_D3D9_StateCache_SetSamplerAddress(D3DTADDRESS_CLAMP, kBrightnessStage);
    if (m) {
      Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_PIXEL_FLOAT, D3D9_CONSTANT_SET_MODEL,
                                      kToonValueRegister, m->toonValues, 2, 1);
    }
  }
  // The second layer always lands in stage 7; with only 3 stages set, stages 3 to 6 get no texture
  // and the count becomes 8.
  if (second) PutStage(info, 7, second);
  // The shadow maps in use, filtered linearly and clamped.
  for (int slot = 0; slot < 3; ++slot) {
    const int map = DrawSettings.shadowMapsInUse[slot];
    if (map == 0) continue;
    PutStage(info, 8 + slot, map);
    Graphics_D3D9_StateCache_SetSamplerFilter(8 + slot, 16, D3DTEXF_LINEAR);
    Graphics_D3D9_StateCache_SetSamplerFilter(8 + slot, 17, D3DTEXF_LINEAR);
    Graphics_D3D9_StateCache_SetSamplerAddress(D3DTADDRESS_CLAMP, 8 + slot);
  }
  // User shader textures take their stages with the stage's own address modes and the draw filter, also where
  // the model had set a stage of its own to clamp and linear filtering.
  for (int stage = 0; stage < 16; ++stage) {
    // A user texture replaces whatever the stage held, e.g. a user texture on stage 8 replaces the
    // first shadow map.
    if (UserShaders.textureStage[stage] == 0) continue;
    PutStage(info, stage, UserShaders.textureStage[stage]);
    Graphics_D3D9_StateCache_SetSamplerAddressUVW(DrawSettings.addressModeU[stage], DrawSettings.addressModeV[stage],
                                                  DrawSettings.addressModeW[stage], stage);
    Graphics_D3D9_StateCache_SetSamplerDrawModeFilter(stage, DrawSettings.drawMode);
  }
  // Identity rows unless the material sets its own. A texture scale of 2 gives {2,0,0,0} and
  // {0,2,0,0}; a scale of 0, or one within 0.0001 of 1, is ignored.
  float columns[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  if (m && m->texCoordColumnsSet) std::memcpy(columns, m->texCoordColumns, sizeof(columns));
  if (m && std::fabs(m->textureScale - 1.0f) > 0.0001f && m->textureScale != 0.0f) {
    for (auto& column : columns) {
      for (float& c : column) c *= m->textureScale;
    }
  }
  Graphics_D3D9_ShaderConst_Write(&D3D9ShaderConstants, D3D9_CONSTANT_VERTEX_FLOAT, D3D9_CONSTANT_SET_MODEL,
                                  kTexCoordRegister, columns, 2, 1);
  // The model shaders are bound before the stages: their stage operations are skipped, so that the blend set-up
  // binds no pixel shader of its own over the model's.
  Graphics_D3D9_StateCache_SetUserBlendInfo(info, 1, 1, 1);
  // Only type 1 gets the brightness lookup, and only when stage 6 is unset or empty. It is set
  // directly on the device after the blend info has been applied.
  if (type == 1 && (info->stageCount <= kBrightnessStage || info->stages[kBrightnessStage].texture == 0) &&
      D3D9Module.brightnessLookup)
    D3D9Api_Device_SetTexture(kBrightnessStage, D3D9Module.brightnessLookup);
  return 0;
}

// The outline always samples the white graph. Without shaders the texture factor decides the
// cascade, so MDL_D3D9_SetupOutlineMaterial must already have filled info->textureFactor.
int MDL_D3D9_SetupOutlineBlend(D3D9_USER_BLEND_INFO* info, const MDL_MESH* mesh, int shaders) {
  info->stages[0] = Stage(WhiteGraph(), 0);
  info->stageCount = 1;
  // The outline is flat: no material map reaches it.
  if (shaders) PutMaterialMapWords(MDL_SPHERE_MAP_NONE, MDL_SECOND_LAYER_NONE, false);
  if (!shaders) {
    Modulate(&info->stages[0], D3DTA_DIFFUSE);
    int next = 1;
    // An all-ones factor changes nothing, so the cascade stays two stages; otherwise a factor
    // stage makes it three, and blend mode 11 blends by the factor's alpha instead of modulating.
    if (static_cast<uint32_t>(info->textureFactor) != 0xFFFFFFFFu) {
      D3D9_STAGE_SETUP& factor = info->stages[next++];
      factor = Stage(0, -1);
      const bool blendByAlpha = mesh && mesh->material && mesh->material->blendMode == 11;
      factor.colourArg1 = factor.alphaArg1 = D3DTA_CURRENT;
      factor.colourArg2 = factor.alphaArg2 = D3DTA_TFACTOR;
      factor.colourOp = factor.alphaOp = blendByAlpha ? D3DTOP_BLENDFACTORALPHA : D3DTOP_MODULATE;
    }
    EndCascade(&info->stages[next]);
    info->stageCount = next + 1;
  }
  Graphics_D3D9_StateCache_SetUserBlendInfo(info, shaders ? 1 : 0, 1, shaders);
  return 0;
}
