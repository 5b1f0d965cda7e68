// The filter front end: the public entries, the dispatcher with its clipping and argument unpacking, and the
// work images every software kernel reads and writes.
#include "library/graphics/image_filter.h"

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/graph_movie_calls.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_api.h"
#include "library/graphics/image_blend.h"
#include "library/graphics/image_filter_device.h"
#include "library/graphics/screen_settings.h"
#include "library/graphics/shader_handle.h"
#include "library/image/base_image_copy.h"
#include "library/image/base_image_shape.h"
#include "library/image/color_code.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads the list in order, as a variable-argument list would be read; past its end every value is 0.
class FilterArgReader {
 public:
  FilterArgReader(const FILTER_ARG* args, int count) : args_(args), count_(args ? count : 0) {}
  int Int() { return next_ < count_ ? args_[next_++].intValue : (++next_, 0); }
  double Double() { return next_ < count_ ? args_[next_++].doubleValue : (++next_, 0.0); }

 private:
  const FILTER_ARG* args_;
  int count_;
  int next_ = 0;
};

int NormaliseDownScaleFactor(int factor) { return factor <= 2 ? 2 : factor <= 4 ? 4 : 8; }

// A colour code and an alpha 0..255 as four fractions r, g, b, a.
void ColorFractions(int colorCode, int alpha, float* out) {
  int r = 0, g = 0, b = 0;
  GetColorComponents(static_cast<uint32_t>(colorCode), &r, &g, &b);
  out[0] = r / 255.0f;
  out[1] = g / 255.0f;
  out[2] = b / 255.0f;
  out[3] = alpha / 255.0f;
}

// Graph or shadow-map size of a valid handle; false otherwise.
bool FilterTargetSize(int handle, int* width, int* height) {
  if (GRAPH_HANDLE_DATA* g = GetGraphHandleData(handle)) {
    *width = g->width;
    *height = g->height;
    return true;
  }
  if (SHADOWMAP_HANDLE_DATA* s = GetShadowMapHandleData(handle)) {
    *width = s->width;
    *height = s->height;
    return true;
  }
  return false;
}

bool IsPassDestination(int handle) {
  int w, h;
  return handle == -2 || FilterTargetSize(handle, &w, &h);
}

void UnpackArguments(int type, FilterArgReader& in, IMAGE_FILTER_PARAMS* p) {
  if (type >= FILTER_PMA_BRIGHT_CLIP && type <= FILTER_PMA_REPLACEMENT) {
    p->premultiplied = 1;
    type -= FILTER_PMA_BRIGHT_CLIP - FILTER_BRIGHT_CLIP;
  }
  switch (type) {
    case FILTER_MONO:
      p->monoCb = in.Int() * 100 / 255.0f;
      p->monoCr = in.Int() * 100 / 255.0f;
      break;
    case FILTER_GAUSS:
      p->gaussPixelWidth = in.Int();
      p->gaussStrength = in.Int() / 100.0f;
      break;
    case FILTER_DOWN_SCALE:
      p->downScaleFactor = NormaliseDownScaleFactor(in.Int());
      break;
    case FILTER_BRIGHT_CLIP: {
      p->clipComparison = in.Int();
      p->clipThreshold = static_cast<float>(in.Int());
      p->clipFill = in.Int();
      if (p->clipFill != 0) {
        const int color = in.Int();
        const int alpha = in.Int();
        ColorFractions(color, alpha, p->clipFillColor);
      }
      break;
    }
    case FILTER_BRIGHT_SCALE:
      p->rescaleMin = in.Int();
      p->rescaleMax = in.Int();
      break;
    case FILTER_HSB:
      p->hsbMode = in.Int();
      p->hsbHue = static_cast<float>(in.Int());
      p->hsbSaturation = in.Int() * 100 / 255.0f;
      p->hsbBrightness = in.Int() * 100 / 255.0f;
      break;
    case FILTER_LEVEL:
      p->levelsInMin = static_cast<float>(in.Int());
      p->levelsInMax = static_cast<float>(in.Int());
      p->levelsGamma = in.Int() / 100.0f;
      p->levelsOutMin = static_cast<float>(in.Int());
      p->levelsOutMax = static_cast<float>(in.Int());
      break;
    case FILTER_TWO_COLOR: {
      p->twoToneThreshold = static_cast<float>(in.Int());
      const int belowColor = in.Int(), belowAlpha = in.Int();
      const int aboveColor = in.Int(), aboveAlpha = in.Int();
      ColorFractions(belowColor, belowAlpha, p->twoToneBelow);
      ColorFractions(aboveColor, aboveAlpha, p->twoToneAbove);
      break;
    }
    case FILTER_GRADIENT_MAP:
      p->gradientGraph = in.Int();
      p->gradientReverse = in.Int();
      break;
    case FILTER_REPLACEMENT: {
      uint32_t find[4], write[4];
      for (uint32_t& v : find) v = static_cast<uint32_t>(in.Int()) & 0xFF;
      for (uint32_t& v : write) v = static_cast<uint32_t>(in.Int()) & 0xFF;
      // Arguments come red, green, blue, alpha; the packed colour holds blue, green, red, alpha from the low end.
      p->replaceFind = find[2] | find[1] << 8 | find[0] << 16 | find[3] << 24;
      p->replaceWrite = write[2] | write[1] << 8 | write[0] << 16 | write[3] << 24;
      break;
    }
    case FILTER_YUV_TO_RGB:
    case FILTER_YUV_TO_RGB_RRA:
      p->uvGraph = -1;
      break;
    case FILTER_Y2UV1_TO_RGB:
    case FILTER_Y2UV1_TO_RGB_RRA:
      p->uvGraph = in.Int();
      break;
    case FILTER_BICUBIC_SCALE:
    case FILTER_LANCZOS3_SCALE:
      p->scaleWidth = in.Int();
      p->scaleHeight = in.Int();
      break;
    case FILTER_SSAO:
      p->aoGraph = in.Int();
      for (float& f : p->aoParams) f = static_cast<float>(in.Double());
      p->aoColor = in.Int();
      p->aoExtra = static_cast<float>(in.Double());
      break;
    case FILTER_FLOAT_COLOR_SCALE:
      for (float& f : p->floatScale) f = static_cast<float>(in.Double());
      break;
    default:
      break;
  }
}

