/*
 * Turns an SFZ file into a flat list of regions in two passes. The first reads the file, strips
 * its comments and expands #define and #include line by line into one text, recursing into each
 * included file with the same macro table, output and byte counts. The second cuts that text into
 * headers and opcodes and feeds them to a walker, which gathers opcodes per section and emits a
 * region when the next header, or the end of the text, closes it. The order of lines matters
 * throughout: macros, paths and offsets act on what follows them. Errors come back as text and end
 * the parse, while an include that is not found just leaves a note.
 */
#include "engine/dsp/sampled/sfz/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <limits>

#include "engine/dsp/sampled/sfz/note.h"
#include "engine/dsp/sampled/sfz/resolve.h"
#include "engine/util/file_io.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace dsp::sampled::sfz {

namespace fs = std::filesystem;

namespace {

// Compares plain ASCII ranges, so the bytes of a multi-byte UTF-8 character end a macro or opcode
// name whatever the locale.
bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string grows_error(const fs::path& path) {
  return fmt::format("the SFZ text grows past 64 MiB at {}", path.string());
}

// The whole file, or the error: "cannot read {path}: {reason}" (a pipe or a device is not
// opened to wait on), or the text passing what one parse may read in all.
std::optional<std::string> read_whole(const fs::path& path, Bounds& bounds, std::string& out) {
  std::string reason;
  const int fd = util::open_for_reading(path, reason);
  if (fd < 0) return fmt::format("cannot read {}: {}", path.string(), reason);
  out.clear();
  // What is left for this file after those already read. The min keeps the unsigned subtraction
  // from wrapping.
  const size_t budget = Bounds::kMaxBytes - std::min(bounds.read, Bounds::kMaxBytes);
  struct stat st {};
  // The size is a hint for the allocation; the loop reads to the end of the file whatever fstat
  // said. The cap keeps a huge file from reserving more than the budget plus one byte.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(std::min(size_t(st.st_size), budget + 1));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Taken before the close, which may change errno.
      std::string why = std::strerror(errno);
      ::close(fd);
      return fmt::format("cannot read {}: {}", path.string(), why);
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
    // Past what the whole parse may read: no need to keep reading.
    if (out.size() > budget) break;
  }
  ::close(fd);
  if (out.size() > budget) {
    // Nothing counted as read yet means that this file alone is too large; otherwise the sum over
    // the files is, and the message says so.
    if (bounds.read == 0) return grows_error(path);
    return fmt::format("the SFZ and its #include files pass 64 MiB in all at {}", path.string());
  }
  bounds.read += out.size();
  return std::nullopt;
}

// Comments removed: "/*" to the next "*/" keeping its line breaks (unterminated: the rest of the
// text), "//" to the line's end.
std::string strip_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Everything up to the next "/" is copied in one go.
    const size_t slash = text.find('/', i);
    if (slash == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, slash - i));
    i = slash;
    if (i + 1 < text.size() && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) break;  // unterminated: the rest of the text goes
      out.append(size_t(std::count(text.begin() + ptrdiff_t(i) + 2, text.begin() + ptrdiff_t(end), '\n')), '\n');
      i = end + 2;
    } else if (i + 1 < text.size() && text[i + 1] == '/') {
      size_t end = text.find('\n', i);
      // Stops at the line break rather than after it, so the break is copied with the text that
      // follows.
      i = end == std::string_view::npos ? text.size() : end;
    } else {
      // A lone "/" is ordinary text, as in "samples/a.wav".
      out += text[i++];
    }
  }
  return out;
}

// Calls `fn` with every line, split at "\n" with one "\r" before it dropped.
template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  size_t pos = 0;
  // A text ending in a line break gives no extra empty line, while an empty line in between is
  // passed on: "a\n\nb" gives "a", "" and "b".
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The callback answers false to stop the walk, which is how an error in one line ends the
    // whole file. The line is a view into the text, which must stay alive and unchanged meanwhile.
    if (!fn(line)) return;
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
}

