// "Mfreadwrite.dll": the source reader of a file's first video stream, on libavformat, libavcodec and
// libswscale. It hands out IYUV samples laid out as the Windows reader lays out most decoders' frames (strides
// and rows rounded up), with time stamps in 100-ns units counted from the stream's start. A seek lands on the
// keyframe at or before the position, so that the samples before the wanted one come again and the player
// decodes forward to it, as on Windows. MPEG-1 and MPEG-2 video in a program stream is timed by its pictures'
// own order instead of the stream's time stamps.
#include "platform/include/win_media_foundation.h"
#include "platform/kernel/file_object.h"
#include "platform/kernel/utf_convert.h"
#include "platform/media/ffmpeg_decode.h"
#include "platform/media/mf_memory_sample.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;  // 100-ns units
const AVRational kUnits{1, static_cast<int>(kUnitsPerSecond)};

int RoundUp(int value, int step) { return (value + step - 1) / step * step; }

// What an MPEG-1 or MPEG-2 video packet (one coded picture with the headers before it) says of its picture.
struct MpegPicture {
  bool found = false;         // it holds a picture header
  bool group = false;         // a group of pictures begins with it
  int temporalReference = 0;  // the picture's place in showing order, counted from its group's first
  int type = 0;               // 1 I, 2 P, 3 B
};

MpegPicture ReadMpegPicture(const uint8_t* data, int size) {
  MpegPicture picture;
  for (int i = 0; data != nullptr && i + 5 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    if (data[i + 3] == 0xB8) picture.group = true;
    if (data[i + 3] != 0x00) continue;
    picture.found = true;
    picture.temporalReference = (data[i + 4] << 2) | (data[i + 5] >> 6);
    picture.type = (data[i + 5] >> 3) & 7;
    break;
  }
  return picture;
}

class VideoReader final : public IMFSourceReader {
 public:
  bool Open(const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);
    // A movie is a file of the game in one of the containers of movies (those Windows' reader reads, and Ogg): no
    // playlist (a live one is read again and again for new parts, and the open never ended), no image sequence,
    // nothing fetched from the network or read from a pipe; whatever the file refers to is opened as a file too.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "mov,asf,avi,mpeg,mpegts,matroska,ogg", 0);
    const int opened = avformat_open_input(&format_, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return false;
    streamIndex_ = OpenBestStreamDecoder(format_, AVMEDIA_TYPE_VIDEO, 1, &codec_);
    if (streamIndex_ < 0) return false;
    AVStream* st = format_->streams[streamIndex_];
    width_ = codec_->width;
    height_ = codec_->height;
    if (width_ <= 0 || height_ <= 0 || width_ > 16384 || height_ > 16384) return false;
    // The average rate, else the real one; a stream that gives neither has no frame rate (0/1).
    rate_ = st->avg_frame_rate;
    if (rate_.num <= 0 || rate_.den <= 0) rate_ = st->r_frame_rate;
    if (rate_.num <= 0 || rate_.den <= 0) rate_ = AVRational{0, 1};
    aspect_ = st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : codec_->sample_aspect_ratio;
    if (aspect_.num <= 0 || aspect_.den <= 0) aspect_ = AVRational{1, 1};
    startTime_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!packet_ || !frame_) return false;
    if (format_->duration_estimation_method == AVFMT_DURATION_FROM_PTS) measuredEnd_ = MeasureEnd();
    return true;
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

  HRESULT SetStreamSelection(DWORD stream, BOOL) override {
    return IsVideoStream(stream) ? S_OK : MF_E_INVALIDSTREAMNUMBER;
  }

