/*
 * Produces the files that the asset tests read back, plus scratch folders and raw byte helpers.
 * Sound comes in as one float vector per channel and leaves either interleaved through libsndfile
 * or frame by frame through an FFmpeg encoder and muxer. The writers answer nullopt on success and
 * an error text otherwise. In the FFmpeg writers the order is fixed: open the encoder, copy its
 * parameters to the stream, open the output, write the header, then packets, then the trailer.
 */
#include "tests/engine/assets/fixtures.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace fixtures {
namespace fs = std::filesystem;

// The process id separates test programs running at once, and the counter separates objects within
// one program, even across threads.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path = fs::temp_directory_path() /
         ("kst-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
  // Process ids are reused, so a folder left by an earlier run could carry the same name; clearing
  // it guarantees an empty start.
  fs::remove_all(path);
  fs::create_directories(path);
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw filesystem_error, which would terminate
  // the program when leaving a destructor.
  std::error_code ec;
  fs::remove_all(path, ec);
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<std::string> write_sndfile(const fs::path& path, int format, const Channels& ch, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = int(ch.size());
  info.format = format;
  SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
  // No handle exists after a failed open, so the reason is asked for with null.
  if (!sf) return std::string(sf_strerror(nullptr));
  // The first channel sets the frame count, and the others must be at least as long because the
  // copy does not check. With two channels, frame 3 of channel 1 lands at 3 * 2 + 1 = 7.
  std::vector<float> inter(ch[0].size() * ch.size());
  for (size_t i = 0; i < ch[0].size(); ++i)
    for (size_t c = 0; c < ch.size(); ++c) inter[i * ch.size() + c] = ch[c][i];
  sf_count_t n = sf_writef_float(sf, inter.data(), sf_count_t(ch[0].size()));
  sf_close(sf);
  if (n != sf_count_t(ch[0].size())) return std::string("short write");
  return std::nullopt;
}

namespace {

std::string reason(int rc) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, buf, sizeof buf);
  return buf;
}

// Fills one encoder frame from float channels in the encoder's sample format.
bool fill(AVFrame* f, const Channels& ch, size_t at, int n) {
  const int channels = int(ch.size());
  // Positions past a channel's end read as silence, so a channel shorter than the first is padded.
  auto sample = [&](int c, int i) -> float { return at + size_t(i) < ch[c].size() ? ch[c][at + i] : 0.0f; };
  auto fmt = AVSampleFormat(f->format);
  bool planar = av_sample_fmt_is_planar(fmt);
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < n; ++i) {
      float v = sample(c, i);
      // Planar formats keep one plane per channel, packed ones interleave in plane 0. Sample 5 of
      // channel 1 in stereo is index 5 of plane 1, or index 11 of plane 0.
      size_t idx = planar ? size_t(i) : size_t(i) * channels + c;
      uint8_t* base = f->extended_data[planar ? c : 0];
      switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(base)[idx] = v; break;
        case AV_SAMPLE_FMT_S16:
          // The upper bound keeps full scale in range: 0.99997 * 32768 rounds to 32767, while 1.0
          // would give 32768, which int16_t cannot hold.
          reinterpret_cast<int16_t*>(base)[idx] = int16_t(std::lround(std::clamp(v, -1.0f, 0.99997f) * 32768.0f));
          break;
        case AV_SAMPLE_FMT_S32:
          // Worked in double, since a float cannot hold a value just under 2^31 finely enough; 1.0
          // itself would scale to one past the int32_t maximum.
          reinterpret_cast<int32_t*>(base)[idx] = int32_t(std::llround(std::clamp<double>(v, -1.0, 0.9999999) * 2147483648.0));
          break;
        default: return false;
      }
    }
  return true;
}

}  // namespace

