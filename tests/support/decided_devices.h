#pragma once
// The facts kept in engine/dsp/decided_devices.txt for devices not built yet: one list of fields
// per fact line (comments and blank lines left out), each field trimmed of spaces.
#include <string>
#include <vector>

namespace testsupport {

// The fact lines of the file at `path`; empty when it cannot be read.
std::vector<std::vector<std::string>> decided_facts(const std::string& path);

}  // namespace testsupport
