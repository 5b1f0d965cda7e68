// Builds model bases and models for tests, without any loader: one frame holding meshes (with materials, mesh
// vertex records, a position and a normal table) and their triangle lists of any vertex type, with predictable
// values, all in memory the kit owns (the records own nothing, so their release frees nothing of it).
#pragma once

#include "library/model/model_records.h"

#include <deque>
#include <vector>

struct MODEL_KIT_MESH {
  int texCoordSets = 1;
  bool normalMap = false;
  int vertexCount = 4;
  bool shapes = false;
  // The material's further maps, as indices into the kit's textures (-1 none); a normal map is texture 0.
  int specularMap = -1;
  int sphereMap = -1;
  int secondTexture = -1;
};

struct MODEL_KIT_LIST {
  int mesh = 0;  // lists are given in mesh order
  int vertexType = 0;
  int vertexCount = 4;
  int indexCount = 6;
  int outlineIndexCount = 0;
  int boneCount = 0;
  int instancesPerDraw = 1;
};

class ModelKit {
 public:
  // A "ModelBase" handle of one frame with these meshes and lists; packed sets the base's packed-draw mode.
  int Build(const std::vector<MODEL_KIT_MESH>& meshes, const std::vector<MODEL_KIT_LIST>& lists, bool packed = false);
  // A "Model" of the last base, with shape vertices for meshes with shapes and `shapeCount` shape states.
  int AddModel(int shapeCount = 0, int animationSlots = 0);

  // The values the kit gives: mesh vertex v of mesh k, list vertex i of list l.
  static float Position(int l, int i, int axis) { return static_cast<float>(100 * l + i) + 0.25f * axis; }
  static float Normal(int v, int axis) { return static_cast<float>(v + 1) * 0.01f * static_cast<float>(axis + 1); }
  static float Uv(int v, int set, int axis) { return static_cast<float>(v) * 0.125f + static_cast<float>(set) + 0.5f * axis; }
  static uint8_t Colour(int v, int channel) { return static_cast<uint8_t>(10 * channel + v); }
  static uint8_t Bone(int i, int slot) { return static_cast<uint8_t>((i + slot) % 4); }
  static float Weight(int slot) { return 0.1f * static_cast<float>(slot + 1); }

  // The graphs of the base's textures, set before Build; each model's textures use the base's graphs. The base
  // deletes them with itself.
  std::vector<int> textureGraphs;

  MDL_MODEL_BASE* base = nullptr;
  int baseHandle = -1;
  MDL_FRAME_BASE frameBase{};
  std::vector<MDL_MESH_BASE> meshBases;
  std::vector<MDL_MATERIAL_BASE> materials;
  std::vector<MDL_TRIANGLE_LIST_BASE> listBases;
  std::vector<MDL_TEXTURE_BASE> textureBases;
  std::vector<float> positions;  // frame base position table: 3 floats per mesh vertex of every mesh
  std::vector<float> normals;    // 9 floats per mesh vertex
  // Per mesh: the first mesh vertex in the frame tables.
  std::vector<int> meshFirstVertex;

 private:
  std::deque<std::vector<uint8_t>> blocks_;
  void* Block(size_t bytes);
};
