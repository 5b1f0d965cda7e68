// Shapes (morph targets) applied to a model before it is drawn: the shaped position and normal of every vertex of
// the meshes whose frame's shapes changed, and the per-instance vertex data the mesh drawing binds in place of the
// base's shared buffers.
#pragma once

// 0 when refreshed or nothing had changed; -1 when the model system is not started or the handle is not a
// valid "Model" handle (also when its pending load fails).
int MDL_RefreshShapeVertices(int modelHandle);
