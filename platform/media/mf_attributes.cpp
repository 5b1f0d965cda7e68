// "Mfplat.dll": attribute stores and media types (one class: a media type is an attribute store), and the wave
// format of an audio type.
#include "platform/include/platform_modules.h"
#include "platform/include/win_media_foundation.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// One class serves both attribute stores and media types. Entries live in a vector under a mutex
// and are searched linearly by key. Each entry has a kind, so a value is read back only as the
// type it was stored as.
class AttributeStore final : public IMFMediaType {
 public:
  HRESULT QueryInterface(const GUID& id, void** object) override {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (!IsEqualGUID(id, IID_IMFAttributes) && !IsEqualGUID(id, IID_IMFMediaType)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IMFMediaType*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetUINT32(const GUID& key, UINT* value) override {
    Entry e;
    // A key stored with another kind reads as not found, for example a UINT64 key asked for with
    // GetUINT32.
    if (!Find(key, Kind::U32, &e)) return MF_E_ATTRIBUTENOTFOUND;
    // value may be null; the call then only tells whether the key exists as a UINT32.
    if (value) *value = static_cast<UINT>(e.number);
    return S_OK;
  }
  HRESULT GetUINT64(const GUID& key, QWORD* value) override {
    Entry e;
    if (!Find(key, Kind::U64, &e)) return MF_E_ATTRIBUTENOTFOUND;
    if (value) *value = e.number;
    return S_OK;
  }
  HRESULT GetGUID(const GUID& key, GUID* value) override {
    Entry e;
    if (!Find(key, Kind::Guid, &e)) return MF_E_ATTRIBUTENOTFOUND;
    if (value) *value = e.guid;
    return S_OK;
  }
  HRESULT SetUINT32(const GUID& key, UINT value) override { return Set(key, Kind::U32, value, GUID_NULL); }
  HRESULT SetUINT64(const GUID& key, QWORD value) override { return Set(key, Kind::U64, value, GUID_NULL); }
  HRESULT SetGUID(const GUID& key, const GUID& value) override { return Set(key, Kind::Guid, 0, value); }
  HRESULT GetCount(UINT* count) override {
    std::lock_guard<std::mutex> g(lock_);
    if (count) *count = static_cast<UINT>(entries_.size());
    return S_OK;
  }

 private:
  enum class Kind { U32, U64, Guid };
  struct Entry {
    GUID key;
    Kind kind;
    QWORD number;
    GUID guid;
  };
  ~AttributeStore() = default;

  // Copies the matching entry out under the lock, so the caller reads its own copy after the lock
  // is released.
  bool Find(const GUID& key, Kind kind, Entry* out) {
    std::lock_guard<std::mutex> g(lock_);
    for (const Entry& e : entries_) {
      if (IsEqualGUID(e.key, key)) {
        if (e.kind != kind) return false;
        *out = e;
        return true;
      }
    }
    return false;
  }
  // Setting an existing key replaces both its value and its kind. A key never appears twice, so
  // GetCount counts distinct keys.
  HRESULT Set(const GUID& key, Kind kind, QWORD number, const GUID& guid) {
    std::lock_guard<std::mutex> g(lock_);
    for (Entry& e : entries_) {
      if (IsEqualGUID(e.key, key)) {
        e = Entry{key, kind, number, guid};
        return S_OK;
      }
    }
    entries_.push_back(Entry{key, kind, number, guid});
    return S_OK;
  }

  std::atomic<ULONG> references_{1};
  std::mutex lock_;
  std::vector<Entry> entries_;
};

}  // namespace

namespace win {

// The size hint is ignored. The store starts empty, with one reference for the caller.
HRESULT MFCreateAttributes(IMFAttributes** attributes, UINT) {
  if (!attributes) return E_INVALIDARG;
  *attributes = new (std::nothrow) AttributeStore;
  return *attributes ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFCreateMediaType(IMFMediaType** type) {
  if (!type) return E_INVALIDARG;
  *type = new (std::nothrow) AttributeStore;
  return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT MFCreateWaveFormatExFromMFMediaType(IMFMediaType* type, WAVEFORMATEX** format, UINT* bytes, UINT) {
  if (!type || !format) return E_INVALIDARG;
  *format = nullptr;
  GUID major{}, subtype{};
  UINT channels = 0, rate = 0, bits = 0, blockAlign = 0, perSecond = 0;
  // The major type, subtype, channel count and rate are required; a missing one gives
  // MF_E_INVALIDMEDIATYPE.
  if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || !IsEqualGUID(major, MFMediaType_Audio)) return MF_E_INVALIDMEDIATYPE;
  if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) ||
      FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate))) {
    return MF_E_INVALIDMEDIATYPE;
  }
  // Bits per sample is optional and stays 0 when absent.
  type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits);
  // Missing values are derived. Two channels of 16 bits give a block align of 2 × 2 = 4, and at
  // 44100 Hz that is 4 × 44100 = 176400 bytes per second. With bits absent, both come out 0.
  if (FAILED(type->GetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, &blockAlign))) blockAlign = channels * (bits / 8);
  if (FAILED(type->GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &perSecond))) perSecond = blockAlign * rate;
  // Allocated with CoTaskMemAlloc for the caller to free with CoTaskMemFree. The format tag below
  // is the low 16 bits of the subtype's first field.
  auto* f = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
  if (!f) return E_OUTOFMEMORY;
  *f = WAVEFORMATEX{static_cast<WORD>(subtype.Data1), static_cast<WORD>(channels), rate, perSecond,
                    static_cast<WORD>(blockAlign), static_cast<WORD>(bits), 0};
  *format = f;
  // The size reported is the bare structure: cbSize is 0, with no extra bytes after it.
  if (bytes) *bytes = static_cast<UINT>(sizeof(WAVEFORMATEX));
  return S_OK;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(MfplatAttributeExports, PLATFORM_EXPORT_FN(MFCreateAttributes), PLATFORM_EXPORT_FN(MFCreateMediaType),
                        PLATFORM_EXPORT_FN(MFCreateWaveFormatExFromMFMediaType));
