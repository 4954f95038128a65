/*
 * Turns the command line into checked values, or ends the program. One table drives both parse()
 * and help_text(), so an option's name, value and verbs are stated in one place. parse() checks
 * the shape alone: the verb, its positionals, and that each option belongs to the verb and has its
 * value. Values stay text until a verb's code hands them to number(), integer() or a parse_
 * function, which leave through usage_error(). The one shared state is the pointer to the started
 * module entry, which fail() takes and deinitialises before it exits.
 */
#include "tools/kst-host/options.h"

#include "clap-plugins/clap/entry.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

namespace kst_host {

namespace {

// One bit per verb, so a table row can or several together. No row carries kInfo, so parse()
// refuses whatever option follows info.
enum Verb : unsigned { kInfo = 1, kRender = 2, kCommand = 4, kGui = 8 };

struct Spec {
  const char* name;
  const char* meta;  // null for a switch
  unsigned verbs;
  const char* help;
};

// Every option of every verb; the help text is made from this table.
constexpr Spec kSpecs[] = {
    {"--in", "IN.wav", kRender | kGui,
     "input audio (mono is sent to both channels; gui: at 48000 Hz, a block per frame from the first, not with --offscreen)"},
    {"--seconds", "S", kRender, "render S seconds of silence instead of --in"},
    {"--out", "OUT.wav", kRender, "output, 32-bit float WAV"},
    {"--rate", "HZ", kRender, "sample rate (default: the input's, or 48000)"},
    {"--block", "N", kRender, "block size in frames, 1 to 65536 (default 512)"},
    {"--random-blocks", nullptr, kRender, "block sizes vary at random from 1 to N"},
    {"--seed", "N", kRender, "seed of the random block sizes"},
    {"--offline", nullptr, kRender, "render in the offline mode of the render extension"},
    {"--realtime", nullptr, kRender, "deliver the blocks at the pace of real time, as a live host plays"},
    {"--tempo", "BPM", kRender, "a playing transport at this tempo (default: stopped at 120)"},
    {"--set", "NAME=VALUE[@S]", kRender | kCommand | kGui,
     "a parameter value (render: at S seconds; command and gui: before anything runs)"},
    {"--note", "KEY[:VEL]@S[:DUR]", kRender | kGui,
     "a note at S seconds, DUR seconds long; VEL on CLAP's 0..1 scale (default 1; MIDI velocity v is v/127)"},
    {"--midi", "HEX6@S", kRender, "three MIDI bytes in hex at S seconds, e.g. b00140@0.5"},
    {"--reset", "S", kRender, "reset the plug-in (its audio-thread reset) before the block that holds S seconds"},
    {"--sidechain", "SC.wav", kRender, "audio for the sidechain input port (default: nothing routed, a silent buffer flagged constant)"},
    {"--flag-silence", nullptr, kRender, "flag every all-zero channel of an input block constant, as hosts flag silent blocks"},
    {"--midi-out", "OUT.jsonl", kRender, "every MIDI and note event the plug-in sends, a JSON line each"},
    {"--meters", "OUT.jsonl", kRender, "the meter words and trace maxima after every block, a JSON line each"},
    {"--state-in", "FILE", kRender | kCommand | kGui, "load this state first"},
    {"--state-out", "FILE", kRender | kCommand | kGui, "save the state at the end"},
    {"--then", "NAME=ARGS_JSON", kCommand, "after the wait, run a second command and print its answer under \"then\""},
    {"--wait", "S", kCommand, "wait up to S seconds for work the command started, installs and loads included (default 10)"},
    {"--png", "OUT.png", kGui, "screenshot of the editor after the last frame"},
    {"--layout", "OUT.json", kGui, "the last frame's control rectangles by name and the boxes of its texts, as JSON"},
    {"--frames", "N", kGui, "frames to draw (default 30)"},
    {"--size", "WxH", kGui, "editor size in pixels"},
    {"--click", "X:Y", kGui, "click at a point (press and release over two frames)"},
    {"--click-id", "ID", kGui, "click the centre of the widget with this test id (a menu entry: \"menu:LABEL\")"},
    {"--right-click", "X:Y", kGui, "click the secondary button at a point (press and release over two frames)"},
    {"--drag", "NAME:DX:DY", kGui, "drag the control bound to NAME (a drag handle that shares its name with a knob: \"NAME@handle\"; or at \"X,Y\") over ten frames"},
    {"--drop", "PATH", kGui, "drop a file on the editor"},
    {"--double-click", "X:Y", kGui, "double-click at a point (two presses and releases over four frames)"},
    {"--wheel", "X:Y:N", kGui, "turn the scroll wheel N notches at a point (N > 0 scrolls up)"},
    {"--key", "KEYSYM", kGui, "press and release a key named by its X keysym (Delete, Escape, Return, ...)"},
    {"--with", "MODS", kGui, "hold modifiers (ctrl, alt, shift, joined by +) through the next gui action"},
    {"--offscreen", nullptr, kGui, "render the frames offscreen, without a window (the instance active, no audio running)"},
    {"--cycles", "N", kGui, "instead: open, draw --frames and close the editors N times (no --png)"},
    {"--editors", "E", kGui, "with --cycles: E instances with an editor each, 1 to 16"},
    {"--host-closes-first", nullptr, kGui, "with --cycles: the host destroys each window before closing its editor"},
};

// The match is exact, so "--in=x.wav" is unknown. The pointer leads into the static table and
// stays valid; null means no such option.
const Spec* find(const std::string& name) {
  for (const Spec& s : kSpecs)
    if (name == s.name) return &s;
  return nullptr;
}

// 0 is no verb's bit, so parse() can test the result as a plain condition.
unsigned verb_bit(const std::string& v) {
  if (v == "info") return kInfo;
  if (v == "render") return kRender;
  if (v == "command") return kCommand;
  if (v == "gui") return kGui;
  return 0;
}

size_t positional_count(unsigned verb) { return verb == kCommand ? 2 : 0; }

// strtod over the whole text, which must not be empty.
std::optional<double> to_double(const std::string& s) {
  // strtod skips leading white space by itself, so that is refused here. An empty text would
  // convert nothing and still pass the end check below.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  // Refuses trailing characters as in "5x", and also text with no number, where end stays at the
  // first character. "nan", "inf" and an overflow to infinity do pass, so a caller that needs a
  // finite value must test for it.
  if (*end) return std::nullopt;
  return v;
}

std::string range_text(double lo, double hi) {
  auto t = [](double x) {
    std::string s = std::to_string(x);
    // Trims the six decimals of to_string: 86400 comes as "86400.000000", becomes "86400." here
    // and loses its point below. The point stops the trimming, so the zeros of the whole part
    // stay.
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  };
  return t(lo) + " to " + t(hi);
}

}  // namespace

void usage_error(const std::string& msg) {
  std::cerr << "kst-host: " << msg << " (kst-host --help lists the options)\n";
  std::exit(2);
}

namespace {
const clap_plugin_entry* g_started = nullptr;
}

void module_started(const clap_plugin_entry* entry) { g_started = entry; }

void deinit_module(const clap_plugin_entry* entry) {
  // Forgets the entry before stopping it, so a later fail() does not deinitialise it a second
  // time.
  if (g_started == entry) g_started = nullptr;
  entry->deinit();
}

void fail(const std::string& msg) {
  std::cerr << "kst-host: " << msg << "\n";
  // The pointer is emptied before deinit runs, so a fail() reached from inside deinit would not
  // call it again.
  if (const clap_plugin_entry* e = std::exchange(g_started, nullptr)) e->deinit();
  std::exit(1);
}

bool Args::has(const std::string& name) const {
  for (const Opt& o : opts)
    if (o.name == name) return true;
  return false;
}

// A later occurrence overwrites an earlier one. A switch that was given yields an empty string,
// which differs from none.
std::optional<std::string> Args::last(const std::string& name) const {
  std::optional<std::string> v;
  for (const Opt& o : opts)
    if (o.name == name) v = o.value;
  return v;
}

// Keeps command-line order; an option that was not given yields an empty vector.
std::vector<std::string> Args::all(const std::string& name) const {
  std::vector<std::string> v;
  for (const Opt& o : opts)
    if (o.name == name) v.push_back(o.value);
  return v;
}

std::string help_text() {
  std::string out =
      "kst-host: a CLAP host for the command line; each verb prints one JSON object.\n"
      "  kst-host info MODULE\n"
      "  kst-host render MODULE (--in IN.wav | --seconds S) --out OUT.wav [options]\n"
      "  kst-host command MODULE NAME ARGS_JSON [options]\n"
      "  kst-host gui MODULE --png OUT.png [options]\n"
      "  kst-host gui MODULE --cycles N [--editors E] [--host-closes-first] [--frames N]\n"
      "Exit status: 0 done, 1 the run failed, 2 bad usage.\n";
  const std::pair<unsigned, const char*> verbs[] = {{kRender, "render"}, {kCommand, "command"}, {kGui, "gui"}};
  for (const auto& [bit, name] : verbs) {
    out += std::string("Options of ") + name + ":\n";
    for (const Spec& s : kSpecs) {
      // An option shared by several verbs is printed under each of them.
      if (!(s.verbs & bit)) continue;
      std::string head = std::string("  ") + s.name + (s.meta ? std::string(" ") + s.meta : "");
      // Pads short heads so the help texts line up: "  --in IN.wav" has 13 characters and gets 17
      // spaces. The test matters because resize would cut a longer head.
      if (head.size() < 30) head.resize(30, ' ');
      out += head + " " + s.help + "\n";
    }
  }
  out +=
      "gui runs --click, --click-id, --right-click, --double-click, --drag, --wheel, --key and --drop one after another\n"
      "in the order given; --with MODS holds its modifiers through the action that follows it.\n"
      "Repeatable: --set, --note, --midi, --reset and the gui actions.\n";
  return out;
}

Args parse(int argc, char** argv) {
  // Help is looked for before anything is checked, so it works without a verb and in any position,
  // even where an option's value would stand.
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      std::cout << help_text();
      std::exit(0);
    }
  if (argc < 2) usage_error("no verb given: info, render, command or gui");
  Args a;
  a.verb = argv[1];
  const unsigned verb = verb_bit(a.verb);
  if (!verb) usage_error("unknown verb '" + a.verb + "'");
  if (argc < 3) usage_error(a.verb + " wants a MODULE");
  a.module = argv[2];
  int i = 3;
  // For command this consumes argv[3] and argv[4], so options start at argv[5]; for the other
  // verbs the loop does nothing and they start at argv[3].
  for (size_t k = 0; k < positional_count(verb); ++k, ++i) {
    // A word that begins with "--" counts as an option, so a forgotten NAME or ARGS_JSON is
    // reported here and not swallowed.
    if (i >= argc || std::strncmp(argv[i], "--", 2) == 0)
      usage_error(a.verb + " wants NAME and ARGS_JSON after the module");
    a.positional.emplace_back(argv[i]);
  }
  for (; i < argc; ++i) {
    const std::string name = argv[i];
    const Spec* s = find(name);
    if (!s) usage_error("unknown option '" + name + "'");
    if (!(s->verbs & verb)) usage_error(a.verb + " takes no " + name);
    Opt o{name, {}};
    if (s->meta) {
      if (i + 1 >= argc) usage_error(name + " wants a value (" + s->meta + ")");
      // The next word is taken whatever it looks like. "--seconds -1" therefore gets through here
      // and is refused later by the range check in number().
      o.value = argv[++i];
    }
    a.opts.push_back(std::move(o));
  }
  return a;
}

