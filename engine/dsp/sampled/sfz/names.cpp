/*
 * Forwards both names to the tamblo library's helpers, choosing only the separators of a display
 * name here.
 */
#include "engine/dsp/sampled/sfz/names.h"

#include "engine/dsp/tamblo/library/names.h"

namespace dsp::sampled::sfz {

std::string pretty(std::string_view text) { return tamblo::library::capitalised_words(text, " -._"); }

std::string slugify(std::string_view text) { return tamblo::library::slugify(text); }

}  // namespace dsp::sampled::sfz
