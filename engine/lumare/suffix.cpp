// The chord quality reader (normalisation, power chords, a small grammar of quality, number and
// modifiers, then the tone list) and the canonical namer of tone lists.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "engine/lumare/chord.h"

namespace lumare::theory {

namespace {

// Replaces every `from` left to right without overlaps; `skip_in_omit` leaves the "mi" of "omit".
void replace_in(std::string& s, std::string_view from, std::string_view to, bool skip_in_omit = false) {
  // The result goes to a new string, so replaced text is not scanned again within the same call.
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (std::string_view(s).substr(i).starts_with(from) &&
        !(skip_in_omit && i > 0 && std::string_view(s).substr(i - 1).starts_with("omit"))) {
      out.append(to);
      i += from.size();
    } else {
      out.push_back(s[i++]);
    }
  }
  s = std::move(out);
}

std::string normalise(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  // Separators carry no meaning: "7(b9, #11)" becomes "7b9#11".
  for (char c : text)
    if (c != ' ' && c != '(' && c != ')' && c != ',') s.push_back(c);
  struct Row {
    std::string_view from, to;
  };
  // Each row works on the result of the rows before it, so longer spellings must precede their own
  // beginnings. With "ø" ahead of "ø7", the latter would become "m7b57"; with "mi" ahead of "min",
  // a stray "n" would remain.
  static constexpr Row kRows[] = {
      {"\u266D", "b"}, {"\u266F", "#"},    {"\u0394", "maj"}, {"^", "maj"},   {"\u00F87", "m7b5"},
      {"\u00F8", "m7b5"}, {"\u00B0", "dim"}, {"\u2212", "-"},  {"aug", "+"},   {"min", "m"},
      {"mi", "m"},     {"mMaj", "mmaj"},   {"mM", "mmaj"},    {"6/9", "69"},  {"dom", ""},
  };
  for (const Row& r : kRows) replace_in(s, r.from, r.to, r.from == "mi");
  if (s.starts_with('M')) s.replace(0, 1, s.size() == 1 ? "" : "maj");
  // Only a leading minus means minor; a later one, as in "7-5", stays for the modifiers to read as
  // a flat.
  if (s.starts_with('-')) s.replace(0, 1, "m");
  if (s.starts_with('o') && !s.starts_with("omit")) s.replace(0, 1, "dim");
  return s;
}

// Collects what the text says before any tone is made, so that a later modifier can still change
// the third, fifth or seventh. `alterations` displace the natural tone of their degree, while
// `added` tones join whatever is there. An `ext` of 0 means no stack above the seventh.
struct Grammar {
  int8_t third_alt = 0, fifth_alt = 0, seventh_alt = 0;
  bool third = true, fifth = true, maj7 = false, dim = false, sixth = false, seventh = false;
  int ext = 0;
  int sus = 0;
  std::vector<Tone> alterations, added;

