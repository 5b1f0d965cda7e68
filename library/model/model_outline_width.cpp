/*
 * Decides whether a mesh gets a toon outline pass and how wide that outline is drawn in world
 * units. MDL_MeshOutlineWidth projects the frame's origin and an offset point to the screen.
 * MDL_OutlineWidthForScreen then scales the width up until the projected span reaches the minimum
 * pixel width.
 */
#include "library/model/model_outline_width.h"

#include "library/graphics/camera.h"
#include "library/graphics/draw_settings.h"

#include <cmath>

namespace {

constexpr float kOutlineEpsilon = 1e-6f;
constexpr float kNoMinimum = 1e-7f;
constexpr double kDefaultMinimumPixels = 1.125;
constexpr double kVanishingPixels = 1e-8;
constexpr double kVanishingScale = 1e7;

}  // namespace

bool MDL_MeshHasOutlinePass(const MDL_MESH* mesh) {
  const MDL_MATERIAL* m = mesh ? mesh->material : nullptr;
  const MDL_MODEL* model = mesh && mesh->frame ? mesh->frame->model : nullptr;
  // A mesh without a frame or model skips the noOutline check, but it still needs a material with
  // a base.
  if (!m || !m->base || (model && model->noOutline)) return false;
  if (m->base->type != 1 && m->base->type != 2) return false;
  if (DrawSettings.shadowMapDrawing) return false;
  return m->outlineWidth > kOutlineEpsilon || m->outlineMinWidth > kOutlineEpsilon;
}

float MDL_MeshOutlineWidth(const MDL_MESH* mesh) {
  // Unlike MDL_MeshHasOutlinePass, this dereferences material and frame unchecked, so both must be
  // set.
  const MDL_MATERIAL& m = *mesh->material;
  const float(&w)[3][4] = mesh->frame->localWorldMatrix;
  // The frame's position and the point one outline width along the camera's right axis.
  const double x = w[0][3], y = w[1][3], z = w[2][3];
  const double width = m.outlineWidth;
  DVECTOR3 a{}, b{};
  ProjectWorldPointToScreen(&a, x, y, z);
  ProjectWorldPointToScreen(&b, x + Camera.view.m[0][0] * width, y + Camera.view.m[1][0] * width,
                            z + Camera.view.m[2][0] * width);
  // Only the horizontal screen distance counts, in either direction.
  return MDL_OutlineWidthForScreen(m.outlineWidth, m.outlineMinWidth, std::fabs(b.x - a.x));
}

float MDL_OutlineWidthForScreen(float width, float minimumWidth, double screenDistance) {
  // A minimum below 1e-7 counts as unset and falls back to 1.125 pixels.
  const double minimum = minimumWidth < kNoMinimum ? kDefaultMinimumPixels : minimumWidth;
  if (minimum <= screenDistance) return width;
  // A width too far away to span anything is made very large rather than divided by nothing.
  if (screenDistance < kVanishingPixels) return static_cast<float>(static_cast<double>(width) * kVanishingScale);
  // The width grows by minimum over span. For example, width 0.5, minimum 2 pixels and a span of
  // 0.5 pixels give 0.5 * 2 / 0.5 = 2.0.
  return static_cast<float>(static_cast<double>(width) * minimum / screenDistance);
}
