#pragma once
// What the panel host of an instance calls of it: the edit pump, the device state text and the
// host's callbacks, wired to plugin::Instance and its host.
#include "clap-plugins/gui/plug_host.h"
#include "clap-plugins/plugin/instance.h"

namespace gui {

editor::InstanceLink link_of(plugin::Instance& in);

}  // namespace gui
