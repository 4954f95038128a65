#pragma once
// The device table: every device's row (name, description, parameter rows) and creation by id.
//
// Device families are compiled in: each family exposes one `Family` and is listed once in
// families.cpp. The table is built on first use and never changes afterwards, except for the one
// community device slot, which registration fills once before any instance exists.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/processor.h"

namespace dsp {

struct BuiltinInfo {
  std::string_view id;
  std::string_view name;  // display name
  std::string_view description;
  std::span<const ParamSpec> params;  // table order
  bool instrument = false;
};

// One family of devices: its rows and a constructor that answers null for ids it does not own.
// The optional hooks let a family give its own parameter merge, stepped-value snapping and
// main-thread prebuilt data; null means the generic behaviour.
struct Family {
  std::span<const BuiltinInfo> infos;
  std::unique_ptr<Processor> (*create)(std::string_view id) = nullptr;
  // Merges edits into the map; answers an error text, or none on success.
  std::optional<std::string> (*merge)(std::string_view id, ParamMap& map, const ParamMap& edits) = nullptr;
  // The device's own snapping of a value already clamped to its row.
  double (*snap)(std::string_view id, std::string_view name, double value) = nullptr;
  // Data computed on the main thread for the audio thread; null when the device uses none.
  PrebuiltPtr (*prebuild)(std::string_view id, const ParamMap& map, std::optional<std::string_view> state) = nullptr;
};

// Every family compiled into this program, in creation-chain order.
std::span<const Family* const> families();

// The row of a device, matched ignoring ASCII letter case, or null.
const BuiltinInfo* builtin_info(std::string_view id);

// A new processor for the device, or null when no family or the community slot knows the id.
std::unique_ptr<Processor> create(std::string_view id);

// Every built-in row (not the community one), in family order.
std::vector<const BuiltinInfo*> all_builtins();

// The community device a bundle carries: owned strings and rows, and its factory.
struct CommunityDevice {
  struct Row {
    std::string name, unit, help;
    double min = 0.0, max = 1.0, def = 0.0;
  };
  std::string id;
  std::string name;
  std::string description;
  std::vector<Row> row_texts;  // owns the texts the rows point into; never resized after make()
  std::vector<ParamSpec> rows;
  BuiltinInfo info;  // the row as the table shows it, pointing into this record
  std::function<std::unique_ptr<Processor>()> factory;

  static std::shared_ptr<const CommunityDevice> make(std::string id, std::string name,
                                                     std::string description, std::vector<Row> rows,
                                                     std::function<std::unique_ptr<Processor>()> factory);
};

// Publishes the community device once per process. Answers true when it is published now or the
// same id was published before; false when another id holds the slot.
bool register_community(std::shared_ptr<const CommunityDevice> device);
const CommunityDevice* community_device();

}  // namespace dsp