double number(const std::string& text, const std::string& what, double lo, double hi) {
  const std::optional<double> v = to_double(text);
  // NaN compares false with both bounds and would slip through them, so the finite test is needed
  // besides the range.
  if (!v || !std::isfinite(*v) || *v < lo || *v > hi)
    usage_error("bad " + what + " '" + text + "' (a number from " + range_text(lo, hi) + ")");
  return *v;
}

int64_t integer(const std::string& text, const std::string& what, int64_t lo, int64_t hi) {
  const std::optional<double> v = to_double(text);
  // The text is read as a double, so "5e2" is accepted as 500 while "2.5" fails the floor test. A
  // double holds whole numbers exactly up to 2^53, so bounds should stay within that.
  if (!v || !std::isfinite(*v) || *v != std::floor(*v) || *v < double(lo) || *v > double(hi))
    usage_error("bad " + what + " '" + text + "' (a whole number from " + std::to_string(lo) + " to " +
                std::to_string(hi) + ")");
  return int64_t(*v);
}

SetOpt parse_set(const std::string& text, bool timed) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) usage_error("bad --set '" + text + "' (NAME=VALUE" + (timed ? "[@SECONDS])" : ")"));
  // The search starts at the '=', so an '@' inside the name is part of the name and does not start
  // a time.
  const auto at = text.find('@', eq);
  if (!timed && at != std::string::npos) usage_error("bad --set '" + text + "' (here NAME=VALUE, without a time)");
  SetOpt s;
  s.name = text.substr(0, eq);
  // In "gain=0.5@2" eq is 4 and at is 8, so the value is the 3 characters from index 5, "0.5".
  const std::string v = text.substr(eq + 1, at == std::string::npos ? std::string::npos : at - eq - 1);
  // Uses to_double and not number(), because nan and inf must reach the plug-in.
  const std::optional<double> value = to_double(v);
  if (!value) usage_error("bad --set value '" + v + "' in '" + text + "'");
  s.value = *value;
  if (at != std::string::npos) s.at = number(text.substr(at + 1), "--set time", 0, kMaxSeconds);
  return s;
}

