// The synth command unit's view of the Zorvik.
#include "engine/dsp/zorvik/command.h"

#include "engine/commands/zorvik.h"
#include "engine/dsp/zorvik/merge.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/patch/apply.h"
#include "engine/dsp/zorvik/patch/describe.h"
#include "engine/dsp/zorvik/patch/state.h"
#include "engine/dsp/zorvik/presets.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace dsp::zorvik {

namespace {

// Fills the callback table through which the shared synth command unit reaches this device. The
// lambdas capture nothing, so the table holds no per-plugin state and one copy can serve every
// model.
commands::zorvik::Synth make_synth() {
  commands::zorvik::Synth s;
  s.state_preset = [](const std::optional<std::string>& text) { return patch::State::parse(text).preset; };
  s.state_text = [](const std::optional<std::string>& preset) { return patch::State{preset}.encode(); };
  s.defaults = &defaults;
  s.merge = &merge;
  s.sparse = &sparse;
  // Three outcomes: an error is passed on, success with an empty optional means no preset was
  // loaded, and otherwise the preset's name is returned as an owned copy.
  s.apply = [](ParamMap& map, const commands::Json& args) -> util::Result<std::optional<std::string>> {
    auto loaded = patch::apply(map, args);
    if (!loaded) return util::err(loaded.error());
    if (!*loaded) return std::optional<std::string>();
    return std::optional<std::string>(std::string((*loaded)->name));
  };
  s.describe = &patch::describe;
  // Surrounding blanks and ASCII case are ignored, so a factory name typed in other capitals still
  // counts as factory.
  s.is_factory = [](std::string_view name) {
    const std::string_view trimmed = utf8::trim(name);
    for (const presets::Preset& p : presets::all())
      if (util::eq_ignore_ascii_case(trimmed, p.name)) return true;
    return false;
  };
  return s;
}

}  // namespace

commands::Outcome command(std::string_view name, const commands::Json& args, model::Plugin& model) {
  // Built on the first call and reused afterwards; C++ makes this initialisation run once even
  // with concurrent callers.
  static const commands::zorvik::Synth synth = make_synth();
  return commands::zorvik::plugin_command(name, args, model, synth);
}

}  // namespace dsp::zorvik
