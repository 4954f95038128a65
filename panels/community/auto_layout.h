#pragma once
// The automatic panel of a plug-in without a usable panel.json: the display name as a title over
// a grid of knobs, one for each parameter. (`auto` is a keyword, hence the name.)
#include <span>
#include <string>
#include <string_view>

#include "panels/community/panel_doc.h"

namespace community {

Spec auto_layout(std::string_view name, std::span<const std::string> params);

// The caption of a parameter's knob: trailing "_db", then "_hz", then "_ms" removed (each as
// often as it repeats), underscores as spaces, upper-cased.
std::string auto_label(std::string_view param);

}  // namespace community
