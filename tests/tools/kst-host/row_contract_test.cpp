// The contract every row of every module keeps with a host, held through the CLAP param and state
// extensions of the built modules (loaded with dlopen, as a DAW loads them): the product, every
// built-in row KestruneTest.clap can select, the carried module and the test devices.
//   - a stepped row has whole-number min, max and default; a choice row has one label per step;
//   - value -> text -> value gives the value back (kst-host info's check);
//   - a value a host sets reads back unchanged, after the row's own snapping where it has one;
//   - a load asks the host, on the main thread, to rescan values, and the host then reads the
//     loaded values; save -> load -> save is byte-identical;
//   - a render after loading a saved state is bit-identical to the render of the instance that
//     saved it, for a fresh instance and for one whose values a host set.
// Each row runs in a child process of its own, because a module selects its row once per process.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clap-plugins/clap/clap.h"
#include "clap-plugins/desc/def.h"
#include "clap-plugins/desc/store.h"
#include "engine/dsp/registry.h"
#include "tools/kst-host/round_trip.h"

namespace {

const std::string kBuild = KST_BUILD_DIR;

struct Row {
  std::string label;   // the test's name
  std::string module;  // file under build/
  std::string select;  // KESTRUNE_TEST_SELECT ("" for the product)
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.module << " " << row.select; }

std::vector<Row> every_row() {
  std::vector<Row> rows = {{"product", "Kestrune.clap", ""}, {"lorvex_blaster", "KestruneTest.clap", "kst:lorvex-blaster"}};
  for (const char* t : {"gain", "synth", "notes", "key", "stub"})
    rows.push_back({std::string("test_") + t, "KestruneTest.clap", std::string("kst:test-") + t});
  for (const auto& def : desc::builtin_rows())
    if (dsp::builtin_info(def.device_id)) rows.push_back({std::string(def.device_id), "KestruneTest.clap", "kst:" + std::string(def.device_id)});
  return rows;
}

// What a failed check says; the child collects them and the parent reports them.
struct Report {
  std::vector<std::string> failures;
  bool check(bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
    return ok;
  }
};

// Runs `body` in a child process and answers its failures (or why the child did not finish).
std::vector<std::string> in_child(const std::function<void(Report&)>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {"pipe failed"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Report r;
    body(r);
    std::string out;
    for (std::string f : r.failures) {
      for (char& c : f)
        if (c == '\n') c = ' ';
      out += f + "\n";
    }
    for (size_t done = 0; done < out.size();) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl - at));
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    lines.push_back("the row's process ended abnormally (status " + std::to_string(status) + ")");
  return lines;
}

// ---- a host ----
struct Host {
  clap_host_t clap{};
  std::thread::id main = std::this_thread::get_id();
  int rescans = 0, rescans_off_main = 0;
  clap_param_rescan_flags rescan_flags = 0;
  clap_host_params_t params{[](const clap_host_t* h, clap_param_rescan_flags flags) {
                              auto* s = static_cast<Host*>(h->host_data);
                              ++s->rescans;
                              s->rescan_flags = flags;
                              if (std::this_thread::get_id() != s->main) ++s->rescans_off_main;
                            },
                            [](const clap_host_t*, clap_id, clap_param_clear_flags) {}, [](const clap_host_t*) {}};
  clap_host_state_t state{[](const clap_host_t*) {}};
  clap_host_latency_t latency{[](const clap_host_t*) {}};
  Host() {
    clap.clap_version = CLAP_VERSION;
    clap.host_data = this;
    clap.name = "row-contract";
    clap.vendor = clap.url = clap.version = "";
    clap.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
      auto* s = static_cast<Host*>(h->host_data);
      if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &s->params;
      if (!std::strcmp(id, CLAP_EXT_STATE)) return &s->state;
      if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &s->latency;
      return nullptr;
    };
    clap.request_restart = clap.request_process = clap.request_callback = [](const clap_host_t*) {};
  }
};

struct ParamEvents {
  std::vector<clap_event_param_value_t> values;
  std::vector<clap_event_note_t> notes;
  std::vector<const clap_event_header_t*> order;
  clap_input_events_t in{this, [](const clap_input_events_t* l) { return uint32_t(static_cast<ParamEvents*>(l->ctx)->order.size()); },
                         [](const clap_input_events_t* l, uint32_t i) { return static_cast<ParamEvents*>(l->ctx)->order[i]; }};
};

