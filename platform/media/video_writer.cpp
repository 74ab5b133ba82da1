/*
 * Turns engine images into MPEG-4 packets and hands them to a libavformat container. The
 * constructor sets up encoder, stream and reusable picture, then opens the file and writes its
 * header. Each WriteFrame converts one image to YUV 4:2:0, sends it to the encoder and drains
 * whatever packets are ready. Finish flushes the encoder, drains the rest and writes the trailer,
 * after which further frames are refused.
 */
#include "platform/media/video_writer.h"

#include "platform/media/av_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace media {

// Owns the library objects. When the VideoWriter constructor throws, its own destructor does not
// run, but this one does, so a half-built writer is still released. The free functions accept
// null.
struct VideoWriter::State {
  std::string path;
  AVFormatContext* container = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  std::int64_t nextPts = 0;
  bool headerWritten = false;
  bool finished = false;

  ~State() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&codec);
    if (container != nullptr) {
      // avformat_free_context does not close the output, so that comes first. After a complete
      // Finish the pointer is already null.
      if (container->pb != nullptr) avio_closep(&container->pb);
      avformat_free_context(container);
    }
  }

  // A code of 0 means the problem was found here and there is no library error text to append.
  [[noreturn]] void Fail(const std::string& what, int code = 0) const {
    throw VideoDecodeError("video \"" + path + "\": " + what + (code != 0 ? ": " + AvErrorText(code) : ""));
  }

  // Moves finished packets from encoder to file. EAGAIN means the encoder wants another frame
  // first, EOF that a flush is complete; both end the loop normally.
  void Drain() {
    for (;;) {
      const int received = avcodec_receive_packet(codec, packet);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      if (received < 0) Fail("cannot encode a frame", received);
      // The muxer may choose its own time base when the header is written. At 25 frames a second
      // and a stream base of 1/12800, timestamp 3 becomes 1536.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves the packet blank, ready for the next round.
      const int written = av_interleaved_write_frame(container, packet);
      if (written < 0) Fail("cannot write a frame", written);
    }
  }
};

VideoWriter::VideoWriter(const std::string& path, int width, int height, int framesPerSecond)
    : state_(std::make_unique<State>()) {
  QuietenLibraryLog();
  State& s = *state_;
  s.path = path;
  // Even sizes are needed because YUV420P stores colour at half the width and height.
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || framesPerSecond <= 0) {
    s.Fail("needs an even width and height and a positive frame rate");
  }
  int made = avformat_alloc_output_context2(&s.container, nullptr, nullptr, path.c_str());
  if (made < 0 || s.container == nullptr) s.Fail("no container for this file name", made);
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (encoder == nullptr) s.Fail("no MPEG-4 encoder");
  s.stream = avformat_new_stream(s.container, nullptr);
  s.codec = avcodec_alloc_context3(encoder);
  s.picture = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.stream || !s.codec || !s.picture || !s.packet) s.Fail("out of memory");
  s.codec->width = width;
  s.codec->height = height;
  s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one frame, so timestamps are plain frame numbers.
  s.codec->time_base = AVRational{1, framesPerSecond};
  s.codec->framerate = AVRational{framesPerSecond, 1};
  s.codec->gop_size = framesPerSecond;
  s.codec->thread_count = 1;
  // A fixed fine quantiser: plain colours come back within a few values.
  s.codec->flags |= AV_CODEC_FLAG_QSCALE;
  s.codec->global_quality = FF_QP2LAMBDA * 2;
  // Must be set before the encoder opens. Containers with this flag keep the codec's setup data in
  // the file header instead of in the packets.
  if (s.container->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(s.codec, encoder, nullptr);
  if (opened < 0) s.Fail("cannot open the encoder", opened);
  // Copied after opening, when the encoder has filled in its setup data.
  avcodec_parameters_from_context(s.stream->codecpar, s.codec);
  s.stream->time_base = s.codec->time_base;
  s.stream->avg_frame_rate = s.codec->framerate;
  s.picture->format = s.codec->pix_fmt;
  s.picture->width = width;
  s.picture->height = height;
  // Allocates from the format, width and height, so those are set first.
  const int buffered = av_frame_get_buffer(s.picture, 0);
  if (buffered < 0) s.Fail("out of memory", buffered);
  const int fileOpened = avio_open(&s.container->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (fileOpened < 0) s.Fail("cannot create the file", fileOpened);
  const int header = avformat_write_header(s.container, nullptr);
  if (header < 0) s.Fail("cannot write the file's header", header);
  s.headerWritten = true;
}

VideoWriter::~VideoWriter() {
  try {
    Finish();
  } catch (const VideoDecodeError&) {
    // Nothing to report to from a destructor; the file is left as far as it got.
  }
}

void VideoWriter::WriteFrame(const assets::Image& image) {
  State& s = *state_;
  if (s.finished) s.Fail("a frame after the end");
  if (image.width != s.codec->width || image.height != s.codec->height) {
    s.Fail("a frame of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
           " in a video of " + std::to_string(s.codec->width) + "x" + std::to_string(s.codec->height));
  }
  const AVPixelFormat source =
      image.format == assets::TextureFormat::RGB24 ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_RGBA;
  // Reuses the converter while size and pixel format stay the same; switching between RGB24 and
  // RGBA32 frames rebuilds it.
  s.scaler = sws_getCachedContext(s.scaler, image.width, image.height, source, image.width, image.height,
                                  s.codec->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (s.scaler == nullptr) s.Fail("cannot convert the frame's pixels");
  // The encoder may still hold the previous picture's buffer; in that case this gives the picture
  // a new one.
  const int writable = av_frame_make_writable(s.picture);
  if (writable < 0) s.Fail("out of memory", writable);
  // Read from the last row up: the image's rows run bottom-up, the video's top-down.
  const int rowBytes = static_cast<int>(image.RowBytes());
  // With 4 rows of 8 bytes, reading starts at byte 24 and the stride of -8 leads to 16, 8 and 0.
  const std::uint8_t* planes[4] = {
      image.pixels.data() + static_cast<std::size_t>(image.height - 1) * rowBytes, nullptr, nullptr, nullptr};
  const int strides[4] = {-rowBytes, 0, 0, 0};
  sws_scale(s.scaler, planes, strides, 0, image.height, s.picture->data, s.picture->linesize);
  s.picture->pts = s.nextPts++;
  const int sent = avcodec_send_frame(s.codec, s.picture);
  if (sent < 0) s.Fail("cannot encode a frame", sent);
  // Emptying the encoder after each frame keeps it ready to accept the next one.
  s.Drain();
}

void VideoWriter::Finish() {
  State& s = *state_;
  if (s.finished || !s.headerWritten) return;
  // Set before the work, so if a step below throws, the destructor does not try to finish a second
  // time.
  s.finished = true;
  // A null frame switches the encoder to flushing; the drain then runs until EOF. The trailer has
  // to follow the last packet and precede closing the file.
  const int sent = avcodec_send_frame(s.codec, nullptr);
  if (sent < 0 && sent != AVERROR_EOF) s.Fail("cannot finish encoding", sent);
  s.Drain();
  const int trailer = av_write_trailer(s.container);
  if (trailer < 0) s.Fail("cannot finish the file", trailer);
  avio_closep(&s.container->pb);
}

}  // namespace media
