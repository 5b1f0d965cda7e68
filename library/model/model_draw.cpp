/*
 * Draws a model: it refreshes stale draw states, culls frames against the camera, sorts visible
 * meshes into lists and hands them to the mesh drawer between the begin and end of the model draw.
 * Effective draw states run from the model down through frames to meshes. Each node combines its
 * own colour scale, opacity and visibility with its source's effective state, and change bits mark
 * the nodes that need it. A mesh's semi-transparency is derived from blend mode, alpha, colour
 * scale, opacity and texture, and cached until its draw state is refreshed.
 */
#include "library/model/model_draw.h"

#include "library/core/handle.h"
#include "library/core/tracked_memory.h"
#include "library/graphics/camera.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_model_calls.h"
#include "library/graphics/graphics_api.h"
#include "library/model/model_device_steps.h"
#include "library/model/model_draw_state.h"
#include "library/model/model_mesh_draw.h"
#include "library/model/model_shape_refresh.h"
#include "library/model/model_system.h"
#include "library/model/model_vertex_buffers.h"
#include "library/movie/movie_system.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Counts as set only when the descriptor and the word both exist and the word holds the
// descriptor's own bit.
bool OwnBitSet(const MDL_CHANGE_REF& ref) { return ref.desc && ref.word && (*ref.word & ref.desc->ownBit) != 0; }

// A top-level frame reads the model's own state; any other frame reads its parent's effective
// state, so the parent must be combined first.
const MDL_DRAW_STATE& SourceOf(const MDL_FRAME& frame) {
  return frame.parent ? frame.parent->effectiveDrawState : frame.model->drawState;
}

void RefreshMesh(MDL_MESH& mesh) {
  MDL_CombineDrawState(mesh.drawState, mesh.frame->effectiveDrawState, &mesh.effectiveDrawState);
  // Cleared so the next semi-transparency query recomputes it from the new opacity and colour
  // scale.
  mesh.semiTransparentKnown = 0;
}

// The walk's stack, kept between refreshes; it grows by one entry per level of depth, so a frame tree of any
// depth is walked.
std::vector<std::pair<MDL_FRAME*, bool>>& WalkStack() {
  static std::vector<std::pair<MDL_FRAME*, bool>> stack;
  return stack;
}

// Depth-first, parent before children, so each child reads a parent state combined in this same
// walk. With visitSiblings false only top and its descendants are refreshed; children are always
// pushed with their siblings. Example: A with children B and C gives A, then B and B's subtree,
// then C.
void RefreshSubtree(MDL_FRAME* top, bool visitSiblings) {
  std::vector<std::pair<MDL_FRAME*, bool>>& stack = WalkStack();
  stack.clear();
  stack.emplace_back(top, visitSiblings);
  while (!stack.empty()) {
    const auto [frame, siblings] = stack.back();
    stack.pop_back();
    MDL_CombineDrawState(frame->drawState, SourceOf(*frame), &frame->effectiveDrawState);
    const int meshCount = frame->base ? frame->base->meshCount : 0;
    for (int k = 0; k < meshCount; ++k) RefreshMesh(frame->meshes[k]);
    // The sibling waits under the children, so a frame's subtree is done before its next sibling.
    if (siblings && frame->nextSibling) stack.emplace_back(frame->nextSibling, true);
    if (frame->firstChild) stack.emplace_back(frame->firstChild, true);
  }
}

// A semi-transparency flag of the texture a material draws with: the user's graph, else the model's own loaded
// graph, else the base texture (its second image when it has one).
int TextureTranslucent(const MDL_MODEL& model, const MDL_MATERIAL& material) {
  const int index = material.diffuseTextureIndex;
  // A missing texture table or an index outside the base's texture count counts as not
  // translucent.
  if (!model.textures || !model.base || index < 0 || index >= model.base->textureCount) return 0;
  const MDL_TEXTURE& t = model.textures[index];
  if (t.userGraphSet) return t.userGraphTranslucent;
  if (t.ownGraphLoaded) return t.ownGraphTranslucent;
  if (!t.base) return 0;
  return t.base->secondImage ? t.base->secondImageTranslucent : t.base->translucent;
}