const clap_output_events_t kDiscard{nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};

struct Stereo {
  std::vector<float> l, r;
  bool operator==(const Stereo& o) const {
    return l.size() == o.l.size() && r.size() == o.r.size() && !std::memcmp(l.data(), o.l.data(), l.size() * sizeof(float)) &&
           !std::memcmp(r.data(), o.r.data(), r.size() * sizeof(float));
  }
};

// Different signals left and right: a click train over a sine on the left, a slower sine with
// inverted clicks on the right.
Stereo input() {
  constexpr size_t kFrames = 19200;
  Stereo s{std::vector<float>(kFrames), std::vector<float>(kFrames)};
  for (size_t i = 0; i < kFrames; ++i) {
    const float click = i % 3000 == 200 ? 0.9f : 0.0f;
    s.l[i] = click + 0.25f * std::sin(0.0288f * float(i));
    s.r[i] = -0.7f * click + 0.2f * std::sin(0.0113f * float(i));
  }
  return s;
}

struct Module {
  void* lib = nullptr;
  const clap_plugin_entry_t* entry = nullptr;
  const clap_plugin_factory_t* factory = nullptr;
  std::string id;
};

// One plug-in instance driven through its extensions only.
struct Plug {
  Host host;
  const clap_plugin_t* p = nullptr;
  const clap_plugin_params_t* params = nullptr;
  const clap_plugin_state_t* state = nullptr;
  std::vector<clap_param_info_t> infos;
  bool active = false;

  explicit Plug(const Module& m) {
    p = m.factory->create_plugin(m.factory, &host.clap, m.id.c_str());
    if (!p || !p->init(p)) return;
    params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
    state = static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
    for (uint32_t i = 0; params && i < params->count(p); ++i) {
      clap_param_info_t info{};
      params->get_info(p, i, &info);
      infos.push_back(info);
    }
  }
  ~Plug() {
    if (!p) return;
    if (active) p->deactivate(p);
    p->destroy(p);
  }
  bool ok() const { return p && params && state; }

  std::vector<double> values() const {
    std::vector<double> v(infos.size(), std::nan(""));
    for (size_t i = 0; i < infos.size(); ++i) params->get_value(p, infos[i].id, &v[i]);
    return v;
  }
  void set(const std::vector<double>& v) {
    ParamEvents ev;
    ev.values.resize(infos.size());
    for (size_t i = 0; i < infos.size(); ++i) {
      clap_event_param_value_t& e = ev.values[i];
      e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
      e.param_id = infos[i].id;
      e.note_id = -1;
      e.port_index = e.channel = e.key = -1;
      e.value = v[i];
    }
    for (const auto& e : ev.values) ev.order.push_back(&e.header);
    params->flush(p, &ev.in, &kDiscard);  // inactive: on the main thread
  }
  std::string save() const {
    std::string blob;
    clap_ostream_t os{&blob, [](const clap_ostream_t* s, const void* b, uint64_t n) -> int64_t {
                        static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(b), size_t(n));
                        return int64_t(n);
                      }};
    return state->save(p, &os) ? blob : std::string("(save failed)");
  }
  bool load(const std::string& blob) {
    struct Src {
      const std::string* s;
      size_t at = 0;
    } src{&blob};
    clap_istream_t is{&src, [](const clap_istream_t* s, void* b, uint64_t n) -> int64_t {
                        auto* x = static_cast<Src*>(s->ctx);
                        const size_t k = std::min<size_t>({size_t(n), x->s->size() - x->at, 1000});
                        std::memcpy(b, x->s->data() + x->at, k);
                        x->at += k;
                        return int64_t(k);
                      }};
    return state->load(p, &is);
  }
  bool activate() {
    active = p->activate(p, 48000.0, 1, 256);
    return active;
  }
  // The input through the plug-in in 256-frame blocks on an audio thread, with a held note.
  Stereo render(const Stereo& in) {
    Stereo out{std::vector<float>(in.l.size()), std::vector<float>(in.l.size())};
    if (!active && !activate()) return out;
    std::thread audio([&] {
      p->start_processing(p);
      std::vector<float> il(256), ir(256), ol(256), orr(256);
      for (size_t at = 0; at < in.l.size(); at += 256) {
        const uint32_t n = uint32_t(std::min<size_t>(256, in.l.size() - at));
        std::copy_n(in.l.begin() + long(at), n, il.begin());
        std::copy_n(in.r.begin() + long(at), n, ir.begin());
        ParamEvents ev;
        for (const auto& [frame, on] : {std::pair<size_t, bool>{2000, true}, {12000, false}})
          if (frame >= at && frame < at + n) {
            clap_event_note_t e{};
            e.header = {sizeof e, uint32_t(frame - at), CLAP_CORE_EVENT_SPACE_ID, uint16_t(on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0};
            e.note_id = -1;
            e.port_index = e.channel = 0;
            e.key = 60;
            e.velocity = 0.8;
            ev.notes.push_back(e);
          }
        for (const auto& e : ev.notes) ev.order.push_back(&e.header);
        float* ins[2] = {il.data(), ir.data()};
        float* outs[2] = {ol.data(), orr.data()};
        clap_audio_buffer_t ib{ins, nullptr, 2, 0, 0}, ob{outs, nullptr, 2, 0, 0};
        clap_process_t pr{};
        pr.steady_time = int64_t(at);
        pr.frames_count = n;
        pr.audio_inputs = &ib;
        pr.audio_outputs = &ob;
        pr.audio_inputs_count = 1;
        pr.audio_outputs_count = 1;
        pr.in_events = &ev.in;
        pr.out_events = &kDiscard;
        p->process(p, &pr);
        std::copy_n(ol.begin(), n, out.l.begin() + long(at));
        std::copy_n(orr.begin(), n, out.r.begin() + long(at));
      }
      p->stop_processing(p);
    });
    audio.join();
    return out;
  }
};

