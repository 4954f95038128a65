/*
 * Interleaves per-channel float samples and writes them as a WAV, replacing the target only with a
 * file that was written and closed without error. The arguments are checked before the disk is
 * touched. Samples then go block by block into a temporary file, which is closed and renamed over
 * the target. If a step after the temporary file exists fails, that file is removed and the caller
 * gets the reason as text.
 */
#include "engine/assets/wav.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "engine/util/file_io.h"

namespace assets {

std::optional<std::string> write_wav(const std::filesystem::path& path,
                                     const std::vector<std::vector<float>>& channels, double sample_rate,
                                     uint16_t bits) {
  auto fail = [&](std::string_view reason) {
    return std::optional<std::string>(fmt::format("cannot write {}: {}", path.string(), reason));
  };
  int sub = 0;
  switch (bits) {
    case 16: sub = SF_FORMAT_PCM_16; break;
    case 24: sub = SF_FORMAT_PCM_24; break;
    case 32: sub = SF_FORMAT_FLOAT; break;
    default: return fail(fmt::format("{} bits per sample is not supported (16, 24 or 32)", bits));
  }
  if (channels.empty()) return fail("no channels");
  const size_t frames = channels[0].size();
  // The write loop reads every channel up to the first one's length, so a shorter channel would be
  // read past its end.
  for (const auto& ch : channels)
    if (ch.size() != frames) return fail("the channels differ in length");
  if (!std::isfinite(sample_rate) || sample_rate < 1.0 || sample_rate > 1e7)
    return fail(fmt::format("sample rate {} is not supported", sample_rate));

  std::error_code ec;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  std::string why;
  const auto sibling = util::create_temp_sibling(path, why);
  if (!sibling) return fail(why);
  const std::filesystem::path& tmp = sibling->path;

  SF_INFO info{};
  info.samplerate = int(std::lround(sample_rate));
  info.channels = int(channels.size());
  info.format = SF_FORMAT_WAV | sub;
  SNDFILE* sf = sf_open_fd(sibling->fd, SFM_WRITE, &info, SF_TRUE);  // closes the descriptor
  if (sf == nullptr) {
    ::close(sibling->fd);
    std::filesystem::remove(tmp, ec);
    return fail(sf_strerror(nullptr));
  }
  // Float samples are written as they are; libsndfile scales and clips them for integer formats.
  sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);

  const bool integer = bits != 32;
  constexpr size_t kBlock = 4096;
  std::vector<float> inter(kBlock * channels.size());
  std::optional<std::string> error;
  // Blocks bound the size of the interleaving buffer: 10000 frames go out as 4096, 4096 and 1808.
  // With no frames the loop is skipped and a WAV without samples results.
  for (size_t at = 0; at < frames && !error; at += kBlock) {
    const size_t n = std::min(kBlock, frames - at);
    for (size_t i = 0; i < n; ++i)
      for (size_t c = 0; c < channels.size(); ++c) {
        float v = channels[c][at + i];
        // This must come before the clamp, which would let NaN through and turn an infinity into
        // full scale.
        if (!std::isfinite(v)) v = 0.0f;
        if (integer) v = std::clamp(v, -1.0f, 1.0f);
        inter[i * channels.size() + c] = v;
      }
    if (sf_writef_float(sf, inter.data(), sf_count_t(n)) != sf_count_t(n)) error = sf_strerror(sf);
  }
  // Closing can fail as well; an earlier write error is kept because it names the first cause.
  if (sf_close(sf) != 0 && !error) error = "the file could not be closed";
  if (!error) {
    std::filesystem::rename(tmp, path, ec);
    if (ec) error = ec.message();
  }
  if (error) {
    std::filesystem::remove(tmp, ec);
    return fail(*error);
  }
  return std::nullopt;
}

}  // namespace assets