int DeviceOnlyKernel(GRAPHFILTER_INFO* info, int type, const IMAGE_FILTER_PARAMS& p) {
  switch (type) {
    case FILTER_BICUBIC_SCALE: return ImageFilter_BicubicScale(info, p.scaleWidth, p.scaleHeight);
    case FILTER_LANCZOS3_SCALE: return ImageFilter_Lanczos3Scale(info, p.scaleWidth, p.scaleHeight);
    case FILTER_SSAO: return ImageFilter_AmbientOcclusion(info, p.aoGraph, p.aoParams, p.aoColor, p.aoExtra);
    case FILTER_FLOAT_COLOR_SCALE: return ImageFilter_FloatColorScale(info, p.floatScale);
    default: return 0;
  }
}

int RunKernel(GRAPHFILTER_INFO* info, const IMAGE_FILTER_PARAMS& p) {
  int type = info->type;
  if (type >= FILTER_PMA_BRIGHT_CLIP && type <= FILTER_PMA_REPLACEMENT) type -= FILTER_PMA_BRIGHT_CLIP - FILTER_BRIGHT_CLIP;
  switch (type) {
    case FILTER_MONO: return ImageFilter_MonoTint(info, p.monoCb, p.monoCr);
    case FILTER_GAUSS: return ImageFilter_GaussBlur(info, p.gaussPixelWidth, p.gaussStrength);
    case FILTER_DOWN_SCALE: return ImageFilter_DownScale(info, p.downScaleFactor);
    case FILTER_BRIGHT_CLIP:
      return ImageFilter_BrightnessClip(info, p.clipComparison, p.clipThreshold, p.clipFill, p.clipFillColor,
                                        p.premultiplied);
    case FILTER_BRIGHT_SCALE: return ImageFilter_BrightnessRescale(info, p.rescaleMin, p.rescaleMax, p.premultiplied);
    case FILTER_HSB:
      return ImageFilter_HueSatBright(info, p.hsbMode, p.hsbHue, p.hsbSaturation, p.hsbBrightness, p.premultiplied);
    case FILTER_INVERT: return ImageFilter_InvertColors(info, p.premultiplied);
    case FILTER_LEVEL:
      return ImageFilter_Levels(info, p.levelsInMin, p.levelsInMax, p.levelsGamma, p.levelsOutMin, p.levelsOutMax,
                                p.premultiplied);
    case FILTER_TWO_COLOR:
      return ImageFilter_TwoTone(info, p.twoToneThreshold, p.twoToneBelow, p.twoToneAbove, p.premultiplied);
    case FILTER_GRADIENT_MAP:
      return ImageFilter_GradientLookup(info, p.gradientGraph, p.gradientReverse, p.premultiplied);
    case FILTER_REPLACEMENT: return ImageFilter_ReplaceColor(info, p.replaceFind, p.replaceWrite, p.premultiplied);
    case FILTER_PREMUL_ALPHA: return ImageFilter_ToPremultipliedAlpha(info);
    case FILTER_INTERP_ALPHA: return ImageFilter_ToStraightAlpha(info);
    case FILTER_YUV_TO_RGB:
    case FILTER_Y2UV1_TO_RGB:
    case FILTER_YUV_TO_RGB_RRA:
    case FILTER_Y2UV1_TO_RGB_RRA: return ImageFilter_YuvToRgb(info, p.uvGraph);
    default: return DeviceOnlyKernel(info, type, p);
  }
}