bool whole(double v) { return std::isfinite(v) && v == std::floor(v); }

// The significant digits of the first number in a text ("4065.2000000000003 Hz" has 17,
// "0.0125 %" 3, "12700 %" 5, "1.23457e+06" 6); 0 for a text without one.
int significant_digits(const char* text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* s = text;
  while (*s && !digit(*s)) ++s;
  while (*s == '0' || (*s == '.' && digit(s[1]))) ++s;  // leading zeros are not significant
  int n = 0;
  for (; digit(*s) || (*s == '.' && digit(s[1])); ++s) n += digit(*s);
  return n;
}

std::string where(const clap_param_info_t& info) { return std::string(info.name) + ": "; }

std::string first_difference(const Stereo& a, const Stereo& b) {
  for (size_t i = 0; i < a.l.size() && i < b.l.size(); ++i)
    if (std::memcmp(&a.l[i], &b.l[i], sizeof(float)) || std::memcmp(&a.r[i], &b.r[i], sizeof(float)))
      return "first at frame " + std::to_string(i) + " (left " + ::testing::PrintToString(a.l[i]) + " vs " +
             ::testing::PrintToString(b.l[i]) + ", right " + ::testing::PrintToString(a.r[i]) + " vs " +
             ::testing::PrintToString(b.r[i]) + ")";
  return "in length";
}

// A value a host sets in the contract: the fraction f into a continuous range; on a stepped row
// the whole number nearest 1 - f into it (so that at f = 0.37 a switch turns on).
double host_value(const clap_param_info_t& info, double f) {
  const double span = info.max_value - info.min_value;
  return info.flags & CLAP_PARAM_IS_STEPPED ? std::round(info.min_value + (1 - f) * span) : info.min_value + f * span;
}

