#include "engine/dsp/builtin/family.h"

#include "engine/dsp/builtin/compressor.h"
#include "engine/dsp/builtin/deesser.h"
#include "engine/dsp/builtin/gate.h"
#include "engine/dsp/builtin/limiter.h"

namespace dsp::builtin {

namespace {

constexpr BuiltinInfo kInfos[] = {
    {"compressor", "Compressor",
     "Feed-forward stereo-linked compressor with soft knee and parallel mix. Takes a sidechain key from another "
     "track or bus (fx_sidechain, or duck for the usual kick-ducks-bass move); key_hpf_hz filters what the detector "
     "hears, range_db caps the gain reduction.",
     kCompressorParams},
    {"gate", "Gate",
     "Noise gate / expander. Takes a sidechain key from another track or bus (fx_sidechain), so one track can open "
     "another.",
     kGateParams},
    {"deesser", "De-esser",
     "Split-band de-esser: compresses only the band above `freq` when sibilance crosses the threshold.",
     kDeEsserParams},
    {"limiter", "Limiter", "Look-ahead brickwall limiter (5 ms). Push `gain_db` into `ceiling_db` for loudness.",
     kLimiterParams},
};

std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "compressor") return std::make_unique<Compressor>();
  if (id == "gate") return std::make_unique<Gate>();
  if (id == "deesser") return std::make_unique<DeEsser>();
  if (id == "limiter") return std::make_unique<Limiter>();
  return nullptr;
}

}  // namespace

const Family& family() {
  static const Family f{kInfos, &create};
  return f;
}

}  // namespace dsp::builtin