// Appends the substituted text to `out`; false as soon as `out` grows past `limit` bytes.
bool substitute_into(std::string& out, std::string_view text, const Defines& defines, size_t limit) {
  if (defines.empty() || text.find('$') == std::string_view::npos) {
    out.append(text);
    return out.size() <= limit;
  }
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c != '$') {
      out += c;
      ++i;
      continue;
    }
    size_t run = i + 1;
    while (run < text.size() && is_word(text[run])) ++run;
    std::string_view word = text.substr(i + 1, run - i - 1);
    // With A = 1 and AB = 2 defined, "$ABC" has the word "ABC", takes AB and gives "2C".
    const auto* best = defines.longest_prefix(word);
    if (best) {
      // Checked before the append, so a long value is not copied just to be refused. On false, the
      // output holds a partial result that the caller must not use.
      if (out.size() + best->second.size() > limit) return false;
      out += best->second;
      // Steps over the "$" and the matched name but not the rest of the word, which is then copied
      // as plain text.
      i += 1 + best->first.size();
    } else {
      out += '$';
      ++i;
    }
    if (out.size() > limit) return false;
  }
  return out.size() <= limit;
}

}  // namespace

Defines::Defines(std::initializer_list<Entry> entries) {
  for (const auto& [name, value] : entries) set(name, value);
}

void Defines::set(std::string_view name, std::string value) {
  auto it = names_.find(name);
  if (it == names_.end()) {
    // A new name starts with an empty value, so the byte count below works alike for new and
    // replaced names.
    it = names_.emplace(std::string(name), std::string()).first;
    // Names are not removed from the table, so a length once added stays valid.
    lengths_.insert(name.size());
  }
  value_bytes_ = value_bytes_ - it->second.size() + value.size();
  it->second = std::move(value);
  // The rising number puts a redefined name after those defined before it; list() sorts by it.
  order_.insert_or_assign(std::string(name), next_++);
}

const std::string* Defines::value(std::string_view name) const {
  const auto it = names_.find(name);
  return it == names_.end() ? nullptr : &it->second;
}

const std::pair<const std::string, std::string>* Defines::longest_prefix(std::string_view word) const {
  // Only the lengths some name has are tried, longest first: one lookup each.
  for (auto len = lengths_.lower_bound(word.size()); len != lengths_.end(); ++len) {
    const auto it = names_.find(word.substr(0, *len));
    if (it != names_.end()) return &*it;
  }
  return nullptr;
}

std::vector<Defines::Entry> Defines::list() const {
  std::vector<std::pair<uint64_t, Entry>> ordered;
  // set() writes both maps together, so each name has its order entry and the lookup can be
  // dereferenced.
  for (const auto& [name, value] : names_) ordered.push_back({order_.find(name)->second, {name, value}});
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Entry> out;
  for (auto& [order, entry] : ordered) out.push_back(std::move(entry));
  return out;
}

const std::string* Region::find(std::string_view name) const {
  if (const auto it = own.find(name); it != own.end()) return &it->second;
  // Goes outward from group to master to global, so the first hit is the innermost setting.
  for (const Level* l = inherited.get(); l; l = l->outer.get())
    if (const auto it = l->opcodes.find(name); it != l->opcodes.end()) return &it->second;
  return nullptr;
}

std::map<std::string, std::string> Region::opcodes() const {
  std::map<std::string, std::string> merged;
  std::vector<const Level*> levels;
  for (const Level* l = inherited.get(); l; l = l->outer.get()) levels.push_back(l);
  // The levels were collected from the inside out; going through them backwards lets each inner
  // one overwrite the outer, which gives the same winner as find().
  for (auto l = levels.rbegin(); l != levels.rend(); ++l)
    for (const auto& [k, v] : (*l)->opcodes) merged.insert_or_assign(k, v);
  for (const auto& [k, v] : own) merged.insert_or_assign(k, v);
  return merged;
}