// For types 14 and 16: the UV graph's size must be the source's, its half or its quarter in each direction.
bool UvSizeFits(int source, int uvGraph) {
  int W = 0, H = 0, w = 0, h = 0;
  if (QueryGraphSize(source, &W, &H) < 0 || QueryGraphSize(uvGraph, &w, &h) < 0) return false;
  // Halves and quarters rounded up too: a video keeps the chroma of its odd last column and row.
  const auto fits = [](int part, int whole) {
    return part == whole || part == whole / 2 || part == (whole + 1) / 2 || part == whole / 4 || part == (whole + 3) / 4;
  };
  return fits(w, W) && fits(h, H);
}

// Clears the rectangle of a graph to transparent black (the in-place down-scale's leftover area).
void ClearGraphRect(int graph, int x, int y, int width, int height) {
  BASEIMAGE clear{};
  if (AllocARGB8BaseImage(width, height, &clear) < 0) return;
  FillBaseImage(&clear, 0, 0, 0, 0);
  const RECT r{0, 0, width, height};
  Graphics_TransferBaseImageToGraph(&r, x, y, graph, &clear, nullptr, 0, 0, 0, nullptr);
  ReleaseBaseImage(&clear);
}

}  // namespace

int ImageFilter_Run(const IMAGE_FILTER_REQUEST& q, const FILTER_ARG* args, int argCount) {
  GRAPHFILTER_INFO info{};
  int sourceWidth, sourceHeight, destinationWidth, destinationHeight;
  if (!FilterTargetSize(q.source, &sourceWidth, &sourceHeight)) return -1;
  Graphics_UpdateGraphMovie(GetGraphHandleData(q.source));
  if (q.destination == -2) {
    GetGraphModeSize(&destinationWidth, &destinationHeight);
  } else if (!FilterTargetSize(q.destination, &destinationWidth, &destinationHeight)) {
    return -1;
  }
  if (GRAPH_HANDLE_DATA* target = GetGraphHandleData(DrawSettings.renderTargetGraph[0])) {
    if (target->image && target->image->format.multiSampleCount > 0) info.multiSampleTargetRecord = target;
  }
  int x1 = q.x1, y1 = q.y1, x2 = q.x2, y2 = q.y2;
  if (x2 <= x1 || y2 <= y1) return -1;
  if (q.blendFlag) {
    if (q.type < 0 || q.type > IMAGE_BLEND_TYPE_MAX || !IsValidGraphHandle(q.blendGraph)) return -1;
  } else if (q.type < 0 || q.type > FILTER_TYPE_MAX) {
    return -1;
  }
  info.blendRatio = std::clamp(q.blendRatio, 0, 255) / 255.0f;

  int destinationX = q.destinationX, destinationY = q.destinationY;
  int blendX = q.blendX, blendY = q.blendY;
  if (x1 < 0) destinationX -= x1, blendX -= x1, x1 = 0;
  if (y1 < 0) destinationY -= y1, blendY -= y1, y1 = 0;
  if (destinationX < 0) x1 -= destinationX, blendX -= destinationX, destinationX = 0;
  if (destinationY < 0) y1 -= destinationY, blendY -= destinationY, destinationY = 0;
  if (x2 <= x1 || y2 <= y1) return 0;
  x2 = std::min(x2, sourceWidth);
  y2 = std::min(y2, sourceHeight);
  if (x1 >= sourceWidth || y1 >= sourceHeight || x2 <= 0 || y2 <= 0 || destinationX >= destinationWidth ||
      destinationY >= destinationHeight) {
    return 0;
  }
  int w = x2 - x1, h = y2 - y1;
  if (w <= 0 || h <= 0) return 0;

  FilterArgReader reader(args, argCount);
  IMAGE_FILTER_PARAMS params{};
  if (!q.blendFlag && q.type == FILTER_DOWN_SCALE) {
    const int f = NormaliseDownScaleFactor(FilterArgReader(args, argCount).Int());
    if (w / f + destinationX > destinationWidth) w = (destinationWidth - destinationX) * f;
    if (h / f + destinationY > destinationHeight) h = (destinationHeight - destinationY) * f;
  } else {
    if (w + destinationX > destinationWidth) w = destinationWidth - destinationX;
    if (h + destinationY > destinationHeight) h = destinationHeight - destinationY;
  }
  if (w <= 0 || h <= 0) return 0;
  x2 = x1 + w;
  y2 = y1 + h;

  info.deviceFlag = 1;
  info.type = q.type;
  info.source = q.source;
  info.blendFlag = q.blendFlag ? 1 : 0;
  info.blendGraph = q.blendFlag ? q.blendGraph : -1;
  info.blendX = blendX, info.blendY = blendY;
  // Where a device reads the blend graph: the whole graph, or the placement the caller gave.
  info.blendPositionFlag = q.blendPositionFlag;
  info.blendEndX = q.blendEndX, info.blendEndY = q.blendEndY;
  info.blendEndFlag = q.blendEndFlag;
  info.destination = q.destination;
  info.downScaleFlag = !q.blendFlag && q.type == FILTER_DOWN_SCALE ? 1 : 0;
  info.sourceX1 = x1, info.sourceY1 = y1, info.sourceX2 = x2, info.sourceY2 = y2;
  info.scaleFactor = 1;
  info.destinationX = destinationX, info.destinationY = destinationY;
  int selectors[4] = {0, 1, 2, 3};
  if (q.blendFlag) {
    if (q.type == 1 || q.type == 18) {
      for (int& selector : selectors) selector = reader.Int();
    }
  } else {
    UnpackArguments(q.type, reader, &params);
  }
  if (!q.blendFlag && q.type == FILTER_DOWN_SCALE) info.scaleFactor = params.downScaleFactor;
  if (!q.blendFlag && (q.type == FILTER_Y2UV1_TO_RGB || q.type == FILTER_Y2UV1_TO_RGB_RRA) &&
      !UvSizeFits(q.source, params.uvGraph)) {
    return -1;
  }
  const bool inPlaceDownScale = !q.blendFlag && q.type == FILTER_DOWN_SCALE && q.source == q.destination;

  ImageFilter_Api_PlanPasses(&info, &params);
  int current = q.source, passDestination = q.destination, kernelResult = 0, pass = 0;
  // A device body that could not draw (no shader, no device, a handle that is gone) has left its destination
  // as it was: the run goes on as planned, so that every pass's state is given back and the final copy sees
  // the failure, but the caller learns of it. A software kernel's refusal stays the quiet "nothing done" it
  // always was.
  bool deviceFailed = false;
  for (; pass < info.passCount; ++pass) {
    info.source = q.source;
    info.destination = q.destination;
    info.pass = pass;
    if (ImageFilter_Api_RoutePass(&info, &current, &passDestination) < 0) break;
    if (!IsPassDestination(passDestination)) break;
    info.source = current;
    info.destination = passDestination;
    info.sourceRecord = GetGraphHandleData(current);
    info.destinationRecord = GetGraphHandleData(passDestination);
    // On the software path the kernel clears the source rectangle itself between its read and its write; on
    // the device path the final copy writes the reduced image after this clear.
    info.clearSourceBeforeWrite = inPlaceDownScale && GraphicsShadersAvailable != 1 ? 1 : 0;
    if (!q.blendFlag) {
      kernelResult = RunKernel(&info, params);
    } else if (q.type == 1 || q.type == 18) {
      kernelResult = ImageBlend_SelectChannels(&info, selectors[0], selectors[1], selectors[2], selectors[3],
                                               q.type == 18 ? 1 : 0);
    } else {
      kernelResult = ImageBlend_Generic(&info, q.type == 17 || q.type >= 19 ? 1 : 0);
    }
    if (kernelResult < 0 && GraphicsShadersAvailable == 1) deviceFailed = true;
    // Cleared only when the reduced image exists to be copied over it: a failed pass must not cost the graph
    // its picture.
    if (inPlaceDownScale && GraphicsShadersAvailable == 1 && pass == 0 && kernelResult >= 0) {
      ClearGraphRect(q.source, x1, y1, w, h);
    }
    current = passDestination;
  }
  ImageFilter_Api_EndPasses();
  info.source = q.source;
  info.destination = q.destination;
  ImageFilter_Api_FinalCopy(&info, passDestination, kernelResult);
  return pass == info.passCount && !deviceFailed ? 0 : -1;
}

