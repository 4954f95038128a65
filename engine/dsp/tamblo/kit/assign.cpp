/*
 * Converts the list of sample assignments to JSON text and back, with the record's keys described
 * by json_fields.
 */
#include "engine/dsp/tamblo/kit/assign.h"

#include "engine/json/writer.h"

namespace dsp::tamblo::kit {

std::string write_assigns(const std::vector<Assign>& list) { return json::write(list); }

json::Result<std::vector<Assign>> read_assigns(std::string_view text) { return json::read<std::vector<Assign>>(text); }

}  // namespace dsp::tamblo::kit