  HRESULT GetCurrentMediaType(DWORD stream, IMFMediaType** type) override {
    if (!type) return E_POINTER;
    *type = nullptr;
    if (!IsVideoStream(stream)) return MF_E_INVALIDSTREAMNUMBER;
    IMFMediaType* t = nullptr;
    const HRESULT r = win::MFCreateMediaType(&t);
    if (FAILED(r)) return r;
    t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    if (outputSet_) t->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_IYUV);
    t->SetUINT64(MF_MT_FRAME_SIZE, Pair(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_)));
    t->SetUINT64(MF_MT_FRAME_RATE, Pair(static_cast<uint32_t>(rate_.num), static_cast<uint32_t>(rate_.den)));
    t->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, Pair(static_cast<uint32_t>(aspect_.num), static_cast<uint32_t>(aspect_.den)));
    *type = t;
    return S_OK;
  }

  HRESULT SetCurrentMediaType(DWORD stream, DWORD*, IMFMediaType* type) override {
    if (!IsVideoStream(stream)) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_INVALIDARG;
    GUID major{}, subtype{};
    if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || !IsEqualGUID(major, MFMediaType_Video)) return MF_E_INVALIDMEDIATYPE;
    if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || !IsEqualGUID(subtype, MFVideoFormat_IYUV)) return MF_E_INVALIDMEDIATYPE;
    QWORD size = 0;
    // The frames keep their size: a type asking for another one is refused rather than scaled.
    if (SUCCEEDED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)) &&
        size != Pair(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_))) {
      return MF_E_INVALIDMEDIATYPE;
    }
    outputSet_ = true;
    return S_OK;
  }

  HRESULT SetCurrentPosition(const GUID& timeFormat, const PROPVARIANT& position) override {
    if (!IsEqualGUID(timeFormat, GUID_NULL) || position.vt != VT_I8 || position.hVal < 0) return E_INVALIDARG;
    if (pictureOrder_) return SeekByPictureOrder(position.hVal);
    AVStream* st = format_->streams[streamIndex_];
    const int64_t target = av_rescale_q(position.hVal, kUnits, st->time_base) + startTime_;
    // Containers without an index (MPEG program streams) find a position by their time stamps and can land past
    // the keyframe before the target: the first picture decoded then lies after it (or none comes at all), and
    // the pictures up to the target would never come. Such a landing is tried again from further back (a second, then twice as far
    // each time), and last from the file's first byte.
    const int64_t second = av_rescale_q(kUnitsPerSecond, kUnits, st->time_base);
    int64_t back = 0;
    for (;;) {
      const int64_t at = target - back;
      const bool fromStart = at <= startTime_;
      int r = av_seek_frame(format_, streamIndex_, fromStart ? startTime_ : at, AVSEEK_FLAG_BACKWARD);
      if (r < 0 && fromStart) r = av_seek_frame(format_, streamIndex_, 0, AVSEEK_FLAG_BYTE);
      avcodec_flush_buffers(codec_);
      decode_ = FfmpegDecodeState{};
      av_frame_unref(frame_);
      pending_ = false;
      lastTime_ = AV_NOPTS_VALUE;
      if (r < 0) return E_FAIL;
      // The first picture waits for the next ReadSample.
      pending_ = NextFrame();
      if (pending_ && FrameTime() <= target) return S_OK;
      // Nothing decoded (the landing was past the last picture), or a later picture: from further back.
      if (fromStart && !pending_) return S_OK;
      if (fromStart) {
        // Even the start gives a later picture: read from the first byte, the earliest the file can give.
        av_frame_unref(frame_);
        pending_ = false;
        if (av_seek_frame(format_, streamIndex_, 0, AVSEEK_FLAG_BYTE) < 0) return E_FAIL;
        avcodec_flush_buffers(codec_);
        decode_ = FfmpegDecodeState{};
        return S_OK;
      }
      back = back == 0 ? second : back * 2;
    }
  }

  HRESULT ReadSample(DWORD stream, DWORD, DWORD* actualStream, DWORD* streamFlags, LONGLONG* timestamp,
                     IMFSample** sample) override {
    if (!IsVideoStream(stream)) return MF_E_INVALIDSTREAMNUMBER;
    if (actualStream) *actualStream = 0;
    if (streamFlags) *streamFlags = 0;
    if (sample) *sample = nullptr;
    if (!sample) return E_INVALIDARG;
    const bool got = pending_ || NextFrame();
    pending_ = false;
    if (!got) {
      if (streamFlags) *streamFlags = MF_SOURCE_READERF_ENDOFSTREAM;
      return S_OK;
    }
    std::vector<BYTE> bytes;
    if (!Layout(bytes)) {
      av_frame_unref(frame_);
      return E_OUTOFMEMORY;
    }
    AVStream* st = format_->streams[streamIndex_];
    lastTime_ = FrameTime();
    const int64_t time = av_rescale_q(lastTime_ - startTime_, st->time_base, kUnits);
    av_frame_unref(frame_);
    if (timestamp) *timestamp = time;
    *sample = MakeMemorySample(std::move(bytes), time);
    return *sample ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT GetPresentationAttribute(DWORD stream, const GUID& key, PROPVARIANT* value) override {
    if (stream != MF_SOURCE_READER_MEDIASOURCE || !value) return E_INVALIDARG;
    if (!IsEqualGUID(key, MF_PD_DURATION)) return MF_E_ATTRIBUTENOTFOUND;
    AVStream* st = format_->streams[streamIndex_];
    int64_t duration = 0;
    if (measuredEnd_ != AV_NOPTS_VALUE) {
      duration = av_rescale_q(measuredEnd_, st->time_base, kUnits);
    } else if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
      duration = av_rescale_q(st->duration, st->time_base, kUnits);
    } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
      duration = av_rescale(format_->duration, kUnitsPerSecond, AV_TIME_BASE);
    } else {
      return MF_E_ATTRIBUTENOTFOUND;
    }
    value->vt = VT_UI8;
    value->uhVal = static_cast<ULONGLONG>(duration);
    return S_OK;
  }

 private:
  ~VideoReader() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    av_frame_free(&converted_);
    sws_freeContext(scaler_);
    avcodec_free_context(&codec_);
    if (format_) avformat_close_input(&format_);
  }

  static QWORD Pair(uint32_t high, uint32_t low) { return (static_cast<QWORD>(high) << 32) | low; }
  static bool IsVideoStream(DWORD stream) { return stream == MF_SOURCE_READER_FIRST_VIDEO_STREAM || stream == 0; }

  bool NextFrame() {
    if (!pictureOrder_) return ReceiveNextFrame(format_, codec_, streamIndex_, packet_, frame_, decode_);
    return ReceiveNextFrame(format_, codec_, streamIndex_, packet_, frame_, decode_,
                            [this](AVPacket* packet) { return StampPicture(packet); });
  }

  // FFmpeg's program stream reading hands a picture the time stamp of the pack it starts in, which with B-frames
  // often belongs to another picture: stamps repeat and go back, and a seek by them shows the wrong frame. The
  // pictures themselves say where they are shown: their group's first picture in coding order and their place in
  // the group (pictures come at the frame rate). Packets before the group a seek starts from are passed over.
  bool StampPicture(AVPacket* packet) {
    const int64_t number = pictures_++;
    const MpegPicture picture = ReadMpegPicture(packet->data, packet->size);
    if (picture.group) groupStart_ = number;
    if (number < skipUntil_) return false;
    const AVStream* st = format_->streams[streamIndex_];
    packet->pts = startTime_ + av_rescale_q(groupStart_ + picture.temporalReference, av_inv_q(rate_), st->time_base);
    packet->dts = AV_NOPTS_VALUE;
    return true;
  }

  // The picture-order seek: from the file's first byte, passing over the packets before the last group whose
  // first shown picture (its I-picture) is not after the position's frame, decoding from that group on.
  HRESULT SeekByPictureOrder(int64_t position) {
    // A tick more, so that a position rounded down from a frame's time still finds that frame.
    const int64_t ticks = position < INT64_MAX ? position + 1 : position;
    const int64_t wanted = av_rescale_rnd(ticks, rate_.num, int64_t(rate_.den) * kUnitsPerSecond, AV_ROUND_DOWN);
    int64_t from = 0;
    for (const MpegGroup& g : groups_) {
      if (g.firstShown > wanted) break;
      from = g.firstPicture;
    }
    const int r = av_seek_frame(format_, streamIndex_, 0, AVSEEK_FLAG_BYTE);
    avcodec_flush_buffers(codec_);
    decode_ = FfmpegDecodeState{};
    av_frame_unref(frame_);
    pending_ = false;
    lastTime_ = AV_NOPTS_VALUE;
    pictures_ = 0;
    groupStart_ = 0;
    skipUntil_ = from;
    return r < 0 ? E_FAIL : S_OK;
  }
  // MPEG program streams carry no duration: FFmpeg estimates it from the time stamps near the end, which the
  // last pictures often lack (a stream's pictures carry one only now and then), so that it falls a few frames
  // short and the last frames could never be sought. Their pictures come at the frame rate, so the file's
  // pictures are counted instead (packets only, nothing decoded). The end in the stream's units past its start;
  // AV_NOPTS_VALUE without a frame rate or a picture. MPEG-1 and MPEG-2 video also has its groups of pictures
  // listed on the way, and is timed by its pictures' order when every packet holds a picture header.
  int64_t MeasureEnd() {
    if (rate_.num <= 0) return AV_NOPTS_VALUE;
    const AVCodecID codec = format_->streams[streamIndex_]->codecpar->codec_id;
    const bool mpegVideo = std::strcmp(format_->iformat->name, "mpeg") == 0 &&
                           (codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO);
    bool everyPictureHeaded = true;
    int64_t pictures = 0;
    while (av_read_frame(format_, packet_) >= 0) {
      if (packet_->stream_index == streamIndex_) {
        if (mpegVideo) {
          const MpegPicture picture = ReadMpegPicture(packet_->data, packet_->size);
          everyPictureHeaded = everyPictureHeaded && picture.found;
          if (picture.group && picture.type == 1) groups_.push_back({pictures, pictures + picture.temporalReference});
        }
        ++pictures;
      }
      av_packet_unref(packet_);
    }
    av_seek_frame(format_, streamIndex_, 0, AVSEEK_FLAG_BYTE);
    pictureOrder_ = mpegVideo && everyPictureHeaded && !groups_.empty();
    if (!pictureOrder_) groups_.clear();
    if (pictures == 0) return AV_NOPTS_VALUE;
    return av_rescale_q(pictures, av_inv_q(rate_), format_->streams[streamIndex_]->time_base);
  }

  // The decoded picture's time stamp in the stream's units. A picture without one (the last ones of an MPEG
  // program stream) follows the picture before it by a frame; the first one the stream's start.
  int64_t FrameTime() const {
    if (pictureOrder_ && frame_->pts != AV_NOPTS_VALUE) return frame_->pts;
    if (frame_->best_effort_timestamp != AV_NOPTS_VALUE) return frame_->best_effort_timestamp;
    if (lastTime_ == AV_NOPTS_VALUE) return startTime_;
    const AVStream* st = format_->streams[streamIndex_];
    return lastTime_ + (rate_.num > 0 ? av_rescale_q(1, av_inv_q(rate_), st->time_base) : 0);
  }

  // The decoded frame as planar 4:2:0 (converted when the decoder gives another layout), copied into the
  // sample's layout: Y, then U, then V, each plane at its rounded stride and rows.
  bool Layout(std::vector<BYTE>& bytes) {
    const AVFrame* source = frame_;
    if (frame_->format != AV_PIX_FMT_YUV420P || frame_->width != width_ || frame_->height != height_) {
      scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format),
                                     width_, height_, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!scaler_) return false;
      if (!converted_) {
        converted_ = av_frame_alloc();
        if (!converted_) return false;
        converted_->format = AV_PIX_FMT_YUV420P;
        converted_->width = width_;
        converted_->height = height_;
        if (av_frame_get_buffer(converted_, 0) < 0) return false;
      }
      sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, converted_->data, converted_->linesize);
      source = converted_;
    }
    // An odd width or height keeps its last chroma column or row, as the decoder gives it.
    const int w = (width_ + 1) / 2, h = (height_ + 1) / 2;
    const int yStride = RoundUp(width_, 16), yRows = RoundUp(height_, 32);
    const int cStride = RoundUp(w, 8), cRows = RoundUp(h, 16);
    bytes.assign(static_cast<size_t>(yStride) * yRows + 2 * static_cast<size_t>(cStride) * cRows, 0);
    BYTE* y = bytes.data();
    BYTE* u = y + static_cast<size_t>(yStride) * yRows;
    BYTE* v = u + static_cast<size_t>(cStride) * cRows;
    for (int row = 0; row < height_; ++row) {
      std::memcpy(y + static_cast<size_t>(row) * yStride, source->data[0] + static_cast<ptrdiff_t>(row) * source->linesize[0], width_);
    }
    for (int row = 0; row < h; ++row) {
      std::memcpy(u + static_cast<size_t>(row) * cStride, source->data[1] + static_cast<ptrdiff_t>(row) * source->linesize[1], w);
      std::memcpy(v + static_cast<size_t>(row) * cStride, source->data[2] + static_cast<ptrdiff_t>(row) * source->linesize[2], w);
    }
    return true;
  }

  std::atomic<ULONG> references_{1};
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  SwsContext* scaler_ = nullptr;
  AVFrame* converted_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int streamIndex_ = -1;
  int width_ = 0, height_ = 0;
  AVRational rate_{0, 1};
  AVRational aspect_{1, 1};
  int64_t startTime_ = 0;
  int64_t measuredEnd_ = AV_NOPTS_VALUE;  // the stream's length when the container gives only an estimate
  bool outputSet_ = false;
  bool pending_ = false;  // frame_ holds the first picture after a seek, not yet handed out
  int64_t lastTime_ = AV_NOPTS_VALUE;  // time stamp of the last picture handed out since the last seek
  FfmpegDecodeState decode_;
  // MPEG-1 and MPEG-2 video in a program stream, timed by picture order: each group of pictures that begins with
  // an I-picture, by its first picture in coding order and the showing place of that I-picture (both counted in
  // pictures from the file's first), and where the reading stands.
  struct MpegGroup {
    int64_t firstPicture;
    int64_t firstShown;
  };
  bool pictureOrder_ = false;
  std::vector<MpegGroup> groups_;
  int64_t pictures_ = 0;    // packets of the stream read since the file's first byte
  int64_t groupStart_ = 0;  // the coding-order number of the current group's first picture
  int64_t skipUntil_ = 0;   // packets before this one are not decoded
};

}  // namespace

namespace win {

HRESULT MFCreateSourceReaderFromURL(LPCWSTR url, IMFAttributes*, IMFSourceReader** reader) {
  if (!reader) return E_POINTER;
  *reader = nullptr;
  if (!url) return E_INVALIDARG;
  const std::string path = kernel::ResolveFilePath(kernel::Utf16ToUtf8(url));
  auto* r = new (std::nothrow) VideoReader();
  if (!r) return E_OUTOFMEMORY;
  if (!r->Open(path)) {
    r->Release();
    return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
  }
  *reader = r;
  return S_OK;
}

}  // namespace win
