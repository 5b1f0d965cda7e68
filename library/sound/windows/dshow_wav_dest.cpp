// The WAV writer filter.
#include "library/sound/windows/dshow_wav_dest.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// The table names one filter, "WAV Dest", with its class id; the count beside it must match the
// array's length.
const D_FILTER_TEMPLATE D_FilterTemplates[] = {{u"WAV Dest", &CLSID_D_CWavDestFilter}};
const int D_FilterTemplateCount = 1;

namespace {

// Copies exactly four characters with no terminator and moves the cursor past them, so every tag
// passed in must be four characters long, as "fmt " is.
void PutTag(BYTE*& p, const char* tag) {
  std::memcpy(p, tag, 4);
  p += 4;
}

// Writes least significant byte first, as RIFF sizes need: 0x00012345 becomes 45 23 01 00.
void PutLe32(BYTE*& p, uint32_t v) {
  for (int i = 0; i < 4; ++i) *p++ = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

D_CWavDestOutputPin::D_CWavDestOutputPin(D_CWavDestFilter* filter, HRESULT* result)
    : D_CTransformOutputPin(filter, filter->FilterLock(), u"Out") {
  if (result) *result = S_OK;
}

// Builds the enumerator from the pin alone, so the single stream/WAVE type is offered even before
// the input is connected.
HRESULT D_CWavDestOutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  // Offers its one type even before the input is connected.
  *types = new (std::nothrow) D_CEnumMediaTypes(this);
  return *types ? S_OK : E_OUTOFMEMORY;
}

// Only a stream of major type Stream and subtype WAVE is accepted; any other type gets S_FALSE.
HRESULT D_CWavDestOutputPin::CheckMediaType(const D_CMediaType* type) {
  return IsEqualGUID(type->majortype, MEDIATYPE_Stream) && IsEqualGUID(type->subtype, MEDIASUBTYPE_WAVE) ? S_OK
                                                                                                        : S_FALSE;
}

// Reports E_OUTOFMEMORY when either pin could not be allocated; no other failure is reported.
D_CWavDestFilter::D_CWavDestFilter(IUnknown* outer, HRESULT* result)
    : D_CTransformFilter(u"WAV Dest", outer, CLSID_D_CWavDestFilter) {
  D_CWavDestFilter::MakePins();
  if (result) *result = input_ && output_ ? S_OK : E_OUTOFMEMORY;
}

// Makes only the pins that are missing, so calling it again keeps pins that already exist.
void D_CWavDestFilter::MakePins() {
  if (!input_) input_ = new (std::nothrow) D_CTransformInputPin(this, &filterLock_, u"In");
  if (!output_) output_ = new (std::nothrow) D_CWavDestOutputPin(this, nullptr);
}

// The input is judged by its format type alone: any WAVEFORMATEX block passes, whatever its
// encoding.
HRESULT D_CWavDestFilter::CheckInputType(const D_CMediaType* type) {
  return IsEqualGUID(type->formattype, FORMAT_WaveFormatEx) ? S_OK : S_FALSE;
}

HRESULT D_CWavDestFilter::CheckTransform(const D_CMediaType* in, const D_CMediaType* out) {
  if (CheckInputType(in) != S_OK) return S_FALSE;
  return static_cast<D_CWavDestOutputPin*>(output_)->CheckMediaType(out);
}

HRESULT D_CWavDestFilter::GetMediaType(int position, D_CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  type->InitMediaType();
  type->majortype = MEDIATYPE_Stream;
  type->subtype = MEDIASUBTYPE_WAVE;
  return S_OK;
}

// Asks for one output buffer as large as the upstream allocator's buffers, so every input sample
// fits. It fails when there is no upstream allocator, or when the allocator grants less.
HRESULT D_CWavDestFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) {
  ALLOCATOR_PROPERTIES upstream{};
  IMemAllocator* in = input_->PeekAllocator();
  if (!in || FAILED(in->GetProperties(&upstream))) return E_FAIL;
  ALLOCATOR_PROPERTIES wanted{1, upstream.cbBuffer, 1, 0};
  ALLOCATOR_PROPERTIES actual{};
  const HRESULT r = allocator->SetProperties(&wanted, &actual);
  if (FAILED(r)) return r;
  return actual.cbBuffer < wanted.cbBuffer ? E_FAIL : S_OK;
}

