// "pelkin_slice": edits, selects or removes cuts of the device's state.
#include <algorithm>
#include <cctype>
#include <limits>

#include "engine/commands/args.h"
#include "engine/dsp/pelkin/source.h"
#include "engine/commands/pelkin/handler.h"

namespace commands::pelkin {

namespace {

// Shortest cut an edit of its bounds leaves, in seconds.
constexpr double kShortest = 0.02;

constexpr const char* kSliceText = "slice: a number from 0, or \"all\"";

// What "slice" names. The index counts only when `all` is false, and it is not yet compared with
// the number of cuts; edit_slices does that.
struct Selection {
  bool all = false;
  uint64_t index = 0;
};

// "slice": an unsigned integer, or a text that is "all" in any case or decimal digits with an
// optional leading "+". None when it is missing; an error text when it is anything else.
std::optional<util::Result<Selection>> selection(const Json& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("slice");
  if (it == args.end()) return std::nullopt;
  // Negative numbers and fractions fail here and then fail the text check below, so they get the
  // error text and not the answer for a missing key.
  if (const auto k = whole_arg(args, "slice")) return util::Result<Selection>(Selection{false, *k});
  if (!it->is_string()) return util::Result<Selection>(util::err(kSliceText));
  std::string_view t = it->get_ref<const std::string&>();
  if (t.size() == 3 && std::tolower(t[0]) == 'a' && std::tolower(t[1]) == 'l' && std::tolower(t[2]) == 'l')
    return util::Result<Selection>(Selection{true, 0});
  // One plus sign is dropped, so "+3" is 3. In "++3" the second sign reaches the digit loop and is
  // refused.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return util::Result<Selection>(util::err(kSliceText));
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return util::Result<Selection>(util::err(kSliceText));
    const uint64_t d = uint64_t(c - '0');
    // Sticks at the largest value instead of wrapping around. Wrapping could turn an overlong
    // number into a small index and edit the wrong cut, whereas the largest value is answered with
    // "no cut".
    v = v > (std::numeric_limits<uint64_t>::max() - d) / 10 ? std::numeric_limits<uint64_t>::max() : v * 10 + d;
  }
  return util::Result<Selection>(Selection{false, v});
}

double slice_param(const model::Plugin& model) {
  auto it = model.params.find("slice");
  return it == model.params.end() ? 0.0 : it->second;
}

}  // namespace

// Checks the selection first, then edits the parsed copy of the state, then applies "select" and
// "remove", and writes to the model last. "all" on a device without cuts is not an error: nothing
// is chosen and the answer is 0 cuts.
Outcome edit_slices(const Json& args, model::Plugin& model) {
  dsp::pelkin::State state = dsp::pelkin::State::parse(model.state);
  const size_t n = state.slices.size();
  const auto sel = selection(args);
  if (!sel) return Outcome::fail("missing 'slice'");
  if (!*sel) return Outcome::fail(sel->error());
  std::vector<size_t> chosen;
  if (sel->value().all) {
    for (size_t i = 0; i < n; ++i) chosen.push_back(i);
  } else {
    const uint64_t k = sel->value().index;
    // Compared as a 64-bit number before the conversion to size_t. The n > 0 test in the message
    // avoids wrapping around when there are no cuts.
    if (k >= n)
      return Outcome::fail("no cut " + std::to_string(k) + ": this Pelkin has " + std::to_string(n) + " (0 to " +
                           std::to_string(n > 0 ? n - 1 : 0) + ")");
    chosen.push_back(size_t(k));
  }

  // Upper limit for the end of a cut, in seconds. It stays infinite when there is no source or it
  // does not load, so the other edits still work then.
  double length = std::numeric_limits<double>::infinity();
  if (state.source)
    if (auto loaded = dsp::pelkin::engine::load_source(*state.source)) {
      const auto& src = *loaded.value();
      if (src.rate > 0.0f) length = double(src.samples->frames) / double(src.rate);
    }

  // Each argument is optional, and an absent one leaves its field alone. The values are read once
  // and applied to every chosen cut.
  const auto gain_db = commands::of(args, "gain_db");
  const auto tune = commands::of(args, "tune");
  const auto reverse = commands::ob(args, "reverse");
  // Both bounds are offsets in milliseconds from the present position, not new positions: 250
  // moves a bound 0.25 s later and -250 moves it 0.25 s earlier.
  const auto start_ms = commands::of(args, "start_ms");
  const auto end_ms = commands::of(args, "end_ms");
  const auto name = commands::os(args, "name");
  for (size_t i : chosen) {
    dsp::pelkin::Slice& c = state.slices[i];
    if (gain_db) c.gain_db = float(std::clamp(*gain_db, -24.0, 12.0));
    if (tune) c.tune = float(std::clamp(*tune, -24.0, 24.0));
    if (reverse) c.rev = *reverse;
    // A bound whose allowed range is empty stays where it is, so the cut stays valid.
    if (start_ms && c.e - kShortest >= 0.0) c.s = std::clamp(c.s + *start_ms / 1000.0, 0.0, c.e - kShortest);
    // Uses the start as just moved. For a cut from 1 to 2 s with start_ms 1500 and end_ms 500, the
    // start stops at 1.98, and the end becomes 2.5 if the recording is that long.
    if (end_ms && length >= c.s + kShortest) c.e = std::clamp(c.e + *end_ms / 1000.0, c.s + kShortest, length);
    if (name) c.name = *name;
  }

  std::optional<double> slice;
  // With several cuts chosen, the first one is selected.
  if (commands::ob(args, "select").value_or(false) && !chosen.empty()) slice = double(chosen.front());
  if (commands::ob(args, "remove").value_or(false)) {
    // Goes from the highest index down, because erasing a cut shifts those after it and would make
    // the remaining indices wrong.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) state.slices.erase(state.slices.begin() + ptrdiff_t(*it));
    // Runs after the removal, so the limit is the new last cut. With 4 cuts and cut 3 selected,
    // removing cut 3 gives 2; with no cuts left it gives 0.
    slice = std::min(slice.value_or(slice_param(model)), std::max(double(state.slices.size()) - 1.0, 0.0));
  }

  put_state(model, state);
  // The parameter is written only if "select" or "remove" set a value; plain edits leave it alone.
  if (slice) model.params["slice"] = *slice;
  return Outcome::ok(Json{{"cuts", state.slices.size()}});
}

}  // namespace commands::pelkin
