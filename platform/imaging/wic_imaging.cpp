// The imaging component's factory, memory stream, GIF decoder (giflib) and format converter. Decoding happens
// when the decoder is made; frames and converters only copy.
#include "platform/include/win_wic.h"

#include <gif_lib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

constexpr GUID kUnknownId{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};
// The largest picture a decoder makes (1 GiB of BGRA), whatever a file's header claims.
constexpr uint64_t kMaxPixelBytes = uint64_t{1} << 30;

// Reference counting and QueryInterface for one interface chain.
template <class Interface>
class Object : public Interface {
 public:
  HRESULT QueryInterface(const GUID& id, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!IsEqualGUID(id, kUnknownId) && !IsEqualGUID(id, OwnId())) return E_NOINTERFACE;
    this->AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Object() = default;
  // Interfaces of this platform have no ids of their own but the factory's; only IUnknown and the factory are
  // asked for by id.
  virtual const GUID& OwnId() const { return kUnknownId; }

 private:
  std::atomic<ULONG> references_{1};
};

class MemoryStream final : public Object<IWICStream> {
 public:
  HRESULT InitializeFromMemory(const BYTE* data, DWORD size) override {
    if (data == nullptr && size != 0) return E_INVALIDARG;
    data_ = data;
    size_ = size;
    return S_OK;
  }
  const BYTE* data_ = nullptr;
  DWORD size_ = 0;
};

// A decoded picture: indices and the BGRA colour of each index (transparent index alpha 0).
struct Picture {
  UINT width = 0, height = 0;
  std::vector<uint8_t> indices;
  uint8_t palette[256][4] = {};
};

class Frame final : public Object<IWICBitmapFrameDecode> {
 public:
  explicit Frame(const Picture* picture, IUnknown* owner) : picture_(picture), owner_(owner) { owner_->AddRef(); }
  HRESULT GetSize(UINT* width, UINT* height) override {
    if (width == nullptr || height == nullptr) return E_INVALIDARG;
    *width = picture_->width;
    *height = picture_->height;
    return S_OK;
  }
  HRESULT GetPixelFormat(GUID* format) override {
    if (format == nullptr) return E_INVALIDARG;
    *format = GUID_WICPixelFormat8bppIndexed;
    return S_OK;
  }
  HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override {
    return Copy(rect, stride, bufferSize, buffer, 1);
  }
  // Bytes per pixel 1 (indices) or 4 (BGRA).
  HRESULT Copy(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer, int bytes) const {
    const WICRect whole{0, 0, int(picture_->width), int(picture_->height)};
    const WICRect r = rect != nullptr ? *rect : whole;
    if (buffer == nullptr || r.X < 0 || r.Y < 0 || r.Width < 0 || r.Height < 0 ||
        uint64_t(r.X) + uint64_t(r.Width) > picture_->width || uint64_t(r.Y) + uint64_t(r.Height) > picture_->height ||
        uint64_t(r.Width) * uint64_t(bytes) > stride ||
        (r.Height > 0 && uint64_t(stride) * uint64_t(r.Height - 1) + uint64_t(r.Width) * bytes > bufferSize)) {
      return E_INVALIDARG;
    }
    for (int y = 0; y < r.Height; ++y) {
      const uint8_t* in = picture_->indices.data() + (size_t(r.Y) + size_t(y)) * picture_->width + size_t(r.X);
      BYTE* out = buffer + size_t(y) * stride;
      if (bytes == 1) {
        std::memcpy(out, in, size_t(r.Width));
        continue;
      }
      for (int x = 0; x < r.Width; ++x) std::memcpy(out + size_t(x) * 4, picture_->palette[in[x]], 4);
    }
    return S_OK;
  }

 private:
  ~Frame() override { owner_->Release(); }
  const Picture* picture_;
  IUnknown* owner_;  // keeps the decoder, which owns the picture, alive
};

class GifDecoder final : public Object<IWICBitmapDecoder> {
 public:
  HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** frame) override {
    if (frame == nullptr) return E_INVALIDARG;
    *frame = nullptr;
    if (index != 0) return E_INVALIDARG;
    *frame = new Frame(&picture_, this);
    return S_OK;
  }
  Picture picture_;
};

struct GifReader {
  const BYTE* data;
  size_t size;
  size_t position;
};

int ReadGif(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<GifReader*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t n = std::min(size_t(count), reader->size - reader->position);
  std::memcpy(out, reader->data + reader->position, n);
  reader->position += n;
  return int(n);
}

