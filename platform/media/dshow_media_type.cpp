// Media types of the DirectShow base classes, and the reference counting every base object shares.
#include "platform/include/dshow_base_classes.h"

#include <cstring>

// No interface is exposed here. Derived classes answer their own ids first and fall back to this,
// which clears *object.
HRESULT D_CUnknown::NonDelegatingQueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  (void)interfaceId;
  return E_NOINTERFACE;
}

ULONG D_CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++references_); }

ULONG D_CUnknown::NonDelegatingRelease() {
  const long left = --references_;
  if (left == 0) {
    // Guards against a release from inside the destructor destroying the object twice.
    references_ = 1;
    delete this;
  }
  // The value returned is the count after the decrement, clamped at 0, and 0 means the object was
  // deleted.
  return static_cast<ULONG>(left < 0 ? 0 : left);
}

// The reference is taken through interfacePointer's own AddRef, so the caller passes a non-null
// pointer of the interface being returned.
HRESULT D_GetInterface(IUnknown* interfacePointer, void** object) {
  if (!object) return E_POINTER;
  *object = interfacePointer;
  interfacePointer->AddRef();
  return S_OK;
}

void D_FreeMediaType(AM_MEDIA_TYPE& type) {
  // The fields are reset after freeing, so a second call frees and releases nothing. The GUIDs and
  // sample fields are left untouched.
  if (type.cbFormat != 0 || type.pbFormat) win::CoTaskMemFree(type.pbFormat);
  type.cbFormat = 0;
  type.pbFormat = nullptr;
  if (type.pUnk) type.pUnk->Release();
  type.pUnk = nullptr;
}

HRESULT D_CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  *target = *source;
  if (source->cbFormat != 0 && source->pbFormat) {
    target->pbFormat = static_cast<BYTE*>(win::CoTaskMemAlloc(source->cbFormat));
    if (!target->pbFormat) {
      target->cbFormat = 0;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
  } else {
    // A source with cbFormat 0 or a null pbFormat produces a type with no format at all.
    target->cbFormat = 0;
    target->pbFormat = nullptr;
  }
  if (target->pUnk) target->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* D_CreateMediaType(const AM_MEDIA_TYPE* source) {
  // The struct and its format block are both CoTaskMem blocks, and D_DeleteMediaType releases
  // both.
  auto* type = static_cast<AM_MEDIA_TYPE*>(win::CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!type) return nullptr;
  if (FAILED(D_CopyMediaType(type, source))) {
    win::CoTaskMemFree(type);
    return nullptr;
  }
  return type;
}

void D_DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  D_FreeMediaType(*type);
  win::CoTaskMemFree(type);
}

bool operator==(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  // Only the three GUIDs and the format bytes are compared. Sample size, the fixed-size flag and
  // pUnk are ignored, so two types differing only in lSampleSize compare equal.
  if (!IsEqualGUID(a.majortype, b.majortype) || !IsEqualGUID(a.subtype, b.subtype) ||
      !IsEqualGUID(a.formattype, b.formattype) || a.cbFormat != b.cbFormat) {
    return false;
  }
  return a.cbFormat == 0 || std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}

D_CMediaType::D_CMediaType() : AM_MEDIA_TYPE{} { InitMediaType(); }

// Starting from a zeroed struct means D_CopyMediaType overwrites nothing owned. Its result is
// ignored, so a copy whose allocation failed has no format block.
D_CMediaType::D_CMediaType(const AM_MEDIA_TYPE& type) : AM_MEDIA_TYPE{} { D_CopyMediaType(this, &type); }

D_CMediaType::D_CMediaType(const D_CMediaType& type) : AM_MEDIA_TYPE{} { D_CopyMediaType(this, &type); }

D_CMediaType& D_CMediaType::operator=(const AM_MEDIA_TYPE& type) {
  // Self-assignment is skipped because freeing first would destroy the format block before it
  // could be copied.
  if (&type != this) {
    D_FreeMediaType(*this);
    D_CopyMediaType(this, &type);
  }
  return *this;
}

D_CMediaType& D_CMediaType::operator=(const D_CMediaType& type) {
  return *this = static_cast<const AM_MEDIA_TYPE&>(type);
}

D_CMediaType::~D_CMediaType() { D_FreeMediaType(*this); }

void D_CMediaType::InitMediaType() {
  D_FreeMediaType(*this);
  static_cast<AM_MEDIA_TYPE&>(*this) = AM_MEDIA_TYPE{};
  // Fixed-size samples of 1 byte, as an empty type of the platform is.
  bFixedSizeSamples = 1;
  lSampleSize = 1;
}

bool D_CMediaType::IsValid() const { return !IsEqualGUID(majortype, GUID{}); }

bool D_CMediaType::MatchesPartial(const D_CMediaType* partial) const {
  const GUID none{};
  // Zero GUIDs in partial act as wildcards: a partial with only majortype set matches any subtype
  // and format. A set formattype demands the same format length and bytes.
  if (!IsEqualGUID(partial->majortype, none) && !IsEqualGUID(partial->majortype, majortype)) return false;
  if (!IsEqualGUID(partial->subtype, none) && !IsEqualGUID(partial->subtype, subtype)) return false;
  if (!IsEqualGUID(partial->formattype, none)) {
    if (!IsEqualGUID(partial->formattype, formattype) || partial->cbFormat != cbFormat) return false;
    if (cbFormat != 0 && std::memcmp(partial->pbFormat, pbFormat, cbFormat) != 0) return false;
  }
  return true;
}

BYTE* D_CMediaType::AllocFormatBuffer(ULONG bytes) {
  // A block of the same size is reused as it is. A new block is allocated before the old one is
  // freed, so on failure the old format stays intact and nullptr is returned.
  if (cbFormat == bytes && pbFormat) return pbFormat;
  BYTE* block = static_cast<BYTE*>(win::CoTaskMemAlloc(bytes));
  if (!block) return nullptr;
  if (pbFormat) win::CoTaskMemFree(pbFormat);
  pbFormat = block;
  cbFormat = bytes;
  return block;
}

HRESULT D_CMediaType::SetFormat(const BYTE* format, ULONG bytes) {
  if (!AllocFormatBuffer(bytes)) return E_OUTOFMEMORY;
  // format must supply bytes readable bytes.
  std::memcpy(pbFormat, format, bytes);
  return S_OK;
}
