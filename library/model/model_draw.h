// Drawing a whole model: its frames culled by their boxes, its meshes ordered into an opaque list and two
// semi-transparent lists (or by material), each handed to the mesh drawing; the effective visibility, colour
// scale and opacity of frames and meshes brought up to date from their change bits; the pending model draw that
// every other drawing operation carries out first; and every model's device buffers around a device change.
#pragma once

#include "library/model/model_records.h"

// 0 when nothing is pending; otherwise the pending draw's result. The pending pointer is cleared before the draw,
// so a flush reached from inside it does nothing.
int MDL_FlushPendingModelDraw();
// Releases the shared buffers of every base and the per-instance buffers of every model (after each handle's
// asynchronous loads are done); always 0.
int MDL_ReleaseAllVertexBuffers();
// Makes every base's shared buffers (and its models') again; 0, or -1 when the model types are not registered.
int MDL_CreateAllVertexBuffers(int asyncFlag);

// 0; -1 when the model system is not started or the draw lists cannot grow.
int MDL_DrawModel(MDL_MODEL* model);
// 1 semi-transparent, 0 opaque, -1 for a handle that is not a live "Model" or a mesh index out of range.
int MDL_IsMeshSemiTransparent(int model, int meshIndex);
// With a frame whose change bit is set: the topmost changed subtree above it (everything when the model's own
// bit is set) is recomputed and its bits cleared. Otherwise with a mesh: that mesh alone. A null frame means the
// mesh's frame.
void MDL_RefreshDrawState(MDL_FRAME* frame, MDL_MESH* mesh);
// A node's effective draw state from its own state and its source's effective state (the parent frame's, or
// the model's own for a top-level frame; the frame's for a mesh).
void MDL_CombineDrawState(const MDL_DRAW_STATE& own, const MDL_DRAW_STATE& source, MDL_DRAW_STATE* effective);
