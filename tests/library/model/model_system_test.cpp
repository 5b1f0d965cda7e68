// The model system's start and end with and without a device, the deletion of test-made bases and models, the
// change bits and the release operations on records the tests build themselves (no operation of the library
// makes a model).
#include "d3d11/d3d11_world.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/d3d11/d3d11_api.h"
#include "library/graphics/graphics_api.h"
#include "library/model/model_device_steps.h"
#include "library/model/model_system.h"
#include "library/system/library_init.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <array>

namespace {

void* Block(size_t bytes = 16) { return TrackedAllocZero(bytes, __FILE__, __LINE__); }

// A base with one frame holding one mesh, one texture, a shape and a triangle list: its arrays in its owned
// block (freed last), every block they own allocated on its own.
struct BASE_ARRAYS {
  MDL_FRAME_BASE frame;
  MDL_MESH_BASE mesh;
  MDL_SHAPE shape;
  MDL_TRIANGLE_LIST_BASE list;
  MDL_BASE_EXTRA extra;
};

int MakeBase() {
  const int handle = HandleNew(HANDLE_TYPE_MODEL_BASE, 0);
  auto* b = MDL_GetModelBase(handle);
  b->referenceCount = 1;
  auto* arrays = static_cast<BASE_ARRAYS*>(Block(sizeof(BASE_ARRAYS)));
  b->ownedBlock = arrays;
  b->workBuffer = Block();
  b->frameCount = 1;
  b->frames = &arrays->frame;
  b->frames[0].normalsOwned = 1;
  b->frames[0].normals = Block();
  b->frames[0].meshCount = 1;
  b->meshCount = 1;
  b->meshes = &arrays->mesh;
  b->meshes[0].verticesOwned = 1;
  b->meshes[0].vertices = Block();
  b->frames[0].meshes = b->meshes;
  b->textureCount = 1;
  b->texturesAllocatedAlone = 1;
  b->textures = static_cast<MDL_TEXTURE_BASE*>(Block(sizeof(MDL_TEXTURE_BASE)));
  b->textures[0].ownsImages = 1;
  b->textures[0].images[0] = Block();
  b->textures[0].pairAFlag = 1;
  b->textures[0].pairA[1] = Block();
  b->textures[0].bufferB = Block();
  b->textures[0].graph = -1;
  b->shapeCount = 1;
  b->shapes = &arrays->shape;
  b->shapes[0] = MDL_SHAPE{1, Block()};
  b->triangleListCount = 1;
  b->triangleLists = &arrays->list;
  b->triangleLists[0].vertexTableOwned = 1;
  b->triangleLists[0].vertexTable = static_cast<int*>(Block());
  b->extraCount = 1;
  b->extras = &arrays->extra;
  b->extras[0] = MDL_BASE_EXTRA{1, {Block(), Block()}};
  auto* chained = static_cast<MDL_BASE_OWNED_BLOCK*>(Block(sizeof(MDL_BASE_OWNED_BLOCK)));
  chained->next = static_cast<MDL_BASE_OWNED_BLOCK*>(Block(sizeof(MDL_BASE_OWNED_BLOCK)));
  b->ownedChain = chained;
  return handle;
}

MDL_CHAIN_BLOCK* Chain(int links) {
  auto* block = static_cast<MDL_CHAIN_BLOCK*>(Block(sizeof(MDL_CHAIN_BLOCK)));
  MDL_CHAIN_LINK** at = &block->first;
  for (int i = 0; i < links; ++i) {
    *at = static_cast<MDL_CHAIN_LINK*>(Block(sizeof(MDL_CHAIN_LINK)));
    at = &(*at)->next;
  }
  return block;
}

// A model of the base, linked into its list, holding a reference; frames, meshes, textures, slots and buffers
// in the model's owned block or blocks of their own.
int MakeModel(int baseHandle, int slots = 2) {
  MDL_MODEL_BASE* b = MDL_GetModelBase(baseHandle);
  const int handle = HandleNew(HANDLE_TYPE_MODEL, 0);
  auto* m = MDL_GetModel(handle);
  m->base = b;
  m->baseHandle = baseHandle;
  m->previous = b->lastModel;
  if (b->lastModel) b->lastModel->next = m;
  else b->firstModel = m;
  b->lastModel = m;
  ++b->modelCount;
  ++b->referenceCount;
  m->ownedBlock =
      Block(sizeof(MDL_FRAME) + sizeof(MDL_MESH) + sizeof(MDL_TRIANGLE_LIST) + sizeof(MDL_ANIM_LINK) * slots);
  m->frames = static_cast<MDL_FRAME*>(m->ownedBlock);
  m->meshes = reinterpret_cast<MDL_MESH*>(m->frames + 1);
  m->triangleLists = reinterpret_cast<MDL_TRIANGLE_LIST*>(m->meshes + 1);
  m->animationLinks = reinterpret_cast<MDL_ANIM_LINK*>(m->triangleLists + 1);
  m->frames[0].meshes = m->meshes;
  m->meshes[0].triangleLists = m->triangleLists;
  m->textures = static_cast<MDL_TEXTURE*>(Block(sizeof(MDL_TEXTURE)));
  m->texturesAllocatedAlone = 1;
  m->textures[0].ownedBuffers[3] = Block();
  m->textures[0].ownGraphLoaded = 1;
  m->textures[0].ownGraph = -1;
  m->animationSlotCount = slots;
  m->animationSlots = static_cast<MDL_ANIM_SLOT*>(Block(sizeof(MDL_ANIM_SLOT) * slots));
  for (int i = 0; i < 4; ++i) {
    m->derivedBuffers[i] = Block();
    m->derivedBufferFlags[i] = 1;
    m->frames[0].derivedBuffers[i] = Block();
  }
  m->meshes[0].derivedBuffers[0] = Block();
  m->meshes[0].derivedBuffers[1] = Block();
  m->chainedBlock = Chain(2);
  m->frames[0].chainedBlock = Chain(1);
  m->meshes[0].chainedBlock = Chain(0);
  return handle;
}

// Attaches an animation block in the slot that drives frame 0 through two targets (one without a frame).
void Attach(int model, int slot, const MDL_ANIM_SOURCE* source) {
  MDL_MODEL* m = MDL_GetModel(model);
  auto* a = static_cast<MDL_ANIM_ATTACHMENT*>(Block(sizeof(MDL_ANIM_ATTACHMENT) + 2 * sizeof(MDL_ANIM_TARGET)));
  a->source = source;
  a->targets = reinterpret_cast<MDL_ANIM_TARGET*>(a + 1);
  a->targets[0].frameIndex = -1;
  a->targets[1].frameIndex = 0;
  m->animationSlots[slot] = MDL_ANIM_SLOT{1, 0, a};
  m->animationLinks[slot] = MDL_ANIM_LINK{1, 0.5f, a, nullptr};
  ++m->animationsInUse;
}

// The model system started as on a device, with its two types, without the library: the records and their
// release need nothing else. Tracked blocks are counted to see that a deletion frees everything it owns.
class ModelRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GraphicsModule.hardwareRenderingActive;
    GraphicsModule.hardwareRenderingActive = 1;
    blocksBefore_ = GetTrackedAllocCount();
    ASSERT_EQ(StartModelSystem(), 0);
    ASSERT_EQ(ModelSystem.started, 1);
  }
  void TearDown() override {
    EXPECT_EQ(EndModelSystem(), 0);
    EXPECT_EQ(GetTrackedAllocCount(), blocksBefore_) << "tracked blocks left behind";
    GraphicsModule.hardwareRenderingActive = saved_;
  }
  int saved_ = 0;
  int blocksBefore_ = 0;
  MDL_ANIM_SOURCE source_{2};
};

