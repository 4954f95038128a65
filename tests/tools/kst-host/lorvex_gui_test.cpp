// The shipped bundle's editor in a real X11 window under Xvfb, through the project's CLAP host:
// a drag on the Lorvex Vazevad panel's "zap" knob reaches the host as one gesture of that
// parameter, and the window shows the panel's pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>
#include <stb_image.h>

namespace {

const std::string kBuild = KST_BUILD_DIR;

TEST(LorvexGui, DraggingZapUpSendsBeginRisingValuesAndEnd) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  std::filesystem::create_directories(kBuild + "/artefacts");
  const std::string png = kBuild + "/artefacts/lorvex_gui.png";
  const std::string cmd = "timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' " + kBuild + "/kst-host gui " + kBuild +
                          "/Kestrune.clap --png " + png + " --frames 40 --drag zap:0:-60 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ASSERT_EQ(pclose(f), 0) << out;
  const nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
  ASSERT_TRUE(j.is_object()) << out;
  EXPECT_EQ(j["size"], nlohmann::json::array({960, 562}));
  const auto& ev = j["events"];
  ASSERT_GE(ev.size(), 3u) << out;
  EXPECT_EQ(ev.front()["kind"], "gesture_begin");
  EXPECT_EQ(ev.back()["kind"], "gesture_end");
  double last = -1, first = -1;
  for (size_t i = 0; i < ev.size(); ++i) {
    EXPECT_EQ(ev[i]["param"], "zap") << i;
    if (i == 0 || i + 1 == ev.size()) continue;
    EXPECT_EQ(ev[i]["kind"], "value") << i;
    // Dragging up never lowers it; the final value at release may repeat the last paced one.
    EXPECT_GE(ev[i]["value"].get<double>(), last) << i;
    last = ev[i]["value"].get<double>();
    if (first < 0) first = last;
  }
  EXPECT_GT(last, first);

  int w = 0, h = 0, ch = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, &ch, 4);
  ASSERT_NE(px, nullptr);
  std::set<uint32_t> colours;
  for (int i = 0; i < w * h; ++i) colours.insert(uint32_t(px[4 * i]) << 16 | uint32_t(px[4 * i + 1]) << 8 | px[4 * i + 2]);
  stbi_image_free(px);
  EXPECT_GT(colours.size(), 500u) << "the panel's pictures are missing";
}

}  // namespace
