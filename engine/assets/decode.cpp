#include "engine/assets/decode.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include <fmt/format.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "engine/util/file_io.h"

namespace assets {
namespace {

std::string av_reason(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// Files come from projects, packs and drops: only local files are opened, and only by the
// demuxers of the formats we read, so no file can make the decoder reach the network or follow
// play lists to other files.
constexpr const char* kDemuxers = "wav,aiff,caf,mov,matroska,ogg,flac,mp3";

// Sample conversion is written out here rather than run through libswresample: each of FFmpeg's
// six sample types is one scale factor to float, and doing it while copying lets non-finite
// float samples become 0 in the same pass.
template <class T>
float to_float(T v);
template <> float to_float(uint8_t v) { return float((int(v) - 128) / 128.0); }
template <> float to_float(int16_t v) { return float(v / 32768.0); }
template <> float to_float(int32_t v) { return float(v / 2147483648.0); }
template <> float to_float(int64_t v) { return float(double(v) / 9223372036854775808.0); }
template <> float to_float(float v) { return std::isfinite(v) ? v : 0.0f; }
// A 64-bit sample beyond float's range would convert to an infinity (formally undefined): it
// becomes 0 with the non-finite ones.
template <> float to_float(double v) {
  return std::fabs(v) <= double(std::numeric_limits<float>::max()) ? float(v) : 0.0f;
}

// Appends `frames` samples of channel `ch` from an interleaved or planar buffer.
template <class T>
void append(std::vector<float>& out, const AVFrame* f, int ch, int channels, bool planar, int frames) {
  if (planar) {
    const T* src = reinterpret_cast<const T*>(f->extended_data[ch]);
    for (int i = 0; i < frames; ++i) out.push_back(to_float(src[i]));
  } else {
    const T* src = reinterpret_cast<const T*>(f->extended_data[0]);
    for (int i = 0; i < frames; ++i) out.push_back(to_float(src[size_t(i) * channels + ch]));
  }
}

// Adds one decoded frame to the channels; answers false for a sample format we cannot read.
bool take(Decoded& out, const AVFrame* f) {
  const int frames = f->nb_samples;
  const int have = f->ch_layout.nb_channels;
  const auto fmt_id = AVSampleFormat(f->format);
  const bool planar = av_sample_fmt_is_planar(fmt_id);
  for (size_t c = 0; c < out.channels.size(); ++c) {
    auto& ch = out.channels[c];
    if (int(c) >= have) {  // a frame with fewer channels: keep the channels aligned
      ch.insert(ch.end(), size_t(frames), 0.0f);
      continue;
    }
    switch (av_get_packed_sample_fmt(fmt_id)) {
      case AV_SAMPLE_FMT_U8: append<uint8_t>(ch, f, int(c), have, planar, frames); break;
      case AV_SAMPLE_FMT_S16: append<int16_t>(ch, f, int(c), have, planar, frames); break;
      case AV_SAMPLE_FMT_S32: append<int32_t>(ch, f, int(c), have, planar, frames); break;
      case AV_SAMPLE_FMT_S64: append<int64_t>(ch, f, int(c), have, planar, frames); break;
      case AV_SAMPLE_FMT_FLT: append<float>(ch, f, int(c), have, planar, frames); break;
      case AV_SAMPLE_FMT_DBL: append<double>(ch, f, int(c), have, planar, frames); break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

util::Result<Decoded> decode(const std::filesystem::path& path) { return decode_capped(path, kMaxDecodedSamples); }

namespace {

// Opens the file's container for reading; fails with the texts of `decode`.
util::Result<std::unique_ptr<AVFormatContext, FormatCloser>> open_input(const std::filesystem::path& path) {
  // The engine logs nothing; FFmpeg's own messages about odd files are silenced once.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

  // Opening the file ourselves first gives the system's own reason for a file that is missing or
  // unreadable, apart from files FFmpeg cannot make sense of. A pipe or a device is refused
  // before anything opens it: opening it could wait for ever on the calling thread.
  if (auto special = util::special_file_error(path)) return util::err(std::move(*special));
  std::string why;
  if (const int probe = util::open_for_reading(path, why); probe >= 0) {
    ::close(probe);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
      return util::err(fmt::format("cannot open {}: {}", path.string(), std::strerror(EISDIR)));
  } else {
    return util::err(fmt::format("cannot open {}: {}", path.string(), why));
  }

  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  av_dict_set(&opts, "format_whitelist", kDemuxers, 0);
  AVFormatContext* raw_fmt = nullptr;
  std::string url = "file:" + path.string();
  int rc = avformat_open_input(&raw_fmt, url.c_str(), nullptr, &opts);
  av_dict_free(&opts);
  if (rc < 0) return util::err(fmt::format("unsupported audio file: {}", av_reason(rc)));
  return std::unique_ptr<AVFormatContext, FormatCloser>(raw_fmt);
}

}  // namespace

util::Result<uint64_t> header_samples(const std::filesystem::path& path) {
  auto opened = open_input(path);
  if (!opened) return util::err(opened.error());
  AVFormatContext* f = opened->get();
  // The container's header tells most formats' length (a WAV's data chunk, a FLAC's stream
  // info, an AIFF's frame count); only when none does are a few packets read to estimate it.
  const auto from_headers = [&]() -> uint64_t {
    for (unsigned i = 0; i < f->nb_streams; ++i) {
      const AVStream* st = f->streams[i];
      const AVCodecParameters* par = st->codecpar;
      if (par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
      const int channels = std::max(par->ch_layout.nb_channels, 1);
      double seconds = 0.0;
      if (st->duration > 0 && st->time_base.den > 0)
        seconds = double(st->duration) * av_q2d(st->time_base);
      else if (f->duration > 0)
        seconds = double(f->duration) / double(AV_TIME_BASE);
      if (!(seconds > 0.0) || par->sample_rate <= 0) return 0;
      return uint64_t(std::ceil(seconds * double(par->sample_rate))) * uint64_t(channels);
    }
    return 0;
  };
  uint64_t n = from_headers();
  if (n == 0 && avformat_find_stream_info(f, nullptr) >= 0) n = from_headers();
  return n;
}

std::optional<std::string> over_budget(const std::vector<std::pair<std::filesystem::path, std::string>>& files,
                                       uint64_t max_samples, std::string_view what) {
  uint64_t total = 0;
  for (const auto& [path, label] : files) {
    const auto n = header_samples(path);
    if (!n) continue;  // the decoder reports an unreadable file in its own words
    total += *n;
    if (total > max_samples)
      return fmt::format("{}: with this file the {} would decode to {} million samples, more than the {} million allowed",
                         label, what, (total + 999'999) / 1'000'000, max_samples / 1'000'000);
  }
  return std::nullopt;
}

util::Result<Decoded> decode_capped(const std::filesystem::path& path, size_t max_samples) {
  auto opened = open_input(path);
  if (!opened) return util::err(opened.error());
  std::unique_ptr<AVFormatContext, FormatCloser> fmtc = std::move(*opened);
  int rc = 0;

  rc = avformat_find_stream_info(fmtc.get(), nullptr);
  if (rc < 0) return util::err(fmt::format("unsupported audio file: {}", av_reason(rc)));

  const AVCodec* codec = nullptr;
  int stream = av_find_best_stream(fmtc.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream == AVERROR_STREAM_NOT_FOUND) return util::err("no audio track in file");
  if (stream < 0 || codec == nullptr) {
    // An audio track whose codec this build cannot decode: name the codec.
    std::string what = av_reason(stream);
    for (unsigned i = 0; i < fmtc->nb_streams; ++i)
      if (const AVCodecParameters* par = fmtc->streams[i]->codecpar; par->codec_type == AVMEDIA_TYPE_AUDIO) {
        what = par->codec_id == AV_CODEC_ID_NONE ? fmt::format("unknown codec (tag 0x{:04x})", par->codec_tag)
                                                 : std::string(avcodec_get_name(par->codec_id));
        break;
      }
    return util::err(fmt::format("no decoder: {}", what));
  }
  AVStream* st = fmtc->streams[stream];
  for (unsigned i = 0; i < fmtc->nb_streams; ++i)
    if (int(i) != stream) fmtc->streams[i]->discard = AVDISCARD_ALL;

  std::unique_ptr<AVCodecContext, CodecFreer> dec(avcodec_alloc_context3(codec));
  if (!dec) return util::err("no decoder: out of memory");
  rc = avcodec_parameters_to_context(dec.get(), st->codecpar);
  if (rc < 0) return util::err(fmt::format("no decoder: {}", av_reason(rc)));
  dec->thread_count = 1;
  rc = avcodec_open2(dec.get(), codec, nullptr);
  if (rc < 0) return util::err(fmt::format("no decoder: {}", av_reason(rc)));

  Decoded out;
  out.sample_rate = dec->sample_rate > 0 ? double(dec->sample_rate) : double(st->codecpar->sample_rate);
  if (!(out.sample_rate > 0.0)) return util::err("unsupported audio file: the audio track has no sample rate");
  const int channels = dec->ch_layout.nb_channels;
  if (channels <= 0) return util::err("unsupported audio file: the audio track has no channels");
  out.channels.resize(size_t(channels));

  std::unique_ptr<AVPacket, PacketFreer> pkt(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  if (!pkt || !frame) return util::err("unsupported audio file: out of memory");

  // Pulls every frame the decoder has ready; answers an error text or none.
  auto drain = [&]() -> std::optional<std::string> {
    for (;;) {
      int r = avcodec_receive_frame(dec.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return std::nullopt;
      if (r == AVERROR_INVALIDDATA) continue;  // a damaged frame: skip it, keep the rest
      if (r < 0) return av_reason(r);
      size_t total = out.channels[0].size() * out.channels.size();
      if (total + size_t(frame->nb_samples) * out.channels.size() > max_samples) {
        av_frame_unref(frame.get());
        return fmt::format("unsupported audio file: more than {} samples", max_samples);
      }
      bool ok = take(out, frame.get());
      av_frame_unref(frame.get());
      if (!ok) return fmt::format("no decoder: sample format '{}'",
                                  av_get_sample_fmt_name(AVSampleFormat(dec->sample_fmt)));
    }
  };

  for (;;) {
    rc = av_read_frame(fmtc.get(), pkt.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) {
      if (rc == AVERROR_INVALIDDATA) break;  // a damaged tail: keep what was decoded
      return util::err(av_reason(rc));
    }
    if (pkt->stream_index == stream) {
      int s = avcodec_send_packet(dec.get(), pkt.get());
      av_packet_unref(pkt.get());
      if (s < 0 && s != AVERROR_INVALIDDATA && s != AVERROR(EAGAIN)) return util::err(av_reason(s));
      if (auto e = drain()) return util::err(*e);
    } else {
      av_packet_unref(pkt.get());
    }
  }
  avcodec_send_packet(dec.get(), nullptr);
  if (auto e = drain()) return util::err(*e);

  if (out.channels[0].empty()) return util::err("file decoded to zero samples");
  return out;
}

}  // namespace assets
