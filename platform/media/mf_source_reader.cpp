// "Mfreadwrite.dll": a source reader of the first audio stream, on libavformat, libavcodec and libswresample.
// It reads its byte stream only through BeginRead and EndRead (waiting for the callback), so that a byte stream
// with a worker thread runs it, and seeks it through Seek. Output: 16-bit PCM at the source's rate and channels;
// times in 100-ns units, rounded up so that a time converted back to sample frames gives the frame exactly.
#include "platform/include/platform_modules.h"
#include "platform/include/win_media_foundation.h"
#include "platform/media/ffmpeg_decode.h"
#include "platform/media/mf_memory_sample.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;  // 100-ns units
constexpr int kIoBufferBytes = 32768;

// Waits for one asynchronous read of the byte stream.
class ReadWaiter final : public IMFAsyncCallback {
 public:
  HRESULT QueryInterface(const GUID& id, void** object) override {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (!IsEqualGUID(id, IID_IMFAsyncCallback)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IMFAsyncCallback*>(this);
    return S_OK;
  }
  // Lives inside its reader: the count only guards against early release by a caller.
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override { return --references_; }
  HRESULT GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
  HRESULT Invoke(IMFAsyncResult* result) override {
    std::lock_guard<std::mutex> g(lock_);
    done_ = result;
    wake_.notify_all();
    return S_OK;
  }
  IMFAsyncResult* Wait() {
    std::unique_lock<std::mutex> g(lock_);
    wake_.wait(g, [this] { return done_ != nullptr; });
    IMFAsyncResult* r = done_;
    done_ = nullptr;
    return r;
  }

 private:
  std::atomic<ULONG> references_{1};
  std::mutex lock_;
  std::condition_variable wake_;
  IMFAsyncResult* done_ = nullptr;
};

class SourceReader final : public IMFSourceReader {
 public:
  explicit SourceReader(IMFByteStream* stream) : stream_(stream) { stream_->AddRef(); }

  bool Open() {
    // Damaged input is an answer here, not news: FFmpeg's own log stays quiet.
    av_log_set_level(AV_LOG_QUIET);
    ioBuffer_ = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (!ioBuffer_) return false;
    io_ = avio_alloc_context(ioBuffer_, kIoBufferBytes, 0, this, &SourceReader::ReadPacket, nullptr, &SourceReader::SeekBytes);
    if (!io_) {
      av_free(ioBuffer_);
      return false;
    }
    format_ = avformat_alloc_context();
    if (!format_) return false;
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) return false;  // frees format_ on failure
    streamIndex_ = OpenBestStreamDecoder(format_, AVMEDIA_TYPE_AUDIO, 0, &codec_);
    if (streamIndex_ < 0) return false;
    channels_ = codec_->ch_layout.nb_channels;
    rate_ = codec_->sample_rate;
    if (channels_ <= 0 || channels_ > 8 || rate_ <= 0) return false;
    if (!BuildResampler(codec_->ch_layout, codec_->sample_fmt, rate_)) return false;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    return packet_ && frame_;
  }

