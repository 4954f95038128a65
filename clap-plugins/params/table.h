#pragma once
// The host parameters of one plug-in row: the device's rows in table order, plus "sc_external"
// for rows with a switchable sidechain. One immutable table per row, shared by reference by the
// instance and the editor.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/params.h"

namespace params {

enum Flag : uint32_t { Stepped = 1, MainThreadPrep = 2, Hidden = 4, Bypass = 8 };

struct ParamDef {
  std::string name;
  std::string module;
  std::string unit;
  std::string help;
  double min = 0.0, max = 1.0, def = 0.0;
  uint32_t id = 0;  // 31 bits
  uint32_t flags = 0;
  std::vector<std::string> labels;  // a choice row's value names from its first step (the device's or the row's)
  dsp::ParamSpec spec;              // the device's row: what its kind, scale and snapping are
};

// The host id of a parameter: SipHash-1-3 (zero key) of its name, masked to 31 bits. Hosts store
// automation by it, so it never changes.
uint32_t param_id(std::string_view name);

// Choice labels from a help text by the engine's rule for choice rows (engine/dsp/params.h).
std::vector<std::string> choice_labels(std::string_view help, double min, double max);

class Table {
 public:
  std::vector<ParamDef> defs;
  std::string device_id;
  bool snaps = false;        // a row snaps to candidates or the device has its own snapping rule
  uint32_t device_rows = 0;  // rows that belong to the device (sc_external comes after them)

  // Builds the table of a device; aborts on two names with one host id or min above max.
  static Table build(std::string_view device_id, std::span<const dsp::ParamSpec> rows, bool sc_external);

  uint32_t size() const { return uint32_t(defs.size()); }
  int index(std::string_view name) const;  // -1 when absent
  int by_id(uint32_t id) const;            // -1 when absent; allocation-free

  // Non-finite to the default, clamp, round half away from zero when stepped, then the device's
  // own snapping. Pure and allocation-free: safe on every thread.
  double sanitize(uint32_t index, double value) const;
  // A 7-bit controller value (0..127) as a value of the row, sanitised.
  double from_cc(uint32_t index, double cc) const;

  std::string value_to_text(uint32_t index, double value) const;
  std::optional<double> text_to_value(uint32_t index, std::string_view text) const;

 private:
  double (*snap_)(std::string_view, std::string_view, double) = nullptr;
  std::vector<uint32_t> by_name_;  // indices sorted by name
  std::vector<uint32_t> by_id_;    // indices sorted by id
};

}  // namespace params