std::string substitute(std::string_view text, const Defines& defines) {
  std::string out;
  // With the largest possible limit the call cannot run out of room, so its answer is not needed.
  substitute_into(out, text, defines, std::numeric_limits<size_t>::max());
  return out;
}

std::optional<std::string> preprocess(const fs::path& path, const fs::path& root, Defines& defines,
                                      std::string& output, int depth, std::vector<std::string>& notes,
                                      Bounds& bounds) {
  // Also stops a file that includes itself, directly or through others.
  if (depth > 16) return fmt::format("#include nests too deep at {}", path.string());
  std::string clean;
  {
    std::string text;
    if (auto error = read_whole(path, bounds, text)) return error;
    if (!utf8::valid_utf8(text)) text = utf8::lossy_utf8(text);
    std::string_view view = text;
    while (view.starts_with("\uFEFF")) view.remove_prefix(3);
    // Only the text without comments is kept while the includes below are read.
    clean = strip_comments(view);
  }
  fs::path folder = path.has_parent_path() ? path.parent_path() : root;

  std::optional<std::string> error;
  for_each_line(clean, [&](std::string_view line) {
    // The trimmed text serves to recognise directives; other lines go to the output with their
    // spacing.
    std::string_view body = utf8::trim(line);
    // The macro values count with the output: the limit holds what one parse keeps in memory.
    size_t limit = Bounds::kMaxBytes;
    if (body.starts_with("#define")) {
      std::string_view rest = utf8::trim(body.substr(7));
      size_t ws = 0;
      while (ws < rest.size() && !is_space(rest[ws])) ++ws;
      std::string_view name = rest.substr(0, ws);
      // The value is the rest of the line, inner spaces included: "#define $DIR My Piano" defines
      // DIR as "My Piano".
      std::string_view value = utf8::trim(rest.substr(ws));
      while (name.starts_with("$")) name.remove_prefix(1);
      if (name.empty()) return true;
      std::string substituted;
      const std::string* earlier = defines.value(name);
      // Everything counted so far except the value about to be replaced: with 100 bytes counted,
      // an old value of 10 and a new one of 30, others is 90 and the new count 120. This relies on
      // bounds.bytes already counting each value in the table, so both start out empty together,
      // as in parse().
      size_t others = bounds.bytes - (earlier ? earlier->size() : 0);
      // Macros in the value are replaced now, not at use, so redefining one later leaves this
      // value as it is. The old value still applies here: with A = 1, "#define $A $Ax" makes A
      // "1x".
      if (others > limit || !substitute_into(substituted, value, defines, limit - others)) {
        error = grows_error(path);
        return false;
      }
      const size_t size = substituted.size();
      defines.set(name, std::move(substituted));
      bounds.bytes = others + size;
      return true;
    }
    if (body.starts_with("#include")) {
      std::string target;
      // Macros may form part of an include's path.
      substitute_into(target, body.substr(8), defines, limit);
      std::string_view name = utf8::trim(target);
      while (name.starts_with("\"")) name.remove_prefix(1);
      while (name.ends_with("\"")) name.remove_suffix(1);
      std::optional<fs::path> found = resolve_path(root, name);
      if (!found) found = resolve_path(folder, name);
      if (!found) {
        notes.push_back(fmt::format("#include \"{}\" not found", name));
        return true;
      }
      // Counted after the file was found, so missing files use up nothing, while a file included
      // twice counts twice. The 1024th include still sees 1 here; the next sees 0 and fails.
      if (bounds.includes_left-- <= 0) {
        error = fmt::format("more than {} #include files at {}", Bounds::kMaxIncludes, path.string());
        return false;
      }
      // The included lines land in the output where the #include stood, and macros defined in
      // there stay defined for the lines after it.
      error = preprocess(*found, root, defines, output, depth + 1, notes, bounds);
      return !error;
    }
    size_t macro = defines.value_bytes();
    // The macro bytes are tested first so that the subtraction cannot wrap; the extra 1 is for the
    // line break added below.
    if (macro > limit || !substitute_into(output, line, defines, limit - macro) || output.size() + 1 + macro > limit) {
      error = grows_error(path);
      return false;
    }
    output += '\n';
    bounds.bytes = macro + output.size();
    return true;
  });
  return error;
}

