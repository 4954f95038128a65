// The effect panels' shared formatter.
#include "panels/fx/fx.h"

#include "panels/kit/fmt.h"

namespace fx {

std::string imager_hz(double hz) { return hz < 20.0 ? "off" : kit::fmt_hz(hz); }

}  // namespace fx
