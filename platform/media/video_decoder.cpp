/*
 * Turns a video file or camera device into engine images through FFmpeg. The constructor opens the
 * container, picks the picture stream and opens its codec, checking picture sizes along the way.
 * ReadFrame then has Decode move packets from the container to the codec until a picture comes
 * out, and Convert scale that picture into the caller's image, before it works out the timestamp.
 * Rewind seeks the container and resets the codec and the end flags together. Failures leave
 * through State::Fail as a VideoDecodeError that names the path.
 */
#include "platform/media/video_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/media/av_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {

// FFmpeg frees the container, codec context, frame and packet through the address of a pointer,
// which it sets to null; these deleters pass the address of their own copy.
struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleCloser {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

}  // namespace

void QuietenLibraryLog() {
  // The library's warnings about files it copes with would only clutter standard error; its errors
  // also reach our messages, so they stay.
  static std::once_flag once;
  // The level is process-wide and decoders may be constructed on several threads, so call_once
  // sets it a single time.
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

// Owns everything FFmpeg allocates for one decoder. Members are destroyed in reverse order, so the
// codec context goes before the container.
struct VideoDecoder::State {
  std::string path;
  assets::TextureFormat format;
  std::unique_ptr<AVFormatContext, FormatCloser> container;
  std::unique_ptr<AVCodecContext, CodecCloser> codec;
  std::unique_ptr<AVFrame, FrameCloser> picture{av_frame_alloc()};
  std::unique_ptr<AVPacket, PacketCloser> packet{av_packet_alloc()};
  std::unique_ptr<SwsContext, ScaleCloser> scaler;
  int stream = -1;
  AVRational timeBase{0, 1};
  std::int64_t startPts = 0;
  std::int64_t nextIndex = 0;
  // Set once the container has no more packets and the codec is only handing out pictures it still
  // holds.
  bool flushing = false;
  bool device = false;
  // Set when Decode reports the end; ReadFrame then returns false until Rewind clears it.
  bool finished = false;

  [[noreturn]] void Fail(const std::string& what) const {
    throw VideoDecodeError((device ? "camera device \"" : "video \"") + path + "\": " + what);
  }
  [[noreturn]] void Fail(const std::string& what, int code) const { Fail(what + ": " + AvErrorText(code)); }

  // A picture of a size the engine can hold: at most kMaxImageSide a side and kMaxImagePixels in all.
  void CheckSize(int width, int height) const {
    if (width <= 0 || height <= 0 || width > assets::kMaxImageSide || height > assets::kMaxImageSide) {
      Fail("its pictures have no usable size (" + std::to_string(width) + "x" + std::to_string(height) + ")");
    }
    if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > assets::kMaxImagePixels) {
      // The shift turns pixels into units of 1048576, so a budget of 67108864 would print as 64.
      Fail("its pictures of " + std::to_string(width) + "x" + std::to_string(height) +
           " are over the picture budget of " + std::to_string(assets::kMaxImagePixels >> 20) + " Mi pixels");
    }
  }

  // One decoded picture into `picture`; false at the end.
  bool Decode() {
    // Asks the codec for a picture first and feeds it a packet only when it answers EAGAIN,
    // because one packet need not yield one picture: codecs hold some back to reorder them.
    for (;;) {
      const int received = avcodec_receive_frame(codec.get(), picture.get());
      if (received == 0) return true;
      if (received == AVERROR_EOF) return false;
      if (received != AVERROR(EAGAIN)) Fail("cannot decode a frame", received);
      if (flushing) return false;
      const int read = av_read_frame(container.get(), packet.get());
      if (read == AVERROR_EOF) {
        flushing = true;
        // A null packet tells the codec that no more input follows. It then gives out the pictures
        // it still holds and ends with AVERROR_EOF; without this the last pictures of many videos
        // would be lost.
        const int sent = avcodec_send_packet(codec.get(), nullptr);
        if (sent < 0 && sent != AVERROR_EOF) Fail("cannot finish decoding", sent);
        continue;
      }
      if (read < 0) Fail("the file breaks off", read);
      if (packet->stream_index == stream) {
        const int sent = avcodec_send_packet(codec.get(), packet.get());
        // The packet's data is released before the result is checked, so a throw does not leave it
        // referenced.
        av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) Fail("a damaged frame", sent);
      } else {
        av_packet_unref(packet.get());
      }
    }
  }

  void Convert(assets::Image& image) {
    const int width = codec->width;
    const int height = codec->height;
    CheckSize(width, height);
    const AVPixelFormat target = format == assets::TextureFormat::RGB24 ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_RGBA;
    // sws_getCachedContext returns the same context while sizes and formats match, and otherwise
    // frees it and makes a new one. The pointer is released first so that the unique_ptr does not
    // free it a second time.
    scaler.reset(sws_getCachedContext(scaler.release(), picture->width, picture->height,
                                      static_cast<AVPixelFormat>(picture->format), width, height, target,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) Fail("cannot convert its pixels");
    // The buffer is replaced only when size or format differ, so a frame passed in again costs no
    // new allocation.
    if (image.width != width || image.height != height || image.format != format) {
      image = assets::Image(width, height, format);
    }
    // Written from the last row up, so the image's rows run bottom-up.
    const int rowBytes = static_cast<int>(image.RowBytes());
    // With height 3 and rows of 8 bytes, writing starts at byte 16 and the negative stride leads
    // to bytes 8 and 0.
    std::uint8_t* planes[4] = {image.pixels.data() + static_cast<std::size_t>(height - 1) * rowBytes, nullptr,
                               nullptr, nullptr};
    const int strides[4] = {-rowBytes, 0, 0, 0};
    sws_scale(scaler.get(), picture->data, picture->linesize, 0, picture->height, planes, strides);
  }
};

