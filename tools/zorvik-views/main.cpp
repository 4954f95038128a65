// build/zorvik-views (tests only, never installed): one named Zorvik view drawn with a fake panel
// host into the offscreen renderer, the scripted input performed on successive frames, the last
// frame written as a PNG, and what the view sent printed as one JSON object:
//
//   zorvik-views VIEW [--size WxH] [--png OUT] [--set NAME=VALUE]... [--word INDEX=VALUE[@FRAME]]...
//                [--ui FIELD=VALUE]... [--no-tap] [--state TEXT] [--frames N]
//                [--click X:Y[:right|:double]]... [--drag X:Y:DX:DY[:shift]]... [--type X:Y:TEXT]...
//
//   {"sends": [{"name", "value", "gesture"}], "begins": [...], "ends": [...], "commands": [{"name", "args"}]}
//
// The view covers the whole area, filled first with the panel background. The host answers the
// values given by --set (else the row defaults), sanitises sends as the editor's host does, logs
// commands without running them and holds a tap (unless --no-tap) whose meter words --word sets
// from the given frame on (frame 0 by default). The clicks, drags and typing run one after
// another in the order given; then idle frames follow up to --frames (at least one).
#include <imgui.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/zorvik/text.h"
#include "panels/param/drag_ledger.h"
#include "panels/theme/palette.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"
#include "panels/zorvik/state.h"
#include "tools/zorvik-views/views.h"

namespace {

using zorvik_views::ViewHost;

// The command line is turned into a host with preset values, a panel state and a script holding
// one Step per frame, which main() then plays through the view. Every parsing helper ends the
// program through usage(), with exit code 2, on bad input, so its callers can use the result
// untested. In each frame the meter words are stored first, then the input is passed on, and then
// the view draws. Failures to render or write the picture exit with 1, and the JSON is printed
// only after all frames have run.
[[noreturn]] void usage(const std::string& why) {
  std::fprintf(stderr,
               "zorvik-views: %s\n"
               "usage: zorvik-views VIEW [--size WxH] [--png OUT] [--set NAME=VALUE]... [--word INDEX=VALUE[@FRAME]]...\n"
               "       [--ui FIELD=VALUE]... [--no-tap] [--state TEXT] [--frames N]\n"
               "       [--click X:Y[:right|:double]]... [--drag X:Y:DX:DY[:shift]]... [--type X:Y:TEXT]...\n"
               "views: %s\n",
               why.c_str(), zorvik_views::view_usages().c_str());
  std::exit(2);
}

// Keeps empty fields: "a::b" gives three parts and an empty string gives one empty part. The
// result therefore has at least one element, which main() relies on for name[0].
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  for (size_t at = 0;;) {
    const size_t cut = s.find(sep, at);
    out.emplace_back(s.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at));
    if (cut == std::string_view::npos) return out;
    at = cut + 1;
  }
}