  // A "maj" outranks "dim", so "dimmaj7" gets a major seventh over a diminished triad.
  int8_t default_seventh() const { return maj7 ? 0 : dim ? -2 : -1; }
  // Depends on what has been read so far: "7add13" gives a thirteenth, "add13" without a seventh
  // gives a sixth.
  void add_thirteen() { added.push_back(seventh ? Tone{13, 0} : Tone{6, 0}); }
  void set_seventh() {
    // A seventh already chosen keeps its alteration.
    if (!seventh) seventh_alt = default_seventh();
    seventh = true;
  }
};

bool take(std::string_view& s, std::string_view word) {
  if (!s.starts_with(word)) return false;
  s.remove_prefix(word.size());
  return true;
}

std::vector<Tone> build(const Grammar& g) {
  std::vector<Tone> t{{1, 0}};
  // A suspension takes the place of the third, whatever third_alt says.
  if (g.sus == 2) {
    t.push_back({2, 0});
  } else if (g.sus == 4) {
    t.push_back({4, 0});
  } else if (g.third) {
    t.push_back({3, g.third_alt});
  }
  if (g.fifth) t.push_back({5, g.fifth_alt});
  if (g.sixth) t.push_back({6, 0});
  if (g.seventh) t.push_back({7, g.seventh_alt});
  if (g.ext >= 9) t.push_back({9, 0});
  // A thirteenth chord has its eleventh only over a minor third, as the natural eleventh clashes
  // with a major one: "13" gives 1 3 5 b7 9 13, "m13" also has the 11. "11" itself always includes
  // it, except with sus4, which already has that pitch.
  if (g.ext >= 11 && (g.ext == 11 || (g.third && g.third_alt == -1)) && g.sus != 4) t.push_back({11, 0});
  if (g.ext >= 13) t.push_back({13, 0});
  for (Tone a : g.alterations) {
    if (a.alteration != 0) {
      Tone natural{a.degree, 0};
      // Only the natural tone goes: "9b9" loses its 9 and keeps the b9, while b9 and #9 can stand
      // together.
      t.erase(std::remove(t.begin(), t.end(), natural), t.end());
    }
    t.push_back(a);
  }
  t.insert(t.end(), g.added.begin(), g.added.end());
  tone_order(t);
  return t;
}

}  // namespace

