/*
 * Carries cues to the audio thread through a ring, and lets the editor find a processor's ring by
 * comparing taps in a list guarded by a mutex. In the other direction it unpacks the activity bits
 * from the tap's meter words.
 */
#include "engine/lumare/proc/link.h"

#include <algorithm>

namespace lumare::proc {

LinkList LINKS;

bool Link::send(const Cue& cue) {
  std::lock_guard lock(send_mutex_);
  const uint32_t head = head_.load(std::memory_order_relaxed);
  // The counters run freely and wrap at 2^32; their unsigned difference is still the fill level,
  // and 256 divides 2^32, so the ring index stays continuous.
  if (head - tail_.load(std::memory_order_acquire) >= kCapacity) return false;
  ring_[head % kCapacity] = cue;
  // Published after the cue is written; the release pairs with the acquire in take, which
  // therefore sees a complete cue.
  head_.store(head + 1, std::memory_order_release);
  return true;
}

bool Link::take(Cue& cue) {
  const uint32_t tail = tail_.load(std::memory_order_relaxed);
  if (tail == head_.load(std::memory_order_acquire)) return false;
  cue = ring_[tail % kCapacity];
  tail_.store(tail + 1, std::memory_order_release);
  return true;
}

std::shared_ptr<Link> register_link(const std::shared_ptr<dsp::tap::FxTap>& tap) {
  auto link = std::make_shared<Link>(tap);
  std::lock_guard lock(LINKS.mutex);
  std::erase_if(LINKS.links, [](const std::shared_ptr<Link>& l) { return l->tap().expired(); });
  LINKS.links.push_back(link);
  return link;
}

std::shared_ptr<Link> link_for(const std::shared_ptr<dsp::tap::FxTap>& tap) {
  if (!tap) return nullptr;
  std::lock_guard lock(LINKS.mutex);
  for (const auto& l : LINKS.links)
    if (auto t = l->tap().lock(); t && t == tap) return l;
  return nullptr;
}

Activity read_tap(const dsp::tap::FxTap& tap) {
  Activity a;
  auto bits = [&](int word) { return uint32_t(std::max(0.0f, tap.load(word))); };
  for (int w = 0; w < 8; ++w) {
    const uint32_t n = bits(kWordNotes + w), k = bits(kWordKeys + w);
    for (int b = 0; b < 16; ++b) {
      a.notes[size_t(16 * w + b)] = (n >> b) & 1u;
      a.keys[size_t(16 * w + b)] = (k >> b) & 1u;
    }
  }
  const uint32_t lo = bits(kWordSlots), hi = bits(kWordSlots + 1);
  for (int s = 0; s < 12; ++s) {
    a.slots[size_t(s)] = (lo >> s) & 1u;
    a.slots[size_t(12 + s)] = (hi >> s) & 1u;
  }
  return a;
}

}  // namespace lumare::proc
