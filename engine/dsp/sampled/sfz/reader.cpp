#include "engine/dsp/sampled/sfz/reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <limits>

#include "engine/dsp/sampled/sfz/note.h"
#include "engine/dsp/sampled/sfz/resolve.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace dsp::sampled::sfz {

namespace fs = std::filesystem;

namespace {

bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The whole file, or the system's reason.
std::optional<std::string> read_whole(const fs::path& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string reason = std::strerror(errno);
      ::close(fd);
      return reason;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
    // Larger than the whole preprocessed text may grow: no need to keep reading.
    if (out.size() > Bounds::kMaxBytes) break;
  }
  ::close(fd);
  return std::nullopt;
}

// Comments removed: "/*" to the next "*/" keeping its line breaks (unterminated: the rest of the
// text), "//" to the line's end.
std::string strip_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) break;  // unterminated: the rest of the text goes
      for (size_t k = i + 2; k < end; ++k)
        if (text[k] == '\n') out += '\n';
      i = end + 2;
    } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      size_t end = text.find('\n', i);
      i = end == std::string_view::npos ? text.size() : end;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Calls `fn` with every line, split at "\n" with one "\r" before it dropped.
template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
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
    const std::pair<std::string, std::string>* best = nullptr;
    for (const auto& d : defines)
      if (word.starts_with(d.first) && (!best || d.first.size() > best->first.size())) best = &d;
    if (best) {
      if (out.size() + best->second.size() > limit) return false;
      out += best->second;
      i += 1 + best->first.size();
    } else {
      out += '$';
      ++i;
    }
    if (out.size() > limit) return false;
  }
  return out.size() <= limit;
}

std::string grows_error(const fs::path& path) {
  return fmt::format("the SFZ text grows past 64 MiB at {}", path.string());
}

size_t define_bytes(const Defines& defines) {
  size_t n = 0;
  for (const auto& d : defines) n += d.second.size();
  return n;
}

}  // namespace

std::string substitute(std::string_view text, const Defines& defines) {
  std::string out;
  substitute_into(out, text, defines, std::numeric_limits<size_t>::max());
  return out;
}

std::optional<std::string> preprocess(const fs::path& path, const fs::path& root, Defines& defines,
                                      std::string& output, int depth, std::vector<std::string>& notes,
                                      Bounds& bounds) {
  if (depth > 16) return fmt::format("#include nests too deep at {}", path.string());
  std::string bytes;
  if (auto reason = read_whole(path, bytes)) return fmt::format("cannot read {}: {}", path.string(), *reason);
  if (bytes.size() > Bounds::kMaxBytes) return grows_error(path);
  std::string text = utf8::lossy_utf8(bytes);
  bytes.clear();
  std::string_view view = text;
  while (view.starts_with("\uFEFF")) view.remove_prefix(3);
  fs::path folder = path.has_parent_path() ? path.parent_path() : root;
  std::string clean = strip_comments(view);

  std::optional<std::string> error;
  for_each_line(clean, [&](std::string_view line) {
    std::string_view body = utf8::trim(line);
    // The macro values count with the output: the limit holds what one parse keeps in memory.
    size_t limit = Bounds::kMaxBytes;
    if (body.starts_with("#define")) {
      std::string_view rest = utf8::trim(body.substr(7));
      size_t ws = 0;
      while (ws < rest.size() && !is_space(rest[ws])) ++ws;
      std::string_view name = rest.substr(0, ws);
      std::string_view value = utf8::trim(rest.substr(ws));
      while (name.starts_with("$")) name.remove_prefix(1);
      if (name.empty()) return true;
      std::string substituted;
      size_t others = bounds.bytes;
      for (const auto& d : defines)
        if (d.first == name) others -= d.second.size();
      if (others > limit || !substitute_into(substituted, value, defines, limit - others)) {
        error = grows_error(path);
        return false;
      }
      std::erase_if(defines, [&](const auto& d) { return d.first == name; });
      defines.emplace_back(std::string(name), std::move(substituted));
      bounds.bytes = others + defines.back().second.size();
      return true;
    }
    if (body.starts_with("#include")) {
      std::string target;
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
      if (bounds.includes_left-- <= 0) {
        error = fmt::format("more than {} #include files at {}", Bounds::kMaxIncludes, path.string());
        return false;
      }
      error = preprocess(*found, root, defines, output, depth + 1, notes, bounds);
      return !error;
    }
    size_t macro = define_bytes(defines);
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
    end_region();
    if (name == "region") {
      pending_.emplace();
      section_ = Section::region;
    } else if (name == "group") {
      group_.clear();
      section_ = Section::group;
    } else if (name == "master") {
      master_.clear(), group_.clear();
      section_ = Section::master;
    } else if (name == "global") {
      global_.clear(), master_.clear(), group_.clear();
      section_ = Section::global;
    } else if (name == "control") {
      section_ = Section::control;
    } else {
      ++out_.skipped_headers[name];
      section_ = Section::skipped;
    }
  }

  void opcode(std::string name, std::string value) {
    switch (section_) {
      case Section::global: global_[std::move(name)] = std::move(value); break;
      case Section::master: master_[std::move(name)] = std::move(value); break;
      case Section::group: group_[std::move(name)] = std::move(value); break;
      case Section::region: (*pending_)[std::move(name)] = std::move(value); break;
      case Section::skipped: break;
      case Section::control:
        if (name == "octave_offset") octave_ = parse_i32(value).value_or(0);
        if (name == "note_offset") note_ = parse_i32(value).value_or(0);
        if (name == "default_path") {
          prefix_ = value;
          std::replace(prefix_.begin(), prefix_.end(), '\\', '/');
        }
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
    r.opcodes = global_;
    for (const auto* level : {&master_, &group_, &*pending_})
      for (const auto& [k, v] : *level) r.opcodes[k] = v;
    out_.regions.push_back(std::move(r));
    pending_.reset();
  }

 private:
  enum class Section { global, master, group, region, control, skipped };
  using Map = std::map<std::string, std::string>;
  Parsed& out_;
  Section section_ = Section::global;  // before any header, opcodes act as global ones
  Map global_, master_, group_;
  std::optional<Map> pending_;
  std::string prefix_;
  int32_t octave_ = 0, note_ = 0, key_offset_ = 0;
};

// Length of the opcode name starting at `i` (a word run immediately followed by "="), or 0.
size_t opcode_at(std::string_view line, size_t i) {
  size_t j = i;
  while (j < line.size() && is_word(line[j])) ++j;
  return (j > i && j < line.size() && line[j] == '=') ? j - i : 0;
}

void tokenize(std::string_view line, Walker& walker) {
  size_t i = 0;
  while (i < line.size()) {
    if (is_space(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '<') {
      size_t gt = line.find('>', i + 1);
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
  if (auto error = preprocess(path, dir, defines, output, 0, parsed.notes, bounds)) return util::err(*error);
  Walker walker(parsed);
  for_each_line(output, [&](std::string_view line) {
    tokenize(line, walker);
    return true;
  });
  walker.end_region();
  return parsed;
}

}  // namespace dsp::sampled::sfz
