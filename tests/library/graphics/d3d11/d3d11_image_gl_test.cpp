// Graphs drawn on Direct3D 11 over the OpenGL shim (Mesa's llvmpipe) against the software renderer, the table the
// Direct3D 9 back end is held to as well.
#include "d3d11_world.h"
#include "../gl_comparison_support.h"
#include "../image_gl_table.h"

#include "library/graphics/graphics_api.h"
#include "platform/d3d11/fake/fake_device.h"

namespace {

using D3D11ImageOnGL = OnGLWorld<D3D11World, PlatformUseDirect3D11Shim, d3d11fake::Uninstall>;

TEST_F(D3D11ImageOnGL, GraphDrawsMatchTheSoftwareRenderer) {
  CheckGraphDrawsMatchTheSoftwareRenderer(title_, {PlatformUseDirect3D11Shim, GRAPHICS_API_D3D11, false});
}

}  // namespace