// 28 is the fixed header bytes: RIFF tag and size (8), "WAVE" (4), "fmt " tag and size (8), "data"
// tag and size (8). A 16-byte PCM format gives a 44-byte header.
HRESULT D_CWavDestFilter::StartStreaming() {
  bytesWritten_ = 0;
  headerSize_ = input_->CurrentMediaType().cbFormat + 28;
  return S_OK;
}

HRESULT D_CWavDestFilter::Transform(IMediaSample* in, IMediaSample* out) {
  BYTE* from = nullptr;
  BYTE* to = nullptr;
  in->GetPointer(&from);
  out->GetPointer(&to);
  const long length = in->GetActualDataLength();
  if (length > out->GetSize()) return E_FAIL;
  if (length > 0) std::memcpy(to, from, static_cast<size_t>(length));
  out->SetActualDataLength(length);
  LONGLONG mediaStart = 0;
  LONGLONG mediaStop = 0;
  if (in->GetMediaTime(&mediaStart, &mediaStop) == S_OK) out->SetMediaTime(&mediaStart, &mediaStop);
  AM_MEDIA_TYPE* type = nullptr;
  if (in->GetMediaType(&type) == S_OK) {
    out->SetMediaType(type);
    D_DeleteMediaType(type);
  }
  // The output's times are the file positions the bytes go to.
  const uint64_t position = static_cast<uint64_t>(headerSize_) + bytesWritten_;
  // RIFF sizes are 32-bit fields. With a 44-byte header and 1000 bytes written, the next sample
  // starts at time 1044 and stops at 1044 plus its length.
  if (position + static_cast<uint64_t>(length) > 0xFFFFFFFFull) return E_FAIL;
  REFERENCE_TIME start = static_cast<REFERENCE_TIME>(position);
  REFERENCE_TIME stop = start + length;
  out->SetTime(&start, &stop);
  bytesWritten_ += static_cast<uint32_t>(length);
  return S_OK;
}

// A failed sample is taken back out of the count, so the header written at the end does not
// include it.
HRESULT D_CWavDestFilter::Receive(IMediaSample* sample) {
  const uint32_t before = bytesWritten_;
  const HRESULT r = D_CTransformFilter::Receive(sample);
  if (FAILED(r)) bytesWritten_ = before;
  return r;
}

// Runs after all data has passed. It seeks the downstream IStream to 0 and writes the header over
// the space reserved there, using the final counts. It succeeds without writing when the output is
// unconnected.
HRESULT D_CWavDestFilter::StopStreaming() {
  IPin* downstream = output_->GetConnected();
  if (!downstream) return S_OK;
  IStream* stream = nullptr;
  if (FAILED(downstream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)))) return E_FAIL;
  const D_CMediaType& format = input_->CurrentMediaType();
  std::vector<BYTE> header(headerSize_);
  BYTE* p = header.data();
  PutTag(p, "RIFF");
  // The RIFF size excludes its own 8 bytes: with 1000 data bytes and a 44-byte header it is 1036.
  PutLe32(p, bytesWritten_ + headerSize_ - 8);
  PutTag(p, "WAVE");
  PutTag(p, "fmt ");
  PutLe32(p, format.cbFormat);
  if (format.cbFormat != 0) std::memcpy(p, format.pbFormat, format.cbFormat);
  p += format.cbFormat;
  PutTag(p, "data");
  PutLe32(p, bytesWritten_);
  LARGE_INTEGER zero{};
  HRESULT r = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  if (SUCCEEDED(r)) r = stream->Write(header.data(), static_cast<ULONG>(header.size()), nullptr);
  stream->Release();
  return r;
}
