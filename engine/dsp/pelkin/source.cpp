/*
 * Turns a path into a shared, encoded recording. load_source asks the process-wide cache first and
 * decodes only on a miss, then adds the result; the background loader and the overview both go
 * through it. The loader hands its recording over through a slot and clears the loading meter
 * whether or not the load succeeded.
 */
#include "engine/dsp/pelkin/source.h"

#include <algorithm>
#include <system_error>

#include "engine/assets/decode.h"
#include "engine/util/background.h"

namespace dsp::pelkin::engine {

SourcePtr KeepAlive::find(const std::string& path) const {
  std::lock_guard lock(mutex_);
  for (const auto& s : list_)
    if (s->path == path) return s;
  return nullptr;
}

void KeepAlive::add(SourcePtr source) {
  std::vector<SourcePtr> released;  // freed after the lock is let go
  {
    std::lock_guard lock(mutex_);
    list_.push_back(std::move(source));
    // A use count of 1 means that only the list holds the entry. The oldest such entry goes first;
    // when every entry is in use the list stays above its limit.
    while (list_.size() > kEntries) {
      const auto unheld = std::find_if(list_.begin(), list_.end(), [](const SourcePtr& s) { return s.use_count() == 1; });
      if (unheld == list_.end()) break;
      released.push_back(std::move(*unheld));
      list_.erase(unheld);
    }
  }
}

size_t KeepAlive::size() const {
  std::lock_guard lock(mutex_);
  return list_.size();
}

KeepAlive& keep_alive() {
  static KeepAlive cache;
  return cache;
}

util::Result<SourcePtr> load_source(const std::string& path) {
  if (SourcePtr hit = keep_alive().find(path)) return hit;
  auto decoded = assets::decode(path);
  if (!decoded) return util::err(decoded.error());
  const double rate = decoded->sample_rate;
  const size_t frames = decoded->channels.empty() ? 0 : decoded->channels[0].size();
  if (double(frames) > kLongestSeconds * rate)
    return util::err("that recording is too long for a Pelkin (at most 30 minutes)");
  auto source = std::make_shared<Source>();
  source->path = path;
  source->rate = float(rate);
  source->samples = tamblo::pcm::Pcm::encode(decoded->channels, float(rate));
  SourcePtr shared = std::move(source);
  // The local copy counts as a holder, so the trimming inside add cannot drop the recording just
  // loaded.
  keep_alive().add(shared);
  return shared;
}

void start_loader(std::string path, std::shared_ptr<SourceSlot> slot, std::shared_ptr<tap::FxTap> tap) {
  // The lambda takes `tap` by move, so the catch block needs a copy of its own.
  std::shared_ptr<tap::FxTap> shown = tap;
  try {
    util::background::start(nullptr, [path = std::move(path), slot = std::move(slot), tap = std::move(tap)]() mutable {
      if (auto loaded = load_source(path)) slot->fill(std::move(loaded.value()));
      tap->store(meter::kLoading, 0.0f);
      slot.reset();
      tap.reset();
    });
  } catch (const std::system_error&) {
    shown->store(meter::kLoading, 0.0f);  // no loader: the source stays empty
  }
}

std::optional<Overview> overview(const std::string& path, size_t columns) {
  auto loaded = load_source(path);
  if (!loaded) return std::nullopt;
  const Source& src = *loaded.value();
  const tamblo::pcm::Pcm& p = *src.samples;
  const size_t n = std::max<size_t>(columns, 1), frames = p.frames;
  Overview out;
  out.columns.reserve(n);
  for (size_t m = 0; m < n; ++m) {
    const size_t lo = frames * m / n;
    // With more columns than frames each still reads one frame: 2 frames in 4 columns start at 0,
    // 0, 1 and 1.
    const size_t hi = std::min(std::max(frames * (m + 1) / n, lo + 1), frames);
    float mn = 0.0f, mx = 0.0f;
    // Reads every fourth frame, so a shorter peak can be missed; both extremes start at 0, so the
    // range of a column includes 0.
    for (size_t i = lo; i < hi; i += 4) {
      const float v = p.channels >= 2 ? 0.5f * (p.value(0, i) + p.value(1, i)) : p.channels == 1 ? p.value(0, i) : 0.0f;
      mn = std::min(mn, v);
      mx = std::max(mx, v);
    }
    out.columns.emplace_back(mn, mx);
  }
  out.seconds = src.rate > 0.0f ? double(frames) / double(src.rate) : 0.0;
  return out;
}

}  // namespace dsp::pelkin::engine
