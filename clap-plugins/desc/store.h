#pragma once
// The descriptor store: one record per plug-in row (the built-in rows whose device exists, then
// the community row), and the one row a bundle selects. Built on first use, never changed after;
// the community record is added once by registration.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clap-plugins/clap/clap.h"
#include "clap-plugins/desc/def.h"
#include "clap-plugins/params/table.h"

namespace desc {

struct Record {
  Def def;
  std::string device_id, clap_id, name, vendor, version, description, vst3_subcategory, code;
  std::vector<std::string> feature_texts;  // row features (owned)
  std::vector<const char*> features;       // kind feature + row features + null
  clap_plugin_descriptor_t descriptor{};
  array_of_16_bytes component_id{};
  clap_plugin_info_as_vst3_t vst3{};
  std::string sidechain_port;  // the name of the key's input
  params::Table table;
};

inline constexpr const char* kVendor = "Kestrune";

// What registration gives for the community row.
struct CommunityRow {
  std::string device_id;  // "kst:<slug>"
  std::string code;       // four characters
  std::vector<std::string> features;
  std::string vst3_subcategory;
  Kind kind = Kind::AudioEffect;  // the carried plug-in is an effect; test devices vary
  bool sidechain = false;
};

// Builds the descriptor store (idempotent, thread-safe).
void build_store();

// The record of a CLAP id (built-in or community), or null.
const Record* find(std::string_view clap_id);

// Every record in store order: the built-in rows, then the community row.
std::vector<const Record*> all_records();

// Publishes the community record once; true when published now or the same id was before.
bool publish_community(const CommunityRow& row);
const Record* community_record();

// Selects one row by CLAP id, once per process (see kestrune_clap_select).
bool select(std::string_view clap_id);
const Record* selected();

// A record for a row whose device is in the device table now; null otherwise.
std::unique_ptr<Record> make_record(const Def& def, std::vector<std::string> owned_features = {});

}  // namespace desc