void contract(const Row& row, Report& r) {
  if (!row.select.empty()) setenv("KESTRUNE_TEST_SELECT", row.select.c_str(), 1);
  const std::string path = kBuild + "/" + row.module;
  Module m;
  m.lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!r.check(m.lib != nullptr, "cannot load " + path)) return;
  m.entry = static_cast<const clap_plugin_entry_t*>(dlsym(m.lib, "clap_entry"));
  if (!r.check(m.entry && m.entry->init(path.c_str()), "the entry does not start")) return;
  m.factory = static_cast<const clap_plugin_factory_t*>(m.entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  if (!r.check(m.factory && m.factory->get_plugin_count(m.factory) == 1, "no factory with one plug-in")) return;
  m.id = m.factory->get_plugin_descriptor(m.factory, 0)->id;

  // The row's own snapping, where the engine has a table for it (the built-in rows).
  desc::build_store();
  const desc::Record* own = desc::find(m.id);
  auto expected = [&](size_t i, double v) {
    if (own && own->table.snaps && i < own->table.size()) return own->table.sanitize(uint32_t(i), v);
    return v;
  };

  {
    Plug probe(m);
    if (!r.check(probe.ok(), "the plug-in does not start or lacks params/state")) return;
    // Kinds: a stepped row's range and default are whole; a choice row has one label per step.
    for (const auto& info : probe.infos) {
      const bool stepped = info.flags & CLAP_PARAM_IS_STEPPED;
      if (stepped)
        r.check(whole(info.min_value) && whole(info.max_value) && whole(info.default_value),
                where(info) + "stepped with min " + std::to_string(info.min_value) + ", max " +
                    std::to_string(info.max_value) + ", default " + std::to_string(info.default_value));
      if (!(info.flags & CLAP_PARAM_IS_ENUM)) continue;
      r.check(stepped, where(info) + "a choice that is not stepped");
      std::set<std::string> labels;
      for (double k = info.min_value; k <= info.max_value; k += 1) {
        char text[256] = {0};
        double back = -1;
        probe.params->value_to_text(probe.p, info.id, k, text, sizeof text);
        labels.insert(text);
        r.check(probe.params->text_to_value(probe.p, info.id, text, &back) && back == k,
                where(info) + "label '" + text + "' does not read back as " + std::to_string(k));
      }
      r.check(labels.size() == size_t(info.max_value - info.min_value) + 1,
              where(info) + std::to_string(labels.size()) + " labels for " +
                  std::to_string(size_t(info.max_value - info.min_value) + 1) + " steps");
    }
    if (own)
      for (const auto& d : own->table.defs)
        if (d.unit == "enum")
          r.check(d.labels.size() == size_t(d.max - d.min) + 1,
                  d.name + ": " + std::to_string(d.labels.size()) + " labels in the table for its steps");
    // Host texts at the ends and five points between show at most 6 significant digits.
    for (const auto& info : probe.infos) {
      if (info.flags & CLAP_PARAM_IS_ENUM) continue;  // value names, read back above
      for (const double f : {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0}) {
        double v = info.min_value + f * (info.max_value - info.min_value);
        if (info.flags & CLAP_PARAM_IS_STEPPED) v = std::round(v);
        char text[256] = {0};
        probe.params->value_to_text(probe.p, info.id, v, text, sizeof text);
        r.check(significant_digits(text) <= 6, where(info) + "'" + text + "' shows more than 6 significant digits");
      }
    }
    // value -> text -> value -> text.
    const auto checks = kst_host::check_params(probe.p);
    for (size_t i = 0; i < checks.size() && i < probe.infos.size(); ++i)
      r.check(checks[i].failures.empty(), where(probe.infos[i]) + "round trip fails: " + checks[i].failures.dump());
  }

  const Stereo in = input();
  // A fresh instance's session reopens to the same values and the same sound.
  {
    Plug fresh(m), reopened(m);
    if (!r.check(fresh.ok() && reopened.ok(), "the plug-in does not start")) return;
    const Stereo a = fresh.render(in);
    const std::string saved = fresh.save();
    if (!r.check(reopened.load(saved), "a fresh instance's state is refused: " + saved)) return;
    r.check(reopened.values() == fresh.values(), "a fresh instance's state loads other values");
    const Stereo b = reopened.render(in);
    r.check(a == b, "the render after loading a fresh instance's state differs, " + first_difference(a, b));
    r.check(reopened.save() == saved, "a fresh state saves differently after a load");
  }

  // Values a host sets read back as set; their state reopens to them and to the same sound.
  Plug set_by_host(m), loaded(m);
  if (!r.check(set_by_host.ok() && loaded.ok(), "the plug-in does not start")) return;
  std::vector<double> held;
  for (const double f : {0.1, 0.9, 0.37}) {  // the last set stays for the state and the render
    std::vector<double> want;
    for (const auto& info : set_by_host.infos) want.push_back(host_value(info, f));
    set_by_host.set(want);
    held = set_by_host.values();
    for (size_t i = 0; i < held.size(); ++i)
      r.check(held[i] == expected(i, want[i]), where(set_by_host.infos[i]) + "set to " +
                                                   ::testing::PrintToString(want[i]) + ", reads back " +
                                                   ::testing::PrintToString(held[i]));
  }
  const std::string saved = set_by_host.save();
  for (const bool while_active : {false, true}) {
    const std::string when = while_active ? " (loaded while active)" : "";
    if (while_active && !r.check(loaded.activate(), "activate failed")) return;
    const int rescans = loaded.host.rescans;
    if (!r.check(loaded.load(saved), "the state is refused" + when + ": " + saved)) return;
    r.check(loaded.host.rescans == rescans + 1 && loaded.host.rescan_flags == CLAP_PARAM_RESCAN_VALUES,
            "the load asked for no value rescan" + when);
    r.check(loaded.host.rescans_off_main == 0, "a rescan was asked off the main thread" + when);
    r.check(loaded.values() == held, "the host reads other values after the load" + when);
    r.check(loaded.save() == saved, "save -> load -> save changes the state" + when);
  }
  const Stereo a = set_by_host.render(in);
  const Stereo b = loaded.render(in);
  r.check(a == b, "the render after loading the state differs from the saving instance's, " + first_difference(a, b));
  r.check(set_by_host.save() == saved, "rendering changed the saved state");
}

