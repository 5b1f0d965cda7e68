// The imaging component's factory, memory stream, decoders (GIF, icons and cursors, TIFF) and format converter.
// Decoding happens when the decoder is made; frames and converters only copy.
#include "platform/imaging/imaging_picture.h"
#include "platform/include/win_wic.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

using imaging::Picture;

constexpr GUID kUnknownId{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

// Reference counting and QueryInterface for one interface chain.
template <class Interface>
class Object : public Interface {
 public:
  // Accepts only the id returned by OwnId and kUnknownId; on success it hands out this object with
  // one more reference, and on failure the out pointer is left null.
  HRESULT QueryInterface(const GUID& id, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!IsEqualGUID(id, kUnknownId) && !IsEqualGUID(id, OwnId())) return E_NOINTERFACE;
    this->AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  // The count starts at 1, so a newly made object already holds its creator's reference, and the
  // Release that brings it to 0 deletes it.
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
  // Keeps only the pointer and size, with no copy. A null pointer is accepted only with size 0.
  HRESULT InitializeFromMemory(const BYTE* data, DWORD size) override {
    if (data == nullptr && size != 0) return E_INVALIDARG;
    data_ = data;
    size_ = size;
    return S_OK;
  }
  const BYTE* data_ = nullptr;
  DWORD size_ = 0;
};

class Frame final : public Object<IWICBitmapFrameDecode> {
 public:
  // Adds a reference to the owner here and drops it in the destructor, so the Picture it points
  // into outlives the frame.
  explicit Frame(const Picture* picture, IUnknown* owner) : picture_(picture), owner_(owner) { owner_->AddRef(); }
  HRESULT GetSize(UINT* width, UINT* height) override {
    if (width == nullptr || height == nullptr) return E_INVALIDARG;
    *width = picture_->width;
    *height = picture_->height;
    return S_OK;
  }
  HRESULT GetPixelFormat(GUID* format) override {
    if (format == nullptr) return E_INVALIDARG;
    *format = picture_->indexed ? GUID_WICPixelFormat8bppIndexed : GUID_WICPixelFormat32bppBGRA;
    return S_OK;
  }
  // Indexed pictures hand out their raw 1-byte indices here. The 4-byte expansion through the
  // palette happens only when a Converter calls Copy.
  HRESULT CopyPixels(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer) override {
    return Copy(rect, stride, bufferSize, buffer, picture_->indexed ? 1 : 4);
  }
  // Bytes per pixel 1 (indices of an indexed picture) or 4 (BGRA).
  HRESULT Copy(const WICRect* rect, UINT stride, UINT bufferSize, BYTE* buffer, int bytes) const {
    const WICRect whole{0, 0, int(picture_->width), int(picture_->height)};
    const WICRect r = rect != nullptr ? *rect : whole;
    // The last row needs only Width * bytes, not a full stride. For example, a 3x2 rect at 4 bytes
    // with stride 12 needs 12 * 1 + 12 = 24 bytes. A rect of height 0 passes with any buffer size
    // and copies nothing.
    if (buffer == nullptr || r.X < 0 || r.Y < 0 || r.Width < 0 || r.Height < 0 ||
        uint64_t(r.X) + uint64_t(r.Width) > picture_->width || uint64_t(r.Y) + uint64_t(r.Height) > picture_->height ||
        uint64_t(r.Width) * uint64_t(bytes) > stride ||
        (r.Height > 0 && uint64_t(stride) * uint64_t(r.Height - 1) + uint64_t(r.Width) * bytes > bufferSize)) {
      return E_INVALIDARG;
    }
    for (int y = 0; y < r.Height; ++y) {
      BYTE* out = buffer + size_t(y) * stride;
      if (!picture_->indexed) {
        const size_t row = size_t(r.Y) + size_t(y);
        std::memcpy(out, picture_->bgra.data() + (row * picture_->width + size_t(r.X)) * 4, size_t(r.Width) * 4);
        continue;
      }
      // Indices are one byte per pixel, row after row, with rows `width` apart.
      const uint8_t* in = picture_->indices.data() + (size_t(r.Y) + size_t(y)) * picture_->width + size_t(r.X);
      if (bytes == 1) {
        std::memcpy(out, in, size_t(r.Width));
        continue;
      }
      // Each index is replaced by its 4-byte palette entry, copied as it is stored.
      for (int x = 0; x < r.Width; ++x) std::memcpy(out + size_t(x) * 4, picture_->palette[in[x]], 4);
    }
    return S_OK;
  }

 private:
  ~Frame() override { owner_->Release(); }
  const Picture* picture_;
  IUnknown* owner_;  // keeps the decoder, which owns the picture, alive
};

class Decoder final : public Object<IWICBitmapDecoder> {
 public:
  HRESULT GetFrame(UINT index, IWICBitmapFrameDecode** frame) override {
    if (frame == nullptr) return E_INVALIDARG;
    *frame = nullptr;
    // Each decoder holds exactly one picture, so only frame 0 exists. Each call makes a new Frame
    // over the same Picture.
    if (index != 0) return E_INVALIDARG;
    *frame = new Frame(&picture_, this);
    return S_OK;
  }
  Picture picture_;
};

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
    // An indexed frame is expanded through its palette by Frame::Copy. A 32bppBGRA source is
    // already in the target format and is copied straight through.
    if (frame_ != nullptr) return frame_->Copy(rect, stride, bufferSize, buffer, 4);
    return source_->CopyPixels(rect, stride, bufferSize, buffer);
  }
  // Only the source and the destination format are used; the other arguments are ignored.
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
  // The only target is 32bppBGRA, and the only sources are 8bppIndexed and 32bppBGRA.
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
    // Only streams made by CreateStream are accepted, because the decoders read their memory
    // directly.
    auto* memory = dynamic_cast<MemoryStream*>(stream);
    if (memory == nullptr) return E_INVALIDARG;
    auto* made = new Decoder();
    Picture& picture = made->picture_;
    const BYTE* data = memory->data_;
    const size_t size = memory->size_;
    // GIF is tried first, then icons and cursors, then TIFF, and the first decoder to accept the
    // data wins. All decoding is finished before the decoder is returned.
    if (!imaging::DecodeGif(data, size, &picture) && !imaging::DecodeIcon(data, size, &picture) &&
        !imaging::DecodeTiff(data, size, &picture)) {
      // The only reference is dropped here, which deletes the decoder along with any partial
      // picture.
      made->Release();
      return WINCODEC_ERR_COMPONENTNOTFOUND;
    }
    *decoder = made;
    return S_OK;
  }
  HRESULT CreateFormatConverter(IWICFormatConverter** converter) override {
    if (converter == nullptr) return E_INVALIDARG;
    *converter = new Converter();
    return S_OK;
  }

 protected:
  // The factory is the only object that answers to an id of its own besides kUnknownId.
  const GUID& OwnId() const override { return IID_IWICImagingFactory; }
};

// Refuses any id other than the factory's and kUnknownId. The caller gets the single starting
// reference.
HRESULT CreateFactory(const GUID& interfaceId, void** object) {
  if (!IsEqualGUID(interfaceId, IID_IWICImagingFactory) && !IsEqualGUID(interfaceId, kUnknownId)) {
    return E_NOINTERFACE;
  }
  *object = static_cast<IWICImagingFactory*>(new Factory());
  return S_OK;
}

}  // namespace

// Registers CreateFactory as the maker for CLSID_WICImagingFactory.
PLATFORM_DEFINE_COM_CLASSES(ImagingClasses, PLATFORM_COM_CLASS{&CLSID_WICImagingFactory, CreateFactory});
