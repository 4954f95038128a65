#include "engine/dsp/sampled/load/load_request.h"

#include <sys/stat.h>

#include <cmath>

#include "engine/util/siphash.h"

namespace dsp::sampled::load {

namespace {

// Rounded half away from zero; rates that are not positive numbers count 0 and the largest
// ones saturate, so that no rate converts out of range.
uint64_t rounded_rate(double rate) {
  const double r = std::round(rate);
  if (!(r > 0.0)) return 0;
  if (r >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<uint64_t>(r);
}

}  // namespace

uint64_t LoadSpec::key(const LoadSpec& spec) {
  util::SipHasher13 h;
  h.write_path(spec.dir);
  h.write_u64(rounded_rate(spec.rate));
  struct stat st{};
  if (::stat((spec.dir / "instrument.json").c_str(), &st) == 0) {
    h.write_u64(1);
    h.write_i64(static_cast<int64_t>(st.st_mtim.tv_sec));
    h.write_u32(static_cast<uint32_t>(st.st_mtim.tv_nsec));
  } else {
    h.write_u64(0);
  }
  const uint64_t k = h.finish();
  return k == 0 ? 1 : k;
}

}  // namespace dsp::sampled::load
