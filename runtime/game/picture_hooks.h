// Fills the picture area's seams with the library's drawing mode (a device, or software), and the text codes'
// picture name with the picture table's, at start-up.
#pragma once

void InstallPictureHooks();
