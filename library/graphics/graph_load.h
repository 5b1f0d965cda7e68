// Graph loading: image files (with an optional alpha file beside them), image files in memory and base images
// into new graphs, refills of existing graphs, and divided loads of one image into a grid of graphs. Every
// loader fills a GRAPH_LOAD_JOB and runs it through Graphics_RunGraphLoad; the jobs run at once on the main
// thread (asynchronous loading is never switched on).
#pragma once

struct ASYNC_LOAD_ITEM;

#include "library/graphics/graph_handle.h"
#include "library/image/image_load.h"

#include <cstdint>

// The load settings every GRAPH_LOAD_PARAM copies.
struct GRAPH_LOAD_SETTINGS {
  int transparentColorNotApplied;
  int convertTransparentColorToAlpha;
  int transparentColorFromTopLeft;
  int keepNoRestoreData;
};
extern GRAPH_LOAD_SETTINGS GraphLoadSettings;
// flag 1 (the default): pixels of the transparent colour become transparent when an image is transferred. 0.
int SetGraphLoadOption1(int flag);

struct GRAPH_LOAD_PARAM {
  LOAD_IMAGE_PARAMS imageParams;
  int movieOpenParam[3];
  GRAPH_CREATE_PARAM createParam;
  int transparentColorNotApplied;
  int convertTransparentColorToAlpha;
  int transparentColorFromTopLeft;
  int keepNoRestoreData;
};

struct GRAPH_LOAD_JOB {
  GRAPH_LOAD_PARAM param;
  int recreate;
  int handle;
  int baseHandle;
  const char16_t* fileName;
  const void* memoryImage;
  int32_t memorySize;
  const void* alphaMemoryImage;
  int32_t alphaMemorySize;
  void* bitmapInfo;
  void* bitmapBits;
  void* alphaBitmapInfo;
  void* alphaBitmapBits;
  BASEIMAGE* baseImage;
  BASEIMAGE* alphaBaseImage;
  int divCount, divColumns, divRows, divUseFloat;
  int cellWidth;
  float cellWidthF;
  int cellHeight;
  float cellHeightF;
  int xStep;
  float xStepF;
  int yStep;
  float yStepF;
  int* handles;
  int textureFlag;
  int mirror;
  int movieOption;
};

void Graphics_InitGraphLoadParam(GRAPH_LOAD_PARAM* param);

// Public loaders: the new handle, 0 for a refill, or -1 with no handle left behind.
int LoadGraphFromFile(const char* name, int flag);
int LoadGraphFromFileWithFlags(const char* name, int textureFlag, int mirror, int movieOption);
int LoadGraphFromWideFile(const char16_t* name, int textureFlag, int mirror, int movieOption);
int LoadGraphForBlendDraw(const char* name);
int RefillGraphFromFile(const char* name, int handle, int mirror);
int RefillGraphFromWideFile(const char16_t* name, int handle, int mirror);
int MakeGraphFromMemoryImage(const void* image, int32_t size, const void* alphaImage, int32_t alphaSize,
                             int textureFlag, int mirror);
int RefillGraphFromMemoryImage(const void* image, int32_t size, int handle, const void* alphaImage,
                               int32_t alphaSize, int textureFlag, int mirror);
int MakeGraphFromMemoryImageWithParam(const GRAPH_LOAD_PARAM* param, int recreate, int handle, const void* image,
                                      int32_t size, const void* alphaImage, int32_t alphaSize, int textureFlag,
                                      int mirror, int async);
int MakeGraphFromImageData(BASEIMAGE* image, BASEIMAGE* alphaImage, int textureFlag, int mirror);
int MakeGraphFromImageDataDefault(BASEIMAGE* image);
int MakeGradationGraphWithParam(const GRAPH_LOAD_PARAM* param, int recreate, int handle, BASEIMAGE* image,
                                BASEIMAGE* alphaImage, int textureFlag, int mirror, int async, void* asyncContext);
// No job and no restore data.
int MakeGraphFromBaseImages(const BASEIMAGE* image, const BASEIMAGE* alphaImage, int textureFlag,
                            void* asyncContext);
// Fills count handles into handleArray; 0, or -1 with every entry -1.
int MakeDivGraphsFromMemoryImage(const void* image, int32_t size, int count, int columns, int rows, int cellWidth,
                                 int cellHeight, int* handleArray, int textureFlag, int mirror,
                                 const void* alphaImage, int32_t alphaSize);
// The same from a file (wide name).
int LoadDivGraphFromWideFile(const char16_t* name, int count, int columns, int rows, int cellWidth, int cellHeight,
                             int* handleArray, int textureFlag, int mirror);

int Graphics_RunGraphLoad(GRAPH_LOAD_JOB* job, int async, void* asyncContext);
int Graphics_LoadGraphJob(GRAPH_LOAD_JOB* job, void* asyncContext);
// -1 no image, 0 both images, 1 only the main one. images[0] the image, images[1] the alpha image.
int Graphics_LoadJobImages(GRAPH_LOAD_JOB* job, BASEIMAGE** images, BASEIMAGE* owned);
void Graphics_ReleaseJobImages(GRAPH_LOAD_JOB* job, BASEIMAGE** images, BASEIMAGE* owned);
int Graphics_CreateGraphFromImages(const GRAPH_LOAD_PARAM* param, int recreate, int handle, const BASEIMAGE* image,
                                   const BASEIMAGE* alphaImage, int textureFlag, void* asyncContext);
// An ARGB8 copy of image in which the transparent colour's pixels have alpha 0 and the colour of an opaque
// neighbour; the caller releases it. 0 or -1.
int Graphics_ConvertTransparentColorToAlpha(const BASEIMAGE* image, unsigned transparentColor, BASEIMAGE* out);
int Graphics_SetupGraphForImage(const GRAPH_CREATE_PARAM* createParam, int handle, const BASEIMAGE* image,
                                const BASEIMAGE* alphaImage, int textureFlag, void* asyncContext);
int Graphics_RunDivGraphLoad(GRAPH_LOAD_JOB* job, int async, void* asyncContext);
int Graphics_LoadDivGraphJob(GRAPH_LOAD_JOB* job, void* asyncContext);
// The queued bodies: the job read back from the item's block, run on the loader thread; the result becomes the
// handles' asynchronous result and a failed new load deletes them.
void Graphics_LoadGraphJobASync(ASYNC_LOAD_ITEM* item);
void Graphics_LoadDivGraphJobASync(ASYNC_LOAD_ITEM* item);
int CreateDivGraphFromGraphImage(GRAPH_LOAD_JOB* job, const BASEIMAGE* image, const BASEIMAGE* alphaImage);

// The device back ends' auxiliary graphs, made on first request and marked delete-on-lost: an 8 x 8 white
// image and a 4 x 4 image of fixed noise values in four float channels. The handle, or -1.
int Graphics_GetWhiteTextureGraph();
int Graphics_GetNoiseTextureGraph();

// Converts a narrow name into the wide format: into local (localBytes) when it fits, else into a tracked
// allocation returned through *allocated (the caller frees it). The wide name, or null when the allocation fails.
const char16_t* Graphics_WidenFileName(const char* name, char16_t* local, size_t localBytes, char16_t** allocated);
