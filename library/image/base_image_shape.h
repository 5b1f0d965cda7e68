// Shapes drawn straight into a BASEIMAGE of 1 to 4 bytes per pixel (other pixel sizes are left unchanged): the
// font module's disc-shaped edge brush and the clearing of its glyph-cache image.
#pragma once

#include "library/image/base_image.h"

// A midpoint circle of the radius around (centreX, centreY), outlined (fillFlag 0) or filled (1), clipped to
// the image. 0; -1 when the filled form cannot allocate its row flags.
int DrawCircleToBaseImage(BASEIMAGE* image, int centreX, int centreY, int radius, int red, int green, int blue,
                          int alpha, int fillFlag);
// Every pixel; one-byte pixels take red itself (an index), others the packed colour. 0.
int FillBaseImage(BASEIMAGE* image, int red, int green, int blue, int alpha);