// The whole text must be consumed, so "12px" is refused, and so is a leading space or plus sign.
std::optional<double> number(std::string_view s) {
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

double number_or_die(std::string_view s, std::string_view what, double lo, double hi) {
  const std::optional<double> v = number(s);
  // The range test is written as a negation so that NaN, which from_chars accepts as text, fails
  // it too.
  if (!v || !(*v >= lo && *v <= hi)) usage("bad " + std::string(what) + " '" + std::string(s) + "'");
  return *v;
}

bool flag_of(std::string_view s, std::string_view field) {
  if (s == "true" || s == "1") return true;
  if (s == "false" || s == "0") return false;
  usage("--ui " + std::string(field) + " takes true or false, not '" + std::string(s) + "'");
}

// Cuts at the first equals sign, so a search text or a name may contain more of them. An empty
// favourites value is handled apart because split() would turn it into a list with one empty name.
void set_ui(zorvik::ZorvikUi& st, const std::string& spec) {
  const size_t eq = spec.find('=');
  if (eq == std::string::npos) usage("bad --ui '" + spec + "' (FIELD=VALUE)");
  const std::string f = spec.substr(0, eq), v = spec.substr(eq + 1);
  // The number is parsed only when the chosen field calls this. The upper limit is the largest
  // uint32_t, so the cast fits; a fraction is cut off, and 2.7 becomes 2.
  auto whole = [&] { return uint32_t(number_or_die(v, "--ui " + f, 0, 4294967295.0)); };
  auto real = [&] { return float(number_or_die(v, "--ui " + f, -1e30, 1e30)); };
  if (f == "seq_rec") st.seq_rec = flag_of(v, f);
  else if (f == "rec_step") st.rec_step = whole();
  else if (f == "rec_count") st.rec_count = real();
  else if (f == "search") st.search = v;
  else if (f == "save_name") st.save_name = v;
  else if (f == "tag") st.tag = v;
  else if (f == "favourites") st.favourites = v.empty() ? std::vector<std::string>{} : split(v, ',');
  else if (f == "category") st.category = whole();
  else if (f == "scroll") st.scroll = real();
  else if (f == "filter_glow") st.filter_glow = real();
  else if (f == "shown_cutoff") st.shown_cutoff = real();
  else if (f == "browser_open") st.browser_open = flag_of(v, f);
  else if (f == "pattern_tab") st.pattern_tab = flag_of(v, f);
  else if (f == "seq_wide") st.seq_wide = flag_of(v, f);
  else if (f == "fav_only") st.fav_only = flag_of(v, f);
  else if (f == "audition") {
    if (v == "unset") st.audition = zorvik::Audition::Unset;
    else if (v == "off") st.audition = zorvik::Audition::Off;
    else if (v == "on") st.audition = zorvik::Audition::On;
    else usage("--ui audition takes unset, off or on, not '" + v + "'");
  } else {
    usage("no panel state field '" + f + "' to set");
  }
}

// One scripted frame's input.
struct Step {
  // Empty means that there is no pointer in this frame.
  std::optional<ui::Vec2> pointer;
  bool primary = false, secondary = false, shift = false;
  std::string typed;
};

// Reads the first two parts, so callers must check the count beforehand.
ui::Vec2 point_of(const std::vector<std::string>& p, const std::string& what) {
  return {float(number_or_die(p[0], what + " x", -1e5, 1e5)), float(number_or_die(p[1], what + " y", -1e5, 1e5))};
}

// A click takes three frames: hover, press and release. A double click adds another press and
// release, five frames in all, and a right click uses the secondary button.
void add_click(std::vector<Step>& s, const std::string& v) {
  const std::vector<std::string> p = split(v, ':');
  if (p.size() < 2 || p.size() > 3 || (p.size() == 3 && p[2] != "right" && p[2] != "double"))
    usage("bad --click '" + v + "' (X:Y[:right|:double])");
  const ui::Vec2 at = point_of(p, "--click");
  const std::string how = p.size() == 3 ? p[2] : "";
  // The pointer rests on the spot for one frame before the button goes down, so the view can
  // notice the hover first.
  s.push_back({at});
  if (how == "right") {
    s.push_back({at, false, true});
    s.push_back({at});
    return;
  }
  for (int n = how == "double" ? 2 : 1; n > 0; --n) {
    s.push_back({at, true});
    s.push_back({at});
  }
}

// A drag takes 13 frames: hover, press, ten moves and release, with shift, if given, held through
// all of them.
void add_drag(std::vector<Step>& s, const std::string& v) {
  const std::vector<std::string> p = split(v, ':');
  if (p.size() < 4 || p.size() > 5 || (p.size() == 5 && p[4] != "shift")) usage("bad --drag '" + v + "' (X:Y:DX:DY[:shift])");
  const ui::Vec2 at = point_of(p, "--drag");
  const float dx = float(number_or_die(p[2], "--drag dx", -1e5, 1e5)), dy = float(number_or_die(p[3], "--drag dy", -1e5, 1e5));
  const bool shift = p.size() == 5;
  s.push_back({at, false, false, shift});
  s.push_back({at, true, false, shift});
  // Each position is worked out from the start point, so rounding does not add up. With a DX of 50
  // the pointer moves 5 a frame and the tenth move lands on the full distance.
  for (int i = 1; i <= 10; ++i) s.push_back({ui::Vec2{at.x + dx * float(i) / 10, at.y + dy * float(i) / 10}, true, false, shift});
  // Releases where the last move ended, so letting go adds no movement.
  s.push_back({ui::Vec2{at.x + dx, at.y + dy}, false, false, shift});
}

void add_type(std::vector<Step>& s, const std::string& v) {
  const std::vector<std::string> p = split(v, ':');
  if (p.size() < 3) usage("bad --type '" + v + "' (X:Y:TEXT)");
  const ui::Vec2 at = point_of(p, "--type");
  // The click comes first so that the field under the pointer can take the focus; the text follows
  // in a frame of its own.
  add_click(s, p[0] + ":" + p[1]);
  // Cut from the original string, not from the parts, so colons in the text survive: in
  // "10:20:a:b" the text starts at 2 + 2 + 2 = 6 and is "a:b".
  std::string text = v.substr(p[0].size() + p[1].size() + 2);
  s.push_back({at, false, false, false, std::move(text)});
}

struct Word {
  int index;
  float value;
  int frame;
};

Word word_of(const std::string& v) {
  const size_t eq = v.find('=');
  if (eq == std::string::npos) usage("bad --word '" + v + "' (INDEX=VALUE[@FRAME])");
  // The search starts at the equals sign. In "3=0.5@10" the signs are at 1 and 5, so the value is
  // the three characters "0.5" and the frame is 10.
  const size_t at = v.find('@', eq);
  Word w;
  // The upper limit keeps the index inside the tap's meter words when it is stored later.
  w.index = int(number_or_die(v.substr(0, eq), "--word index", 0, dsp::tap::FxTap::kMeterWords - 1));
  w.value = float(number_or_die(v.substr(eq + 1, at == std::string::npos ? std::string::npos : at - eq - 1), "--word value",
                                -1e30, 1e30));
  w.frame = at == std::string::npos ? 0 : int(number_or_die(v.substr(at + 1), "--word frame", 0, 1e6));
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') usage("the first argument names the view");
  const std::vector<std::string> name = split(argv[1], ':');
  const zorvik_views::View* view = zorvik_views::find_view(name[0]);
  if (!view) usage("no view '" + name[0] + "'");
  const std::vector<std::string> args(name.begin() + 1, name.end());
  // Must come before any drawing, because the draw functions use the arguments unchecked.
  if (auto e = view->check(args)) usage(std::string(argv[1]) + ": " + *e);

  ViewHost host;
  zorvik::ZorvikUi state;
  model::Plugin model;
  model.instance_id = "plugin";
  model.device_id = "zorvik";
  model.name = "Zorvik";
  int w = 100, h = 100, frames = 2;
  std::string png;
  bool tap_on = true;
  std::vector<Word> words;
  std::vector<Step> script;

  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Moves the loop's own index forward, so the value is not read again as an option.
    auto val = [&]() -> std::string {
      if (i + 1 >= argc) usage(std::string(a) + " needs a value");
      return argv[++i];
    };
    if (a == "--size") {
      const std::string v = val();
      const std::vector<std::string> p = split(v, 'x');
      if (p.size() != 2) usage("bad --size '" + v + "' (WxH)");
      w = int(number_or_die(p[0], "width", 1, 4096));
      h = int(number_or_die(p[1], "height", 1, 4096));
    } else if (a == "--png") {
      png = val();
    } else if (a == "--set") {
      const std::string v = val();
      const size_t eq = v.find('=');
      if (eq == std::string::npos) usage("bad --set '" + v + "' (NAME=VALUE)");
      const std::string n = v.substr(0, eq), text = v.substr(eq + 1);
      // Plain numbers are tried first; other text is read as a named value of that parameter. Text
      // that reads as neither ends in the same message as an unknown name.
      std::optional<double> x = number(text);
      if (!x) {
        const auto read = dsp::zorvik::string_value(n, text);
        if (read && !read->ok()) usage("--set " + n + ": " + read->error());
        if (read) x = read->value();
      }
      if (!x || !host.preset(n, *x)) usage("Zorvik has no parameter '" + n + "'");
    } else if (a == "--word") {
      words.push_back(word_of(val()));
    } else if (a == "--ui") {
      set_ui(state, val());
    } else if (a == "--no-tap") {
      tap_on = false;
    } else if (a == "--state") {
      model.state = val();
    } else if (a == "--frames") {
      frames = int(number_or_die(val(), "--frames", 1, 100000));
    } else if (a == "--click") {
      add_click(script, val());
    } else if (a == "--drag") {
      add_drag(script, val());
    } else if (a == "--type") {
      add_type(script, val());
    } else {
      usage("unknown option '" + std::string(a) + "'");
    }
  }
  // The script is not cut short by a small --frames, and at least one idle frame follows it: a
  // single click has three steps and so runs four frames.
  frames = std::max(frames, int(script.size()) + 1);

  // Created before the offscreen renderer, which uses its context, and therefore destroyed after
  // it.
  ui::Headless hl({float(w), float(h)});
  std::unique_ptr<ui::Offscreen> off;
  ui::HeadlessTextures headless_textures;
  if (!png.empty()) {
    std::string error;
    off = ui::Offscreen::create(hl.context(), w, h, error);
    if (!off) {
      std::fprintf(stderr, "zorvik-views: no offscreen renderer: %s\n", error.c_str());
      return 1;
    }
    hl.set_textures(&off->textures());
  } else {
    hl.set_textures(&headless_textures);
  }
  std::shared_ptr<dsp::tap::FxTap> tap;
  if (tap_on) tap = dsp::tap::FxTap::make(1, 1 << 14);
  // With --no-tap this passes a null pointer, the same one the view receives later.
  host.set_tap(tap);

  const ui::Rect area{{0, 0}, {float(w), float(h)}};
  const double dt = 1.0 / 60.0;
  Step last;
  for (int f = 0; f < frames; ++f) {
    // Stored before the view draws, so a word shows in the very frame it names. If two words share
    // an index and a frame, the later option wins.
    if (tap)
      for (const Word& wd : words)
        if (wd.frame == f) tap->store(wd.index, wd.value);
    // After the script the pointer stays where it was and shift keeps its state, but both buttons
    // are up. With no script at all there is no pointer.
    Step in = f < int(script.size()) ? script[size_t(f)] : Step{last.pointer, false, false, last.shift};
    last = in;
    // ImGui's input state belongs to the current context, so it is selected before the text is
    // queued, and the text is queued before the frame begins.
    ImGui::SetCurrentContext(hl.context());
    if (!in.typed.empty()) ImGui::GetIO().AddInputCharactersUTF8(in.typed.c_str());
    ui::FrameInput fi;
    fi.dt = dt;
    fi.pointer = in.pointer;
    fi.primary = in.primary;
    fi.secondary = in.secondary;
    fi.shift = in.shift;
    // Time follows the frame number and not the clock, so runs repeat: frame 30 is at 0.5 seconds.
    host.set_time(double(f) * dt, dt);
    const ui::Ui u = hl.begin_frame(fi);
    // Rebuilt in each frame so that the view reads the host's present values, not those of the
    // first frame.
    model.params = dsp::ParamMap(host.values().begin(), host.values().end());
    u.painter().rect_filled(area, 0, palette::kZorvikGround);
    zorvik_views::ViewCall call{host, u, area, model, state, tap, zorvik::live(tap.get()), "plugin", args};
    view->draw(call);
    param::end_lost_drags(host, u);
    const ImDrawData& data = hl.end_frame();
    // Only the last frame is rendered. The draw data is used at once, as ImGui keeps it valid just
    // until the next frame starts.
    if (f + 1 == frames && off) {
      if (!ui::write_png(png, off->render(data, palette::kZorvikGround.rgb24()))) {
        std::fprintf(stderr, "zorvik-views: cannot write %s\n", png.c_str());
        return 1;
      }
    }
  }

  // A send made outside a gesture gets null in its "gesture" field, so the key is there for each
  // send.
  nlohmann::json out{{"sends", nlohmann::json::array()}, {"begins", host.begins}, {"ends", host.ends},
                     {"commands", nlohmann::json::array()}};
  for (const ViewHost::Send& s : host.sends)
    out["sends"].push_back({{"name", s.name}, {"value", s.value}, {"gesture", s.gesture ? nlohmann::json(*s.gesture) : nullptr}});
  for (const ViewHost::Command& c : host.commands) out["commands"].push_back({{"name", c.name}, {"args", c.args}});
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
