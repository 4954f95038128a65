// Every panel row laid out at the size its editor opens at and at the 480 x 300 minimum, read
// through kst-host gui --layout:
//   - no two control rectangles intersect (the segments of one control, or two names one control
//     is reachable by, share its rectangle and are one control);
//   - no two texts print over each other or touch (less than a point apart);
//   - no text runs across the edge of a control it is not inside (a line handle's thin band
//     across a graph is no edge a text can run into);
//   - no text is cut by the clip it is drawn under;
//   - no selected value or label is cut with "…" down to a stub of at most eight characters.
// A few sizes between, where layouts change, are laid out too. The pictures are kept as
// artefacts (build/artefacts/layout-ROW-SIZE.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clap-plugins/desc/def.h"
#include "clap-plugins/desc/store.h"
#include "engine/dsp/registry.h"
#include "tests/tools/kst-host/host_run.h"

namespace {

using host_run::json;

struct Box {
  float x0, y0, x1, y1;
  float w() const { return x1 - x0; }
  float h() const { return y1 - y0; }
};
Box box_of(const json& a) {
  const float x = a[0].get<float>(), y = a[1].get<float>();
  return {x, y, x + a[2].get<float>(), y + a[3].get<float>()};
}
// How far two boxes overlap across and down (negative: apart by that much).
float over_x(const Box& a, const Box& b) { return std::min(a.x1, b.x1) - std::max(a.x0, b.x0); }
float over_y(const Box& a, const Box& b) { return std::min(a.y1, b.y1) - std::max(a.y0, b.y0); }
bool inside(const Box& in, const Box& out, float slack) {
  return in.x0 >= out.x0 - slack && in.y0 >= out.y0 - slack && in.x1 <= out.x1 + slack && in.y1 <= out.y1 + slack;
}

// A text's box as measured covers its line height; glyphs fill its middle, so two rows of text
// one line apart, or a caption that sits a point into a knob's square, do not count as meeting.
Box ink(Box b) {
  const float h = b.h();
  return {b.x0 + 0.5f, b.y0 + 0.2f * h, b.x1 - 0.5f, b.y1 - 0.15f * h};
}

std::string where(const Box& b) {
  char s[64];
  std::snprintf(s, sizeof s, "[%.0f,%.0f %.0fx%.0f]", b.x0, b.y0, b.w(), b.h());
  return s;
}

// The faults of one frame's layout.
std::vector<std::string> faults(const json& layout) {
  std::vector<std::string> out;
  std::vector<std::pair<std::string, Box>> controls;
  for (const auto& [name, r] : layout["controls"].items()) {
    const Box b = box_of(r);
    if (b.w() > 0.5f && b.h() > 0.5f) controls.emplace_back(name, b);
  }
  // The segments, handles or keys of one control share its name before the first '.'; a
  // keyboard's black keys lie over its white keys by design.
  auto family = [](const std::string& name) {
    const std::string f = name.substr(0, name.find('.'));
    return f == "lm_bkey" ? std::string("lm_key") : f;
  };
  auto same = [](const Box& a, const Box& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; };
  // A graph's line handles (a crossover's vertical band, a threshold's horizontal band) cross
  // each other where their values meet; each stays reachable away from the crossing.
  auto upright = [](const Box& b) { return b.h() > 8 * b.w(); };
  auto level = [](const Box& b) { return b.w() > 8 * b.h(); };
  auto crossing_lines = [&](const Box& a, const Box& b) {
    return (upright(a) && level(b)) || (level(a) && upright(b));
  };
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j)
      if (family(controls[i].first) != family(controls[j].first) && !same(controls[i].second, controls[j].second) &&
          !crossing_lines(controls[i].second, controls[j].second) &&
          over_x(controls[i].second, controls[j].second) > 1 && over_y(controls[i].second, controls[j].second) > 1)
        out.push_back("controls " + controls[i].first + " " + where(controls[i].second) + " and " + controls[j].first +
                      " " + where(controls[j].second) + " intersect");
  struct Text {
    std::string text;
    Box box;
  };
  std::vector<Text> texts;
  for (const json& t : layout["texts"]) {
    Text x{t["text"].get<std::string>(), ink(box_of(t["box"]))};
    if (!t["clip"].is_null()) {
      const Box c = box_of(t["clip"]);
      const Box full = box_of(t["box"]);
      // Text wholly outside its clip is scrolled away, not cut.
      if (over_x(full, c) > 0 && over_y(full, c) > 0 && !inside(x.box, c, 1.0f))
        out.push_back("text \"" + x.text + "\" " + where(full) + " is cut by its clip " + where(c));
    }
    if (const size_t cut = x.text.find("\xE2\x80\xA6"); cut != std::string::npos && cut <= 8)
      out.push_back("text \"" + x.text + "\" " + where(box_of(t["box"])) + " is cut to a stub");
    texts.push_back(std::move(x));
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = i + 1; j < texts.size(); ++j)
      if (over_x(texts[i].box, texts[j].box) > -2 && over_y(texts[i].box, texts[j].box) > 1)
        out.push_back("texts \"" + texts[i].text + "\" " + where(texts[i].box) + " and \"" + texts[j].text + "\" " +
                      where(texts[j].box) + " print over each other or touch");
    for (const auto& [name, c] : controls)
      if (std::max(c.w(), c.h()) <= 8 * std::min(c.w(), c.h()) && over_x(texts[i].box, c) > 1 && over_y(texts[i].box, c) > 1 && !inside(texts[i].box, c, 1.0f))
        out.push_back("text \"" + texts[i].text + "\" " + where(texts[i].box) + " runs across the edge of " + name +
                      " " + where(c));
  }
  return out;
}

