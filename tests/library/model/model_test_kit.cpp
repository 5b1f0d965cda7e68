/*
 * Builds a test model base and its models in memory the kit owns. Build fills the kit's vectors
 * (meshes, materials, triangle lists, the frame's position and normal tables) and then points the
 * base record at them. AddModel links a new model at the tail of that base's model list and gives
 * it frame, mesh and list arrays whose entries line up by index with the base's. Build must run
 * first, and the kit's vectors must not be resized afterwards, because the records hold pointers
 * into them.
 */
#include "model_test_kit.h"

#include "library/core/handle.h"
#include "library/core/tracked_memory.h"
#include "library/model/model_system.h"

#include <cstring>

// Each block is a zeroed vector in a deque. Appending to a deque leaves earlier elements in place,
// so pointers already handed out stay valid for the kit's lifetime.
void* ModelKit::Block(size_t bytes) {
  // 16 spare bytes so that a block can be used from a 16-byte boundary, as source records are.
  blocks_.emplace_back(bytes + 16, 0);
  const auto at = reinterpret_cast<uintptr_t>(blocks_.back().data());
  // Rounds up to the next multiple of 16. For example, 0x1004 becomes 0x1010, which uses 12 of the
  // 16 spare bytes, so the requested size still fits.
  return reinterpret_cast<void*>((at + 15) & ~static_cast<uintptr_t>(15));
}

