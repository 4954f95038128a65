#include "engine/kavori/nam/capture.h"

namespace kavori::nam {

// Where the network builder refuses what it cannot play. Until networks are built here,
// every capture that passes the reading steps is accepted.
std::optional<std::string> build_check(const Capture&) { return std::nullopt; }

}  // namespace kavori::nam
