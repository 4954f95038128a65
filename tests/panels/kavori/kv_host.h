#pragma once
// The amp-capture panel's test host: the device's rows, and its requests (with their keys),
// commands and file dialogs recorded in order.
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/registry.h"
#include "panels/host/test_host.h"

namespace kavori_test {

using nlohmann::json;
using Outcome = commands::Outcome;

// The test host with requests (with their keys), commands and file dialogs recorded.
struct KvHost : host::TestHost {
  struct Call {
    std::string key, name;
    json args;
  };
  std::vector<Call> requests, commands;
  std::vector<std::vector<std::string>> dialogs;  // key, title, filter, extensions...
  KvHost() {
    const dsp::BuiltinInfo* info = dsp::builtin_info("kavori");
    rows.assign(info->params.begin(), info->params.end());
  }
  void request(std::string_view key, std::string_view name, const json& args) {
    requests.push_back({std::string(key), std::string(name), args});
  }
  std::optional<Outcome> command(std::string_view name, const json& args) {
    commands.push_back({"", std::string(name), args});
    return std::nullopt;
  }
  void pick_file(std::string_view key, std::string_view title, std::string_view filter, std::span<const std::string> ext) {
    std::vector<std::string> d{std::string(key), std::string(title), std::string(filter)};
    d.insert(d.end(), ext.begin(), ext.end());
    dialogs.push_back(d);
  }
};
static_assert(host::PanelHost<KvHost>);


}  // namespace kavori_test
