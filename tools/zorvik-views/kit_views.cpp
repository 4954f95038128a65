// The views of the panel kit: one knob, one segmented choice or one lamp bound to a synth
// parameter, a keyboard and the mark, each filling the area.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "engine/dsp/zorvik/choices.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/synth.h"
#include "panels/theme/palette.h"
#include "panels/zorvik/controls.h"
#include "panels/zorvik/kit.h"
#include "tools/zorvik-views/views.h"

namespace zorvik_views {

namespace {

using Args = std::span<const std::string>;

// Each view pairs a check of its arguments with a function that draws it, joined in the table at
// the end. A check returns the text of an error, or nothing when the arguments are good. The draw
// functions index the arguments and dereference lookups without testing them again, so a view's
// check must have passed before it is drawn.
std::optional<std::string> one_row(Args a) {
  if (a.size() != 1) return "takes one parameter name";
  if (!zorvik::spec(a[0])) return "Zorvik has no parameter '" + a[0] + "'";
  return std::nullopt;
}

// one_row() runs first because the dereferenced index exists just for known parameter names.
std::optional<std::string> one_choice(Args a) {
  if (auto e = one_row(a)) return e;
  if (!dsp::zorvik::enum_names(*dsp::zorvik::index(a[0]))) return "'" + a[0] + "' is not a choice";
  return std::nullopt;
}

// The whole text must be a number, so "60x" and an empty string are refused, as is 128.
std::optional<int> note_arg(const std::string& s) {
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 0 || v > 127) return std::nullopt;
  return v;
}

std::optional<std::string> two_notes(Args a) {
  if (a.size() != 2 || !note_arg(a[0]) || !note_arg(a[1])) return "takes two MIDI notes 0..127, LOW:HIGH";
  return std::nullopt;
}

// Turns a parameter name into a label: "osc_mix" becomes "OSC MIX". Only ASCII letters change.
std::string upper(std::string s) {
  for (char& c : s) c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c == '_' ? ' ' : c;
  return s;
}

void knob(ViewCall& c) {
  // Leaves 40 units of the shorter side free, so a 100 by 100 area gives a size of 60; tiny areas
  // stop at 10.
  const float size = std::max(std::min(c.rect.width(), c.rect.height()) - 40, 10.0f);
  zorvik::rk(c.host, c.ui, c.model, c.args[0], upper(c.args[0]), palette::kZorvikOrange, c.rect.centre(), size, 0.0f,
             false);
}

void segments(ViewCall& c) {
  // Both dereferences rely on one_choice() having accepted the name.
  const auto names = *dsp::zorvik::enum_names(*dsp::zorvik::index(c.args[0]));
  const std::vector<std::string_view> options(names.begin(), names.end());
  zorvik::rseg(c.host, c.ui, c.rect, c.model, c.args[0], options, palette::kZorvikOrange);
}

void lamp(ViewCall& c) {
  zorvik::rlamp(c.host, c.ui, c.rect, c.model, c.args[0], upper(c.args[0]), palette::kZorvikOrange);
}

// The keys of the range; while the synth is live and a key is held, the last one played lit.
void keys(ViewCall& c) {
  // Without a tap both words read as 0, which counts as no key held.
  const float held = c.tap ? c.tap->load(dsp::zorvik::synth::kWordKeyHeld) : 0.0f;
  const float last = c.tap ? c.tap->load(dsp::zorvik::synth::kWordLastNote) : 0.0f;
  // lround() has no useful result for NaN or infinity, so such a word becomes -1, which is no key.
  zorvik::keyboard(c.ui.painter(), c.rect, *note_arg(c.args[0]), *note_arg(c.args[1]), c.live && held > 0.5f,
                   std::isfinite(last) ? int(std::lround(last)) : -1, palette::kZorvikOrange);
}

void mark(ViewCall& c) { zorvik::mark(c.ui, c.rect); }

// The columns are the name, the usage text, the check and the draw function.
constexpr View kViews[] = {
    {"knob", "knob:NAME", &one_row, &knob},
    {"seg", "seg:NAME", &one_choice, &segments},
    {"lamp", "lamp:NAME", &one_row, &lamp},
    {"keyboard", "keyboard:LOW:HIGH", &two_notes, &keys},
    {"mark", "mark", &no_args, &mark},
};

}  // namespace

std::span<const View> kit_views() { return kViews; }

}  // namespace zorvik_views
