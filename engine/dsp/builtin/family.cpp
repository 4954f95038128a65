#include "engine/dsp/builtin/family.h"

#include "engine/dsp/builtin/limiter.h"

namespace dsp::builtin {

namespace {

constexpr BuiltinInfo kInfos[] = {
    {"limiter", "Limiter", "Look-ahead brickwall limiter (5 ms). Push `gain_db` into `ceiling_db` for loudness.",
     kLimiterParams},
};

std::unique_ptr<Processor> create(std::string_view id) {
  if (id == "limiter") return std::make_unique<Limiter>();
  return nullptr;
}

}  // namespace

const Family& family() {
  static const Family f{kInfos, &create};
  return f;
}

}  // namespace dsp::builtin
