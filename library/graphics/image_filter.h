// Image filters: one operation applied to a rectangle of a source graph, written into a destination graph or
// onto the back screen. The public entries take the filter's arguments as a typed list (FILTER_ARG), so that an
// int given where a filter reads a fraction (or the reverse) is converted instead of read as garbage, as a
// variable-argument call would; a missing argument reads as 0. The dispatcher ImageFilter_Run validates and
// clips, unpacks the arguments by type, and runs the kernel once per pass of the device path's plan (one pass
// without programmable shaders: every software kernel does its whole work in one call).
#pragma once

#include "library/image/base_image.h"
#include "platform/include/windows_types.h"

#include <cstdint>
#include <initializer_list>

struct GRAPH_HANDLE_DATA;

// Filter types.
enum : int {
  FILTER_MONO = 0,
  FILTER_GAUSS = 1,
  FILTER_DOWN_SCALE = 2,
  FILTER_BRIGHT_CLIP = 3,
  FILTER_BRIGHT_SCALE = 4,
  FILTER_HSB = 5,
  FILTER_INVERT = 6,
  FILTER_LEVEL = 7,
  FILTER_TWO_COLOR = 8,
  FILTER_GRADIENT_MAP = 9,
  FILTER_REPLACEMENT = 10,
  FILTER_PREMUL_ALPHA = 11,
  FILTER_INTERP_ALPHA = 12,
  FILTER_YUV_TO_RGB = 13,
  FILTER_Y2UV1_TO_RGB = 14,
  FILTER_YUV_TO_RGB_RRA = 15,
  FILTER_Y2UV1_TO_RGB_RRA = 16,
  FILTER_BICUBIC_SCALE = 17,
  FILTER_LANCZOS3_SCALE = 18,
  FILTER_SSAO = 19,
  FILTER_FLOAT_COLOR_SCALE = 20,
  FILTER_PMA_BRIGHT_CLIP = 21,   // 21..28: types 3..10 on premultiplied colour
  FILTER_PMA_REPLACEMENT = 28,
  FILTER_TYPE_MAX = 28,
};

// One argument of a filter: an int or a floating-point value, read as the filter asks for it.
struct FILTER_ARG {
  bool isDouble;
  int intValue;
  double doubleValue;
  FILTER_ARG(int v) : isDouble(false), intValue(v), doubleValue(v) {}
  FILTER_ARG(unsigned v) : isDouble(false), intValue(static_cast<int>(v)), doubleValue(static_cast<int>(v)) {}
  FILTER_ARG(double v) : isDouble(true), intValue(static_cast<int>(v)), doubleValue(v) {}
};

// The arguments of one run, unpacked by filter type (zero where a type gives none).
// Image blends (a run with the blend flag): types 0 to 33.
inline constexpr int IMAGE_BLEND_TYPE_MAX = 33;

struct IMAGE_FILTER_PARAMS {
  int premultiplied;
  float monoCb, monoCr;
  int gaussPixelWidth;
  float gaussStrength;
  int downScaleFactor;
  int clipComparison;
  float clipThreshold;
  int clipFill;
  float clipFillColor[4];
  int rescaleMin, rescaleMax;
  int hsbMode;
  float hsbHue, hsbSaturation, hsbBrightness;
  float levelsInMin, levelsInMax, levelsGamma, levelsOutMin, levelsOutMax;
  float twoToneThreshold;
  float twoToneBelow[4], twoToneAbove[4];
  int gradientGraph, gradientReverse;
  uint32_t replaceFind, replaceWrite;  // bytes blue, green, red, alpha from the low end
  int uvGraph;
  int scaleWidth, scaleHeight;
  int aoGraph;
  float aoParams[4];
  int aoColor;
  float aoExtra;
  float floatScale[8];
};

// The work record of one run.
struct GRAPHFILTER_INFO {
  int deviceFlag;        // 1
  int resultBlendMode;   // 0: the device writes its result by plain transfer
  int blendFlag;         // 0 for every filter run
  int type;
  int source;            // what the current pass reads
  int blendGraph;        // -1
  int destination;       // what the current pass writes: a graph, a shadow map, or -2 for the back screen
  int downScaleFlag;
  float blendRatio;
  int pass;
  int sourceX1, sourceY1, sourceX2, sourceY2;
  int scaleFactor;
  int blendX, blendY;
  int blendPositionFlag, blendEndX, blendEndY, blendEndFlag;
  int destinationX, destinationY;
  int passCount;
  int workGraphFlag;
  int workWidth, workHeight;
  BASEIMAGE sourceImage;
  BASEIMAGE blendImage;
  BASEIMAGE destinationImage;
  GRAPH_HANDLE_DATA* sourceRecord;
  GRAPH_HANDLE_DATA* destinationRecord;
  GRAPH_HANDLE_DATA* blendRecord;
  GRAPH_HANDLE_DATA* multiSampleTargetRecord;
  // An in-place down-scale: ImageFilter_End clears the source rectangle to transparent black before it writes
  // the reduced image, since the kernel has read its source by then.
  int clearSourceBeforeWrite;
};

