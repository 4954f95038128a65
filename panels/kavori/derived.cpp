/*
 * Builds the panel's view of a rig from a plug-in's state text, words what is heard from that
 * view, and can rewrite the view's report with a demonstration outcome. derive must run first, as
 * the other two read only the Derived it fills. Two checks guard the parse: a change stamp first,
 * then a hash of the text. A rewrite by demo_outcome lives only in the view, so it lasts until the
 * next rebuild replaces the report from the state.
 */
#include "panels/kavori/derived.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "engine/kavori/rig.h"
#include "engine/util/siphash.h"

namespace kavori {

namespace {

// The shortest decimal text that reads back as the number.
std::string shortest(double v) {
  char buf[32];
  // to_chars writes no terminator, so the end comes from the returned pointer; 91.0 reads "91" and
  // 87.5 reads "87.5".
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool starts_with_any(std::string_view note, std::initializer_list<std::string_view> heads) {
  return std::any_of(heads.begin(), heads.end(), [&](std::string_view h) { return note.starts_with(h); });
}

// The first note of the limits that begins with one of the heads.
bool has_note(const Report& r, std::initializer_list<std::string_view> heads) {
  return std::any_of(r.limits.begin(), r.limits.end(), [&](const std::string& n) { return starts_with_any(n, heads); });
}

}  // namespace

bool derive(Derived& d, const model::Plugin& model, uint64_t stamp) {
  if (d.ready && d.key == model.instance_id && d.stamp == stamp) return false;
  // Stored even when the text proves unchanged, or the same new stamp would cost a hash in each
  // later frame.
  d.stamp = stamp;
  util::SipHasher13 h;
  h.write_str(model.state ? std::string_view(*model.state) : std::string_view());
  const uint64_t hash = h.finish();
  if (d.ready && d.key == model.instance_id && d.state_hash == hash) return false;

  const std::optional<Rig> read = Rig::parse(model.state);
  const Rig rig = read ? *read : Rig::starter(Instrument::Guitar, "crunch");
  if (rig.nam) {
    // A curve within 0.01 of zero at each point counts as flat, and so does an empty one.
    d.cab_after = std::any_of(rig.cab_db.begin(), rig.cab_db.end(), [](float v) { return std::fabs(v) > 0.01f; });
    d.summary = rig.nam->about() + ", " + (d.cab_after ? "with Kavori's cabinet after it" : "with no cabinet added");
    d.file = rig.nam->file;
  } else {
    d.summary.reset();
    d.cab_after = false;
    d.file.clear();
  }
  d.voicing = std::string(rig.voicing_record().label);
  d.name = rig.name;
  d.cab = rig.cab_db;
  d.report = rig.report;
  d.has_target = rig.target.has_value();
  d.bass = rig.instrument.bass();
  d.solo = rig.learned ? std::optional<bool>(rig.learned->solo) : std::nullopt;
  d.key = model.instance_id;
  d.state_hash = hash;
  d.ready = true;
  return true;
}

std::pair<std::string, std::string> playing(const Derived& d, std::string_view instrument) {
  if (d.summary)
    return {"NAM capture",
            fmt::format("{}. Gain drives it harder or softer; the tone knobs and cabinet work around it.", *d.summary)};
  if (!d.report)
    return {"A starting rig",
            fmt::format("{} voicing with a generic cabinet. Nothing has been captured into it yet.", d.voicing)};
  const Report& r = *d.report;
  const std::string quick = r.score_parametric > 0 && r.score_learned > 0
                                ? fmt::format("Quick match {}, learned amp {}.", shortest(r.score_parametric),
                                              shortest(r.score_learned))
                                : std::string();
  // `solo` has three states: an empty one equals neither false here nor true below and falls
  // through to the quick match texts.
  if (d.solo == false)
    return {"Learned amp, from the DI of the same take",
            fmt::format("Learned by comparing your DI with the record directly: the closest a match gets. {}", quick)};
  if (d.solo == true)
    return {"Learned amp, read from the section by the trained model",
            "On real amps with a known answer it comes out closer than the quick match far more often than not, from "
            "clean to high gain, so it is what plays. It is not scored: A/B it against the record."};
  std::string text;
  // Each test searches all the limits, so the order of the branches decides and not the order of
  // the notes: a saturated-tone note wins even when it stands last.
  if (has_note(r, {"A saturated tone"}))
    text = fmt::format(
        "A saturated tone (crunch or more): here the fitted gain stages measure as close as the learned amp or closer, "
        "so the quick match plays, with its gain set from the learned reading. {}",
        quick);
  else if (has_note(r, {"Learning the amp did not", "The learned amp did not"}))
    text = fmt::format("The learned amp did not come out closer on this section, so the quick match plays. {}", quick);
  else if (has_note(r, {"Too little of the"}))
    text = fmt::format("Too little of the {} in the section to learn the amp from.", instrument);
  else if (r.learn == "off")
    text = "A fitted amp and cabinet. Learning the amp was switched off for this capture.";
  else
    text = "A fitted amp and cabinet. The amp was not learned from this section.";
  return {"Quick match", std::move(text)};
}

bool demo_outcome(Derived& d, std::string_view outcome) {
  // Tests whether `solo` holds a value, not which one, so a second outcome cannot raise the scores
  // again.
  if (!d.report || d.solo) return false;
  Report& r = *d.report;
  const bool pair = outcome == "truepair";
  d.solo = !pair;
  r.engine = "learned";
  r.learn_mode = pair ? "true pair" : "prior";
  double a = r.score_parametric;
  if (a <= 0) {
    a = r.score;
    r.score_parametric = a;
  }
  // Nine above the quick match, capped at 96: 80 gives 89 and 90 gives 96. Without a true pair
  // both are set back to zero below.
  r.score_learned = r.score = std::min(a + 9, 96.0);
  if (!pair) {
    r.scored = false;
    r.score = r.score_learned = 0;
    r.closeness = fmt::format(
        "Not scored: without the DI of the take nothing measures how close a learned amp came. On real amps with a "
        "known answer, captures like this one sit about {:.1f} dB from the true rig on average (the quick match about "
        "{:.1f} dB; lower is closer). Judge this one with the A/B switch.",
        5.0, 6.9);
    r.limits.push_back(r.closeness);
  }
  // The note added above begins with "Not scored", matches none of these heads and so stays.
  std::erase_if(r.limits, [](const std::string& n) {
    return starts_with_any(n, {"The amp was not learned", "Learning the amp did not", "Low match", "Close to a clean tone"});
  });
  return true;
}

}  // namespace kavori