TEST_F(ModelRecords, DeleteAllOnEmptyTablesAndStartingTwiceChangeNothing) {
  EXPECT_EQ(MDL_DeleteAllModels(), 0);
  EXPECT_EQ(MDL_DeleteAllModelBases(), 0);
  EXPECT_EQ(StartModelSystem(), 0);
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_MODEL].liveCount, 0);
  EXPECT_EQ(ModelSystem.gradationGraph, -1);
  EXPECT_EQ(ModelSystem.whiteGraph, -1);
  EXPECT_EQ(ModelSystem.defaultToonGraph, -1);
}

TEST_F(ModelRecords, DeletingModelsAndBasesFreesEverythingTheyOwn) {
  const int base = MakeBase();
  const int a = MakeModel(base);
  const int b = MakeModel(base);
  Attach(a, 1, &source_);
  EXPECT_EQ(MDL_GetModelBase(base)->referenceCount, 3);
  EXPECT_EQ(MDL_DeleteAllModels(), 0);
  EXPECT_EQ(MDL_GetModel(a), nullptr);
  EXPECT_EQ(MDL_GetModel(b), nullptr);
  ASSERT_NE(MDL_GetModelBase(base), nullptr);
  EXPECT_EQ(MDL_GetModelBase(base)->modelCount, 0);
  EXPECT_EQ(MDL_GetModelBase(base)->firstModel, nullptr);
  EXPECT_EQ(MDL_GetModelBase(base)->lastModel, nullptr);
  EXPECT_EQ(MDL_DeleteAllModelBases(), 0);
  EXPECT_EQ(MDL_GetModelBase(base), nullptr);
}

