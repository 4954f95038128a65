// "pelkin": cuts a file, or the device's present recording, into slices.
#include <algorithm>
#include <filesystem>

#include "engine/assets/decode.h"
#include "engine/commands/args.h"
#include "engine/dsp/pelkin/cut.h"
#include "engine/commands/pelkin/handler.h"

namespace commands::pelkin {

namespace {

using dsp::pelkin::CutMode;

// "slices": a number written as a non-negative integer, 0 counting as 1 and at most 48; 16
// otherwise.
size_t cut_count(const Json& args) {
  const auto n = whole_arg(args, "slices");
  return n ? size_t(std::clamp<uint64_t>(*n, 1, dsp::pelkin::kMostCuts)) : 16;
}

// The mode handed to the slicer, together with the name that the state records for it. The names
// are string literals, so the pointer stays valid after cut_mode returns.
struct Mode {
  CutMode mode;
  const char* name;
};

// Turns "how" into a mode and its one recorded name, so "onsets" and "transient" are both stored
// as "transients". A missing "how" means notes, and an unknown word is an error that stops the
// command before audio is decoded.
util::Result<Mode> cut_mode(const Json& args) {
  const auto how = commands::os(args, "how");
  if (!how || *how == "notes" || *how == "note" || *how == "syllables") return Mode{CutMode::Notes{}, "notes"};
  if (*how == "transients" || *how == "transient" || *how == "onsets") return Mode{CutMode::Transients{}, "transients"};
  if (*how == "grid") {
    // With neither argument given, the grid is 0.5 beats at 120 bpm, which is a cut every 0.25 s.
    const double beats = commands::of(args, "grid").value_or(0.5);
    const double bpm = commands::of(args, "bpm").value_or(120.0);
    return Mode{CutMode::Grid{beats, bpm}, "grid"};
  }
  return util::err("unknown how '" + *how + "': notes, transients, grid");
}

}  // namespace

// Works on a parsed copy of the state and touches the model from put_state on, after the last step
// that can fail. With "source" the audio comes from file_audio; without it, the recording named in
// the state is decoded again in full, and "start" and "end" are not read.
Outcome cut(const Json& args, model::Plugin& model) {
  const auto mode = cut_mode(args);
  if (!mode) return Outcome::fail(mode.error());
  const size_t count = cut_count(args);
  dsp::pelkin::State state = dsp::pelkin::State::parse(model.state);
  const auto source = commands::os(args, "source");

  Recording recording;
  if (source) {
    auto got = file_audio(*source, args);
    if (!got) return Outcome::fail(got.error());
    recording = std::move(got.value());
  } else {
    if (!state.source) return Outcome::fail("this Pelkin has no recording yet: open or drop an audio file");
    auto decoded = assets::decode(std::filesystem::path(*state.source));
    if (!decoded) return Outcome::fail(decoded.error());
    recording.rate = float(decoded->sample_rate);
    auto& ch = decoded->channels;
    // Two channels at most, as in file_audio, because mono_of mixes no more than two.
    if (ch.size() > 2) ch.resize(2);
    recording.channels = std::move(ch);
  }

  const std::vector<float> mono = mono_of(recording.channels);
  // Slicing comes before write_source, so audio that yields no cuts leaves no rendered file
  // behind. The cuts are found on the mono mix, while the file keeps its separate channels.
  auto slices = dsp::pelkin::slice_audio(mono, mode->mode, count, recording.rate);
  if (slices.empty()) return Outcome::fail("found nothing to cut in that audio (silent?)");

  // Only audio read from "source" is rendered. When the present recording is cut again, its path
  // and its displayed origin stay as they are.
  if (source) {
    auto written = write_source(recording);
    if (!written) return Outcome::fail(written.error());
    state.source = written.value();
    state.from = recording.name;
  }
  state.how = mode->name;
  state.slices = std::move(slices);

  const double cuts = double(state.slices.size());
  put_state(model, state);
  auto it = model.params.find("slice");
  const double present = it == model.params.end() ? 0.0 : it->second;
  // Keeps the selection on an existing cut when the new list is shorter: a selection of 10 with 4
  // new cuts becomes 3. A smaller selection is kept.
  model.params["slice"] = std::min(present, std::max(cuts - 1.0, 0.0));
  return Outcome::ok(Json{{"cuts", state.slices.size()}, {"from", state.from}});
}

}  // namespace commands::pelkin
