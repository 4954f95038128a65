/*
 * Reduces a load request to one hash by feeding its parts to a single hasher in a fixed order. The
 * time of kit.json is read from disk at each call, so one spec can change key after a save.
 */
#include "engine/dsp/tamblo/kit/load_spec.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/util/siphash.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo::kit {

namespace {

std::atomic<bool> g_hide_times{false};

uint64_t rounded_rate(double rate) {
  if (!(rate > 0.0)) return 0;  // negative and not a number
  const double r = std::round(rate);
  // 2^64 and above, infinity included, would not fit the cast, so the rate saturates.
  return r >= 18446744073709551616.0 ? UINT64_MAX : uint64_t(r);
}

}  // namespace

std::optional<FileTime> kit_json_time(const std::filesystem::path& dir) {
  if (g_hide_times.load()) return std::nullopt;
  struct stat st {};
  if (::stat((dir / "kit.json").c_str(), &st) != 0) return std::nullopt;
  return FileTime{int64_t(st.st_mtim.tv_sec), uint32_t(st.st_mtim.tv_nsec)};
}

void hide_kit_json_times_for_tests(bool hide) { g_hide_times.store(hide); }

uint64_t LoadSpec::key() const {
  util::SipHasher13 h;
  h.write_path(dir);
  h.write_str(write_assigns(samples));
  h.write_u64(rounded_rate(rate));
  std::vector<std::string> muted;
  muted.reserve(muted_mics.size());
  for (const std::string& m : muted_mics) muted.push_back(utf8::lower(m));
  // Sorting after lower-casing makes order and case irrelevant: "Room", "OH" and "oh", "room" hash
  // alike.
  std::sort(muted.begin(), muted.end());
  h.write_u64(muted.size());
  for (const std::string& m : muted) h.write_str(m);
  if (std::optional<FileTime> t = kit_json_time(dir)) {
    h.write_u64(1);
    h.write_i64(t->secs);
    h.write_u32(t->nanos);
  } else {
    h.write_u64(0);
  }
  const uint64_t k = h.finish();
  return k <= 1 ? 1 : k;
}

}  // namespace dsp::tamblo::kit
