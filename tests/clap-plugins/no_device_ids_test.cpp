// The plug-in layer and the editor host read device records and compare no device ids: no
// source file under clap-plugins/plugin, clap-plugins/rt or clap-plugins/gui holds a device id
// as a string literal (a device's facts belong in its record).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "tests/support/decided_devices.h"

namespace {

namespace fs = std::filesystem;

// Every device id there is or is decided: the records' and those in the decided-devices file.
std::set<std::string> known_ids() {
  std::set<std::string> ids;
  for (const dsp::BuiltinInfo* d : dsp::devices()) ids.emplace(d->id);
  for (const auto& f : testsupport::decided_facts(KST_SOURCE_DIR "/engine/dsp/decided_devices.txt"))
    if (f.size() >= 2) ids.insert(f[1]);
  for (const char* extra : {"halvo", "quarrow", "kst:lorvex-blaster"}) ids.insert(extra);
  return ids;
}

// The string literals of a C++ source (escapes kept as written; comments skipped).
std::vector<std::string> literals(const std::string& src) {
  std::vector<std::string> out;
  for (size_t i = 0; i < src.size(); ++i) {
    if (src.compare(i, 2, "//") == 0) {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
    } else if (src.compare(i, 2, "/*") == 0) {
      i = src.find("*/", i);
      if (i == std::string::npos) break;
      ++i;
    } else if (src[i] == '\'') {
      const size_t end = src.find('\'', i + (src[i + 1] == '\\' ? 3 : 2));
      if (end == std::string::npos) break;
      i = end;
    } else if (src[i] == '"') {
      std::string lit;
      size_t j = i + 1;
      for (; j < src.size() && src[j] != '"'; ++j) {
        if (src[j] == '\\' && j + 1 < src.size()) lit += src[j++];
        lit += src[j];
      }
      out.push_back(lit);
      i = j;
    }
  }
  return out;
}

TEST(NoDeviceIds, ThePlugInLayerAndTheEditorHostCompareNone) {
  const std::set<std::string> ids = known_ids();
  ASSERT_GT(ids.size(), 40u);
  size_t files = 0;
  for (const char* dir : {"clap-plugins/plugin", "clap-plugins/rt", "clap-plugins/gui"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(KST_SOURCE_DIR) / dir)) {
      const auto ext = e.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      ++files;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      for (const std::string& lit : literals(text.str()))
        EXPECT_FALSE(ids.count(lit)) << e.path().string() << " holds the device id \"" << lit << "\"";
    }
  }
  EXPECT_GT(files, 10u);
}

TEST(NoDeviceIds, TheLiteralReaderSeesLiteralsAndSkipsComments) {
  EXPECT_EQ(literals("if (id == \"tune\") x = '\"'; // \"voice\"\n/* \"vocoder\" */ f(\"a\\\"b\");"),
            (std::vector<std::string>{"tune", "a\\\"b"}));
}

}  // namespace
