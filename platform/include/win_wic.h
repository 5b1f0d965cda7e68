// The imaging component as far as the library's platform image loader uses it: a factory that makes memory
// streams, decoders and format converters. Our own declarations, written from what the loader expects:
//   - The factory is the class CLSID_WICImagingFactory of CoCreateInstance (in-process server).
//   - On this platform the decoders know GIF (through giflib): frame 0 is the logical screen with the first
//     image placed on it, in 8bppIndexed; pixels outside the image and of the transparent index are transparent.
//     Icons and cursors (through gdk-pixbuf; frame 0 is the directory's first image, bitmap or PNG) and TIFF in
//     every layout libtiff reads (its RGBA interface) come in 32bppBGRA, not premultiplied.
//     Other data gives WINCODEC_ERR_COMPONENTNOTFOUND.
//   - The format converter turns 8bppIndexed frames of these decoders, and 32bppBGRA sources, into 32bppBGRA.
//   - Every method returns S_OK or a negative HRESULT; out-pointers are AddRef'ed for the caller.
#pragma once

#include "platform/include/win_com.h"

inline constexpr GUID CLSID_WICImagingFactory{0xCACAF262, 0x9370, 0x4615, {0xA1, 0x3B, 0x9F, 0x55, 0x39, 0xDA, 0x4C, 0x0A}};
inline constexpr GUID IID_IWICImagingFactory{0xEC5EC8A9, 0xC395, 0x4314, {0x9C, 0x77, 0x54, 0xD7, 0xA9, 0x35, 0xFF, 0x70}};

// Pixel formats.
inline constexpr GUID GUID_WICPixelFormat8bppIndexed{0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x04}};
inline constexpr GUID GUID_WICPixelFormat24bppBGR{0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0C}};
inline constexpr GUID GUID_WICPixelFormat24bppRGB{0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0D}};
inline constexpr GUID GUID_WICPixelFormat32bppBGR{0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0E}};
inline constexpr GUID GUID_WICPixelFormat32bppBGRA{0x6FDDC324, 0x4E03, 0x4BFE, {0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9, 0x0F}};
inline constexpr GUID GUID_WICPixelFormat32bppRGBA{0xF5C7AD2D, 0x6A8D, 0x43DD, {0xA7, 0xA8, 0xA2, 0x99, 0x35, 0x26, 0x1A, 0xE9}};
inline constexpr GUID GUID_WICPixelFormat32bppRGB{0xD98C6B95, 0x3EFE, 0x47D6, {0xBB, 0x25, 0xEB, 0x17, 0x48, 0xAB, 0x0C, 0xF1}};

inline constexpr HRESULT WINCODEC_ERR_WRONGSTATE = static_cast<HRESULT>(0x88982F04u);
inline constexpr HRESULT WINCODEC_ERR_COMPONENTNOTFOUND = static_cast<HRESULT>(0x88982F50u);
inline constexpr HRESULT WINCODEC_ERR_UNSUPPORTEDOPERATION = static_cast<HRESULT>(0x88982F81u);

// CreateDecoderFromStream options and the converter's dither and palette types.
inline constexpr DWORD WICDecodeMetadataCacheOnDemand = 0;
inline constexpr int WICBitmapDitherTypeErrorDiffusion = 8;
inline constexpr int WICBitmapPaletteTypeMedianCut = 1;

struct WICRect {
  int X, Y, Width, Height;
};

struct IWICStream : IUnknown {
  // The stream reads the caller's memory, which must outlive it (no copy).
  virtual HRESULT InitializeFromMemory(const BYTE* data, DWORD size) = 0;
};

struct IWICBitmapSource : IUnknown {
  virtual HRESULT GetSize(UINT* width, UINT* height) = 0;
  virtual HRESULT GetPixelFormat(GUID* format) = 0;
  // rect null: the whole image. Rows of stride bytes; bufferSize must hold them.
  virtual HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) = 0;
};

struct IWICBitmapFrameDecode : IWICBitmapSource {};

struct IWICBitmapDecoder : IUnknown {
  virtual HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** frame) = 0;
};

struct IWICPalette : IUnknown {};

struct IWICFormatConverter : IWICBitmapSource {
  virtual HRESULT Initialize(IWICBitmapSource* source, const GUID& destinationFormat, int ditherType,
                             IWICPalette* palette, double alphaThreshold, int paletteType) = 0;
  virtual HRESULT CanConvert(const GUID& sourceFormat, const GUID& destinationFormat, BOOL* canConvert) = 0;
};

struct IWICImagingFactory : IUnknown {
  virtual HRESULT CreateStream(IWICStream** stream) = 0;
  // vendor null: no preferred vendor.
  virtual HRESULT CreateDecoderFromStream(IWICStream* stream, const GUID* vendor, DWORD options,
                                          IWICBitmapDecoder** decoder) = 0;
  virtual HRESULT CreateFormatConverter(IWICFormatConverter** converter) = 0;
};
