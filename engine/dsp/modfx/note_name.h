#pragma once
// The short label the panels show for a tempo-synced length in beats: "1/8 T", "1 bar", ... or
// "0.40 beats" when no note length is within 0.004.
#include <string>

namespace dsp::modfx {

std::string note_name(double beats);
// The label of the listed length nearest `beats` (the first of equally near ones): "1/4 T" for
// 0.7 beats.
std::string nearest_note_name(double beats);

}  // namespace dsp::modfx