int FilterGraphRectIntoGraph(int source, int destination, int x1, int y1, int x2, int y2, int destinationX,
                             int destinationY, int type, std::initializer_list<FILTER_ARG> args) {
  IMAGE_FILTER_REQUEST q{};
  q.source = source;
  q.blendGraph = -1;
  q.destination = destination;
  q.type = type;
  q.x1 = x1, q.y1 = y1, q.x2 = x2, q.y2 = y2;
  q.destinationX = destinationX, q.destinationY = destinationY;
  return ImageFilter_Run(q, args.begin(), static_cast<int>(args.size()));
}

int FilterGraphIntoGraph(int source, int destination, int type, std::initializer_list<FILTER_ARG> args) {
  int w = 0, h = 0;
  QueryGraphSize(source, &w, &h);
  return FilterGraphRectIntoGraph(source, destination, 0, 0, w, h, 0, 0, type, args);
}

int FilterGraphInPlace(int graph, int type, std::initializer_list<FILTER_ARG> args) {
  return FilterGraphIntoGraph(graph, graph, type, args);
}

int FilterGraphMono(int graph, int cbTint, int crTint) { return FilterGraphInPlace(graph, FILTER_MONO, {cbTint, crTint}); }
int FilterGraphGaussBlur(int graph, int pixelWidth, int strengthHundredths) {
  return FilterGraphInPlace(graph, FILTER_GAUSS, {pixelWidth, strengthHundredths});
}
int FilterGraphHueSatBright(int graph, int mode, int hue, int saturation, int brightness) {
  return FilterGraphInPlace(graph, FILTER_HSB, {mode, hue, saturation, brightness});
}
int FilterGraphInvertColors(int graph) { return FilterGraphInPlace(graph, FILTER_INVERT); }
int FilterGraphLevels(int graph, int inputMin, int inputMax, int gammaHundredths, int outputMin, int outputMax) {
  return FilterGraphInPlace(graph, FILTER_LEVEL, {inputMin, inputMax, gammaHundredths, outputMin, outputMax});
}

