#pragma once
// The wavetable synth panel's parameter access: every control reads a row's live value from the
// host by the row's name and writes it as a parameter value, never by command.
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/mod.h"
#include "panels/host/panel_host.h"
#include "panels/param/widgets.h"

namespace ondril {

// The live value of a row (0..500).
template <host::PanelHost H>
double tv(const H& host, uint32_t row) {
  assert(row < dsp::ondril::kRows);
  return host.model(dsp::ondril::PARAMS[row].name);
}

// Sets a row to a value as one edit {name: value} without a gesture name; a value that is not
// finite goes as null, which sends nothing.
template <host::PanelHost H>
void tset(H& host, uint32_t row, double value) {
  assert(row < dsp::ondril::kRows);
  nlohmann::json edit = nlohmann::json::object();
  const std::string name(dsp::ondril::PARAMS[row].name);
  if (std::isfinite(value))
    edit[name] = value;
  else
    edit[name] = nullptr;
  param::send_json(host, std::move(edit), std::nullopt);
}

}  // namespace ondril
