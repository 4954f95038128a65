#include "engine/dsp/utility/family.h"

#include "engine/dsp/utility/utility.h"

namespace dsp::utility {

namespace {

constexpr BuiltinInfo kInfos[] = {
    {"utility", "Utility",
     "Polarity flip, a short delay for lining up two mics on one source, mono sum and level trim. Flip the polarity "
     "of a snare-bottom mic, a DI against its amp, or one of a pair that phase_check says is fighting its partner.",
     kUtilityParams},
};

std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "utility") return std::make_unique<Utility>();
  return nullptr;
}

}  // namespace

const Family& family() {
  static const Family f{kInfos, &create};
  return f;
}

}  // namespace dsp::utility
