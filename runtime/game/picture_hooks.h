// Fills the picture area's seams with the settings file's drawing mode and the shell's picture reload, at
// start-up.
#pragma once

void InstallPictureHooks();
