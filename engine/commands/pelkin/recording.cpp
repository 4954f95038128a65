// Reading the range of a file that a cut covers, mixing it to mono, and rendering the cut
// recording into the slicer folder.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/assets/decode.h"
#include "engine/assets/wav.h"
#include "engine/commands/args.h"
#include "engine/dsp/pelkin/root.h"
#include "engine/dsp/pelkin/source.h"
#include "engine/model/new_id.h"
#include "engine/commands/pelkin/handler.h"
#include "engine/util/utf8.h"

namespace commands::pelkin {

namespace fs = std::filesystem;

namespace {

// Longest stretch of a file one cut covers, in seconds.
constexpr double kLongestCut = 120.0;

// The name ends up in the state and in the JSON answer, and JSON text has to be UTF-8, so a stem
// with other bytes is replaced rather than passed on.
std::string stem_name(const fs::path& path) {
  const std::string stem = path.filename().empty() ? std::string() : path.stem().string();
  if (stem.empty() || !utf8::valid_utf8(stem)) return "Audio";
  return stem;
}

}  // namespace

// The frame count and the length in seconds come from the first channel. The limits are applied in
// seconds first and turned into frames afterwards.
util::Result<Recording> file_audio(const std::string& source, const Json& args) {
  auto decoded = assets::decode(fs::path(source));
  if (!decoded) return util::err(decoded.error());
  const auto& ch = decoded->channels;
  if (ch.empty() || ch[0].empty()) return util::err("that file has no audio");
  const double rate = decoded->sample_rate;
  const size_t frames = ch[0].size();
  const double length = double(frames) / rate;
  const double start = std::max(commands::of(args, "start").value_or(0.0), 0.0);
  double end = std::min(commands::of(args, "end").value_or(length), length);
  // Applied after the cut to the file's length, so the tighter limit wins. For a 300 s file with
  // "start" 10 and no "end", the end goes from 300 to 130.
  end = std::min(end, start + kLongestCut);
  // A range of 0.1 s or less is refused. The negated comparison also refuses a NaN start, and it
  // ensures that start lies below the file's length before the conversions to frame numbers.
  if (!(end > start + 0.1)) return util::err("that range of the file is empty");
  // Frame numbers are rounded down, and the range includes "from" but not "to". A start of 1.5 s
  // at 44100 Hz is frame 66150.
  const size_t from = std::min(size_t(std::floor(start * rate)), frames);
  const size_t to = std::min(size_t(std::floor(end * rate)), frames);
  Recording out;
  out.rate = float(rate);
  out.name = stem_name(fs::path(source));
  for (size_t c = 0; c < std::min<size_t>(ch.size(), 2); ++c) {
    const auto& x = ch[c];
    // The second channel may be shorter than the first, which set the range, so both bounds are
    // limited to each channel's own length. Without this the iterators could run past its end.
    const size_t a = std::min(from, x.size()), b = std::min(to, x.size());
    out.channels.emplace_back(x.begin() + ptrdiff_t(a), x.begin() + ptrdiff_t(b));
  }
  return out;
}

// The result feeds the cut search and is not what gets written. No channels give an empty result,
// and channels after the second are ignored.
std::vector<float> mono_of(const std::vector<std::vector<float>>& channels) {
  if (channels.empty()) return {};
  if (channels.size() == 1) return channels[0];
  const auto& l = channels[0];
  const auto& r = channels[1];
  std::vector<float> out(std::min(l.size(), r.size()));
  for (size_t i = 0; i < out.size(); ++i) out[i] = (l[i] + r[i]) * 0.5f;
  return out;
}

std::string clean_stem(std::string_view name) {
  std::string out;
  // Goes by code points, not bytes, so a letter of several bytes is kept whole. "My Loop (2)"
  // becomes "My_Loop__2_" here and "My_Loop__2" after trimming.
  for (char32_t c : utf8::code_points(name)) utf8::append(out, utf8::is_alnum(c) || c == U'-' ? c : U'_');
  const size_t a = out.find_first_not_of('_');
  // A name with no letter, digit or "-" leaves nothing. write_source then gets a file name that
  // starts with "_" and the new id.
  if (a == std::string::npos) return {};
  const size_t b = out.find_last_not_of('_');
  return out.substr(a, b - a + 1);
}

util::Result<std::string> write_source(const Recording& recording, const std::string& folder_text) {
  // An empty folder text names the working folder; it is made explicit so that the file lands
  // there and its path in the state does not depend on a later working folder.
  std::error_code ec;
  // The error code starts out clear and current_path sets it on failure, so the check below
  // concerns the empty folder text; a given folder passes it.
  fs::path folder = folder_text.empty() ? fs::current_path(ec) : fs::path(folder_text);
  if (ec) return util::err("cannot make " + folder_text + ": " + ec.message());
  fs::create_directories(folder, ec);
  if (ec) return util::err("cannot make " + folder_text + ": " + ec.message());

  // One peak over all channels gives one gain for all, which preserves the balance between left
  // and right.
  float peak = 0.0f;
  for (const auto& c : recording.channels)
    for (float v : c) peak = std::max(peak, std::fabs(v));
  // A peak of 0.5 gives a gain of 1.78. At or below 0.00001 the gain stays 1, which avoids
  // dividing by zero and blowing near silence up to full level.
  const float gain = peak > 0.00001f ? 0.89f / peak : 1.0f;
  std::vector<std::vector<float>> scaled = recording.channels;
  for (auto& c : scaled)
    for (float& v : c) v *= gain;

  // The id keeps recordings of the same name apart, so cutting a file of that name again does not
  // depend on the cleaned name being unique.
  const fs::path file = folder / (clean_stem(recording.name) + "_" + model::new_id("pelkin") + ".wav");
  if (auto failed = assets::write_wav(file, scaled, double(recording.rate), 24)) return util::err(*failed);
  const std::string path = file.string();
  // Loading the file just written fills the source cache and also shows that it can be read back.
  // If that fails, the caller gets the error and does not put the path into the state.
  auto loaded = dsp::pelkin::engine::load_source(path);
  if (!loaded) return util::err(loaded.error());
  return path;
}

util::Result<std::string> write_source(const Recording& recording) {
  return write_source(recording, dsp::pelkin::pelkins_root().string());
}

void put_state(model::Plugin& model, const dsp::pelkin::State& state) {
  model.state = dsp::pelkin::State::encode(state);
}

}  // namespace commands::pelkin
