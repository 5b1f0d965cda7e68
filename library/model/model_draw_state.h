// The device state around one model draw: set up before the first mesh from the model's own depth, fill,
// sampler and premultiplied-output settings, and the device state cache made to forget the last 2-D draw's
// draw mode and alpha test, so that the next ordinary draw sends them again.
#pragma once

#include "library/model/model_records.h"

// Both return 0 in every case; nothing is done unless Direct3D 9 or 11 is the active interface.
int MDL_BeginModelDraw(const MDL_MODEL* model);
int MDL_EndModelDraw();