int ModelKit::Build(const std::vector<MODEL_KIT_MESH>& meshes, const std::vector<MODEL_KIT_LIST>& lists,
                    bool packed) {
  baseHandle = HandleNew(HANDLE_TYPE_MODEL_BASE, 0);
  base = MDL_GetModelBase(baseHandle);
  // Returns -1 when no base record exists for the new handle.
  if (!base) return -1;
  base->referenceCount = 1;
  base->packedDraw = packed ? 1 : 0;
  meshBases.assign(meshes.size(), MDL_MESH_BASE{});
  materials.assign(meshes.size(), MDL_MATERIAL_BASE{});
  listBases.assign(lists.size(), MDL_TRIANGLE_LIST_BASE{});
  int totalVertices = 0;
  // Prefix sums over the mesh vertex counts. Meshes of 4 and 5 vertices get first vertices 0 and
  // 4, giving 9 vertices in total.
  meshFirstVertex.clear();
  for (const MODEL_KIT_MESH& m : meshes) {
    meshFirstVertex.push_back(totalVertices);
    totalVertices += m.vertexCount;
  }
  positions.assign(static_cast<size_t>(totalVertices) * 3, 0.0f);
  // Each vertex gets 9 floats: the normal, then the tangent (offset by 1), then the binormal
  // (offset by 2).
  normals.assign(static_cast<size_t>(totalVertices) * 9, 0.0f);
  for (int v = 0; v < totalVertices; ++v) {
    for (int a = 0; a < 3; ++a) {
      positions[3 * v + a] = static_cast<float>(v) * 2.0f + static_cast<float>(a);
      normals[9 * v + a] = Normal(v, a);
      normals[9 * v + 3 + a] = Normal(v, a) + 1.0f;  // tangent
      normals[9 * v + 6 + a] = Normal(v, a) + 2.0f;  // binormal
    }
  }
  frameBase = MDL_FRAME_BASE{};
  frameBase.meshCount = static_cast<int>(meshes.size());
  frameBase.meshes = meshBases.data();
  frameBase.positionRecordSize = 12;
  frameBase.positions = positions.data();
  frameBase.normals = normals.data();
  for (size_t k = 0; k < meshes.size(); ++k) {
    const MODEL_KIT_MESH& spec = meshes[k];
    MDL_MESH_BASE& mesh = meshBases[k];
    // A normal map is always texture 0; without one the entry is -1.
    materials[k].normalMapTexture = spec.normalMap ? 0 : -1;
    materials[k].specularMapTexture = spec.specularMap;
    materials[k].sphereMapTexture = spec.sphereMap;
    materials[k].secondTexture = spec.secondTexture;
    mesh.frame = &frameBase;
    mesh.material = &materials[k];
    mesh.texCoordSetCount = spec.texCoordSets;
    mesh.vertexCount = spec.vertexCount;
    // The record size plus two floats per texture coordinate set. Two sets add 16 bytes.
    mesh.vertexSize = static_cast<int>(sizeof(MDL_MESH_VERTEX)) + 8 * spec.texCoordSets;
    mesh.shapeData = spec.shapes ? 1 : 0;
    auto* bytes = static_cast<uint8_t*>(Block(static_cast<size_t>(mesh.vertexSize) * spec.vertexCount));
    mesh.vertices = bytes;
    for (int v = 0; v < spec.vertexCount; ++v) {
      auto* mv = reinterpret_cast<MDL_MESH_VERTEX*>(bytes + static_cast<size_t>(v) * mesh.vertexSize);
      const int frameVertex = meshFirstVertex[k] + v;
      // Both indices address the frame tables. Vertex 2 of mesh 1, following a 4-vertex mesh 0,
      // reads entry 6.
      mv->positionIndex = frameVertex;
      mv->normalIndex = frameVertex;
      for (int c = 0; c < 4; ++c) {
        mv->diffuse[c] = Colour(v, c);
        mv->specular[c] = Colour(v, c + 4);
      }
      auto* uv = reinterpret_cast<float*>(mv + 1);
      for (int s = 0; s < spec.texCoordSets; ++s) {
        uv[2 * s] = Uv(v, s, 0);
        uv[2 * s + 1] = Uv(v, s, 1);
      }
    }
    // Counts the meshes that have shapes; AddModel later overwrites this count.
    if (spec.shapes) ++frameBase.shapeCount;
  }
  for (size_t l = 0; l < lists.size(); ++l) {
    const MODEL_KIT_LIST& spec = lists[l];
    MDL_TRIANGLE_LIST_BASE& list = listBases[l];
    MDL_MESH_BASE& mesh = meshBases[static_cast<size_t>(spec.mesh)];
    // The mesh's list pointer is its first list. Later lists are reached by position in listBases,
    // so a mesh's lists must be given next to each other.
    if (!mesh.triangleLists) mesh.triangleLists = &list;
    ++mesh.triangleListCount;
    list.mesh = &mesh;
    list.vertexType = static_cast<uint16_t>(spec.vertexType);
    // A free-bone record: its head and one (bone, weight) pair, as the list's record size says.
    list.freeBoneSourceSize = static_cast<uint16_t>(sizeof(MDL_FREE_BONE_HEAD) + sizeof(MDL_FREE_BONE_WEIGHT));
    list.vertexCount = spec.vertexCount;
    list.boneCount = spec.boneCount;
    list.packedInstancesPerDraw = spec.instancesPerDraw;
    list.indexCount = spec.indexCount;
    list.outlineIndexCount = spec.outlineIndexCount;
    list.vertexTable = static_cast<int*>(Block(sizeof(int) * static_cast<size_t>(spec.vertexCount)));
    // Maps a list vertex to a mesh vertex cyclically. Five list vertices on a 4-vertex mesh give
    // 0, 1, 2, 3, 0.
    for (int i = 0; i < spec.vertexCount; ++i) list.vertexTable[i] = i % mesh.vertexCount;
    // Vertex types 0 to 2 use the rigid, 4-bone and 8-bone records; any other type uses the
    // free-bone size set above.
    const size_t recordSize = spec.vertexType == 0   ? sizeof(MDL_POSITION_RIGID)
                              : spec.vertexType == 1 ? sizeof(MDL_POSITION_SKIN4)
                              : spec.vertexType == 2 ? sizeof(MDL_POSITION_SKIN8)
                                                     : list.freeBoneSourceSize;
    auto* records = static_cast<uint8_t*>(Block(recordSize * static_cast<size_t>(spec.vertexCount)));
    list.sourcePositions = records;
    for (int i = 0; i < spec.vertexCount; ++i) {
      float p[3];
      for (int a = 0; a < 3; ++a) p[a] = Position(static_cast<int>(l), i, a);
      uint8_t* r = records + recordSize * static_cast<size_t>(i);
      if (spec.vertexType == 0) {
        std::memcpy(reinterpret_cast<MDL_POSITION_RIGID*>(r)->position, p, 12);
      } else if (spec.vertexType == 1) {
        auto* s = reinterpret_cast<MDL_POSITION_SKIN4*>(r);
        std::memcpy(s->position, p, 12);
        for (int b = 0; b < 4; ++b) {
          s->bones[b] = Bone(i, b);
          s->weights[b] = Weight(b);
        }
      } else if (spec.vertexType == 2) {
        auto* s = reinterpret_cast<MDL_POSITION_SKIN8*>(r);
        std::memcpy(s->position, p, 12);
        for (int b = 0; b < 4; ++b) {
          s->bones[b] = Bone(i, b);
          s->bones2[b] = Bone(i, b + 4);
        }
        for (int b = 0; b < 8; ++b) s->weights[b] = Weight(b);
      } else {
        // Moved by bone 0 alone, with the normal of its mesh vertex.
        MDL_FREE_BONE_HEAD head{};
        std::memcpy(head.position, p, 12);
        for (int a = 0; a < 3; ++a) head.normal[a] = Normal(list.vertexTable[i], a);
        head.boneCount = 1;
        const MDL_FREE_BONE_WEIGHT pair{0, 1.0f};
        std::memcpy(r, &head, sizeof(head));
        std::memcpy(r + sizeof(head), &pair, sizeof(pair));
      }
    }
    list.indices = static_cast<uint16_t*>(Block(2 * static_cast<size_t>(spec.indexCount)));
    // Indices cycle through the list's vertices: 6 indices over 4 vertices give 0, 1, 2, 3, 0, 1.
    for (int i = 0; i < spec.indexCount; ++i) list.indices[i] = static_cast<uint16_t>(i % spec.vertexCount);
    // The outline indices run backwards from the last vertex. With 10 vertices they read 9, 8, 7,
    // and so on.
    list.outlineIndices = static_cast<uint16_t*>(Block(2 * static_cast<size_t>(spec.outlineIndexCount) + 2));
    for (int i = 0; i < spec.outlineIndexCount; ++i)
      list.outlineIndices[i] = static_cast<uint16_t>((spec.vertexCount - 1 - i % spec.vertexCount));
  }
  base->frameCount = 1;
  base->frames = &frameBase;
  base->meshCount = static_cast<int>(meshes.size());
  base->meshes = meshBases.data();
  base->materials = materials.data();
  // One texture record per graph in textureGraphs, so those graphs must be set before Build.
  textureBases.assign(textureGraphs.size(), MDL_TEXTURE_BASE{});
  for (size_t t = 0; t < textureGraphs.size(); ++t) textureBases[t].graph = textureGraphs[t];
  base->textureCount = static_cast<int>(textureBases.size());
  base->textures = textureBases.data();
  base->triangleListCount = static_cast<int>(lists.size());
  base->triangleLists = listBases.data();
  return baseHandle;
}

