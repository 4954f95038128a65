#include "engine/dsp/more/family.h"

#include "engine/dsp/more/chorus.h"
#include "engine/dsp/more/imager.h"
#include "engine/dsp/more/multiband.h"
#include "engine/dsp/more/transient.h"

namespace dsp::more {

namespace {

constexpr BuiltinInfo kInfos[] = {
    {"multiband", "Multiband Compressor",
     "Three-band compressor (crossovers at low_freq and high_freq). For controlling low end on a bass or the mix "
     "bus, taming harsh upper mids only when they jump out, or gluing a master. Takes a sidechain key "
     "(fx_sidechain): each band then follows the same band of the key.",
     kMultibandParams},
    {"transient", "Transient Shaper",
     "Level-independent attack and sustain control. More attack for punch on drums, less sustain to dry up room or "
     "ring.",
     kTransientParams},
    {"imager", "Stereo Imager",
     "Stereo width (mid/side) and bass mono. width 0 = mono, 1 = unchanged, 2 = double the sides. mono_below keeps "
     "the low end centred.",
     kImagerParams},
    {"chorus", "Chorus",
     "Stereo chorus / doubler. Short delay_ms with feedback gets flanger-like; rate near 0.3 with depth 5 thickens "
     "pads and backing vocals.",
     kChorusParams},
};

std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "multiband") return std::make_unique<Multiband>();
  if (id == "transient") return std::make_unique<Transient>();
  if (id == "imager") return std::make_unique<Imager>();
  if (id == "chorus") return std::make_unique<Chorus>();
  return nullptr;
}

}  // namespace

const Family& family() {
  static const Family f{kInfos, &create};
  return f;
}

}  // namespace dsp::more
