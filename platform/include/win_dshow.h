// DirectShow ("quartz.dll" and its base classes): media types, samples, allocators, pins, filters, the filter
// graph and its control and event interfaces. Written for this project from what the library expects of them:
// each interface holds only the operations the library and its filters call, in Windows' order. Times
// (REFERENCE_TIME) are in 100-ns units.
#pragma once

#include "platform/include/win_com.h"
#include "platform/include/win_gdi.h"
#include "platform/include/windows_types.h"

using REFERENCE_TIME = LONGLONG;

// Media types follow the wave-format scheme: the four-character code or tag, then a fixed tail.
inline constexpr GUID MEDIATYPE_Audio{0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// Shares the tail of MEDIATYPE_Audio; only the first field tells the two apart.
inline constexpr GUID MEDIATYPE_Video{0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_PCM{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// The ids of this family differ only in the first field, so the tail must be copied exactly.
inline constexpr GUID MEDIATYPE_Stream{0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_MPEG1Audio{0xE436EB87, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// The formattype for a pbFormat that holds a wave format block; it differs from FORMAT_VideoInfo
// only in the first field's low byte.
inline constexpr GUID FORMAT_WaveFormatEx{0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
// A renderer that takes samples and discards them.
inline constexpr GUID CLSID_NullRenderer{0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
// Uncompressed video: the RGB subtypes, and the YUV subtypes named by their four-character codes.
inline constexpr GUID MEDIASUBTYPE_RGB8{0xE436EB7A, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// The RGB subtypes take consecutive first fields, from 0xE436EB7A for RGB8 to 0xE436EB7E for
// RGB32.
inline constexpr GUID MEDIASUBTYPE_RGB565{0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB555{0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB24{0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32{0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_YV12{0x32315659, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_NV12{0x3231564E, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_YUY2{0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_UYVY{0x59565955, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_YVYU{0x55595659, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_NV11{0x3131564E, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// The formattype for a pbFormat that holds a VIDEOINFOHEADER, whose size cbFormat gives.
inline constexpr GUID FORMAT_VideoInfo{0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
// Time formats of IMediaSeeking.
inline constexpr GUID TIME_FORMAT_FRAME{0x7B785570, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
// Both time formats share all fields but the low byte of the first.
inline constexpr GUID TIME_FORMAT_MEDIA_TIME{0x7B785574, 0x8C82, 0x11CF, {0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6}};
// Ids that only this platform's own components meet.
inline constexpr GUID MEDIASUBTYPE_WAVE{0x5A445301, 0x0001, 0x4453, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'D', 'S'}};
// Has the same first field as MEDIASUBTYPE_WAVE; the second field alone keeps the two apart.
inline constexpr GUID CLSID_FilterGraph{0x5A445301, 0x0002, 0x4453, {0x9B, 0x01, 'Z', 'A', 'R', 'V', 'D', 'S'}};
// The interface ids share every field but the second, which numbers them from 0x0001 to 0x0013 in
// the order they are declared here.
inline constexpr GUID IID_IPin{0x5A445302, 0x0001, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IEnumPins{0x5A445302, 0x0002, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IEnumMediaTypes{0x5A445302, 0x0003, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IEnumFilters{0x5A445302, 0x0004, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IMediaFilter{0x5A445302, 0x0005, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IBaseFilter{0x5A445302, 0x0006, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IMediaSample{0x5A445302, 0x0007, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IMediaSample2{0x5A445302, 0x0008, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IMemAllocator{0x5A445302, 0x0009, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IMemInputPin{0x5A445302, 0x000A, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IAsyncReader{0x5A445302, 0x000B, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IFilterGraph{0x5A445302, 0x000C, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IGraphBuilder{0x5A445302, 0x000D, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IMediaControl{0x5A445302, 0x000E, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IMediaEvent{0x5A445302, 0x000F, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IStream{0x5A445302, 0x0010, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IReferenceClock{0x5A445302, 0x0011, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IMediaSeeking{0x5A445302, 0x0012, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};
inline constexpr GUID IID_IBasicAudio{0x5A445302, 0x0013, 0x4453, {0x9B, 0x02, 'Z', 'A', 'R', 'V', 'D', 'S'}};

// Names only the in-process handler bit; CLSCTX_INPROC in the DirectMusic header sets it together
// with 0x1.
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;

// Failure codes have the high bit set, so FAILED() is true for each of them.
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
// A success code: FAILED() is false for it, so a caller that checks only for failure takes it as
// success; comparing with S_OK tells the two apart.
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = static_cast<HRESULT>(0x8004020Au);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = static_cast<HRESULT>(0x80040208u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = static_cast<HRESULT>(0x8004020Du);
inline constexpr HRESULT VFW_E_BADALIGN = static_cast<HRESULT>(0x8004020Eu);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = static_cast<HRESULT>(0x8004020Fu);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = static_cast<HRESULT>(0x80040210u);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = static_cast<HRESULT>(0x80040211u);
inline constexpr HRESULT VFW_E_SIZENOTSET = static_cast<HRESULT>(0x80040212u);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207u);
inline constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
inline constexpr HRESULT VFW_E_NOT_STOPPED = static_cast<HRESULT>(0x80040224u);
inline constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
inline constexpr HRESULT VFW_E_TIMEOUT = static_cast<HRESULT>(0x8004022Eu);
inline constexpr HRESULT VFW_E_START_TIME_AFTER_END = static_cast<HRESULT>(0x80040228u);
// GetTime's answer when the sample holds no start time; VFW_E_MEDIA_TIME_NOT_SET plays the same
// part for GetMediaTime.
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = static_cast<HRESULT>(0x80040249u);
inline constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = static_cast<HRESULT>(0x80040251u);
// A stream read that met the end of its data (the memory reader counts it as success).
inline constexpr HRESULT VFW_S_STREAM_END_READ = 0x00040000;

// Event codes of IMediaEvent.
inline constexpr long EC_COMPLETE = 1;
// The code WaitForCompletion reports when playback stopped on an error instead of reaching the end
// (EC_COMPLETE).
inline constexpr long EC_ERRORABORT = 3;

// formattype says how to read the cbFormat bytes at pbFormat; freeing a type frees pbFormat with
// the task allocator and releases pUnk when it is set.
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  // When set, every sample is lSampleSize bytes.
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;  // task memory
};

// The format block of FORMAT_VideoInfo; an 8-bit type's 256 palette entries follow it.
struct VIDEOINFOHEADER {
  // rcSource picks the part of the frame to use and rcTarget where it goes; empty rectangles stand
  // for the whole frame.
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  // Frame time in 100-ns units: 25 frames a second gives 10,000,000 / 25 = 400,000.
  REFERENCE_TIME AvgTimePerFrame;
  // Must stay the last member: the palette is read from the bytes after it, so an 8-bit type's
  // cbFormat is sizeof(VIDEOINFOHEADER) plus 256 four-byte entries, 1024 bytes more.
  BITMAPINFOHEADER bmiHeader;
};

// Passed to SetProperties as the request and filled in with what the allocator granted, which can
// differ; cbAlign is the buffer alignment and cbPrefix the bytes kept free before each buffer.
struct ALLOCATOR_PROPERTIES {
  long cBuffers;
  long cbBuffer;
  long cbAlign;
  long cbPrefix;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Sample property flags and the stream id of ordinary media data.
inline constexpr DWORD AM_SAMPLE_SPLICEPOINT = 0x1;
inline constexpr DWORD AM_SAMPLE_PREROLL = 0x2;
inline constexpr DWORD AM_SAMPLE_DATADISCONTINUITY = 0x4;
inline constexpr DWORD AM_SAMPLE_TYPECHANGED = 0x8;
// tStart is valid only with this flag, and tStop only with AM_SAMPLE_STOPVALID.
inline constexpr DWORD AM_SAMPLE_TIMEVALID = 0x10;
inline constexpr DWORD AM_SAMPLE_STOPVALID = 0x100;
inline constexpr DWORD AM_STREAM_MEDIA = 0;

// GetProperties and SetProperties move the first cbData bytes of this structure; lActual is the
// count of valid bytes within the cbBuffer bytes at pbBuffer.
struct AM_SAMPLE2_PROPERTIES {
  DWORD cbData;
  DWORD dwTypeSpecificFlags;
  DWORD dwSampleFlags;
  LONG lActual;
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  DWORD dwStreamId;
  AM_MEDIA_TYPE* pMediaType;
  BYTE* pbBuffer;
  LONG cbBuffer;
};

struct IBaseFilter;
struct IFilterGraph;
// No methods are declared: the clock is only passed along, through SetSyncSource and
// GetSyncSource.
struct IReferenceClock : IUnknown {};

// The caller must Release pFilter; achName holds at most 127 characters and a terminating zero.
struct PIN_INFO {
  IBaseFilter* pFilter;  // with a reference added
  PIN_DIRECTION dir;
  char16_t achName[128];
};

// The caller must Release pGraph, which is null for a filter that is in no graph.
struct FILTER_INFO {
  char16_t achName[128];
  IFilterGraph* pGraph;  // with a reference added
};

// Next writes up to count types and sets fetched to the number written; the enumerator allocates
// each type and the caller frees it.
struct IEnumMediaTypes : IUnknown {
  virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMediaTypes** copy) = 0;
};

// Connect is called on the output pin, which offers a type to the input pin through
// ReceiveConnection; a null or partly set type lets the pins pick one.
struct IPin : IUnknown {
  virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT Disconnect() = 0;
  // Adds a reference to the peer it returns, or fails with VFW_E_NOT_CONNECTED.
  virtual HRESULT ConnectedTo(IPin** pin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
  virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
  // EndOfStream, the flush pair and NewSegment are passed downstream in stream order; BeginFlush
  // must come before its EndFlush.
  virtual HRESULT EndOfStream() = 0;
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

struct IEnumPins : IUnknown {
  virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumPins** copy) = 0;
};

struct IMediaFilter : IUnknown {
  virtual HRESULT GetClassID(GUID* classId) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  // start is the clock time at which stream time zero falls.
  virtual HRESULT Run(REFERENCE_TIME start) = 0;
  // Waits up to milliseconds for a state change that is under way to finish.
  virtual HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) = 0;
  virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
  virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
};

// Each interface here is read as a table of virtual slots in declaration order, following its
// base's slots; inserting, dropping or reordering a method moves every later slot.
struct IBaseFilter : IMediaFilter {
  virtual HRESULT EnumPins(IEnumPins** pins) = 0;
  virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
  // The graph calls this on AddFilter with itself and a name, and with null on removal.
  virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
};

struct IEnumFilters : IUnknown {
  virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFilters** copy) = 0;
};

// GetSize is the buffer's capacity and GetActualDataLength the part of it that holds data; the Is
// methods answer S_OK for yes and S_FALSE for no.
struct IMediaSample : IUnknown {
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  virtual long GetSize() = 0;
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  virtual HRESULT IsSyncPoint() = 0;
  virtual HRESULT SetSyncPoint(BOOL flag) = 0;
  virtual HRESULT IsPreroll() = 0;
  virtual HRESULT SetPreroll(BOOL flag) = 0;
  virtual long GetActualDataLength() = 0;
  virtual HRESULT SetActualDataLength(long length) = 0;
  virtual HRESULT GetMediaType(AM_MEDIA_TYPE** type) = 0;
  virtual HRESULT SetMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT IsDiscontinuity() = 0;
  virtual HRESULT SetDiscontinuity(BOOL flag) = 0;
  virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;
  virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;
};

struct IMediaSample2 : IMediaSample {
  // bytes is how much of an AM_SAMPLE2_PROPERTIES to copy, counted from its start.
  virtual HRESULT GetProperties(DWORD bytes, BYTE* properties) = 0;
  virtual HRESULT SetProperties(DWORD bytes, const BYTE* properties) = 0;
};

// Calls come in order: SetProperties, Commit, then GetBuffer and ReleaseBuffer for each sample,
// then Decommit. VFW_E_SIZENOTSET answers a Commit before SetProperties, VFW_E_NOT_COMMITTED a
// GetBuffer before Commit, and VFW_E_ALREADY_COMMITTED a SetProperties after it.
struct IMemAllocator : IUnknown {
  virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
  virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT Decommit() = 0;
  // May block until a sample is free.
  virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) = 0;
  virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
};

// The upstream pin asks GetAllocator for the input's allocator, tells its choice through
// NotifyAllocator, then hands each filled sample to Receive; ReceiveCanBlock answers S_OK if
// Receive may block.
struct IMemInputPin : IUnknown {
  virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
  virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
  virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) = 0;
  virtual HRESULT Receive(IMediaSample* sample) = 0;
  virtual HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) = 0;
  virtual HRESULT ReceiveCanBlock() = 0;
};

// The asynchronous-reader interface of a pull source, named as the library names it.
struct D_IAsyncReader : IUnknown {
  virtual HRESULT RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                   IMemAllocator** actual) = 0;
  virtual HRESULT Request(IMediaSample* sample, DWORD_PTR user) = 0;
  virtual HRESULT WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) = 0;
  virtual HRESULT SyncReadAligned(IMediaSample* sample) = 0;
  virtual HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) = 0;
  // total is the stream's full length and available how much of it can be read now.
  virtual HRESULT Length(LONGLONG* total, LONGLONG* available) = 0;
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
};

struct IFilterGraph : IUnknown {
  virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
  virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
  // Connects the two pins as they are, with no filter placed between them.
  virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT Disconnect(IPin* pin) = 0;
};

struct IGraphBuilder : IFilterGraph {
  // Intelligent connect: may put converting filters between the two pins.
  virtual HRESULT Connect(IPin* out, IPin* in) = 0;
  // Builds the rest of the graph downstream of an output pin.
  virtual HRESULT Render(IPin* out) = 0;
  // Builds the graph that plays the file, ending in the renderers already in the graph where they fit.
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};

using OAFilterState = long;

// Changes the state of every filter in the graph.
struct IMediaControl : IUnknown {
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // S_OK with the state, or VFW_S_STATE_INTERMEDIATE while a change is still under way after the time-out.
  virtual HRESULT GetState(long timeoutMilliseconds, OAFilterState* state) = 0;
};

// Positions of IMediaSeeking::SetPositions.
inline constexpr DWORD AM_SEEKING_NoPositioning = 0;
inline constexpr DWORD AM_SEEKING_AbsolutePositioning = 1;
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;

// Positions are in the current time format: 100-ns units (TIME_FORMAT_MEDIA_TIME) or frames (TIME_FORMAT_FRAME).
struct IMediaSeeking : IUnknown {
  virtual HRESULT SetTimeFormat(const GUID* format) = 0;
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
  // Each position takes its own flags, and AM_SEEKING_NoPositioning leaves that position as it is.
  // To seek to 2 s in media time: current = 20,000,000 with AM_SEEKING_AbsolutePositioning, and
  // stop with NoPositioning.
  virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
  // 1.0 is normal speed and 2.0 twice as fast.
  virtual HRESULT SetRate(double rate) = 0;
};

struct IBasicAudio : IUnknown {
  // 1/100 dB: -10000 (silent) to 0 (full).
  virtual HRESULT put_Volume(long volume) = 0;
};

struct IMediaEvent : IUnknown {
  // S_OK with the event code, or E_ABORT when the time-out (milliseconds) ran out.
  virtual HRESULT WaitForCompletion(long timeout, long* eventCode) = 0;
};

// The part of a COM stream the WAV writer writes its header through.
inline constexpr DWORD STREAM_SEEK_SET = 0;
// Seek moves by move from origin and, when position is not null, stores the new offset there.
struct IStream : IUnknown {
  virtual HRESULT Read(void* buffer, ULONG bytes, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) = 0;
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULONGLONG* position) = 0;
};