  HRESULT QueryInterface(const GUID& id, void** object) override {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (!IsEqualGUID(id, IID_IMFSourceReader)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IMFSourceReader*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT SetStreamSelection(DWORD stream, BOOL selected) override {
    if (!IsAudioStream(stream)) return MF_E_INVALIDSTREAMNUMBER;
    selected_ = selected != 0;
    return S_OK;
  }

  HRESULT GetCurrentMediaType(DWORD stream, IMFMediaType** type) override {
    if (!type) return E_POINTER;
    *type = nullptr;
    if (!IsAudioStream(stream)) return MF_E_INVALIDSTREAMNUMBER;
    IMFMediaType* t = nullptr;
    HRESULT r = win::MFCreateMediaType(&t);
    if (FAILED(r)) return r;
    const UINT blockAlign = static_cast<UINT>(channels_ * 2);
    t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    t->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
    t->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, static_cast<UINT>(channels_));
    t->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, static_cast<UINT>(rate_));
    t->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    t->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, blockAlign);
    t->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, blockAlign * static_cast<UINT>(rate_));
    *type = t;
    return S_OK;
  }

  HRESULT SetCurrentMediaType(DWORD stream, DWORD*, IMFMediaType* type) override {
    if (!IsAudioStream(stream)) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_INVALIDARG;
    GUID major{}, subtype{};
    if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || !IsEqualGUID(major, MFMediaType_Audio)) return MF_E_INVALIDMEDIATYPE;
    // Only PCM out; the source's own rate and channels whatever the partial type asks.
    if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || !IsEqualGUID(subtype, MFAudioFormat_PCM)) return MF_E_INVALIDMEDIATYPE;
    return S_OK;
  }

  HRESULT SetCurrentPosition(const GUID& timeFormat, const PROPVARIANT& position) override {
    if (!IsEqualGUID(timeFormat, GUID_NULL) || position.vt != VT_I8) return E_INVALIDARG;
    AVStream* st = format_->streams[streamIndex_];
    const int64_t target = av_rescale_q(position.hVal, AVRational{1, static_cast<int>(kUnitsPerSecond)}, st->time_base);
    // Backwards: the first packet starts at or before the target; the caller drops what lies before it.
    const int r = av_seek_frame(format_, streamIndex_, target, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec_);
    if (resampler_) swr_init(resampler_);
    decode_ = FfmpegDecodeState{};
    nextTime_ = AV_NOPTS_VALUE;
    return r < 0 ? E_FAIL : S_OK;
  }

  HRESULT ReadSample(DWORD stream, DWORD, DWORD* actualStream, DWORD* streamFlags, LONGLONG* timestamp,
                     IMFSample** sample) override {
    if (!IsAudioStream(stream)) return MF_E_INVALIDSTREAMNUMBER;
    if (actualStream) *actualStream = 0;
    if (streamFlags) *streamFlags = 0;
    if (sample) *sample = nullptr;
    if (!selected_ || !sample) return E_INVALIDARG;
    std::vector<BYTE> pcm;
    int64_t time = 0;
    if (!NextFrame(pcm, time)) {
      if (streamFlags) *streamFlags = MF_SOURCE_READERF_ENDOFSTREAM;
      return S_OK;
    }
    if (timestamp) *timestamp = time;
    *sample = MakeMemorySample(std::move(pcm), time);
    return *sample ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT GetPresentationAttribute(DWORD stream, const GUID& key, PROPVARIANT* value) override {
    if (stream != MF_SOURCE_READER_MEDIASOURCE || !value) return E_INVALIDARG;
    if (!IsEqualGUID(key, MF_PD_DURATION)) return MF_E_ATTRIBUTENOTFOUND;
    AVStream* st = format_->streams[streamIndex_];
    int64_t duration = 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
      duration = av_rescale_q_rnd(st->duration, st->time_base, AVRational{1, static_cast<int>(kUnitsPerSecond)},
                                  static_cast<AVRounding>(AV_ROUND_UP));
    } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
      duration = av_rescale(format_->duration, kUnitsPerSecond, AV_TIME_BASE);
    }
    value->vt = VT_UI8;
    value->uhVal = static_cast<ULONGLONG>(duration);
    return S_OK;
  }

 private:

  ~SourceReader() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    swr_free(&resampler_);
    av_channel_layout_uninit(&inLayout_);
    avcodec_free_context(&codec_);
    if (format_) avformat_close_input(&format_);
    if (io_) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
    stream_->Release();
  }

  static bool IsAudioStream(DWORD stream) { return stream == MF_SOURCE_READER_FIRST_AUDIO_STREAM || stream == 0; }

  static int ReadPacket(void* opaque, uint8_t* buffer, int bytes) {
    auto* self = static_cast<SourceReader*>(opaque);
    if (FAILED(self->stream_->BeginRead(buffer, static_cast<ULONG>(bytes), &self->waiter_, nullptr))) return AVERROR(EIO);
    IMFAsyncResult* result = self->waiter_.Wait();
    ULONG read = 0;
    if (FAILED(self->stream_->EndRead(result, &read))) return AVERROR(EIO);
    return read == 0 ? AVERROR_EOF : static_cast<int>(read);
  }

  static int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<SourceReader*>(opaque);
    if (whence & AVSEEK_SIZE) {
      QWORD length = 0;
      return SUCCEEDED(self->stream_->GetLength(&length)) ? static_cast<int64_t>(length) : -1;
    }
    whence &= ~AVSEEK_FORCE;
    QWORD position = 0;
    HRESULT r = E_FAIL;
    if (whence == SEEK_SET) r = self->stream_->Seek(msoBegin, offset, 0, &position);
    else if (whence == SEEK_CUR) r = self->stream_->Seek(msoCurrent, offset, 0, &position);
    else if (whence == SEEK_END) {
      QWORD length = 0;
      if (SUCCEEDED(self->stream_->GetLength(&length))) r = self->stream_->Seek(msoBegin, static_cast<LONGLONG>(length) + offset, 0, &position);
    }
    return SUCCEEDED(r) ? static_cast<int64_t>(position) : -1;
  }

  // The next decoded frame as 16-bit PCM with its start time; false at the end of the data.
  bool NextFrame(std::vector<BYTE>& pcm, int64_t& time) {
    while (ReceiveNextFrame(format_, codec_, streamIndex_, packet_, frame_, decode_)) {
      ConvertFrame(pcm, time);
      av_frame_unref(frame_);
      if (!pcm.empty()) return true;
    }
    return false;
  }

  // The resampler from the given input side to the output promised at the open (16-bit, channels_, rate_).
  bool BuildResampler(const AVChannelLayout& inLayout, int inFormat, int inRate) {
    swr_free(&resampler_);
    av_channel_layout_uninit(&inLayout_);
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels_);
    if (av_channel_layout_copy(&inLayout_, &inLayout) < 0 ||
        swr_alloc_set_opts2(&resampler_, &outLayout, AV_SAMPLE_FMT_S16, rate_, &inLayout_,
                            static_cast<AVSampleFormat>(inFormat), inRate, 0, nullptr) < 0 ||
        swr_init(resampler_) < 0) {
      swr_free(&resampler_);
      av_channel_layout_uninit(&inLayout_);
      return false;
    }
    inFormat_ = inFormat;
    inRate_ = inRate;
    return true;
  }

  // A stream may change its channels, sample format or rate between frames (an MPEG stream that turns from
  // stereo to mono): the resampler's input side follows the frame, its output stays as opened. What the old
  // input side still holds is drained first, so no samples are lost at the change.
  bool FollowFrameFormat(std::vector<BYTE>& pcm) {
    if (resampler_ && frame_->format == inFormat_ && frame_->sample_rate == inRate_ &&
        av_channel_layout_compare(&frame_->ch_layout, &inLayout_) == 0) {
      return true;
    }
    if (frame_->ch_layout.nb_channels <= 0 || frame_->ch_layout.nb_channels > 8 || frame_->sample_rate <= 0 ||
        frame_->format < 0) {
      return false;
    }
    if (resampler_) {
      const int64_t held = swr_get_delay(resampler_, rate_);
      if (held > 0 && held <= (1 << 20)) {
        const size_t from = pcm.size();
        pcm.resize(from + static_cast<size_t>(held) * channels_ * 2);
        uint8_t* out = pcm.data() + from;
        const int made = swr_convert(resampler_, &out, static_cast<int>(held), nullptr, 0);
        pcm.resize(from + (made > 0 ? static_cast<size_t>(made) * channels_ * 2 : 0));
      }
    }
    return BuildResampler(frame_->ch_layout, frame_->format, frame_->sample_rate);
  }

  void ConvertFrame(std::vector<BYTE>& pcm, int64_t& time) {
    // A frame the resampler cannot take is dropped, as a frame that fails to decode would be.
    if (!FollowFrameFormat(pcm)) {
      pcm.clear();
      return;
    }
    AVStream* st = format_->streams[streamIndex_];
    const size_t frameBytes = static_cast<size_t>(channels_) * 2;
    // Drained at a format change: they continue the previous output, before this frame's own.
    const int64_t drained = static_cast<int64_t>(pcm.size() / frameBytes);
    const int64_t pts = frame_->best_effort_timestamp;
    // Frame position in sample frames: from the time stamp, else following the previous frame.
    int64_t frames = nextTime_ == AV_NOPTS_VALUE ? 0 : nextTime_;
    if (pts != AV_NOPTS_VALUE) frames = av_rescale_q(pts, st->time_base, AVRational{1, rate_}) - drained;
    const int capacity = swr_get_out_samples(resampler_, frame_->nb_samples);
    int made = 0;
    if (capacity > 0) {
      pcm.resize(pcm.size() + static_cast<size_t>(capacity) * frameBytes);
      uint8_t* out = pcm.data() + drained * frameBytes;
      made = swr_convert(resampler_, &out, capacity, const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
      if (made < 0) made = 0;
    }
    pcm.resize(static_cast<size_t>(drained + made) * frameBytes);
    nextTime_ = frames + drained + made;
    // Rounded up: time × rate ÷ 10^7, rounded down, gives the frame again.
    const int64_t scaled = frames * kUnitsPerSecond;
    time = scaled >= 0 ? (scaled + rate_ - 1) / rate_ : -((-scaled) / rate_);
  }


  std::atomic<ULONG> references_{1};
  IMFByteStream* stream_;
  ReadWaiter waiter_;
  uint8_t* ioBuffer_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  SwrContext* resampler_ = nullptr;
  // The resampler's input side, which follows the decoded frames.
  AVChannelLayout inLayout_{};
  int inFormat_ = -1;
  int inRate_ = 0;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int streamIndex_ = -1;
  int channels_ = 0;
  int rate_ = 0;
  bool selected_ = true;
  FfmpegDecodeState decode_;
  int64_t nextTime_ = AV_NOPTS_VALUE;
};

}  // namespace

namespace win {

HRESULT MFCreateSourceReaderFromByteStream(IMFByteStream* stream, IMFAttributes*, IMFSourceReader** reader) {
  if (!stream || !reader) return E_INVALIDARG;
  *reader = nullptr;
  auto* r = new (std::nothrow) SourceReader(stream);
  if (!r) return E_OUTOFMEMORY;
  if (!r->Open()) {
    r->Release();
    return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
  }
  *reader = r;
  return S_OK;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(MfreadwriteReaderExports, PLATFORM_EXPORT_FN(MFCreateSourceReaderFromByteStream),
                        PLATFORM_EXPORT_FN(MFCreateSourceReaderFromURL));
