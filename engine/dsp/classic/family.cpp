#include "engine/dsp/classic/family.h"

#include "engine/dsp/classic/bus_comp.h"
#include "engine/dsp/classic/snap.h"

namespace dsp::classic {

namespace {

constexpr BuiltinInfo kInfos[] = {
    {"buscomp", "Bus Compressor",
     "VCA mix-bus glue compressor, stereo linked and feed-forward. Ratio 2/4/10, attack 0.1/0.3/1/3/10/30 ms, "
     "release 0.1/0.3/0.6/1.2 s or auto_release (fast after hits, slow under sustained compression). For 1-3 dB of "
     "glue on a mix or drum bus, or slammed in parallel (mix < 1). sc_hpf_hz keeps the low end from pumping it. "
     "Takes a sidechain key (fx_sidechain).",
     kBusCompParams},
};

std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "buscomp") return std::make_unique<BusComp>();
  return nullptr;
}

}  // namespace

// Stepped values of this family's devices snap by `snap`, which knows the ids it has rules for.
const Family& family() {
  static const Family f{kInfos, &create, nullptr, &snap, nullptr};
  return f;
}

}  // namespace dsp::classic
