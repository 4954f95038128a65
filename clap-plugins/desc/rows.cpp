// The built-in plug-in rows, read from the device records: a device with a plug-in row in its
// record has a row here. The rows decided for devices not built yet are kept in
// engine/dsp/decided_devices.txt until their records land.
#include <vector>

#include "clap-plugins/desc/def.h"

namespace desc {

std::span<const Def> builtin_rows() {
  static const std::vector<Def> rows = [] {
    std::vector<Def> out;
    for (const dsp::BuiltinInfo* d : dsp::devices()) {
      if (!d->plugin) continue;
      const dsp::PluginRow& p = *d->plugin;
      Def def{d->id, {}, p.features, p.vst3_subcategory, p.kind, p.sidechain, p.sidechain_always, p.sidechain_port};
      for (int i = 0; i < 5; ++i) def.code[i] = p.code[i];
      out.push_back(def);
    }
    return out;
  }();
  return rows;
}

const char* kind_feature(Kind kind) {
  switch (kind) {
    case Kind::Instrument: return "instrument";
    case Kind::NoteEffect: return "note-effect";
    case Kind::AudioEffect: break;
  }
  return "audio-effect";
}

}  // namespace desc
