#include "engine/kavori/nam/capture.h"
#include "engine/kavori/nam/net.h"

namespace kavori::nam {

// A capture is kept only when its network builds; the network itself is dropped here.
std::optional<std::string> build_check(const Capture& capture) {
  auto net = Net::build(capture);
  if (!net) return net.error();
  return std::nullopt;
}

}  // namespace kavori::nam
