// The toon outline of a mesh: whether the outline pass runs, and how thick the outline is drawn, so that it is
// never thinner than the material's minimum width in pixels at the frame's position. Both Direct3D bodies of the
// mesh draw use these.
#pragma once

#include "library/model/model_records.h"

// True when the mesh gets an outline pass: the model allows outlines, the material is a toon type (1 or 2), no
// shadow map is being drawn, and the outline width or the minimum width is above 1e-6.
bool MDL_MeshHasOutlinePass(const MDL_MESH* mesh);
// The outline width in world units: the material's width, widened when it covers fewer than the minimum width
// (1.125 pixels when the material gives none) on the screen at the frame's position.
float MDL_MeshOutlineWidth(const MDL_MESH* mesh);
// The same rule for a width that spans `screenDistance` pixels at the frame's position.
float MDL_OutlineWidthForScreen(float width, float minimumWidth, double screenDistance);
