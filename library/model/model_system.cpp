/*
 * Keeps the model system's global state and the lifetime of the "ModelBase" and "Model" handle
 * types, from registration at start to deletion of every record at end. Lookups resolve a handle
 * to its record, first finishing any pending asynchronous load unless told not to wait. Deleting a
 * model detaches its animations, then releases its vertex buffers, derived buffers, chained
 * blocks, physics and own textures, and then unlinks it from its base's model list. Each model
 * holds a reference on its base. The base's own callback frees the base's memory only once the
 * handle's reference and every model's reference are gone.
 */
#include "library/model/model_system.h"

#include "library/core/tracked_memory.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graphics_api.h"
#include "library/model/model_device_steps.h"
#include "library/model/model_physics.h"

// The four built-in graph handles start at -1 so that none counts as made; every other field
// starts at zero or null.
MDL_MODULE_STATE ModelSystem{0, nullptr, 0, -1, -1, -1, -1, 0, {0, 0, 0}, 0, nullptr, 0};

namespace {

// The create callback both types register: a new record needs no setup, so it reports success.
int CreateNothing(HANDLE_COMMON_HEAD*) { return 0; }

template <typename T>
void FreeAndClear(T*& block) {
  TrackedFree(block);
  block = nullptr;
}

template <typename T>
T* RecordOfType(int handle, int type, int noWait) {
  if (!ModelSystem.started || handle < 0 || HandleTypeOf(handle) != type) return nullptr;
  if (!HandleGetRecordNoLock(handle)) return nullptr;
  if (!noWait && HandleIsASyncLoading(handle)) {
    if (HandleCompletePendingLoad(handle, type, &HandleTypeTables[type].lock) < 0) return nullptr;
  }
  return reinterpret_cast<T*>(HandleGetRecordNoLock(handle));
}

// Clears the caller's pointer first, then frees each link, reading its next pointer before the
// free, and frees the block last.
void FreeChain(MDL_CHAIN_BLOCK*& block) {
  MDL_CHAIN_BLOCK* b = block;
  block = nullptr;
  if (!b) return;
  for (MDL_CHAIN_LINK* link = b->first; link;) {
    MDL_CHAIN_LINK* next = link->next;
    TrackedFree(link);
    link = next;
  }
  TrackedFree(b);
}

// The model's, a frame's or a mesh's slot for the release operations; false for an index outside the base.
struct NODE_CHOICE {
  MDL_FRAME* frame = nullptr;
  MDL_MESH* mesh = nullptr;
};
// Both indices at -1 pick the model itself and leave both pointers null; this is the only pair
// accepted when the model has no base. A valid frame with mesh -1 picks the frame. A mesh index
// with a valid frame indexes that frame's meshes. A mesh index with frame -1 indexes the model's
// whole mesh list.
bool ChooseNode(const MDL_MODEL* m, int frame, int mesh, NODE_CHOICE* out) {
  const MDL_MODEL_BASE* base = m->base;
  if (!base) return frame < 0 && mesh < 0;
  const bool frameValid = frame >= 0 && frame < base->frameCount;
  if (mesh < 0) {
    if (frame < 0) return true;
    if (!frameValid) return false;
    out->frame = &m->frames[frame];
    return true;
  }
  if (frameValid) {
    if (mesh >= base->frames[frame].meshCount) return false;
    out->mesh = &m->frames[frame].meshes[mesh];
  } else {
    if (mesh >= base->meshCount) return false;
    out->mesh = &m->meshes[mesh];
  }
  return true;
}

}  // namespace

// Returns 0 without registering anything when already started or when hardware rendering is off.
int StartModelSystem() {
  if (ModelSystem.started || !GraphicsModule.hardwareRenderingActive) return 0;
  HandleTypeInitialize(HANDLE_TYPE_MODEL_BASE, sizeof(MDL_MODEL_BASE), HANDLE_MAX_MODEL_BASE, CreateNothing,
                       MDL_ModelBaseDeleteCallback, nullptr, u"ModelBase");
  HandleTypeInitialize(HANDLE_TYPE_MODEL, sizeof(MDL_MODEL), HANDLE_MAX_MODEL, CreateNothing, MDL_ModelDeleteCallback,
                       nullptr, u"Model");
  ModelSystem.whiteGraph = -1;
  ModelSystem.defaultToonGraph = -1;
  ModelSystem.gradationGraph = -1;
  ModelSystem.started = 1;
  return 0;
}

