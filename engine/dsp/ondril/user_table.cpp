// Decoding a user table's quantised spectra.
#include "engine/dsp/ondril/user_table.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/util/base64.h"

namespace dsp::ondril::recipes {

namespace {
// Standard Base64 with its padding: whole groups of four, at most two "=" at the very end.
// The engine's codec reads the unpadded text, so the padding is checked and taken off here.
std::optional<std::vector<uint8_t>> decode_padded(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  return base64::decode(text.substr(0, text.size() - pad));
}
}  // namespace

std::vector<tables::Spectrum> UserTable::spectra() const {
  const auto decoded = decode_padded(data);
  const std::vector<uint8_t> none;
  const std::vector<uint8_t>& bytes = decoded ? *decoded : none;
  const uint64_t nf = std::clamp(frames, 1u, kUserMaxFrames);
  const uint64_t nh = std::clamp(harm, 1u, kUserMaxHarm);
  std::vector<tables::Spectrum> out(nf, tables::Spectrum(tables::kBins));
  for (uint64_t f = 0; f < nf; ++f) {
    for (uint64_t h = 1; h <= nh; ++h) {
      const uint64_t at = 4 * (f * nh + h - 1);  // 64-bit whatever the platform's size_t
      if (at + 4 > bytes.size()) break;
      const float m = float(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8) / 65535.0f;
      const uint32_t p = uint32_t(bytes[at + 2]) | uint32_t(bytes[at + 3]) << 8;
      const float phi = 2.0f * std::numbers::pi_v<float> * float(p) / 65536.0f;
      out[f][h] = tables::Bin(m * std::cos(phi), m * std::sin(phi));
    }
  }
  return out;
}

}  // namespace dsp::ondril::recipes

namespace dsp::ondril::tables {

std::shared_ptr<const Table> get_user(const recipes::UserTable& user) {
  std::vector<Spectrum> spectra = user.spectra();
  for (Spectrum& s : spectra) s = normalise(std::move(s));
  return std::make_shared<const Table>(build(spectra));
}

}  // namespace dsp::ondril::tables
