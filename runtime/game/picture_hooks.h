// Fills the picture area's seams with the settings file's drawing mode, and the text codes' picture name with the
// picture table's, at start-up.
#pragma once

void InstallPictureHooks();
