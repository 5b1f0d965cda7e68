// Graphs drawn on Direct3D 9 over the OpenGL shim (Mesa's llvmpipe) against the software renderer, the table the
// Direct3D 11 back end is held to as well.
#include "d3d9_world.h"
#include "../gl_comparison_support.h"
#include "../image_gl_table.h"

#include "library/graphics/graphics_api.h"
#include "platform/d3d9/fake/fake_device9.h"

namespace {

using D3D9ImageOnGL = OnGLWorld<D3D9World, PlatformUseDirect3D9Shim, d3d9fake::Uninstall>;

TEST_F(D3D9ImageOnGL, GraphDrawsMatchTheSoftwareRenderer) {
  CheckGraphDrawsMatchTheSoftwareRenderer(title_, {PlatformUseDirect3D9Shim, GRAPHICS_API_D3D9, true});
}

}  // namespace