int ImageFilter_ReadGraphRect(int handle, BASEIMAGE* out, const RECT* rect) {
  if (!out) return -1;
  *out = BASEIMAGE{};
  if (handle != -2 && !GetGraphHandleData(handle)) return -1;
  RECT r{};
  if (rect) {
    r = *rect;
  } else {
    int w = 0, h = 0;
    QueryGraphSize(handle, &w, &h);
    r = RECT{0, 0, w, h};
  }
  if (AllocARGB8BaseImage(r.right - r.left, r.bottom - r.top, out) < 0) {
    *out = BASEIMAGE{};
    return -1;
  }
  // The lock describes the pixels (in place in software, a readable copy on a device) until the unlock: they are
  // copied out, converted to ARGB8, before it.
  BASEIMAGE view{};
  int result = Graphics_LockDrawScreenBuffer(&r, &view, handle, 0, 0, 1, 0);
  if (result >= 0) {
    result = CopyBaseImageRect(0, 0, view.width, view.height, 0, 0, &view, out);
    Graphics_UnlockDrawScreenBuffer();
  }
  if (result < 0) {
    ReleaseBaseImage(out);
    return -1;
  }
  return 0;
}

void ImageFilter_ReleaseWorkImages(GRAPHFILTER_INFO* info) {
  ReleaseBaseImage(&info->sourceImage);
  ReleaseBaseImage(&info->blendImage);
  ReleaseBaseImage(&info->destinationImage);
}