util::Result<std::vector<Tone>> parse_suffix(std::string_view text) {
  if (text.size() > MAX_SYMBOL_BYTES)
    return util::err(fmt::format("a chord quality is at most {} bytes long", MAX_SYMBOL_BYTES));
  const std::string norm = normalise(text);
  std::string_view s = norm;

  // Has to be caught before the grammar, where a number 5 changes nothing and would leave a major
  // triad.
  if (s == "5" || s == "5no3") return std::vector<Tone>{{1, 0}, {5, 0}};
  if (take(s, "5add")) {
    if (s == "2" || s == "9") return std::vector<Tone>{{1, 0}, {5, 0}, {9, 0}};
    if (s == "4" || s == "11") return std::vector<Tone>{{1, 0}, {5, 0}, {11, 0}};
    return util::err(fmt::format("can't read 'add{}'", s));
  }

  Grammar g;
  // Of the openings, "mmaj" and "maj" must be tried before "m", which would take their first
  // letter and leave unreadable text.
  if (take(s, "mmaj")) {
    g.third_alt = -1, g.maj7 = true;
  } else if (take(s, "maj")) {
    g.maj7 = true;
  } else if (take(s, "dim")) {
    g.third_alt = -1, g.fifth_alt = -1, g.dim = true;
    if (take(s, "maj")) g.maj7 = true;
  } else if (take(s, "+")) {
    g.fifth_alt = 1;
    if (take(s, "maj")) g.maj7 = true;
  } else if (take(s, "m")) {
    g.third_alt = -1;
    if (take(s, "maj")) g.maj7 = true;
  } else if (take(s, "maj")) {
    g.maj7 = true;
  }

  // The digits are taken as one run, so "11" and "69" stay whole, and a run such as "79" is an
  // error.
  size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  std::string_view number = s.substr(0, digits);
  s.remove_prefix(digits);
  if (number.empty()) {
    // A minor or diminished "maj" without a number still means the major seventh, so "mMaj" equals
    // "mMaj7"; "maj" alone stays a plain triad.
    if (g.third_alt == -1 && g.maj7) g.seventh = true, g.seventh_alt = 0;
  } else if (number == "2") {
    g.sus = 2;
  } else if (number == "4") {
    g.sus = 4;
  } else if (number == "5") {
  } else if (number == "6") {
    g.sixth = true;
  } else if (number == "7" || number == "9" || number == "11" || number == "13") {
    // 9, 11 and 13 imply the seventh, and its kind follows from the opening: major in "maj9",
    // minor in "m9".
    g.seventh = true, g.seventh_alt = g.default_seventh();
    if (number != "7") g.ext = number == "9" ? 9 : number == "11" ? 11 : 13;
  } else if (number == "69") {
    g.sixth = true;
    g.added.push_back({9, 0});
  } else {
    return util::err(fmt::format("can't read '{}'", number));
  }

  // Each pass takes one modifier off the front or returns an error, so the loop ends. The bare
  // numbers at the end of the chain serve as additions after another modifier, such as the 9 in
  // "m7b5 9".
  while (!s.empty()) {
    if (take(s, "sus2")) {
      g.sus = 2;
    } else if (take(s, "sus4") || take(s, "sus")) {
      g.sus = 4;
    } else if (take(s, "alt")) {
      g.alterations.insert(g.alterations.end(), {{9, -1}, {9, 1}, {13, -1}});
      // "alt" implies a minor seventh unless one is already set, so "alt" and "7alt" both give 1 3
      // b7 b9 #9 b13.
      if (!g.seventh) g.seventh_alt = -1;
      g.seventh = true;
      g.fifth = false;
    } else if (take(s, "add#11")) {
      g.added.push_back({11, 1});
    } else if (take(s, "add9") || take(s, "add2")) {
      g.added.push_back({9, 0});
    } else if (take(s, "add11") || take(s, "add4")) {
      g.added.push_back({11, 0});
    } else if (take(s, "add13") || take(s, "add6")) {
      g.add_thirteen();
    } else if (take(s, "addb9")) {
      g.added.push_back({9, -1});
    } else if (take(s, "add#9")) {
      // These four are what the namer writes where an alteration would follow the root
      // directly ("Cadd#9", "Caddb5"), so that its names read back.
      g.added.push_back({9, 1});
    } else if (take(s, "addb13")) {
      g.added.push_back({13, -1});
    } else if (take(s, "addb5")) {
      // There is a single fifth, so the last word on it wins, and it returns even after "no5".
      g.fifth = true, g.fifth_alt = -1;
    } else if (take(s, "add#5")) {
      g.fifth = true, g.fifth_alt = 1;
    } else if (take(s, "no3") || take(s, "omit3")) {
      g.third = false, g.third_alt = 0;
    } else if (take(s, "no5") || take(s, "omit5")) {
      g.fifth = false;
    } else if (take(s, "maj7")) {
      g.seventh = true, g.seventh_alt = 0;
    } else if (take(s, "maj9")) {
      g.seventh = true, g.seventh_alt = 0;
      // A larger extension read earlier is kept.
      g.ext = std::max(g.ext, 9);
    } else if (take(s, "b5") || take(s, "-5")) {
      g.fifth = true, g.fifth_alt = -1;
    } else if (take(s, "#5") || take(s, "+5")) {
      g.fifth = true, g.fifth_alt = 1;
    } else if (take(s, "b9") || take(s, "-9")) {
      g.alterations.push_back({9, -1});
    } else if (take(s, "#9") || take(s, "+9")) {
      g.alterations.push_back({9, 1});
    } else if (take(s, "#11") || take(s, "+11")) {
      g.alterations.push_back({11, 1});
    } else if (take(s, "b13") || take(s, "-13")) {
      g.alterations.push_back({13, -1});
    } else if (take(s, "9")) {
      g.added.push_back({9, 0});
    } else if (take(s, "11")) {
      g.added.push_back({11, 0});
    } else if (take(s, "13")) {
      g.add_thirteen();
    } else if (take(s, "7")) {
      g.set_seventh();
    } else {
      return util::err(fmt::format("can't read '{}'", s));
    }
  }
  return build(g);
}