// Rows that count or index, as a host shows them: plain whole numbers, stepped; a plain number of
// octaves stays continuous, and a ratio keeps its percent.
TEST(CountingRows, ShowPlainNumbersThroughTheClapExtensions) {
  const struct {
    const char* select;
    const char* param;
    double value;
    const char* text;
    bool stepped;
    double back;  // the value the text reads back as
  } cases[] = {
      {"kst:lumare", "velocity", 127, "127", true, 127},     {"kst:lumare", "velocity", 99.6, "100", true, 100},
      {"kst:lumare", "voices", 6, "6", true, 6},             {"kst:lumare", "arp_octaves", 4, "4", true, 4},
      {"kst:pelkin", "slice", 47, "47", true, 47},           {"kst:ondril", "fx_wah_range", 5, "5", false, 5},
      {"kst:ondril", "fx_wah_range", 2.5, "2.5", false, 2.5}, {"kst:eq", "solo_band", 8.88, "9 band", true, 9},
      {"kst:eq", "scale", 2, "200 %", false, 2},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.select) + " " + c.param + " " + ::testing::PrintToString(c.value) + ": ";
    for (const std::string& f : in_child([&](Report& r) {
           setenv("KESTRUNE_TEST_SELECT", c.select, 1);
           const std::string path = kBuild + "/KestruneTest.clap";
           Module m;
           m.lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
           if (!r.check(m.lib != nullptr, "cannot load " + path)) return;
           m.entry = static_cast<const clap_plugin_entry_t*>(dlsym(m.lib, "clap_entry"));
           if (!r.check(m.entry && m.entry->init(path.c_str()), "the entry does not start")) return;
           m.factory = static_cast<const clap_plugin_factory_t*>(m.entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
           if (!r.check(m.factory != nullptr, "no factory")) return;
           m.id = m.factory->get_plugin_descriptor(m.factory, 0)->id;
           Plug plug(m);
           if (!r.check(plug.ok(), "the plug-in does not start")) return;
           const clap_param_info_t* info = nullptr;
           for (const auto& i : plug.infos)
             if (std::string_view(i.name) == c.param) info = &i;
           if (!r.check(info != nullptr, "no such parameter")) return;
           r.check(bool(info->flags & CLAP_PARAM_IS_STEPPED) == c.stepped, c.stepped ? "not stepped" : "stepped");
           char text[256] = {0};
           plug.params->value_to_text(plug.p, info->id, c.value, text, sizeof text);
           r.check(std::string_view(text) == c.text, std::string("shows '") + text + "'");
           double back = -1;
           r.check(plug.params->text_to_value(plug.p, info->id, c.text, &back) && back == c.back,
                   std::string("'") + c.text + "' reads back as " + ::testing::PrintToString(back));
         }))
      ADD_FAILURE() << label << f;
  }
}

class RowContract : public ::testing::TestWithParam<Row> {};

TEST_P(RowContract, HoldsThroughTheClapExtensions) {
  for (const std::string& f : in_child([&](Report& r) { contract(GetParam(), r); })) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(EveryRow, RowContract, ::testing::ValuesIn(every_row()),
                         [](const auto& info) {
                           std::string n = info.param.label;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