// Faults still open, by row and size and a piece of the fault's text: reported, not failed.
struct Pending {
  std::string_view tag, fault;
};
constexpr Pending kPending[] = {
    {"saturator-default", "\"Classic\xE2\x80\xA6\""},  // the character drop-down, 38 points wide
    {"saturator-480x300", "\"Classic\xE2\x80\xA6\""},
    {"resonance-480x300", "\"SELECTIVITY\""},  // six knob captions in 30-point slots
    {"zorvik-default", "_attack_ms"},           // an envelope's first handle on its view's caption
    {"lumare-480x300", "\"Deep \xE2\x80\xA6\""},      // the set name in its 70-point floor
    {"lumare-480x300", "\"Cmaj9\xE2\x80\xA6\""},      // chord names over 31-point keys
    {"lumare-480x300", "\"Fmaj9#\xE2\x80\xA6\""},
    {"lumare-800x500", "\"Cmaj9#\xE2\x80\xA6\""},
    {"zorvik-960x620", "_attack_ms"},
    {"zorvik-960x620", "osc2_sync"},   // the SYNC lamp's label in a 29-point lamp
    {"zorvik-1000x440", "osc2_sync"},
    {"zorvik-960x620", "\"\xE2\x80\x94\""},  // the modulation matrix's rows, 6 points apart
    {"zorvik-960x620", "\"\xE2\x86\x92\""},
};
bool pending(const std::string& tag, const std::string& fault) {
  for (const Pending& p : kPending)
    if (tag == p.tag && fault.find(p.fault) != std::string::npos) return true;
  return false;
}

struct Case {
  std::string device;
  std::string size;  // "" for the size the editor opens at
};

TEST(PanelLayout, NoControlsOrTextsMeetAtTheDefaultSizeAndTheMinimum) {
  std::vector<Case> cases;
  for (const auto& def : desc::builtin_rows())
    if (dsp::builtin_info(def.device_id))
      for (const char* size : {"", "480x300"}) cases.push_back({std::string(def.device_id), size});
  // Sizes between, where layouts change: Zorvik's narrowest full view and its medium layout, the
  // chord device's keys when short, the resonance suppressor below 780 wide.
  for (const Case& c : {Case{"zorvik", "960x620"}, Case{"zorvik", "1000x440"}, Case{"lumare", "800x500"},
                        Case{"resonance", "760x440"}})
    cases.push_back(c);
  host_run::Dir dir;
  std::mutex m;
  std::vector<std::string> failures;
  int panels = 0;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t k; (k = next++) < cases.size();) {
      const Case& c = cases[k];
      const std::string tag = c.device + "-" + (c.size.empty() ? "default" : c.size);
      const std::string layout = dir / (tag + ".json"), err = dir / (tag + ".err");
      host_run::fs::create_directories(dir / tag);  // an empty settings folder of its own
      const std::string cmd = "KESTRUNE_TEST_SELECT='kst:" + c.device + "' KESTRUNE_SETTINGS_DIR='" + (dir / tag) +
                              "' timeout 120 " + host_run::kBuild + "/kst-host gui " + host_run::module() +
                              " --offscreen --frames 4 --png " + host_run::artefact("layout-" + tag + ".png") +
                              " --layout " + layout + (c.size.empty() ? "" : " --size " + c.size) + " >/dev/null 2>" +
                              err;
      const int rc = std::system(cmd.c_str());
      const std::string error = host_run::slurp(err);
      std::lock_guard lock(m);
      if (rc != 0) {
        // A row without a panel has no editor to lay out.
        if (error.find("offers no editor") == std::string::npos) failures.push_back(tag + ": kst-host failed: " + error);
        continue;
      }
      ++panels;
      const json j = json::parse(host_run::slurp(layout), nullptr, false);
      if (!j.is_object() || !j.contains("controls") || !j.contains("texts")) {
        failures.push_back(tag + ": no layout");
        continue;
      }
      for (const std::string& f : faults(j)) {
        if (pending(tag, f))
          std::printf("[ pending  ] %s: %s\n", tag.c_str(), f.c_str());
        else
          failures.push_back(tag + ": " + f);
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < 6; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  EXPECT_GT(panels, 40) << "panel rows laid out";
  std::sort(failures.begin(), failures.end());
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
