#include "engine/dsp/more/family.h"

#include "engine/dsp/more/transient.h"

namespace dsp::more {

namespace {

constexpr BuiltinInfo kInfos[] = {
    {"transient", "Transient Shaper",
     "Level-independent attack and sustain control. More attack for punch on drums, less sustain to dry up room or "
     "ring.",
     kTransientParams},
};

std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "transient") return std::make_unique<Transient>();
  return nullptr;
}

}  // namespace

const Family& family() {
  static const Family f{kInfos, &create};
  return f;
}

}  // namespace dsp::more