int EndModelSystem() {
  if (!ModelSystem.started) return 0;
  // Models first, so that every base has lost its models' references before its own deletion.
  HandleDeleteAllOfType(HANDLE_TYPE_MODEL);
  HandleDeleteAllOfType(HANDLE_TYPE_MODEL_BASE);
  // The draw list only grows while running, so it is freed here and its capacity reset to zero.
  FreeAndClear(ModelSystem.drawList);
  ModelSystem.drawListCapacity = 0;
  // Device data goes only after every record is deleted and before the types are unregistered.
  MDL_TerminateDeviceData();
  HandleTypeTerminate(HANDLE_TYPE_MODEL);
  HandleTypeTerminate(HANDLE_TYPE_MODEL_BASE);
  ModelSystem.started = 0;
  return 0;
}

int MDL_DeleteAllModels() { return HandleDeleteAllOfType(HANDLE_TYPE_MODEL); }
int MDL_DeleteAllModelBases() { return HandleDeleteAllOfType(HANDLE_TYPE_MODEL_BASE); }

// Without mask words, only the node's own bit is set. With mask words, word i is ORed with mask i
// for maskWordCount consecutive words from ref->word, so the node and everything under it are
// marked in one pass. For example, a count of 2 touches word[0] and word[1].
void MDL_MarkChanged(const MDL_CHANGE_REF* ref) {
  const MDL_CHANGE_DESC* d = ref->desc;
  if (!d || !ref->word) return;  // a node without change bits
  // A set own bit means the whole subtree is marked already.
  if (*ref->word & d->ownBit) return;
  if (!d->maskWords) {
    *ref->word |= d->ownBit;
    return;
  }
  for (int i = 0; i < d->maskWordCount; ++i) ref->word[i] |= d->maskWords[i];
}

// Clears the same bits MarkChanged sets. Unlike MarkChanged, it has no early exit, so a node's own
// bit and its mask are always cleared.
void MDL_ClearChangeFlags(const MDL_CHANGE_REF* ref) {
  const MDL_CHANGE_DESC* d = ref->desc;
  if (!d || !ref->word) return;
  if (!d->maskWords) {
    *ref->word &= ~d->ownBit;
    return;
  }
  for (int i = 0; i < d->maskWordCount; ++i) ref->word[i] &= ~d->maskWords[i];
}

MDL_MODEL* MDL_GetModel(int handle, int noWait) { return RecordOfType<MDL_MODEL>(handle, HANDLE_TYPE_MODEL, noWait); }

MDL_MODEL_BASE* MDL_GetModelBase(int handle, int noWait) {
  return RecordOfType<MDL_MODEL_BASE>(handle, HANDLE_TYPE_MODEL_BASE, noWait);
}

// Returns -1 for a missing model, a model without a base or an index outside the slots, and 0 for
// a slot already free. Each frame the attachment targets gets its matrix-change bits set before
// the attachment is freed. A target frame index outside the base is skipped.
int MDL_DetachAnimation(int model, int index) {
  MDL_MODEL* m = MDL_GetModel(model);
  if (!m || !m->base || index < 0 || index >= m->animationSlotCount) return -1;
  MDL_ANIM_SLOT& slot = m->animationSlots[index];
  if (!slot.inUse) return 0;
  if (MDL_ANIM_ATTACHMENT* a = slot.block) {
    const int targets = a->source ? a->source->targetCount : 0;
    for (int t = 0; t < targets; ++t) {
      const int f = a->targets[t].frameIndex;
      if (f >= 0 && f < m->base->frameCount) MDL_MarkChanged(&m->frames[f].matrixChange);
    }
  }
  FreeAndClear(slot.block);
  slot.inUse = 0;
  for (int f = 0; f < m->base->frameCount; ++f) {
    // Links are stored frame by frame, one per slot. With 3 slots, frame 2's link for slot 1 is
    // entry 2*3+1 = 7.
    MDL_ANIM_LINK& link = m->animationLinks[f * m->animationSlotCount + index];
    link.active = 0;
    link.animation = nullptr;
  }
  // Removing an animation changes shape weights, so the model and every frame that has shapes must
  // recompute their shaped vertices.
  m->shapeRefresh = 1;
  for (int f = 0; f < m->base->frameCount; ++f) {
    if (m->base->frames[f].shapeCount != 0) m->frames[f].shapeRefresh = 1;
  }
  --m->animationsInUse;
  return 0;
}