TEST_F(ModelRecords, ABaseStaysWhileModelsExistAndASecondDeleteIsRefused) {
  const int base = MakeBase();
  const int a = MakeModel(base);
  const int b = MakeModel(base);
  EXPECT_EQ(HandleDelete(base), 0);
  ASSERT_NE(MDL_GetModelBase(base), nullptr);
  EXPECT_EQ(MDL_GetModelBase(base)->referenceCount, 2);
  // A second request would take the reference model b still needs: it changes nothing.
  HandleDelete(base);
  ASSERT_NE(MDL_GetModelBase(base), nullptr);
  EXPECT_EQ(MDL_GetModelBase(base)->referenceCount, 2);
  EXPECT_EQ(HandleDelete(a), 0);
  ASSERT_NE(MDL_GetModelBase(base), nullptr);
  EXPECT_EQ(MDL_GetModelBase(base)->firstModel, MDL_GetModel(b));
  EXPECT_EQ(MDL_GetModel(b)->previous, nullptr);
  // The last model takes the base with it.
  EXPECT_EQ(HandleDelete(b), 0);
  EXPECT_EQ(MDL_GetModelBase(base), nullptr);
}

TEST_F(ModelRecords, EndDeletesModelsBeforeTheirBases) {
  const int base = MakeBase();
  MakeModel(base);
  MakeModel(base);
  // TearDown ends the system: the bases must be free of models by then, and nothing may be left.
}

TEST_F(ModelRecords, MarkingANodeWhoseOwnBitIsSetChangesNothing) {
  uint32_t words[3] = {0, 0, 0};
  const uint32_t mask[2] = {0x0000000Eu, 0x00000101u};
  const MDL_CHANGE_DESC withMask{0, mask, 2, 0x2u};
  const MDL_CHANGE_DESC single{0, nullptr, 0, 0x10u};
  const MDL_CHANGE_REF frame{&withMask, &words[0]};
  const MDL_CHANGE_REF mesh{&single, &words[1]};

  words[0] = 0x2u;  // own bit set, subtree bits clear
  MDL_MarkChanged(&frame);
  EXPECT_EQ(words[0], 0x2u);
  EXPECT_EQ(words[1], 0u);

  words[0] = 0;
  MDL_MarkChanged(&frame);
  EXPECT_EQ(words[0], 0xEu);
  EXPECT_EQ(words[1], 0x101u);
  EXPECT_EQ(words[2], 0u);
  MDL_MarkChanged(&mesh);  // bit 4 of word 1
  EXPECT_EQ(words[1], 0x111u);

  MDL_ClearChangeFlags(&mesh);
  EXPECT_EQ(words[1], 0x101u);
  MDL_ClearChangeFlags(&frame);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
}

