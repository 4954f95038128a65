/*
 * Carries the panel's per-frame state forward. Activity is taken first because it may change the
 * last slot, which together with the derived record's fingerprint decides whether the suggestions
 * are made anew. The set lookup and step arithmetic only read what they are given.
 */
#include "panels/lumare/frame.h"

#include "engine/lumare/library.h"
#include "engine/lumare/setup.h"
#include "engine/lumare/state.h"
#include "engine/lumare/suggest.h"

namespace lumare {

bool take_activity(LumareUi& st, const dsp::tap::FxTap* tap) {
  st.activity = proc::Activity{};
  if (tap) {
    st.activity = proc::read_tap(*tap);
    const float word = tap->load(proc::kWordLastSlot);
    // The word holds the slot plus one, so 1 means slot 0 and 0 means none; the upper bound keeps
    // the result within uint8_t.
    if (word >= 1.0f && word < 256.0f) st.last_slot = uint8_t(word - 1.0f);
  }
  if (st.held && *st.held < kSlots) st.activity.slots[*st.held] = true;
  bool repaint = false;
  for (size_t i = 0; i < kSlots; ++i) {
    st.glow[i] = st.activity.slots[i] ? 1.0f : st.glow[i] * kGlowFade;
    // A fading slot keeps asking for frames until it drops below 0.01, 24 frames after full glow;
    // a steady 1 asks for none.
    if (st.glow[i] > 0.01f && st.glow[i] < 0.99f) repaint = true;
  }
  for (bool n : st.activity.notes) repaint = repaint || n;
  return repaint;
}

bool refresh_next(LumareUi& st, const model::Plugin& model) {
  const std::pair<uint64_t, std::optional<uint8_t>> key{st.derived.fingerprint, st.last_slot};
  if (st.suggest_key && *st.suggest_key == key) return false;
  // Stored before the early returns so that an empty outcome is remembered too and not worked out
  // again each frame.
  st.suggest_key = key;
  st.next.clear();
  if (!st.last_slot) return true;
  const Setup s = setup(model.params, State::parse(model.state));
  if (*st.last_slot >= s.slots.size() || !s.set) return true;
  for (const suggest::Suggestion& g : suggest::suggest(*s.set, s.key, s.slots[*st.last_slot].chord, 3))
    st.next.push_back({uint8_t(g.slot < 7 ? g.slot : g.slot + 7), g.reason});
  return true;
}

std::optional<size_t> current_set(const Derived& d) {
  const auto& sets = library::sets();
  for (size_t i = 0; i < sets.size(); ++i)
    if (library::slug(sets[i].name) == d.slug) return i;
  return std::nullopt;
}

size_t step_target(std::optional<size_t> current, size_t n, size_t button) {
  if (!current || n == 0) return 0;
  // Adding n before subtracting keeps the unsigned value from wrapping below zero: from 0 of 5
  // sets, back gives 4.
  return button == 0 ? (*current + n - 1) % n : (*current + 1) % n;
}

}  // namespace lumare