int MDL_ReleaseDerivedBuffer(int model, int frame, int optionA, int optionB, int mesh) {
  MDL_MODEL* m = MDL_GetModel(model);
  if (!m) return -1;
  NODE_CHOICE node;
  if (!ChooseNode(m, frame, mesh, &node)) return -1;
  // The four model and frame buffers are numbered A*2+B: optionA 1 with optionB 0 gives buffer 2.
  const int a = optionA ? 1 : 0;
  const int number = a * 2 + (optionB ? 1 : 0);
  uint8_t* flag;
  void** buffer;
  if (node.mesh) {
    // A mesh has two buffers: option B does not choose between them.
    flag = &node.mesh->derivedBufferFlags[a];
    buffer = &node.mesh->derivedBuffers[a];
  } else if (node.frame) {
    flag = &node.frame->derivedBufferFlags[number];
    buffer = &node.frame->derivedBuffers[number];
  } else {
    flag = &m->derivedBufferFlags[number];
    buffer = &m->derivedBuffers[number];
  }
  FreeAndClear(*buffer);
  *flag = 0;
  return 0;
}

int MDL_ReleaseChainedBlock(int model, int frame, int mesh) {
  MDL_MODEL* m = MDL_GetModel(model);
  if (!m) return -1;
  NODE_CHOICE node;
  if (!ChooseNode(m, frame, mesh, &node)) return -1;
  FreeChain(node.mesh ? node.mesh->chainedBlock : node.frame ? node.frame->chainedBlock : m->chainedBlock);
  return 0;
}

// Everything except the owned block is released only while the model still has a base. The
// animation slots are detached before the slot array is freed, because MDL_DetachAnimation reads
// that array.
int MDL_ModelDeleteCallback(HANDLE_COMMON_HEAD* record) {
  auto* m = reinterpret_cast<MDL_MODEL*>(record);
  if (MDL_MODEL_BASE* base = m->base) {
    const int handle = m->head.handle;
    for (int i = 0; i < m->animationSlotCount; ++i) MDL_DetachAnimation(handle, i);
    MDL_ReleaseModelVertexBuffers(handle);
    FreeAndClear(m->animationSlots);

    // i>>1 and i&1 run through all four A/B pairs (i = 3 gives A 1, B 1). Meshes take only the two
    // A values, addressed with frame -1 through the model's mesh list.
    for (int i = 0; i < 4; ++i) MDL_ReleaseDerivedBuffer(handle, -1, i >> 1, i & 1, -1);
    for (int f = 0; f < base->frameCount; ++f) {
      for (int i = 0; i < 4; ++i) MDL_ReleaseDerivedBuffer(handle, f, i >> 1, i & 1, -1);
    }
    for (int k = 0; k < base->meshCount; ++k) {
      for (int i = 0; i < 2; ++i) MDL_ReleaseDerivedBuffer(handle, -1, i, 0, k);
    }

    MDL_ReleaseChainedBlock(handle, -1, -1);
    for (int f = 0; f < base->frameCount; ++f) MDL_ReleaseChainedBlock(handle, f, -1);
    for (int k = 0; k < base->meshCount; ++k) MDL_ReleaseChainedBlock(handle, -1, k);

    if (base->rigidBodyCount > 0) MDL_ReleaseModelPhysics(m);

    for (int t = 0; t < base->textureCount; ++t) {
      MDL_TEXTURE& tex = m->textures[t];
      // Only textures whose own graph was loaded hold buffers and a graph of their own.
      if (!tex.ownGraphLoaded) continue;
      for (void*& b : tex.ownedBuffers) FreeAndClear(b);
      DeleteGraphHandle(tex.ownGraph);
      tex.ownGraph = -1;
      tex.ownGraphLoaded = 0;
    }
    if (m->texturesAllocatedAlone) FreeAndClear(m->textures);

    // Unlinks the model from the base's doubly linked model list and moves the base's head or tail
    // pointer when the model was at either end.
    if (m->previous) m->previous->next = m->next;
    if (m->next) m->next->previous = m->previous;
    if (base->lastModel == m) base->lastModel = m->previous;
    if (base->firstModel == m) base->firstModel = m->next;
    m->previous = m->next = nullptr;
    // The base pointer is cleared only here: the release calls above go through
    // MDL_DetachAnimation and ChooseNode, which both read it.
    m->base = nullptr;
    --base->modelCount;
    // The model's own reference; the record goes with the last reference, once the handle's own was dropped.
    if (--base->referenceCount <= 0) HandleDelete(m->baseHandle);
  }
  FreeAndClear(m->ownedBlock);
  return 0;
}