TEST_F(ModelRecords, DetachingAnAnimationMarksItsFramesAndFreesItsBlock) {
  const int base = MakeBase();
  const int model = MakeModel(base);
  MDL_MODEL* m = MDL_GetModel(model);
  uint32_t word = 0;
  const MDL_CHANGE_DESC desc{0, nullptr, 0, 0x4u};
  m->frames[0].matrixChange = MDL_CHANGE_REF{&desc, &word};
  MDL_GetModelBase(base)->frames[0].shapeCount = 1;
  Attach(model, 1, &source_);
  // A slot not in use: nothing changes.
  EXPECT_EQ(MDL_DetachAnimation(model, 0), 0);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(m->animationsInUse, 1);
  EXPECT_EQ(MDL_DetachAnimation(model, 1), 0);
  EXPECT_EQ(word, 0x4u);
  EXPECT_EQ(m->animationSlots[1].inUse, 0);
  EXPECT_EQ(m->animationSlots[1].block, nullptr);
  EXPECT_EQ(m->animationLinks[1].active, 0);
  EXPECT_EQ(m->animationLinks[1].animation, nullptr);
  EXPECT_EQ(m->shapeRefresh, 1);
  EXPECT_EQ(m->frames[0].shapeRefresh, 1);
  EXPECT_EQ(m->animationsInUse, 0);
  for (int bad : {-1, 2}) EXPECT_EQ(MDL_DetachAnimation(model, bad), -1);
  EXPECT_EQ(MDL_DetachAnimation(base, 0), -1);  // not a model
}

TEST_F(ModelRecords, DerivedBuffersAndChainedBlocksOfModelFrameAndMesh) {
  const int base = MakeBase();
  const int model = MakeModel(base);
  MDL_MODEL* m = MDL_GetModel(model);
  struct Case {
    int frame, a, b, mesh;
    void** buffer;
  };
  const Case cases[] = {
      {-1, 1, 0, -1, &m->derivedBuffers[2]},          // model: number A x 2 + B
      {0, 0, 7, -1, &m->frames[0].derivedBuffers[1]},  // frame: options count as 1 when non-zero
      {0, 1, 0, 0, &m->meshes[0].derivedBuffers[1]},   // mesh of frame 0
      {-1, 0, 1, 0, &m->meshes[0].derivedBuffers[0]},  // mesh of the model's array: B is not used
  };
  for (const Case& c : cases) {
    ASSERT_NE(*c.buffer, nullptr);
    EXPECT_EQ(MDL_ReleaseDerivedBuffer(model, c.frame, c.a, c.b, c.mesh), 0);
    EXPECT_EQ(*c.buffer, nullptr);
    EXPECT_EQ(MDL_ReleaseDerivedBuffer(model, c.frame, c.a, c.b, c.mesh), 0);  // gone already
  }
  EXPECT_EQ(m->derivedBufferFlags[2], 0);
  // B = 0 and B = 1 on a mesh free the same buffer.
  EXPECT_EQ(MDL_ReleaseDerivedBuffer(model, -1, 0, 0, 0), 0);
  for (const auto& bad : {std::array<int, 2>{1, -1}, std::array<int, 2>{0, 1}, std::array<int, 2>{-1, 1}}) {
    EXPECT_EQ(MDL_ReleaseDerivedBuffer(model, bad[0], 0, 0, bad[1]), -1);
    EXPECT_EQ(MDL_ReleaseChainedBlock(model, bad[0], bad[1]), -1);
  }
  EXPECT_EQ(MDL_ReleaseChainedBlock(model, 0, -1), 0);
  EXPECT_EQ(m->frames[0].chainedBlock, nullptr);
  EXPECT_EQ(MDL_ReleaseChainedBlock(model, 0, -1), 0);
  EXPECT_EQ(MDL_ReleaseDerivedBuffer(-1, -1, 0, 0, -1), -1);
}