// The dispatcher's fixed arguments (the blend placement stays 0 for every filter run).
struct IMAGE_FILTER_REQUEST {
  int blendFlag;
  int source;
  int blendGraph;
  int destination;
  int blendRatio;
  int type;
  int x1, y1, x2, y2;
  int blendX, blendY;
  int blendPositionFlag, blendEndX, blendEndY, blendEndFlag;
  int destinationX, destinationY;
};

// -1 on a refused call, 0 when there is nothing to do or every pass ran, -1 when the pass loop stopped early or
// a pass's device body could not draw (its shader cannot be made, no device, an invalid handle).
int ImageFilter_Run(const IMAGE_FILTER_REQUEST& request, const FILTER_ARG* args, int argCount);

// The whole graph onto itself; the whole source into the destination at (0, 0); a rectangle at a position.
int FilterGraphInPlace(int graph, int type, std::initializer_list<FILTER_ARG> args = {});
int FilterGraphIntoGraph(int source, int destination, int type, std::initializer_list<FILTER_ARG> args = {});
int FilterGraphRectIntoGraph(int source, int destination, int x1, int y1, int x2, int y2, int destinationX,
                             int destinationY, int type, std::initializer_list<FILTER_ARG> args = {});

// Typed in-place forms of the filters the game runtime uses.
int FilterGraphMono(int graph, int cbTint, int crTint);
int FilterGraphGaussBlur(int graph, int pixelWidth, int strengthHundredths);
int FilterGraphHueSatBright(int graph, int mode, int hue, int saturation, int brightness);
int FilterGraphInvertColors(int graph);
int FilterGraphLevels(int graph, int inputMin, int inputMax, int gammaHundredths, int outputMin, int outputMax);

// Work images: the source rectangle (rect, or the record's when null) read into sourceImage; the destination
// image of width x height (the rectangle's size when either is negative), made cleared with createFlag, else
// read from the destination at the destination position. 0, or -1 with nothing left allocated.
int ImageFilter_Begin(GRAPHFILTER_INFO* info, int createFlag, int width, int height, const RECT* rect);
// Writes the destination image at the destination position and frees the work images. 0.
int ImageFilter_End(GRAPHFILTER_INFO* info);
// Releases the work images without writing anything.
void ImageFilter_ReleaseWorkImages(GRAPHFILTER_INFO* info);
// An ARGB8 copy of a rectangle (null: the whole graph) of a graph or of the back screen (-2). 0 or -1.
int ImageFilter_ReadGraphRect(int handle, BASEIMAGE* out, const RECT* rect);

// Kernels: the software implementations (their own refusals give -1 but never reach the caller of a run), or,
// while the shaders are usable, the hand-over to the device path, whose result they give back.
int ImageFilter_MonoTint(GRAPHFILTER_INFO* info, float cb, float cr);
int ImageFilter_GaussBlur(GRAPHFILTER_INFO* info, int pixelWidth, float strength);
int ImageFilter_DownScale(GRAPHFILTER_INFO* info, int factor);
int ImageFilter_BrightnessClip(GRAPHFILTER_INFO* info, int comparison, float threshold, int fillFlag,
                               const float* fillColor, int premultiplied);
int ImageFilter_BrightnessRescale(GRAPHFILTER_INFO* info, int minimum, int maximum, int premultiplied);
int ImageFilter_HueSatBright(GRAPHFILTER_INFO* info, int mode, float hue, float saturation, float brightness,
                             int premultiplied);
int ImageFilter_InvertColors(GRAPHFILTER_INFO* info, int premultiplied);
int ImageFilter_Levels(GRAPHFILTER_INFO* info, float inputMin, float inputMax, float gamma, float outputMin,
                       float outputMax, int premultiplied);
int ImageFilter_TwoTone(GRAPHFILTER_INFO* info, float threshold, const float* below, const float* above,
                        int premultiplied);
int ImageFilter_GradientLookup(GRAPHFILTER_INFO* info, int gradientGraph, int reverse, int premultiplied);
int ImageFilter_ReplaceColor(GRAPHFILTER_INFO* info, uint32_t find, uint32_t write, int premultiplied);
int ImageFilter_ToPremultipliedAlpha(GRAPHFILTER_INFO* info);
int ImageFilter_ToStraightAlpha(GRAPHFILTER_INFO* info);
int ImageFilter_YuvToRgb(GRAPHFILTER_INFO* info, int uvGraph);
// Device only: nothing to do in software (0); on the device the device body's result.
int ImageFilter_BicubicScale(GRAPHFILTER_INFO* info, int outputWidth, int outputHeight);
int ImageFilter_Lanczos3Scale(GRAPHFILTER_INFO* info, int outputWidth, int outputHeight);
int ImageFilter_AmbientOcclusion(GRAPHFILTER_INFO* info, int sceneGraph, const float* params, int colorCode,
                                 float extra);
int ImageFilter_FloatColorScale(GRAPHFILTER_INFO* info, const float* scales);

// The filter module's end at library end: forgets the kernels' caches. 0.
int TerminateGraphFilter();
void ImageFilter_ResetColourCaches();
void ImageFilter_ResetBlurCache();