// Outside the camera's volume: the frame box's eight corners in world space, in the order the clip test takes.
bool FrameCulled(const MDL_FRAME& frame) {
  const float* lo = frame.base->boundsMin;
  const float* hi = frame.base->boundsMax;
  const float box[8][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]},
                           {lo[0], hi[1], lo[2]}, {lo[0], hi[1], hi[2]}, {lo[0], lo[1], hi[2]},
                           {hi[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2]}};
  // Rows of three linear terms and a translation carry each corner into world space.
  const float(&m)[3][4] = frame.localWorldMatrix;
  FVECTOR3 corners[8];
  for (int i = 0; i < 8; ++i) {
    float out[3];
    for (int r = 0; r < 3; ++r) out[r] = m[r][0] * box[i][0] + m[r][1] * box[i][1] + m[r][2] * box[i][2] + m[r][3];
    corners[i] = FVECTOR3{out[0], out[1], out[2]};
  }
  // Only a clip result of 1 culls; any other result keeps the frame.
  return TestBoxAgainstCameraClip(corners) == 1;
}

int MaterialIndex(const MDL_MODEL_BASE& base, const MDL_MESH& mesh) {
  // The material's position in the base's material array by pointer difference; a mesh without one
  // sorts as material 0.
  return mesh.base && mesh.base->material ? static_cast<int>(mesh.base->material - base.materials) : 0;
}

}  // namespace

void MDL_CombineDrawState(const MDL_DRAW_STATE& own, const MDL_DRAW_STATE& source, MDL_DRAW_STATE* effective) {
  // Scales multiply component by component when both sides have one, e.g. own 0.5 and source 0.8
  // give 0.4; a source-only scale is copied as it is.
  if (source.colorScaleSet) {
    for (int i = 0; i < 16; ++i)
      effective->colorScale[i] = own.colorScaleSet ? own.colorScale[i] * source.colorScale[i] : source.colorScale[i];
    effective->colorScaleSet = 1;
  } else {
    // Without a scale on either side the old values stay behind the cleared flag.
    if (own.colorScaleSet) std::memcpy(effective->colorScale, own.colorScale, sizeof(own.colorScale));
    effective->colorScaleSet = own.colorScaleSet;
  }
  // Opacity multiplies down the tree, e.g. 0.5 under 0.5 gives 0.25; visibility needs both sides
  // visible.
  effective->opacity = own.opacity * source.opacity;
  effective->visible = own.visible && source.visible ? 1 : 0;
}

void MDL_RefreshDrawState(MDL_FRAME* frame, MDL_MESH* mesh) {
  if (!frame && mesh) frame = mesh->frame;
  if (!frame) return;
  if (OwnBitSet(frame->drawStateChange)) {
    MDL_MODEL* model = frame->model;
    // Bit 0 of the first change word means the whole model changed: every change word is zeroed
    // and the walk starts at the first frame with its siblings.
    if (model->changeWords && (model->changeWords[0] & 1u)) {
      std::memset(model->changeWords, 0, static_cast<size_t>(model->changeWordsBytes));
      RefreshSubtree(&model->frames[0], true);
      return;
    }
    while (frame->parent && OwnBitSet(frame->parent->drawStateChange)) frame = frame->parent;
    MDL_ClearChangeFlags(&frame->drawStateChange);
    RefreshSubtree(frame, false);
    return;
  }
  if (!mesh) return;
  RefreshMesh(*mesh);
  // Only the mesh's own bit is cleared; other bits in the shared word stay.
  if (mesh->change.desc && mesh->change.word) *mesh->change.word &= ~mesh->change.desc->ownBit;
}

