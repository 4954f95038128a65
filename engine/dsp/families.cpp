// The creation chain: every device family compiled into the engine, in the order `create` asks
// them. A family answers null for an id it does not own, passing it on to the next.
#include <vector>

#include "engine/dsp/builtin/family.h"
#include "engine/dsp/classic/character_family.h"
#include "engine/dsp/classic/family.h"
#include "engine/dsp/eq/family.h"
#include "engine/dsp/more/amp_family.h"
#include "engine/dsp/more/family.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/utility/family.h"

namespace dsp {

std::span<const Family* const> families() {
  static const std::vector<const Family*> list = {
      &eq::family(),
      &builtin::family(),
      &classic::family(),
      &classic::character_family(),
      &more::family(),
      &more::amp_family(),
      &utility::family(),
  };
  return list;
}

}  // namespace dsp
