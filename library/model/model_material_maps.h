// The words through which both Direct3D bodies tell the model pixel stages which material maps are bound and how
// each meets the colour. A word, not the texture, says whether a map is there: a stage without a texture reads as
// black or as garbage depending on the driver, and the mode (multiply or add) has to come from somewhere anyway.
#pragma once

#include "library/model/model_records.h"

// The sphere-map word: 0 no sphere map, 1 it multiplies the lit colour, 2 it adds to it.
inline constexpr int MDL_SPHERE_MAP_NONE = 0, MDL_SPHERE_MAP_MULTIPLY = 1, MDL_SPHERE_MAP_ADD = 2;
// The second-layer word: 0 no second layer, 1 laid over the first texture by its alpha, 2 multiplies it, 3 adds.
inline constexpr int MDL_SECOND_LAYER_NONE = 0, MDL_SECOND_LAYER_OVER = 1, MDL_SECOND_LAYER_MULTIPLY = 2,
                     MDL_SECOND_LAYER_ADD = 3;

// The words for a material whose sphere map and second layer are bound (`sphereBound`, `secondBound`).
int MDL_SphereMapWord(const MDL_MATERIAL_BASE* material, bool sphereBound);
int MDL_SecondLayerWord(const MDL_MATERIAL_BASE* material, bool secondBound);