// The two early returns come before anything is allocated that needs freeing. After them a failure
// is stored in error, the remaining steps are skipped, and control still reaches the shared
// cleanup at the end.
std::optional<std::string> write_ffmpeg(const fs::path& path, const char* muxer, const char* encoder,
                                        const Channels& ch, int rate, int bit_rate) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
  if (!codec) return std::string("no encoder ") + encoder;
  AVFormatContext* oc = nullptr;
  int rc = avformat_alloc_output_context2(&oc, nullptr, muxer, path.c_str());
  if (rc < 0) return reason(rc);
  AVStream* st = avformat_new_stream(oc, nullptr);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = rate;
  av_channel_layout_default(&ctx->ch_layout, int(ch.size()));
  ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  // Takes the encoder's first listed format among these three, all of which fill() can write; if
  // none is listed, its very first format stays.
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_S16) {
      ctx->sample_fmt = *f;
      break;
    }
  if (bit_rate > 0) ctx->bit_rate = bit_rate;
  // One tick per sample, so a frame's pts is simply its start position in the input.
  ctx->time_base = AVRational{1, rate};
  // Has to be set before avcodec_open2, because the encoder decides there whether its headers go
  // into extradata or into the packets.
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  std::optional<std::string> error;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto fail = [&](int r) {
    if (!error) error = reason(r);
  };
  auto write_packets = [&]() {
    for (;;) {
      int r = avcodec_receive_packet(ctx, pkt);
      // Neither code is a failure: EAGAIN means the encoder wants another frame, EOF that it is
      // fully drained.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) return fail(r);
      // Writing the header may replace the stream's time base, so timestamps are converted from
      // the encoder's ticks to whatever the muxer chose.
      av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
      pkt->stream_index = st->index;
      if ((r = av_interleaved_write_frame(oc, pkt)) < 0) return fail(r);
    }
  };
  if ((rc = avcodec_open2(ctx, codec, nullptr)) < 0) fail(rc);
  if (!error && (rc = avcodec_parameters_from_context(st->codecpar, ctx)) < 0) fail(rc);
  st->time_base = ctx->time_base;
  if (!error && (rc = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) fail(rc);
  if (!error && (rc = avformat_write_header(oc, nullptr)) < 0) fail(rc);
  // Encoders that accept any frame length report 0 here. With 1024, an input of 2500 samples goes
  // out as 1024, 1024 and 452.
  const int frame_size = ctx->frame_size > 0 ? ctx->frame_size : 1024;
  for (size_t at = 0; !error && at < ch[0].size(); at += size_t(frame_size)) {
    int n = int(std::min<size_t>(size_t(frame_size), ch[0].size() - at));
    av_frame_unref(frame);
    frame->nb_samples = n;
    frame->format = ctx->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    if ((rc = av_frame_get_buffer(frame, 0)) < 0) { fail(rc); break; }
    if (!fill(frame, ch, at, n)) { error = "sample format"; break; }
    frame->pts = int64_t(at);
    if ((rc = avcodec_send_frame(ctx, frame)) < 0) { fail(rc); break; }
    write_packets();
  }
  if (!error) {
    // A null frame starts draining; packets the encoder still holds must be written before the
    // trailer.
    avcodec_send_frame(ctx, nullptr);
    write_packets();
    if ((rc = av_write_trailer(oc)) < 0) fail(rc);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  // Freeing the format context does not close its output, so that happens first.
  if (oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return error;
}

std::optional<std::string> write_video_only(const fs::path& path) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
  if (!codec) return std::string("no raw video encoder");
  AVFormatContext* oc = nullptr;
  int rc = avformat_alloc_output_context2(&oc, nullptr, "matroska", path.c_str());
  if (rc < 0) return reason(rc);
  AVStream* st = avformat_new_stream(oc, nullptr);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->width = 16;
  ctx->height = 16;
  ctx->pix_fmt = AV_PIX_FMT_GRAY8;
  ctx->time_base = AVRational{1, 25};
  std::optional<std::string> error;
  if ((rc = avcodec_open2(ctx, codec, nullptr)) < 0) error = reason(rc);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (!error) {
    avcodec_parameters_from_context(st->codecpar, ctx);
    st->time_base = ctx->time_base;
    if ((rc = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) error = reason(rc);
  }
  if (!error && (rc = avformat_write_header(oc, nullptr)) < 0) error = reason(rc);
  for (int i = 0; !error && i < 3; ++i) {
    av_frame_unref(frame);
    frame->format = ctx->pix_fmt;
    frame->width = 16;
    frame->height = 16;
    av_frame_get_buffer(frame, 0);
    // Rows can be padded beyond the 16 visible pixels, so the fill covers linesize bytes for each
    // of the 16 rows.
    std::memset(frame->data[0], 128, size_t(frame->linesize[0]) * 16);
    frame->pts = i;
    avcodec_send_frame(ctx, frame);
    while (avcodec_receive_packet(ctx, pkt) == 0) {
      av_packet_rescale_ts(pkt, ctx->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(oc, pkt);
    }
  }
  if (!error) av_write_trailer(oc);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  if (oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return error;
}

}  // namespace fixtures