// A nonzero return keeps the record. For example, with referenceCount 3, the first request drops
// it to 2 and returns 1. Later model deletions bring it to 0 and call HandleDelete again, and that
// call passes the check and releases the base.
int MDL_ModelBaseDeleteCallback(HANDLE_COMMON_HEAD* record) {
  auto* b = reinterpret_cast<MDL_MODEL_BASE*>(record);
  if (b->referenceCount > 0) {
    // A delete request drops the handle's own reference, once: a second request would take a reference that
    // a model still holds, and is refused.
    if (b->handleReferenceDropped) return 1;
    b->handleReferenceDropped = 1;
    if (--b->referenceCount > 0) return 1;
  }

  // Device buffers and device data are released before the CPU blocks they were built from.
  MDL_ReleaseModelBaseVertexBuffers(b->head.handle);
  MDL_TerminateModelBaseDeviceData(b);

  FreeAndClear(b->workBuffer);
  for (int& w : b->workBufferWords) w = 0;

  for (int t = 0; t < b->textureCount; ++t) {
    MDL_TEXTURE_BASE& tex = b->textures[t];
    // Only blocks flagged as owned are freed one by one here; unflagged pointers are left alone.
    if (tex.ownsImages) {
      FreeAndClear(tex.images[0]);
      FreeAndClear(tex.images[1]);
    }
    DeleteGraphHandle(tex.graph);
    tex.graph = 0;
    if (tex.pairAFlag) {
      FreeAndClear(tex.pairA[0]);
      FreeAndClear(tex.pairA[1]);
    }
    if (tex.pairBFlag) {
      FreeAndClear(tex.pairB[0]);
      FreeAndClear(tex.pairB[1]);
    }
    FreeAndClear(tex.bufferA);
    FreeAndClear(tex.bufferB);
  }
  if (b->texturesAllocatedAlone) FreeAndClear(b->textures);

  for (int s = 0; s < b->shapeCount; ++s) {
    if (b->shapes[s].ownsBlock) FreeAndClear(b->shapes[s].block);
  }
  for (int f = 0; f < b->frameCount; ++f) {
    if (b->frames[f].normalsOwned) FreeAndClear(b->frames[f].normals);
  }
  for (int k = 0; k < b->meshCount; ++k) {
    if (b->meshes[k].verticesOwned) FreeAndClear(b->meshes[k].vertices);
  }
  for (int l = 0; l < b->triangleListCount; ++l) {
    MDL_TRIANGLE_LIST_BASE& list = b->triangleLists[l];
    if (list.vertexTableOwned) FreeAndClear(list.vertexTable);
    if (list.sourcePositionsOwned) FreeAndClear(list.sourcePositions);
    MDL_ReleaseTriangleListMemory(&list);
  }
  for (int e = 0; e < b->extraCount; ++e) {
    if (b->extras[e].ownsBlocks) {
      FreeAndClear(b->extras[e].blocks[0]);
      FreeAndClear(b->extras[e].blocks[1]);
    }
  }

  // Reads each block's next pointer before freeing it, then clears the chain head.
  for (MDL_BASE_OWNED_BLOCK* block = b->ownedChain; block;) {
    MDL_BASE_OWNED_BLOCK* next = block->next;
    TrackedFree(block);
    block = next;
  }
  b->ownedChain = nullptr;
  FreeAndClear(b->ownedBlock);
  return 0;
}
