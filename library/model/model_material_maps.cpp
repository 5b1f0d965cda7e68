/*
 * Turns a material's sphere-map mode and second-texture blend into the words the pixel stages
 * read. A null material or an unbound map gives the none word.
 */
#include "library/model/model_material_maps.h"

int MDL_SphereMapWord(const MDL_MATERIAL_BASE* material, bool sphereBound) {
  if (!material || !sphereBound) return MDL_SPHERE_MAP_NONE;
  // Mode 1 adds, while 0 and any other value multiply.
  return material->sphereMapMode == 1 ? MDL_SPHERE_MAP_ADD : MDL_SPHERE_MAP_MULTIPLY;
}

int MDL_SecondLayerWord(const MDL_MATERIAL_BASE* material, bool secondBound) {
  if (!material || !secondBound) return MDL_SECOND_LAYER_NONE;
  switch (material->secondTextureBlend) {
    case 1:
      return MDL_SECOND_LAYER_MULTIPLY;
    case 2:
      return MDL_SECOND_LAYER_ADD;
    // Blend 0 and any unknown value lay the layer over by its alpha.
    default:
      return MDL_SECOND_LAYER_OVER;
  }
}
