#pragma once
// `kst-host gui` on the wavetable synth's row as its tests run it (offscreen, or in a window
// under Xvfb), the pictures it takes and the artefact folder they are kept in.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/tools/kst-host/host_run.h"

namespace ondril_gui {

inline bool have_xvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// The path of a picture kept as a test artefact.
inline std::string artefact(const std::string& name) {
  host_run::fs::create_directories(host_run::kBuild + "/artefacts");
  return host_run::kBuild + "/artefacts/" + name;
}

// The run's standard output as JSON; `env` comes first on the command line ("NAME=VALUE ").
inline nlohmann::json gui(const std::string& args, bool window, const std::string& env = "") {
  const std::string cmd = env + "KESTRUNE_TEST_SELECT=kst:ondril timeout 180 " +
                          std::string(window ? "xvfb-run -a -s '-screen 0 1400x1024x24' " : "") + host_run::kBuild +
                          "/kst-host gui " + host_run::module() + " " + args + " 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return nlohmann::json::parse(out, nullptr, false);
}

// The parameter events of one parameter in a run's output, in order.
inline nlohmann::json moves_of(const nlohmann::json& out, const std::string& param) {
  nlohmann::json moves = nlohmann::json::array();
  for (const nlohmann::json& e : out["events"])
    if (e.value("param", "") == param) moves.push_back(e);
  return moves;
}

// Events of one gesture: begin, values, end.
inline ::testing::AssertionResult one_gesture(const nlohmann::json& moves) {
  if (moves.size() < 3 || moves.front()["kind"] != "gesture_begin" || moves.back()["kind"] != "gesture_end")
    return ::testing::AssertionFailure() << moves.dump();
  for (size_t i = 1; i + 1 < moves.size(); ++i)
    if (moves[i]["kind"] != "value") return ::testing::AssertionFailure() << moves.dump();
  return ::testing::AssertionSuccess();
}

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  explicit Picture(const std::string& path) {
    int ch = 0;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &ch, 4);
    if (p) px.assign(p, p + size_t(w) * size_t(h) * 4);
    stbi_image_free(p);
  }
  unsigned rgb(int x, int y) const {
    const unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
  }
  unsigned sum(int x, int y) const {
    const unsigned c = rgb(x, y);
    return (c >> 16) + ((c >> 8) & 0xFF) + (c & 0xFF);
  }
  // Pixels of the colour in the box; with `tol`, each channel within that much of it.
  size_t count(unsigned colour, int x0, int y0, int x1, int y1, int tol = 0) const {
    size_t n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
        const unsigned c = rgb(x, y);
        bool ok = true;
        for (int s = 0; s < 24; s += 8) ok &= std::abs(int((c >> s) & 0xFF) - int((colour >> s) & 0xFF)) <= tol;
        n += ok;
      }
    return n;
  }
};

}  // namespace ondril_gui
