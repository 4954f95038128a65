#pragma once
// The synth's rows for a fake panel host, and a fake host that notes every parameter name a view
// reads, so that a test can hold each of them to the synth's table.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/zorvik/params.h"
#include "tests/panels/fake_panel_host.h"

namespace zorvik_test {

inline std::vector<dsp::ParamSpec> rows() { return {dsp::zorvik::PARAMS.begin(), dsp::zorvik::PARAMS.end()}; }

struct AskedHost : testing_host::FakeHost {
  using FakeHost::FakeHost;
  mutable std::set<std::string, std::less<>> asked;
  double model(std::string_view name) const {
    asked.emplace(name);
    return FakeHost::model(name);
  }
};

}  // namespace zorvik_test