bool DecodeGif(const BYTE* data, size_t size, Picture* picture) {
  if (size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)) return false;
  GifReader reader{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadGif, &error);
  if (gif == nullptr) return false;
  bool ok = false;
  const uint64_t pixels = uint64_t(gif->SWidth > 0 ? gif->SWidth : 0) * uint64_t(gif->SHeight > 0 ? gif->SHeight : 0);
  if (pixels != 0 && pixels * 4 <= kMaxPixelBytes && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &control);
    picture->width = UINT(gif->SWidth);
    picture->height = UINT(gif->SHeight);
    // Outside the first image the screen is transparent: index 0 stands for it unless the image uses 0.
    int clear = control.TransparentColor >= 0 ? control.TransparentColor : -1;
    for (int i = 0; i < 256; ++i) {
      if (map != nullptr && i < map->ColorCount) {
        const GifColorType& c = map->Colors[i];
        picture->palette[i][0] = c.Blue, picture->palette[i][1] = c.Green, picture->palette[i][2] = c.Red;
        picture->palette[i][3] = i == control.TransparentColor ? 0 : 255;
      } else if (clear < 0) {
        clear = i;  // an index no colour uses: transparent black
      }
    }
    const int left = image.ImageDesc.Left, top = image.ImageDesc.Top;
    const int width = image.ImageDesc.Width, height = image.ImageDesc.Height;
    const bool covers = left == 0 && top == 0 && width == gif->SWidth && height == gif->SHeight;
    if (clear >= 0 || covers) {
      picture->indices.assign(size_t(pixels), uint8_t(clear >= 0 ? clear : 0));
      for (int y = 0; y < height && image.RasterBits != nullptr; ++y) {
        if (top + y < 0 || top + y >= gif->SHeight) continue;
        for (int x = 0; x < width; ++x) {
          if (left + x < 0 || left + x >= gif->SWidth) continue;
          picture->indices[size_t(top + y) * picture->width + size_t(left + x)] =
              image.RasterBits[size_t(y) * size_t(width) + size_t(x)];
        }
      }
      ok = true;
    }
  }
  DGifCloseFile(gif, &error);
  return ok;
}

class Converter final : public Object<IWICFormatConverter> {
 public:
  HRESULT GetSize(UINT* width, UINT* height) override {
    return source_ != nullptr ? source_->GetSize(width, height) : WINCODEC_ERR_WRONGSTATE;
  }
  HRESULT GetPixelFormat(GUID* format) override {
    if (format == nullptr) return E_INVALIDARG;
    if (source_ == nullptr) return WINCODEC_ERR_WRONGSTATE;
    *format = GUID_WICPixelFormat32bppBGRA;
    return S_OK;
  }
  HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override {
    if (source_ == nullptr) return WINCODEC_ERR_WRONGSTATE;
    if (frame_ != nullptr) return frame_->Copy(rect, stride, bufferSize, buffer, 4);
    return source_->CopyPixels(rect, stride, bufferSize, buffer);
  }
  HRESULT Initialize(IWICBitmapSource* source, const GUID& destinationFormat, int, IWICPalette*, double,
                     int) override {
    if (source == nullptr) return E_INVALIDARG;
    GUID from{};
    if (FAILED(source->GetPixelFormat(&from))) return E_INVALIDARG;
    BOOL can = 0;
    CanConvert(from, destinationFormat, &can);
    if (!can) return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    // Indexed sources are this platform's frames: their colours are read from the frame itself.
    Frame* frame = IsEqualGUID(from, GUID_WICPixelFormat8bppIndexed) ? dynamic_cast<Frame*>(source) : nullptr;
    if (IsEqualGUID(from, GUID_WICPixelFormat8bppIndexed) && frame == nullptr) return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    if (source_ != nullptr) source_->Release();
    source->AddRef();
    source_ = source;
    frame_ = frame;
    return S_OK;
  }
  HRESULT CanConvert(const GUID& sourceFormat, const GUID& destinationFormat, BOOL* canConvert) override {
    if (canConvert == nullptr) return E_INVALIDARG;
    *canConvert = IsEqualGUID(destinationFormat, GUID_WICPixelFormat32bppBGRA) &&
                  (IsEqualGUID(sourceFormat, GUID_WICPixelFormat8bppIndexed) ||
                   IsEqualGUID(sourceFormat, GUID_WICPixelFormat32bppBGRA));
    return S_OK;
  }

 private:
  ~Converter() override {
    if (source_ != nullptr) source_->Release();
  }
  IWICBitmapSource* source_ = nullptr;
  Frame* frame_ = nullptr;
};

class Factory final : public Object<IWICImagingFactory> {
 public:
  HRESULT CreateStream(IWICStream** stream) override {
    if (stream == nullptr) return E_INVALIDARG;
    *stream = new MemoryStream();
    return S_OK;
  }
  HRESULT CreateDecoderFromStream(IWICStream* stream, const GUID*, DWORD, IWICBitmapDecoder** decoder) override {
    if (stream == nullptr || decoder == nullptr) return E_INVALIDARG;
    *decoder = nullptr;
    auto* memory = dynamic_cast<MemoryStream*>(stream);
    if (memory == nullptr) return E_INVALIDARG;
    auto* gif = new GifDecoder();
    if (!DecodeGif(memory->data_, memory->size_, &gif->picture_)) {
      gif->Release();
      return WINCODEC_ERR_COMPONENTNOTFOUND;
    }
    *decoder = gif;
    return S_OK;
  }
  HRESULT CreateFormatConverter(IWICFormatConverter** converter) override {
    if (converter == nullptr) return E_INVALIDARG;
    *converter = new Converter();
    return S_OK;
  }

 protected:
  const GUID& OwnId() const override { return IID_IWICImagingFactory; }
};

HRESULT CreateFactory(const GUID& interfaceId, void** object) {
  if (!IsEqualGUID(interfaceId, IID_IWICImagingFactory) && !IsEqualGUID(interfaceId, kUnknownId)) {
    return E_NOINTERFACE;
  }
  *object = static_cast<IWICImagingFactory*>(new Factory());
  return S_OK;
}

}  // namespace

PLATFORM_DEFINE_COM_CLASSES(ImagingClasses, PLATFORM_COM_CLASS{&CLSID_WICImagingFactory, CreateFactory});
