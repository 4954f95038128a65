/*
 * Checks a manifest and gathers readable complaints without changing it. One pass over the
 * articulations and their zones appends to a single list, which also serves as a memory of what
 * was already said about a zone. Disk is touched only when a folder is given.
 */
#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/sampled/format/selections.h"
#include "engine/json/reader.h"

namespace dsp::sampled::format {

namespace {

// The text between double quotes, with backslash escapes for quotes, backslashes and control
// characters (as the JSON reader names a string it met), so that a hostile profile or kind
// cannot break the line it is shown on.
std::string escaped_quoted(std::string_view s) { return json::Reader::describe(s).substr(sizeof("string ") - 1); }

bool one_of(std::string_view s, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

std::vector<std::string> Manifest::problems(const std::optional<std::filesystem::path>& folder) const {
  std::vector<std::string> out;
  if (!one_of(profile, {"generic", "fretted", "organ", "keys"}))
    out.push_back(fmt::format("unknown profile {} (plays as generic)", escaped_quoted(profile)));
  if (profile == "fretted" && (!fretted || fretted->strings.empty())) out.push_back("fretted profile without strings");

  const std::vector<std::string> ids = articulation_ids(articulations);
  for (const Articulation& a : articulations) {
    if (!one_of(a.kind, {"sustain", "oneshot", "legato", "release", "noise"}))
      out.push_back(fmt::format("{}: unknown kind {}", a.id, escaped_quoted(a.kind)));
    // Any articulation's id satisfies the reference, whatever its kind, even the articulation's
    // own.
    if (a.for_ && std::find(ids.begin(), ids.end(), *a.for_) == ids.end())
      out.push_back(fmt::format("{}: `for` names missing articulation {}", a.id, *a.for_));
    const bool covered = a.kind != "noise" && a.kind != "release";
    for (const Zone& z : a.zones) {
      const std::string head = fmt::format("{} zone {}:", a.id, z.root);
      // Without `keys` both bounds equal the root, so the range complaint can only come from
      // explicit keys.
      const uint8_t low = z.keys ? (*z.keys)[0] : z.root;
      const uint8_t high = z.keys ? (*z.keys)[1] : z.root;
      if (z.root < low || z.root > high)
        out.push_back(fmt::format("{} keys {}..{} do not contain the root", head, low, high));

      if (covered && !z.layers.empty()) {
        // `next` is the velocity the following layer must start at. Layers 1..60 and 61..127 take
        // it from 1 to 61 to 128, which is full coverage; 1..60 and 62..127 break at 62. The
        // layers have to be in ascending order, as `normalise` leaves them: 64..127 listed before
        // 1..63 would already break at the first.
        int next = 1;
        bool broke = false;
        for (const Layer& l : z.layers) {
          if (l.vel[0] != next || l.vel[1] < next) {
            broke = true;
            break;
          }
          next = std::min(int(l.vel[1]) + 1, 255);
        }
        if (broke) out.push_back(head + " velocity layers must cover 1..127 without gaps");
        // A lone layer 1..100 leaves `next` at 101 and reads "stop at 100". After a break the gap
        // text is already in the list, so this one stays out.
        if (broke || next != 128) {
          // Only when nothing was said about this zone yet (the gap text counts).
          const bool said = std::any_of(out.begin(), out.end(), [&](const std::string& t) { return t.starts_with(head); });
          if (!said) out.push_back(fmt::format("{} velocity layers stop at {}", head, next - 1));
        }
      }

      if (z.position && fretted) {
        const Position& p = *z.position;
        if (p.string < fretted->strings.size()) {
          // The sum wraps like a byte: open note 40 at fret 5 is 45, while 250 at fret 10 gives 4.
          const unsigned note = (unsigned(fretted->strings[p.string].open) + p.fret) % 256;
          if (note != z.root) out.push_back(fmt::format("{} string {} fret {} is note {}", head, p.string, p.fret, note));
        } else {
          out.push_back(fmt::format("{} string {} does not exist", head, p.string));
        }
      }

      if (folder) {
        for (const Layer& l : z.layers)
          for (const Sample& s : l.rr)
            for (const auto& [output, file] : s.files) {
              std::error_code ec;
              // Joining keeps an absolute `file` as it is and puts a relative one under the
              // folder. With the error code, a failed lookup counts as missing instead of
              // throwing.
              if (!std::filesystem::is_regular_file(*folder / file, ec)) out.push_back("missing sample " + file);
            }
      }
    }
  }
  return out;
}

}  // namespace dsp::sampled::format
