#pragma once
// The one option parser of kst-host: the verbs, the options each verb takes (kept in the order
// given, so repeated scripted options run in that order), the checks on every value and the
// help text. A bad command line ends the program with one line on standard error and exit
// status 2; a failure while running ends it with exit status 1.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kst_host {

[[noreturn]] void usage_error(const std::string& msg);  // exit status 2
[[noreturn]] void fail(const std::string& msg);         // exit status 1

}  // namespace kst_host

struct clap_plugin_entry;

namespace kst_host {

// The module whose entry has started. `fail` deinitialises it before the process exits, so that
// its background threads (a kit download, a sample load) are stopped and joined instead of
// running on into the exit's library cleanup; `deinit_module` is the ordinary stop.
void module_started(const clap_plugin_entry* entry);
void deinit_module(const clap_plugin_entry* entry);

struct Opt {
  std::string name;   // with the leading "--"
  std::string value;  // empty for switches
};

struct Args {
  std::string verb, module;
  std::vector<std::string> positional;  // after MODULE (command: NAME ARGS_JSON)
  std::vector<Opt> opts;                // in the order given

  bool has(const std::string& name) const;
  // The value of the last occurrence, or none.
  std::optional<std::string> last(const std::string& name) const;
  std::vector<std::string> all(const std::string& name) const;
};

// Checks the verb, the options it takes and that each has its value; --help prints the help
// text and exits 0.
Args parse(int argc, char** argv);

std::string help_text();

// ---- checked values: each refuses with a usage error naming the option ----
// A finite number within [lo, hi].
double number(const std::string& text, const std::string& what, double lo, double hi);
// A whole number within [lo, hi].
int64_t integer(const std::string& text, const std::string& what, int64_t lo, int64_t hi);

inline constexpr double kMaxSeconds = 86400.0;  // times and lengths: at most a day
inline constexpr int64_t kMaxBlock = 65536;

// NAME=VALUE[@SECONDS]; VALUE may be any number the plug-in is to receive (also nan or inf:
// hosts send such values and plug-ins must cope).
struct SetOpt {
  std::string name;
  double value = 0;
  std::optional<double> at;
};
SetOpt parse_set(const std::string& text, bool timed);

// KEY[:VELOCITY]@SECONDS[:DURATION], VELOCITY on CLAP's 0..1 scale.
struct NoteOpt {
  int key = 60;
  double velocity = 1.0;
  double at = 0;
  std::optional<double> duration;
};
NoteOpt parse_note(const std::string& text);

// HEXBYTES@SECONDS: exactly six hex digits.
struct MidiOpt {
  uint8_t bytes[3] = {0, 0, 0};
  double at = 0;
};
MidiOpt parse_midi(const std::string& text);

// A pair of finite numbers "A<sep>B" within [lo, hi] each.
std::pair<double, double> parse_pair(const std::string& text, char sep, const std::string& what, double lo, double hi);

}  // namespace kst_host