TEST_F(ModelRecords, PerApiStepsDoNothingWithoutADevice) {
  const int base = MakeBase();
  const int model = MakeModel(base);
  const int savedKind = GraphicsApiKind;
  GraphicsApiKind = GRAPHICS_API_NONE;
  MDL_GetModelBase(base)->triangleLists[0].systemCopies[1] = Block();
  EXPECT_EQ(MDL_SetupModelVertexBuffer(model, 0), 0);
  EXPECT_EQ(MDL_ReleaseModelVertexBuffers(model), 0);
  EXPECT_EQ(MDL_ReleaseModelBaseVertexBuffers(base), 0);
  EXPECT_EQ(MDL_ReleaseTriangleListMemory(&MDL_GetModelBase(base)->triangleLists[0]), 0);
  EXPECT_NE(MDL_GetModelBase(base)->triangleLists[0].systemCopies[1], nullptr);
  // Under Direct3D 11 only the second copy is a block; a shape copy of a free-bone list is made once.
  GraphicsApiKind = GRAPHICS_API_D3D11;
  EXPECT_EQ(MDL_ReleaseTriangleListMemory(&MDL_GetModelBase(base)->triangleLists[0]), 0);
  EXPECT_EQ(MDL_GetModelBase(base)->triangleLists[0].systemCopies[1], nullptr);
  MDL_GetModelBase(base)->frames[0].shapeCount = 1;
  MDL_GetModelBase(base)->meshes[0].shapeData = 1;
  MDL_GetModelBase(base)->meshes[0].triangleListCount = 1;
  MDL_GetModelBase(base)->meshes[0].triangleLists = MDL_GetModelBase(base)->triangleLists;
  MDL_GetModelBase(base)->triangleLists[0].vertexType = 3;
  MDL_GetModelBase(base)->triangleLists[0].vertexCount = 5;
  EXPECT_EQ(MDL_SetupModelVertexBuffer(model, 0), 0);
  void* copy = MDL_GetModel(model)->triangleLists[0].d3d11Positions;
  EXPECT_NE(copy, nullptr);
  EXPECT_EQ(MDL_GetModel(model)->shapeRefresh, 1);
  EXPECT_EQ(MDL_SetupModelVertexBuffer(model, 0), 0);
  EXPECT_EQ(MDL_GetModel(model)->triangleLists[0].d3d11Positions, copy);
  EXPECT_EQ(MDL_ReleaseModelVertexBuffers(model), 0);
  EXPECT_EQ(MDL_GetModel(model)->triangleLists[0].d3d11Positions, nullptr);
  EXPECT_EQ(MDL_SetupModelVertexBuffer(-1, 0), -1);
  GraphicsApiKind = savedKind;
}

// The library's own start and end: the types exist only on a device.
class ModelSystemStart : public D3D11World {};

TEST_F(ModelSystemStart, StartsAndEndsOnADeviceAndStaysOffWithout) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  EXPECT_EQ(ModelSystem.started, 1);
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_MODEL_BASE].initialised, 1);
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_MODEL].initialised, 1);
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_MODEL].maxCount, HANDLE_MAX_MODEL);
  // A model made by the test goes with the end, base after model.
  const int base = MakeBase();
  MakeModel(base);
  ASSERT_EQ(LibraryEnd(), 0);
  EXPECT_EQ(ModelSystem.started, 0);
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_MODEL].initialised, 0);
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_MODEL_BASE].initialised, 0);
}