// The order matters: path and device are set before the first Fail, which puts them in its
// message. A throw part way through destroys state_, which frees what was opened so far.
VideoDecoder::VideoDecoder(const std::string& path, assets::TextureFormat format, DecodeSource source)
    : state_(std::make_unique<State>()) {
  QuietenLibraryLog();
  State& s = *state_;
  s.path = path;
  s.format = format;
  s.device = source == DecodeSource::CameraDevice;
  if (!s.picture || !s.packet) s.Fail("out of memory");
  std::error_code error;
  AVFormatContext* container = nullptr;
  if (s.device) {
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });
    const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
    if (v4l2 == nullptr) s.Fail("the video library was built without V4L2 camera input");
    if (!std::filesystem::exists(path, error)) s.Fail("no such device");
    if (!std::filesystem::is_character_file(path, error)) s.Fail("not a camera device (no character device)");
    const int opened = avformat_open_input(&container, path.c_str(), v4l2, nullptr);
    if (opened < 0) s.Fail("cannot open the camera", opened);
  } else {
    // FFmpeg would also accept URLs here; a path that is no regular file, a directory included, is
    // turned away first.
    if (!std::filesystem::is_regular_file(path, error)) s.Fail("no such file");
    const int opened = avformat_open_input(&container, path.c_str(), nullptr, nullptr);
    if (opened < 0) s.Fail("not a video file", opened);
  }
  // Ownership passes to the state only after a successful open, as avformat_open_input frees the
  // context itself on failure. The raw pointer stays in use below as an alias.
  s.container.reset(container);
  // Reading the streams decodes a first picture: a picture size the container declares is checked
  // before that.
  for (unsigned i = 0; i < container->nb_streams; ++i) {
    const AVCodecParameters* declared = container->streams[i]->codecpar;
    // Streams that declare no size yet are passed over; the chosen one is checked again once its
    // codec settings are known.
    if (declared->codec_type == AVMEDIA_TYPE_VIDEO && declared->width > 0 && declared->height > 0)
      s.CheckSize(declared->width, declared->height);
  }
  const int found = avformat_find_stream_info(container, nullptr);
  if (found < 0) s.Fail("cannot read its streams", found);
  const AVCodec* decoder = nullptr;
  s.stream = av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (s.stream < 0 || decoder == nullptr) s.Fail("it holds no picture track");
  AVStream* stream = container->streams[s.stream];
  for (unsigned i = 0; i < container->nb_streams; ++i) {
    // Tells the demuxer to drop the packets of other tracks, such as audio, so they are not read
    // for nothing.
    if (static_cast<int>(i) != s.stream) container->streams[i]->discard = AVDISCARD_ALL;
  }
  s.codec.reset(avcodec_alloc_context3(decoder));
  if (!s.codec) s.Fail("out of memory");
  const int copied = avcodec_parameters_to_context(s.codec.get(), stream->codecpar);
  if (copied < 0) s.Fail("cannot read the picture track's settings", copied);
  // One decoding thread: the caller already runs the decoder on a thread of its own.
  s.codec->thread_count = 1;
  // Refused before the decoder allocates a picture: a small file may declare a huge one.
  s.CheckSize(s.codec->width, s.codec->height);
  // The decoder itself refuses a later picture over the budget, should the stream change its size.
  s.codec->max_pixels = static_cast<std::int64_t>(assets::kMaxImagePixels);
  const int codecOpened = avcodec_open2(s.codec.get(), decoder, nullptr);
  if (codecOpened < 0) s.Fail("cannot open its decoder", codecOpened);
  // Opening the codec can change the dimensions, so they are checked once more.
  s.CheckSize(s.codec->width, s.codec->height);
  s.timeBase = stream->time_base;
  s.startPts = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
}

