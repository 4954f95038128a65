#pragma once
// Writes a minimal instrument folder (an instrument.json with an id and a name) for the
// library tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/dsp/sampled/format/manifest.h"

inline void write_instrument(const std::filesystem::path& folder, const std::string& id, const std::string& name) {
  dsp::sampled::format::Manifest m;
  m.id = id;
  m.name = name;
  ASSERT_FALSE(m.write(folder).has_value());
}