std::string canonical_suffix(std::span<const Tone> tones) {
  auto has = [&](uint8_t d, int8_t a) { return std::find(tones.begin(), tones.end(), Tone{d, a}) != tones.end(); };
  auto has_degree = [&](uint8_t d) {
    return std::any_of(tones.begin(), tones.end(), [d](Tone t) { return t.degree == d; });
  };
  // Root and perfect fifth alone; every other list is named by its third, seventh and extensions.
  if (tones.size() == 2 && has(5, 0)) return "5";
  const bool M3 = has(3, 0), m3 = has(3, -1), b5 = has(5, -1), s5 = has(5, 1);
  const bool d7 = has(7, -2), b7 = has(7, -1), M7 = has(7, 0), seventh = d7 || b7 || M7;
  const bool N6 = has(6, 0), N9 = has(9, 0), N11 = has(11, 0), N13 = has(13, 0);
  const bool third = has_degree(3);

  // "no M3, or m3 present": a minor eleventh keeps its 11 while a dominant eleventh reads 9add11.
  const int t = N13 && seventh ? 13 : N11 && seventh && (!M3 || m3) ? 11 : N9 && seventh ? 9 : 7;

  // The three parts are joined at the end as quality, alterations, additions, whatever order they
  // are found in.
  std::string out, alts, added;
  // Only a quality that ends in a seventh part takes the alteration and added lists.
  auto seventh_part = [&](bool after_minor) -> bool {
    if (M7) {
      // The capital after "m" gives "mMaj7", which normalise turns into "mmaj7" when the name is
      // read back.
      out += (after_minor ? "Maj" : "maj") + std::to_string(t);
    } else if (b7) {
      // Returning false tells the caller to use the "7alt" name in place of everything gathered so
      // far.
      if (M3 && has(9, -1) && has(9, 1) && has(13, -1)) return false;
      out += std::to_string(t);
    } else if (N6) {
      out += N9 ? "6/9" : "6";
    }
    if (s5 && seventh) alts += "#5";
    // Placed in front, so a chord with both altered fifths reads "b5#5".
    if (b5 && !m3) alts = "b5" + alts;
    // With a sixth, the ninth is already in "6/9".
    if (N9 && !N6 && !seventh) added += "add9";
    if (N11 && !seventh) added += "add11";
    if (N11 && seventh && M3 && !m3 && !N13) added += "add11";
    return true;
  };
  if (m3) {
    if (b5 && d7) {
      out = "\u00B07";
    } else if (b5 && b7) {
      // The extension goes before the flat fifth: "m7b5", "m9b5", "m11b5".
      out = "m" + std::to_string(N11 ? 11 : N9 ? 9 : 7) + "b5";
    } else if (b5 && !seventh) {
      out = "\u00B0";
    } else if (s5 && M3 && !seventh) {
      out = "+";
    } else {
      out = "m";
      if (!seventh_part(true)) return out + "7alt";
    }
  } else if (s5 && M3 && !seventh) {
    // Only the triad is written "+"; with a seventh the fifth becomes an alteration, as in "7#5".
    out = "+";
  } else if (!seventh_part(false)) {
    return "7alt";
  }

  if (has_degree(2) && !third) {
    out += "sus2";
  } else if (has_degree(4) && !third) {
    out += "sus4";
  }
  // This quality never went through seventh_part, so its ninth and eleventh are added here, as in
  // "°7add9".
  if (m3 && b5 && d7) {
    if (N9) added += "add9";
    if (N11) added += "add11";
  }
  if (has(9, -1)) alts += "b9";
  if (has(9, 1)) alts += "#9";
  if (has(11, 1)) alts += "#11";
  if (has(13, -1)) alts += "b13";
  // Straight after the root an alteration would read as the root's accidental ("Cb9" is C flat
  // with a ninth): "add" keeps it apart.
  if (out.empty() && !alts.empty()) out = "add";
  out += alts;
  out += added;
  // Root and minor third alone give "mno5". A seventh chord is named without mention of its
  // missing fifth: 1 3 b7 is just "7".
  if (!has_degree(5) && !out.empty() && !seventh && third) out += "no5";
  return out;
}

}  // namespace lumare::theory
