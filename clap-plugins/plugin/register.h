#pragma once
// Publishing the community device: the device in the engine's table, its panel parts and its
// plug-in row, each once per process.
#include <memory>
#include <string>
#include <vector>

#include "clap-plugins/community/panel_parts.h"
#include "clap-plugins/desc/def.h"
#include "engine/dsp/registry.h"

namespace plugin {

struct CommunityPublish {
  std::shared_ptr<const dsp::CommunityDevice> device;
  std::string code;
  std::vector<std::string> features;
  std::string vst3;
  community::PanelParts parts;
  desc::Kind kind = desc::Kind::AudioEffect;
  bool sidechain = false;
};

// True when published now or the same id was published before; nothing is published on false.
bool publish_community(CommunityPublish what);

}  // namespace plugin
