#include "runtime/picture/system_state.h"

Game_SystemState SystemState;

float FrameSkipStepOf(int clampedLevel) { return clampedLevel <= 0 ? 1.0f : (clampedLevel == 1 ? 0.5f : 0.25f); }