// Defaulted here because State is complete only in this file. A moved-from decoder has no state,
// so it may only be destroyed or assigned to.
VideoDecoder::VideoDecoder(VideoDecoder&&) noexcept = default;
VideoDecoder& VideoDecoder::operator=(VideoDecoder&&) noexcept = default;
VideoDecoder::~VideoDecoder() = default;

const std::string& VideoDecoder::Path() const {
  return state_->path;
}
int VideoDecoder::Width() const {
  return state_->codec->width;
}
int VideoDecoder::Height() const {
  return state_->codec->height;
}

double VideoDecoder::FrameRate() const {
  const AVStream* stream = state_->container->streams[state_->stream];
  AVRational rate = stream->avg_frame_rate;
  // Falls back to the stream's base rate when it gives no average. Rates are fractions: 30000/1001
  // becomes about 29.97.
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

double VideoDecoder::Duration() const {
  const AVStream* stream = state_->container->streams[state_->stream];
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    // Stream durations count in the stream's time base, the container's below in microseconds:
    // 12500000 there is 12.5 s.
    return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  }
  const std::int64_t whole = state_->container->duration;
  return whole != AV_NOPTS_VALUE && whole > 0 ? static_cast<double>(whole) / AV_TIME_BASE : 0.0;
}

std::int64_t VideoDecoder::FrameCountHint() const {
  const AVStream* stream = state_->container->streams[state_->stream];
  if (stream->nb_frames > 0) return stream->nb_frames;
  // For example, 10 s at 29.97 frames a second rounds from 299.7 to 300; an unknown duration or
  // rate makes it 0.
  return static_cast<std::int64_t>(std::llround(Duration() * FrameRate()));
}

bool VideoDecoder::ReadFrame(DecodedFrame& frame) {
  State& s = *state_;
  if (s.finished) return false;
  if (!s.Decode()) {
    s.finished = true;
    return false;
  }
  s.Convert(frame.image);
  const std::int64_t pts = s.picture->best_effort_timestamp;
  if (pts != AV_NOPTS_VALUE) {
    // With a time base of 1/90000 and startPts 9000, pts 12600 gives 3600/90000 = 0.04 s. Pictures
    // stamped before the start are held at 0.
    frame.seconds = std::max(0.0, static_cast<double>(pts - s.startPts) * av_q2d(s.timeBase));
  } else {
    const double rate = FrameRate();
    // Without a timestamp the position comes from the count: picture 50 at 25 frames a second is
    // at 2 s.
    frame.seconds = rate > 0 ? static_cast<double>(s.nextIndex) / rate : 0.0;
  }
  frame.index = s.nextIndex++;
  av_frame_unref(s.picture.get());
  return true;
}

void VideoDecoder::Rewind() {
  State& s = *state_;
  // The backward flag picks a key frame at or before the start, from which decoding can begin.
  const int sought = av_seek_frame(s.container.get(), s.stream, s.startPts, AVSEEK_FLAG_BACKWARD);
  if (sought < 0) s.Fail("cannot go back to the start", sought);
  // Drops pictures held from the earlier position and ends the drained state, in which the codec
  // would accept no new packets.
  avcodec_flush_buffers(s.codec.get());
  s.flushing = false;
  s.finished = false;
  s.nextIndex = 0;
}

}  // namespace media