NoteOpt parse_note(const std::string& text) {
  const auto at = text.find('@');
  if (at == std::string::npos) usage_error("bad --note '" + text + "' (KEY[:VELOCITY]@SECONDS[:DURATION])");
  const std::string head = text.substr(0, at), tail = text.substr(at + 1);
  NoteOpt n;
  const auto c1 = head.find(':');
  // The bounds are those of the 16-bit key in a CLAP note event, not MIDI's 0 to 127. Without a
  // colon c1 is npos and substr returns the whole head.
  n.key = int(integer(head.substr(0, c1), "--note key", -32768, 32767));
  if (c1 != std::string::npos) {
    const std::string v = head.substr(c1 + 1);
    const std::optional<double> vel = to_double(v);
    // Written as a negated range so that nan, which fails both comparisons, is refused too.
    if (!vel || !(*vel >= 0 && *vel <= 1))
      usage_error("bad --note velocity '" + v + "' (CLAP's 0 to 1; MIDI velocity 100 is 100/127 = 0.787)");
    n.velocity = *vel;
  }
  const auto c2 = tail.find(':');
  n.at = number(tail.substr(0, c2), "--note time", 0, kMaxSeconds);
  // Without a duration the field stays empty, and the render then sends no note-off.
  if (c2 != std::string::npos) n.duration = number(tail.substr(c2 + 1), "--note duration", 0, kMaxSeconds);
  return n;
}

MidiOpt parse_midi(const std::string& text) {
  const auto at = text.find('@');
  const std::string hex = text.substr(0, at);
  if (at == std::string::npos || hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    usage_error("bad --midi '" + text + "' (six hex digits@SECONDS, e.g. 90403f@0.5)");
  MidiOpt m;
  // Two digits make one byte: "b00140" gives 0xb0, 0x01 and 0x40. The digits were checked above,
  // so strtoul cannot fail here.
  for (int k = 0; k < 3; ++k) m.bytes[k] = uint8_t(std::strtoul(hex.substr(size_t(2 * k), 2).c_str(), nullptr, 16));
  m.at = number(text.substr(at + 1), "--midi time", 0, kMaxSeconds);
  return m;
}

std::pair<double, double> parse_pair(const std::string& text, char sep, const std::string& what, double lo, double hi) {
  const auto k = text.find(sep);
  if (k == std::string::npos) usage_error("bad " + what + " '" + text + "' (A" + sep + "B)");
  // The split is at the first separator and number() refuses leftovers, so "1:2:3" fails on its
  // second half "2:3".
  return {number(text.substr(0, k), what, lo, hi), number(text.substr(k + 1), what, lo, hi)};
}

}  // namespace kst_host
