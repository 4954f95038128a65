// Pad keys against a small kit: numbers with their General MIDI alternates, names, drum words
// and groups.
#include "engine/dsp/tamblo/pad_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace tb = dsp::tamblo;
namespace kit = tb::kit;

kit::PadDef pad(uint8_t note, std::string name, std::string group = "") {
  kit::PadDef p;
  p.note = note;
  p.name = std::move(name);
  p.group = std::move(group);
  return p;
}

std::string found(const kit::Manifest& m, std::string_view key) {
  auto n = tb::pad_note(m, key);
  return n ? std::to_string(*n) : "none";
}

TEST(PadKey, NumbersNamesDrumWordsAndGroups) {
  kit::Manifest m;
  m.pads = {pad(36, "Kick"), pad(38, "Snare"), pad(42, "Closed Hat"), pad(46, "Open Hat")};
  const std::pair<const char*, const char*> cases[] = {
      {"38", "38"},         {"+38", "38"},        {"40", "38"},         {"41", "none"},
      {"300", "none"},      {"snare", "38"},      {"closed-hat", "42"}, {"closed_hat", "42"},
      {"hh", "42"},         {"hat", "42"},        {"open", "46"},       {"", "36"},
      {" KICK ", "36"},     {"++38", "none"},     {"+", "none"},        {"bd", "36"},
      {"closed hi-hat", "42"}, {"sna", "38"},     {"35", "36"},         {"-38", "none"},
  };
  for (auto [key, note] : cases) EXPECT_EQ(found(m, key), note) << '"' << key << '"';

  kit::Manifest perc = m;
  perc.pads.push_back(pad(56, "Shaker", "perc"));
  perc.pads.push_back(pad(70, "Tamb", "perc2"));
  EXPECT_EQ(found(perc, "perc"), "56");   // the drum word's note
  EXPECT_EQ(found(perc, "perc2"), "70");  // only the group test finds it
  EXPECT_EQ(found(perc, "PERC2"), "70");  // the key is lower-cased before the test

  const kit::Manifest empty;
  for (const char* key : {"", "36", "kick", "perc"}) EXPECT_EQ(found(empty, key), "none") << key;
}

}  // namespace
