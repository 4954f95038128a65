#pragma once
// Reading SFZ instruments: the preprocessor (#define macros, #include files) and the section
// walk that turns the text into a flat list of regions with their inherited opcodes.
//
// SFZ files come from the internet as they are, so includes are capped in count and the text
// read and made in size.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/util/result.h"

namespace dsp::sampled::sfz {

// The opcodes of one section (global, master or group) as regions inherit them, together with
// the section around it. Regions share these levels instead of each holding a merged copy, so
// thousands of inherited opcodes over thousands of regions cost their text once.
struct Level {
  std::map<std::string, std::string, std::less<>> opcodes;
  std::shared_ptr<const Level> outer;  // group -> master -> global; none past global
};

// One region with the opcodes in force for it: global, overlaid by master, group and its own.
// Opcode names are ASCII lower-cased with the aliases loopmode, loopstart, loopend and
// polyphony_group replaced by loop_mode, loop_start, loop_end and group; values keep their case.
struct Region {
  std::string path_prefix;  // "default_path" current when the region ended, "\" turned into "/"
  std::shared_ptr<const Level> inherited;  // the group level, its outer ones master and global
  std::map<std::string, std::string, std::less<>> own;
  int32_t key_offset = 0;  // 12 × octave_offset + note_offset, saturated to the i32 range

  // The value in force for `name`: the region's own, else that of the nearest level setting it.
  const std::string* find(std::string_view name) const;
  // Every opcode in force, merged into one map (a copy).
  std::map<std::string, std::string> opcodes() const;
};

struct Parsed {
  std::vector<Region> regions;                  // in the order of their "region" headers
  std::vector<std::string> notes;               // includes that could not be used
  std::string dir;                              // the SFZ file's folder ("" when the path has none)
  std::map<std::string, std::string> control;  // every "control" opcode, a later value winning
  std::map<std::string, int> skipped_headers;  // headers other than the five read, with counts
};

// The macro table: each name once with its latest value. A "$" reference takes the longest
// defined name that begins the word after it, looked up by name rather than by walking the table.
class Defines {
 public:
  using Entry = std::pair<std::string, std::string>;

  Defines() = default;
  Defines(std::initializer_list<Entry> entries);

  // Defines `name` (replacing an earlier value, the name then counting as defined last).
  void set(std::string_view name, std::string value);
  const std::string* value(std::string_view name) const;
  // The longest defined name that is a prefix of `word`, with its value; none when no name is.
  const std::pair<const std::string, std::string>* longest_prefix(std::string_view word) const;
  bool empty() const { return names_.empty(); }
  // The bytes of all values together.
  size_t value_bytes() const { return value_bytes_; }
  // (name, value) in the order of their latest definitions.
  std::vector<Entry> list() const;
  bool operator==(const Defines& other) const { return list() == other.list(); }

 private:
  std::map<std::string, std::string, std::less<>> names_;
  std::map<std::string, uint64_t, std::less<>> order_;
  std::set<size_t, std::greater<>> lengths_;  // the lengths of the defined names, longest first
  uint64_t next_ = 0;
  size_t value_bytes_ = 0;
};

// What one parse may read and produce.
struct Bounds {
  static constexpr int kMaxIncludes = 1024;
  static constexpr size_t kMaxBytes = size_t(64) << 20;
  int includes_left = kMaxIncludes;
  // Bytes of output and macro values: a define may substitute earlier macros, so values could
  // otherwise double on every line.
  size_t bytes = 0;
  // Bytes read from the top file and every include together, held to kMaxBytes as well: a large
  // file included many times (or itself) would otherwise be read again and again.
  size_t read = 0;
};

// The text with its "$" references replaced: at each "$" the longest defined name that is a
// prefix of the following run of ASCII letters, digits and "_"; the inserted value is not scanned
// again, and an unknown name keeps its "$".
std::string substitute(std::string_view text, const Defines& defines);

// Appends the file's processed lines to `output`, expanding "#define" and "#include" (includes
// nest at most 16 deep, `depth` 0 being the top file). Answers none on success, else the error.
std::optional<std::string> preprocess(const std::filesystem::path& path, const std::filesystem::path& root,
                                      Defines& defines, std::string& output, int depth,
                                      std::vector<std::string>& notes, Bounds& bounds);

// Reads an SFZ file and its includes, each include looked up from the top file's folder first and
// from the including file's folder second.
util::Result<Parsed> parse(const std::filesystem::path& path);

}  // namespace dsp::sampled::sfz
