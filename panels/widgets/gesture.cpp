/*
 * Holds the shared gesture counter and spells its numbers: 7 gives "ui-7".
 */
#include "panels/widgets/gesture.h"

namespace widgets {

std::atomic<uint64_t> GESTURE{1};

std::string gesture_name(uint64_t gesture) { return "ui-" + std::to_string(gesture); }

}  // namespace widgets
