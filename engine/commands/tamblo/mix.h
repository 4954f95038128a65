#pragma once
// "tamblo_mix": the kit's produced mix ("mix", a name: ASCII letter case and surrounding white
// space ignored), raw mode ("raw") and the kit bus ("bus": kit row name -> value, read as
// `value_of` reads setting values and stored in the parameter map relative to the mix in
// effect). The state text is rewritten in its normal form also when nothing changed. Answers
// "track", "mix" (in effect, or null), "raw", "mixes" and "kit_settings".
//
// Bus values go into the model's parameter map one key at a time, in key order, so a failing key
// leaves the earlier ones changed in `model`; the state text is written only on success. Callers
// apply an edited model only when its command succeeded.
#include <string>

#include "engine/commands/outcome.h"
#include "engine/model/plugin.h"

namespace commands::tamblo {

Outcome mix(const Json& args, model::Plugin& model, const std::string& track);

}  // namespace commands::tamblo
