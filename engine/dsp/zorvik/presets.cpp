// The factory preset list and the lookup by name.
#include "engine/dsp/zorvik/presets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/dsp/ondril/presets.h"
#include "engine/dsp/zorvik/embedded.h"
#include "engine/dsp/zorvik/legacy.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace dsp::zorvik::presets {

namespace {

// Builds the factory list once and resolves typed names against it. The list stays in place for
// the life of the process, so the pointers handed out by the lookup remain valid. The lookup
// compares normalised keys first; only when no name contains the key does it match single words
// against names and tags, and that second search gives suggestions for the error text, not a
// preset.
std::vector<Preset> parse_built_in() {
  util::Result<std::vector<Preset>> r = parse(embedded_text());
  if (!r) {
    // The built-in text is part of the program: a failure is a broken build, not a user error.
    std::fprintf(stderr, "%s\n", r.error().c_str());
    std::abort();
  }
  return std::move(r).value();
}

std::string close_names(std::string_view q, const std::vector<const Preset*>& list) {
  std::string names;
  for (size_t i = 0; i < list.size() && i < 8; ++i) names += (i ? ", " : "") + std::string(list[i]->name);
  return fmt::format("no Zorvik preset '{}'. Close: {}", q, names);
}

}  // namespace

std::span<const Preset> all() {
  static const std::vector<Preset> list = parse_built_in();  // thread-safe one-time initialisation
  return list;
}

std::string key(std::string_view text) { return ondril::presets::norm(text); }

util::Result<const Preset*> find(std::string_view query) {
  const std::string q = legacy::preset_name(query);
  const std::string k = key(q);
  const std::span<const Preset> list = all();
  std::vector<const Preset*> candidates;
  for (const Preset& p : list) {
    const std::string name = key(p.name);
    if (name == k) return &p;
    // Collecting goes on through the list because an exact key further down still wins over
    // partial matches. An empty key is contained in every name, so it is kept out.
    if (!k.empty() && name.find(k) != std::string::npos) candidates.push_back(&p);
  }
  if (candidates.size() == 1) return candidates.front();
  if (!candidates.empty()) return util::err(close_names(q, candidates));

  std::vector<std::string> words;
  // Words of one or two bytes are left out, as they would match too many names.
  for (std::string_view w : utf8::split_white_space(q))
    if (w.size() > 2) words.push_back(utf8::lower(w));
  std::vector<const Preset*> close;
  for (const Preset& p : list) {
    if (close.size() == 8) break;
    const std::string name = utf8::lower(p.name);
    const bool near = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
      if (name.find(w) != std::string::npos) return true;
      return std::any_of(p.tags.begin(), p.tags.end(), [&](std::string_view t) { return t.find(w) != t.npos; });
    });
    if (near) close.push_back(&p);
  }
  if (!close.empty()) return util::err(close_names(q, close));
  return util::err(fmt::format("no Zorvik preset '{}' (zorvik_presets lists them)", q));
}

}  // namespace dsp::zorvik::presets
