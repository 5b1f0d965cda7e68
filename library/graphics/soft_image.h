// Soft images: base images in system memory behind "SoftImage" handles, for the program's own use (a screen
// capture copied from the draw target and made into a graph).
#pragma once

#include "library/core/handle.h"
#include "library/image/base_image.h"

inline constexpr int SOFTIMAGE_HANDLE_TYPE = 2;
inline constexpr int SOFTIMAGE_HANDLE_MAX = 8192;

struct SOFTIMAGE_HANDLE_DATA {
  HANDLE_COMMON_HEAD head;
  BASEIMAGE image;  // owned
};

// 0, or -1 when already registered.
int InitSoftImageHandleType();
// 0, or -1 when not registered; deletes every soft image.
int TerminateSoftImageHandleType();
int MakeSoftImageXRGB8(int width, int height);
// CopyDrawTargetToImage's result into the image at (0, 0); -1 for an invalid handle.
int CopyDrawTargetToSoftImage(int x1, int y1, int x2, int y2, int softImage);
// A graph with its own copy of the pixels; -1 for an invalid handle.
int MakeGraphFromSoftImage(int softImage);
int DeleteSoftImageHandle(int softImage);
int DeleteAllSoftImages();
int SoftImageHandleTerminate(HANDLE_COMMON_HEAD* record);
// The record of a valid soft image, or null.
SOFTIMAGE_HANDLE_DATA* GetSoftImageHandleData(int softImage);