int MDL_IsMeshSemiTransparent(int model, int meshIndex) {
  MDL_MODEL* m = MDL_GetModel(model);
  if (!m || !m->base || meshIndex < 0 || meshIndex >= m->base->meshCount) return -1;
  MDL_MESH& mesh = m->meshes[meshIndex];
  // Brought up to date first, so the opacity and colour scale tested below are current.
  if (OwnBitSet(mesh.change)) MDL_RefreshDrawState(nullptr, &mesh);
  if (mesh.semiTransparentKnown) return mesh.semiTransparent;
  const MDL_MATERIAL* material = mesh.material;
  int result = 1;
  // Only an alpha blend at full parameter can be opaque; every other test below can only keep it semi-transparent.
  const int blendMode = mesh.blendModeOverride != -1 ? mesh.blendModeOverride : material ? material->blendMode : 0;
  const int blendParam = mesh.blendParamOverride != -1 ? mesh.blendParamOverride : material ? material->blendParam : 0;
  bool opaque = material && blendMode == 1 && blendParam == 255;
  if (opaque) {
    // With vertex colours, the mesh's translucent-vertex-colour flag decides in place of the
    // diffuse alpha and the colour scale's alpha.
    if (mesh.base && mesh.base->vertexColor) {
      if (mesh.base->translucentVertexColor) opaque = false;
    } else if (!(material->diffuseAlpha == 1.0f) ||
               (mesh.effectiveDrawState.colorScaleSet && !(mesh.effectiveDrawState.colorScale[3] == 1.0f))) {
      opaque = false;
    }
  }
  if (opaque && !(mesh.effectiveDrawState.opacity == 1.0f)) opaque = false;
  // Still opaque here: a diffuse texture keeps the mesh semi-transparent only when its graph is
  // flagged translucent; without a texture it stays opaque.
  if (opaque) result = material->diffuseTextureFlag ? (TextureTranslucent(*m, *material) ? 1 : 0) : 0;
  mesh.semiTransparent = static_cast<uint8_t>(result);
  mesh.semiTransparentKnown = 1;
  return result;
}

int MDL_DrawModel(MDL_MODEL* model) {
  if (!ModelSystem.started || !model || !model->base) return -1;
  const MDL_MODEL_BASE& base = *model->base;
  // Movie textures show the frame of the play time.
  for (int t = 0; model->textures && t < base.textureCount; ++t) {
    if (!model->textures[t].userGraphSet) continue;
    const GRAPH_HANDLE_DATA* graph = GetGraphHandleData(model->textures[t].userGraph);
    if (graph && graph->image && graph->image->movieHandle >= 0) UpdateMovieFrame(graph->image->movieHandle);
  }
  // One block holds three lists of capacity pointers each, regrown only when a base has more
  // meshes than the capacity, e.g. 40 meshes allocate 120 pointers. The capacity is zeroed before
  // the allocation, so a failure leaves no stale capacity behind the null list.
  if (base.meshCount > ModelSystem.drawListCapacity) {
    TrackedFree(ModelSystem.drawList);
    ModelSystem.drawListCapacity = 0;
    ModelSystem.drawList = static_cast<MDL_MESH**>(
        TrackedAlloc(sizeof(MDL_MESH*) * 3 * static_cast<size_t>(base.meshCount), __FILE__, __LINE__));
    if (!ModelSystem.drawList) return -1;
    ModelSystem.drawListCapacity = base.meshCount;
  }
  MDL_MESH** listA = ModelSystem.drawList;
  MDL_MESH** listB = listA + ModelSystem.drawListCapacity;
  MDL_MESH** listC = listB + ModelSystem.drawListCapacity;
  int countA = 0, countB = 0, countC = 0;
  // Shape vertices are refreshed before any mesh is drawn.
  if (base.shapeCount != 0) MDL_RefreshShapeVertices(model->head.handle);
  int* saved = ModelSystem.savedAdditiveColor;
  // The front end's additive colour is saved here and put back after every mesh is drawn.
  GetDrawAdditiveColor(&saved[0], &saved[1], &saved[2]);
  MDL_BeginModelDraw(model);
  for (int f = 0; f < base.frameCount; ++f) {
    MDL_FRAME& frame = model->frames[f];
    if (!frame.base || frame.base->meshCount == 0) continue;
    // A changed frame is brought up to date before its visibility is tested.
    if (OwnBitSet(frame.drawStateChange)) MDL_RefreshDrawState(&frame, nullptr);
    if (!frame.effectiveDrawState.visible) continue;
    // Culling is skipped for packed draws, while shadow maps are drawn, and for frames marked to
    // skip it.
    if (!base.packedDraw && !DrawSettings.shadowMapDrawing && !frame.base->skipCulling && FrameCulled(frame)) continue;
    for (int k = 0; k < frame.base->meshCount; ++k) {
      MDL_MESH* mesh = &frame.meshes[k];
      if (OwnBitSet(mesh->change)) MDL_RefreshDrawState(nullptr, mesh);
      if (!mesh->effectiveDrawState.visible) continue;
      // Sorting by material puts every visible mesh into list A whatever its transparency, so only
      // passes 0 and 2 draw them.
      if (base.sortByMaterial) {
        // Stable: after every listed mesh of an equal or lower material.
        const int key = MaterialIndex(base, *mesh);
        int at = countA;
        while (at > 0 && MaterialIndex(base, *listA[at - 1]) > key) {
          listA[at] = listA[at - 1];
          --at;
        }
        listA[at] = mesh;
        ++countA;
        continue;
      }
      const int semi = mesh->semiTransparentKnown
                           ? mesh->semiTransparent
                           : MDL_IsMeshSemiTransparent(model->head.handle, static_cast<int>(mesh - model->meshes));
      // Opaque meshes go to A; semi-transparent ones go to B, or to C when drawn late, so C
      // follows B in the same pass.
      if (semi == 0) listA[countA++] = mesh;
      else if (!mesh->base->drawLate) listB[countB++] = mesh;
      else listC[countC++] = mesh;
    }
  }
  // Pass 0 draws all three lists, pass 2 only the opaque list, pass 1 only the two
  // semi-transparent lists.
  const int pass = ModelSystem.pass;
  if (pass == 0 || pass == 2) {
    for (int i = 0; i < countA; ++i) MDL_DrawMesh(listA[i], -1);
  }
  if (pass == 0 || pass == 1) {
    for (int i = 0; i < countB; ++i) MDL_DrawMesh(listB[i], -1);
    for (int i = 0; i < countC; ++i) MDL_DrawMesh(listC[i], -1);
  }
  MDL_EndModelDraw();
  SetDrawAdditiveColor(saved[0], saved[1], saved[2]);
  // Reset after every draw, whatever the pass.
  model->packedInstanceCount = 0;
  return 0;
}