int ImageFilter_Begin(GRAPHFILTER_INFO* info, int createFlag, int width, int height, const RECT* rect) {
  const RECT r = rect ? *rect : RECT{info->sourceX1, info->sourceY1, info->sourceX2, info->sourceY2};
  info->workWidth = r.right - r.left;
  info->workHeight = r.bottom - r.top;
  if (width >= 0 && height >= 0) {
    info->workWidth = width;
    info->workHeight = height;
  }
  info->sourceImage = BASEIMAGE{};
  info->blendImage = BASEIMAGE{};
  info->destinationImage = BASEIMAGE{};
  bool ok = ImageFilter_ReadGraphRect(info->source, &info->sourceImage, &r) == 0;
  if (ok && info->blendFlag) ok = ImageFilter_ReadGraphRect(info->blendGraph, &info->blendImage, &r) == 0;
  if (ok && createFlag) {
    // Cleared, so that a pixel a kernel leaves unwritten can never carry stale memory into a graph.
    ok = AllocARGB8BaseImage(info->workWidth, info->workHeight, &info->destinationImage) == 0;
    if (ok) FillBaseImage(&info->destinationImage, 0, 0, 0, 0);
  } else if (ok) {
    const RECT d{info->destinationX, info->destinationY, info->destinationX + info->workWidth,
                 info->destinationY + info->workHeight};
    ok = ImageFilter_ReadGraphRect(info->destination, &info->destinationImage, &d) == 0;
  }
  if (!ok) {
    ImageFilter_ReleaseWorkImages(info);
    return -1;
  }
  return 0;
}

int ImageFilter_End(GRAPHFILTER_INFO* info) {
  ReleaseBaseImage(&info->sourceImage);
  ReleaseBaseImage(&info->blendImage);
  if (!info->destinationImage.pixels) return 0;
  if (info->clearSourceBeforeWrite) {
    ClearGraphRect(info->source, info->sourceX1, info->sourceY1, info->sourceX2 - info->sourceX1,
                   info->sourceY2 - info->sourceY1);
  }
  if (info->destination == -2) {
    // Colour copied as it is: the plain mode, which the software renderer draws, with the image read as opaque
    // (the screen keeps no alpha). A mode the software renderer does not draw would leave the screen unchanged.
    int mode, param;
    QueryDrawBlendMode(&mode, &param);
    SelectDrawBlendMode(0, 255);
    BASEIMAGE opaque = info->destinationImage;
    SetPixelFormatXRGB8(&opaque.format);
    DrawBaseImageViaTempGraph(info->destinationX, info->destinationY, &opaque);
    SelectDrawBlendMode(mode, param);
  } else {
    const RECT r{0, 0, info->workWidth, info->workHeight};
    Graphics_TransferBaseImageToGraph(&r, info->destinationX, info->destinationY, info->destination,
                                      &info->destinationImage, nullptr, 0, 0, 0, nullptr);
  }
  ReleaseBaseImage(&info->destinationImage);
  return 0;
}

// The device-only kernels: nothing to do in software (0); with usable shaders the device draws them and its
// result is theirs.
int ImageFilter_BicubicScale(GRAPHFILTER_INFO* info, int outputWidth, int outputHeight) {
  return GraphicsShadersAvailable == 1 ? ImageFilter_Api_BicubicScale(info, outputWidth, outputHeight) : 0;
}

int ImageFilter_Lanczos3Scale(GRAPHFILTER_INFO* info, int outputWidth, int outputHeight) {
  return GraphicsShadersAvailable == 1 ? ImageFilter_Api_Lanczos3Scale(info, outputWidth, outputHeight) : 0;
}

int ImageFilter_AmbientOcclusion(GRAPHFILTER_INFO* info, int sceneGraph, const float* params, int colorCode,
                                 float extra) {
  // The scene graph is read twice: its depth buffer and its colour.
  if (GraphicsShadersAvailable != 1) return 0;
  return ImageFilter_Api_AmbientOcclusion(info, sceneGraph, params, colorCode, extra, sceneGraph);
}

int ImageFilter_FloatColorScale(GRAPHFILTER_INFO* info, const float* scales) {
  return GraphicsShadersAvailable == 1 ? ImageFilter_Api_FloatColorScale(info, scales) : 0;
}