// Returns -1 if no model record exists for the new handle.
int ModelKit::AddModel(int shapeCount, int animationSlots) {
  const int handle = HandleNew(HANDLE_TYPE_MODEL, 0);
  MDL_MODEL* m = MDL_GetModel(handle);
  if (!m) return -1;
  m->base = base;
  m->baseHandle = baseHandle;
  // Appends to the base's doubly linked model list. Each model adds a reference to the base, so
  // the base outlives its models.
  m->previous = base->lastModel;
  if (base->lastModel) base->lastModel->next = m;
  else base->firstModel = m;
  base->lastModel = m;
  ++base->modelCount;
  ++base->referenceCount;
  m->frames = static_cast<MDL_FRAME*>(Block(sizeof(MDL_FRAME)));
  m->meshes = static_cast<MDL_MESH*>(Block(sizeof(MDL_MESH) * meshBases.size()));
  // One more entry than the base has lists.
  m->triangleLists = static_cast<MDL_TRIANGLE_LIST*>(Block(sizeof(MDL_TRIANGLE_LIST) * (listBases.size() + 1)));
  if (!textureBases.empty()) {
    m->textures = static_cast<MDL_TEXTURE*>(Block(sizeof(MDL_TEXTURE) * textureBases.size()));
    // Each model texture points at the base texture with the same index.
    for (size_t t = 0; t < textureBases.size(); ++t) m->textures[t].base = &textureBases[t];
  }
  m->frames[0].model = m;
  m->frames[0].base = &frameBase;
  m->frames[0].meshes = m->meshes;
  // Sets the shared frame base's shape count for every model of this base, so the shape state
  // array below always matches it.
  frameBase.shapeCount = shapeCount;
  if (shapeCount > 0) m->frames[0].shapeStates = static_cast<MDL_SHAPE_STATE*>(Block(sizeof(MDL_SHAPE_STATE) * shapeCount));
  m->animationSlotCount = animationSlots;
  if (animationSlots > 0) {
    m->animationLinks = static_cast<MDL_ANIM_LINK*>(Block(sizeof(MDL_ANIM_LINK) * animationSlots));
    // The model's release frees its slot array.
    m->animationSlots = static_cast<MDL_ANIM_SLOT*>(
        TrackedAllocZero(sizeof(MDL_ANIM_SLOT) * static_cast<size_t>(animationSlots), __FILE__, __LINE__));
  }
  for (size_t k = 0; k < meshBases.size(); ++k) {
    MDL_MESH& mesh = m->meshes[k];
    mesh.frame = &m->frames[0];
    mesh.base = &meshBases[k];
    if (meshBases[k].shapeData)
      mesh.shapeVertices = static_cast<MDL_SHAPE_VERTEX*>(Block(sizeof(MDL_SHAPE_VERTEX) * meshBases[k].vertexCount));
    // Finds the mesh's first list by the offset of the base mesh's list pointer within listBases.
    // A base list at index 2 maps to model list 2.
    if (meshBases[k].triangleLists) mesh.triangleLists = m->triangleLists + (meshBases[k].triangleLists - listBases.data());
  }
  // Each model list points at the model mesh whose index matches that of its base list's mesh.
  for (size_t l = 0; l < listBases.size(); ++l) m->triangleLists[l].mesh = &m->meshes[listBases[l].mesh - meshBases.data()];
  return handle;
}
