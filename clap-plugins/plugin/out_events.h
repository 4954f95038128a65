#pragma once
// Parameter events for the host's output list, shared by the block's output and the inactive
// flush.
#include "clap-plugins/clap/clap.h"

namespace plugin {

void push_value(const clap_output_events_t* out, uint32_t frame, clap_id id, double value) noexcept;
void push_gesture(const clap_output_events_t* out, uint32_t frame, clap_id id, bool begin) noexcept;

}  // namespace plugin