int MDL_FlushPendingModelDraw() {
  MDL_MODEL* model = ModelPendingDraw;
  if (!model) return 0;
  // Cleared before the draw, so a flush reached from inside it finds nothing pending.
  ModelPendingDraw = nullptr;
  return MDL_DrawModel(model);
}

int MDL_ReleaseAllVertexBuffers() {
  // Queued vertices and any pending model draw are sent before any buffer is released.
  Graphics_Api_FlushVertexBuffer(0);
  if (IsModelDrawPending()) MDL_FlushPendingModelDraw();
  // Bases first, then models; each visits only handles whose loads have settled.
  HandleForEachLiveSettled(HANDLE_TYPE_MODEL_BASE,
                           [](HANDLE_COMMON_HEAD* head) { MDL_ReleaseModelBaseVertexBuffers(head->handle); });
  HandleForEachLiveSettled(HANDLE_TYPE_MODEL,
                           [](HANDLE_COMMON_HEAD* head) { MDL_ReleaseModelVertexBuffers(head->handle); });
  return 0;
}

int MDL_CreateAllVertexBuffers(int asyncFlag) {
  const HANDLE_TYPE_TABLE& table = HandleTypeTables[HANDLE_TYPE_MODEL_BASE];
  // -1 when the base table was never initialised.
  if (!table.initialised) return -1;
  Graphics_Api_FlushVertexBuffer(0);
  if (IsModelDrawPending()) MDL_FlushPendingModelDraw();
  // Walks the slots between the lowest and highest used ones, skipping empty ones, and stops early
  // when no live handle remains.
  for (int slot = table.lowestUsedSlot; table.liveCount > 0 && slot <= table.highestUsedSlot; ++slot) {
    if (const HANDLE_COMMON_HEAD* head = table.slots[slot]) MDL_SetupModelBaseVertexBuffers(head->handle, 1, asyncFlag);
  }
  return 0;
}
