#pragma once
// Numbers in the drum machine's replies: settings to two decimals, megabytes to one, rounded
// half away from zero; a value that is not finite is written as null.
#include "engine/commands/outcome.h"

namespace commands::tamblo {

// round(v x 100) / 100, or null.
Json two_decimals(double v);
// round(v x 10) / 10, or null.
Json one_decimal(double v);

}  // namespace commands::tamblo