namespace {

// Aliases collapse into one key, so "loopmode" and "loop_mode" in the same section overwrite each
// other, the later one winning.
std::string opcode_name(std::string_view run) {
  std::string name = util::ascii_lower(run);
  if (name == "loopmode") return "loop_mode";
  if (name == "loopstart") return "loop_start";
  if (name == "loopend") return "loop_end";
  if (name == "polyphony_group") return "group";
  return name;
}

int32_t saturate(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// The section walk over the tokens of the preprocessed text.
class Walker {
 public:
  explicit Walker(Parsed& out) : out_(out) {}

  void header(std::string name) {
    // Must come before any clearing below: the open region takes its inherited levels, path prefix
    // and offset from the state as it stands now.
    end_region();
    if (name == "region") {
      pending_.emplace();
      section_ = Section::region;
    } else if (name == "group") {
      group_.clear();
      group_level_.reset();
      section_ = Section::group;
    } else if (name == "master") {
      // A new section also drops the sections inside it, so a group's opcodes do not leak into the
      // next master. Resetting the shared levels leaves the regions that already hold them
      // untouched.
      master_.clear(), group_.clear();
      master_level_.reset(), group_level_.reset();
      section_ = Section::master;
    } else if (name == "global") {
      global_.clear(), master_.clear(), group_.clear();
      global_level_.reset(), master_level_.reset(), group_level_.reset();
      section_ = Section::global;
    } else if (name == "control") {
      // Clears nothing: the path prefix and offsets stay until set again, and apply to regions
      // that end afterwards.
      section_ = Section::control;
    } else {
      // The opcodes that follow are dropped until the next header.
      ++out_.skipped_headers[name];
      section_ = Section::skipped;
    }
  }

  void opcode(std::string name, std::string value) {
    switch (section_) {
      case Section::global:
        global_[std::move(name)] = std::move(value);
        // The inner levels point to the old global level, so they have to be made again along with
        // it.
        global_level_.reset(), master_level_.reset(), group_level_.reset();
        break;
      case Section::master:
        master_[std::move(name)] = std::move(value);
        master_level_.reset(), group_level_.reset();
        break;
      case Section::group:
        group_[std::move(name)] = std::move(value);
        group_level_.reset();
        break;
      // The pending map exists whenever the section is region, because header() sets both and
      // closes the map before changing section.
      case Section::region: (*pending_)[std::move(name)] = std::move(value); break;
      case Section::skipped: break;
      case Section::control:
        // Text that is not an integer sets the offset to 0 instead of keeping the earlier one.
        if (name == "octave_offset") octave_ = parse_i32(value).value_or(0);
        if (name == "note_offset") note_ = parse_i32(value).value_or(0);
        if (name == "default_path") {
          prefix_ = value;
          std::replace(prefix_.begin(), prefix_.end(), '\\', '/');
        }
        // Moves the name and value away, so the checks above have to come first. The stored
        // default_path keeps its backslashes; only the prefix has them turned.
        out_.control[std::move(name)] = std::move(value);
        // 64-bit arithmetic, saturated: an octave offset of 2147483647 cannot overflow.
        key_offset_ = saturate(12 * int64_t(octave_) + int64_t(note_));
        break;
    }
  }

  void end_region() {
    if (!pending_) return;
    Region r;
    r.path_prefix = prefix_;
    r.key_offset = key_offset_;
    r.inherited = levels();
    r.own = std::move(*pending_);
    out_.regions.push_back(std::move(r));
    pending_.reset();
  }

 private:
  enum class Section { global, master, group, region, control, skipped };
  using Map = std::map<std::string, std::string, std::less<>>;

  // The shared levels of the maps as they stand. A level is made again only after its map (or
  // an outer one) changed; a changed map can only be added to again after its header cleared
  // it, so every opcode is copied into a level at most once.
  std::shared_ptr<const Level> levels() {
    // Built from the outside in, since each level holds a pointer to the one around it. Empty maps
    // get a level too, so the chain has the same three steps for each region.
    if (!global_level_) global_level_ = std::make_shared<const Level>(Level{global_, nullptr});
    if (!master_level_) master_level_ = std::make_shared<const Level>(Level{master_, global_level_});
    if (!group_level_) group_level_ = std::make_shared<const Level>(Level{group_, master_level_});
    return group_level_;
  }

  Parsed& out_;
  Section section_ = Section::global;  // before any header, opcodes act as global ones
  Map global_, master_, group_;
  std::shared_ptr<const Level> global_level_, master_level_, group_level_;
  std::optional<Map> pending_;
  std::string prefix_;
  int32_t octave_ = 0, note_ = 0, key_offset_ = 0;
};

// Length of the opcode name starting at `i` (a word run immediately followed by "="), or 0.
size_t opcode_at(std::string_view line, size_t i) {
  size_t j = i;
  while (j < line.size() && is_word(line[j])) ++j;
  // "key=60" gives 3, while "=60" and "key =60" give 0, the first for want of a name and the
  // second because of the space.
  return (j > i && j < line.size() && line[j] == '=') ? j - i : 0;
}

// Works on one line at a time, so a value cannot run on to the next. Text that is neither a header
// nor a name with "=" is skipped up to the next whitespace.
void tokenize(std::string_view line, Walker& walker) {
  size_t i = 0;
  while (i < line.size()) {
    if (is_space(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '<') {
      size_t gt = line.find('>', i + 1);
      // A header without ">" takes the rest of the line as its name.
      size_t end = gt == std::string_view::npos ? line.size() : gt;
      walker.header(util::ascii_lower(utf8::trim(line.substr(i + 1, end - i - 1))));
      i = gt == std::string_view::npos ? line.size() : gt + 1;
      continue;
    }
    if (size_t n = opcode_at(line, i)) {
      std::string name = opcode_name(line.substr(i, n));
      size_t start = i + n + 1, k = start;
      size_t end = line.size();
      while (k < line.size()) {
        if (line[k] == '<') {
          end = k;
          break;
        }
        if (is_space(line[k])) {
          size_t m = k;
          while (m < line.size() && is_space(line[m])) ++m;
          // Values may contain spaces, so whitespace ends one only when another opcode follows:
          // "sample=Grand Piano.wav key=60" goes on past "Piano.wav" and stops before "key=",
          // giving "Grand Piano.wav".
          if (m < line.size() && opcode_at(line, m)) {
            end = k;
            break;
          }
          k = m;
          continue;
        }
        ++k;
      }
      walker.opcode(std::move(name), std::string(utf8::trim(line.substr(start, end - start))));
      // Continues at the whitespace or "<" that ended the value, so a header right behind a value
      // is still seen.
      i = end;
      continue;
    }
    while (i < line.size() && !is_space(line[i])) ++i;
  }
}

}  // namespace

util::Result<Parsed> parse(const fs::path& path) {
  Parsed parsed;
  fs::path dir = path.parent_path();
  parsed.dir = dir.string();
  Defines defines;
  std::string output;
  Bounds bounds;
  // The top file's folder serves as the root for the includes at each depth.
  if (auto error = preprocess(path, dir, defines, output, 0, parsed.notes, bounds)) return util::err(*error);
  Walker walker(parsed);
  for_each_line(output, [&](std::string_view line) {
    tokenize(line, walker);
    return true;
  });
  // No header follows the last region, so it has to be closed here or it would be missing from the
  // result.
  walker.end_region();
  return parsed;
}

}  // namespace dsp::sampled::sfz