// The shared and per-instance buffers of a base and its model on the recording Direct3D 11 device: made by the
// set-up step where a shape list needs one, and every one released again with its base and model.
TEST_F(ModelSystemStart, DeviceBuffersOfBasesAndModelsAreMadeAndReleased) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_D3D11);
  const int buffersBefore = D3D11ObjectCounts[D3D11_OBJECT_BUFFER];
  const int base = MakeBase();
  MDL_MODEL_BASE* b = MDL_GetModelBase(base);
  // Two shared records of one format kind, each with a vertex and an index buffer.
  for (int i = 0; i < 2; ++i) {
    auto* v = static_cast<MDL_VERTEX_BUFFER*>(Block(sizeof(MDL_VERTEX_BUFFER)));
    v->stride = 64;
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = 256;
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    ASSERT_GE(D3D11Api_Device_CreateBuffer(&desc, nullptr, &v->d3d11VertexBuffer), 0);
    desc.BindFlags = D3D11_BIND_INDEX_BUFFER;
    ASSERT_GE(D3D11Api_Device_CreateBuffer(&desc, nullptr, &v->d3d11IndexBuffer), 0);
    if (b->lastVertexBuffers[5]) b->lastVertexBuffers[5]->next = v;
    else b->firstVertexBuffers[5] = v;
    b->lastVertexBuffers[5] = v;
    ++b->vertexBufferCounts[5];
    ++b->vertexBufferTotal;
  }
  b->vertexBuffersReady = 1;
  b->frames[0].shapeCount = 1;
  b->meshes[0].shapeData = 1;
  b->meshes[0].triangleListCount = 1;
  b->meshes[0].triangleLists = b->triangleLists;
  b->triangleLists[0].vertexType = 1;
  b->triangleLists[0].vertexCount = 4;
  b->triangleLists[0].vertexBuffer = b->firstVertexBuffers[5];
  b->triangleLists[0].baseVertex = 3;
  const int model = MakeModel(base);
  EXPECT_EQ(MDL_SetupModelVertexBuffer(model, 0), 0);
  EXPECT_NE(MDL_GetModel(model)->triangleLists[0].d3d11VertexBuffer, nullptr);
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_BUFFER], buffersBefore + 5);

  EXPECT_EQ(MDL_ReleaseModelBaseVertexBuffers(base), 0);
  EXPECT_EQ(D3D11ObjectCounts[D3D11_OBJECT_BUFFER], buffersBefore);
  EXPECT_EQ(b->vertexBuffersReady, 0);
  EXPECT_EQ(b->vertexBufferTotal, 0);
  EXPECT_EQ(b->firstVertexBuffers[5], nullptr);
  EXPECT_EQ(b->triangleLists[0].vertexBuffer, nullptr);
  EXPECT_EQ(b->triangleLists[0].baseVertex, 0);
  EXPECT_EQ(MDL_GetModel(model)->triangleLists[0].d3d11VertexBuffer, nullptr);
  // Without its shared record the list gets no buffer of its own.
  EXPECT_EQ(MDL_SetupModelVertexBuffer(model, 0), 0);
  EXPECT_EQ(MDL_GetModel(model)->triangleLists[0].d3d11VertexBuffer, nullptr);
  ASSERT_EQ(LibraryEnd(), 0);
}

class ModelSystemSoftware : public WindowWorld {};

TEST_F(ModelSystemSoftware, StaysOffOnTheSoftwareRenderer) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_NONE);
  EXPECT_EQ(ModelSystem.started, 0);
  EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_MODEL].initialised, 0);
  EXPECT_EQ(MDL_DeleteAllModels(), -1);
  EXPECT_EQ(MDL_DeleteAllModelBases(), -1);
  EXPECT_EQ(EndModelSystem(), 0);
  ASSERT_EQ(LibraryEnd(), 0);
}

}  // namespace
