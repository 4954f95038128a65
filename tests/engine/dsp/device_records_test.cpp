// Every device record is whole, and the facts decided for devices not built yet agree with the
// records: a row without a device, a size without a row or a command for a missing id fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/commands/outcome.h"
#include "engine/dsp/registry.h"
#include "engine/model/plugin.h"
#include "tests/support/decided_devices.h"

namespace {

// What is missing or contradictory in a list of records, one text per fault.
std::vector<std::string> record_faults(std::span<const dsp::BuiltinInfo* const> list) {
  std::vector<std::string> faults;
  // Both sets hold views into the records' own text, so the listed records must outlive this call.
  // They span the whole list, which is how a clash between two records comes to light.
  std::set<std::string_view> ids, codes;
  for (const dsp::BuiltinInfo* d : list) {
    const std::string id(d->id);
    // Each text starts with the record's id, so a fault stays traceable once the faults of many
    // records stand in one list.
    auto fault = [&](const std::string& what) { faults.push_back(id + ": " + what); };
    if (d->id.empty()) fault("no id");
    for (char c : d->id)
      if (c >= 'A' && c <= 'Z') fault("the id is not lower case");
    if (!ids.insert(d->id).second) fault("listed twice");
    if (d->name.empty()) fault("no display name");
    if (d->description.empty()) fault("no description");
    if (d->params.empty()) fault("no parameter rows");
    if (!d->create) fault("no creation");
    // Row names are gathered afresh for each record: two devices may both have a "mix" row, but
    // one device may not have it twice.
    std::set<std::string_view> names;
    for (uint32_t row = 0; row < d->params.size(); ++row) {
      const auto& r = d->params[row];
      if (!names.insert(r.name).second) fault("row '" + std::string(r.name) + "' twice");
      // Written as the negation of the valid order, so a NaN bound or default is a fault too. A
      // default equal to either bound passes.
      if (!(r.min <= r.def && r.def <= r.max)) fault("row '" + std::string(r.name) + "' has its default outside");
      // Names may come from the row's own labels or from the device's choice_names function, which
      // can be null and is therefore tested before it is called.
      const bool named = !r.labels.empty() || (d->choice_names && !d->choice_names(row).empty());
      if (r.kind == dsp::RowKind::Choice && !named) fault("choice row '" + std::string(r.name) + "' unlabelled");
    }
    // The checks after this branch dereference the plug-in row. A record without one is checked
    // for leftovers that make sense only with such a row, then skipped.
    if (!d->plugin) {
      if (d->editor.w > 0 || d->editor.h > 0) fault("an editor size without a plug-in row");
      if (d->command) fault("a command without a plug-in row");
      if (d->project_key) fault("project key rows without a plug-in row");
      continue;
    }
    const dsp::PluginRow& p = *d->plugin;
    if (std::string_view(p.code).size() != 4) fault("the plug-in code is not four characters");
    if (!codes.insert(std::string_view(p.code)).second) fault("the plug-in code is taken");
    if (p.features.empty()) fault("no plug-in features");
    if (p.vst3_subcategory.empty()) fault("no VST3 subcategory");
    if (p.sidechain_always && !p.sidechain) fault("a key always taken without a key input");
    if (p.sidechain_port.empty()) fault("an unnamed key input");
    // Two booleans are compared, so an instrument row on an effect fails just as an effect row on
    // an instrument does.
    if ((p.kind == dsp::PluginKind::Instrument) != d->instrument) fault("the plug-in kind disagrees with the device");
    // Together with the next check this demands a tail function exactly when the kind is
    // AudioEffect.
    if (p.kind == dsp::PluginKind::AudioEffect && !d->tail) fault("an effect without its tail");
    if (p.kind != dsp::PluginKind::AudioEffect && d->tail) fault("a tail on a row that is no effect");
  }
  return faults;
}


TEST(DeviceRecords, EveryListedRecordIsWhole) {
  // ADD_FAILURE does not stop the test, so one run reports the faults of all records at once.
  for (const std::string& f : record_faults(dsp::devices())) ADD_FAILURE() << f;
  EXPECT_EQ(dsp::all_builtins().size(), dsp::devices().size());
  for (const dsp::BuiltinInfo* d : dsp::devices()) {
    EXPECT_EQ(dsp::builtin_info(d->id), d) << d->id;  // the one lookup finds every record
    EXPECT_NE(dsp::create(d->id), nullptr) << d->id;
  }
}

// Proves that record_faults notices defects: one whole record is copied, one thing is broken in
// each copy, and exactly the matching text must come back.
TEST(DeviceRecords, AnIncompleteRecordIsFound) {
  constexpr dsp::ParamSpec kRows[] = {{"mix", "", "dry/wet", 0, 1, 1}};
  constexpr const char* const kFeatures[] = {"utility"};
  // A creation function that returns null is enough here, because record_faults checks that one is
  // set and never calls it.
  const dsp::BuiltinInfo whole{.id = "whole", .name = "Whole", .description = "d", .params = kRows,
                               .create = []() -> std::unique_ptr<dsp::Processor> { return nullptr; },
                               .plugin = dsp::PluginRow{"Whol", dsp::PluginKind::AudioEffect, kFeatures, "Fx|Tools"},
                               .tail = [](const dsp::ParamMap&) { return 0.0; }};
  EXPECT_TRUE(record_faults(std::vector<const dsp::BuiltinInfo*>{&whole}).empty());

  struct Case {
    const char* what;
    dsp::BuiltinInfo record;
  };
  auto broken = [&](auto change) {
    dsp::BuiltinInfo r = whole;
    change(r);
    return r;
  };
  const Case cases[] = {
      {"no creation", broken([](auto& r) { r.create = nullptr; })},
      {"no parameter rows", broken([](auto& r) { r.params = {}; })},
      {"an editor size without a plug-in row", broken([](auto& r) {
         // The editor size is a fault only without a plug-in row. The tail left in the copy adds
         // no second fault, since record_faults moves on before it looks at tails.
         r.plugin.reset();
         r.editor = {900, 560};
       })},
      {"a command without a plug-in row", broken([](auto& r) {
         r.plugin.reset();
         // The command is tested for presence alone; if anything called it, the abort would end
         // the run.
         r.command = [](std::string_view, const nlohmann::json&, model::Plugin&) -> commands::Outcome { std::abort(); };
       })},
      {"no VST3 subcategory", broken([](auto& r) { r.plugin->vst3_subcategory = {}; })},
      {"an effect without its tail", broken([](auto& r) { r.tail = nullptr; })},
      {"a tail on a row that is no effect", broken([](auto& r) { r.plugin->kind = dsp::PluginKind::NoteEffect; })},
  };
  for (const Case& c : cases) {
    const auto faults = record_faults(std::vector<const dsp::BuiltinInfo*>{&c.record});
    ASSERT_EQ(faults.size(), 1u) << c.what;
    EXPECT_EQ(faults[0], std::string("whole: ") + c.what);
  }
  // Listing one record twice clashes on id and on code. The texts come in the order of the checks,
  // id first, and the repeated row names are no fault because they are counted per record.
  EXPECT_EQ(record_faults(std::vector<const dsp::BuiltinInfo*>{&whole, &whole}),
            (std::vector<std::string>{"whole: listed twice", "whole: the plug-in code is taken"}));
}

// The facts kept for devices not built yet name only ids without a record, and every size,
// command and flag there belongs to a decided plug-in row.
TEST(DeviceRecords, DecidedFactsBelongToDecidedRowsOfDevicesNotBuilt) {
  const char* path = KST_SOURCE_DIR "/engine/dsp/decided_devices.txt";
  // Once every decided device is built the file holds comments only, but it is still there.
  ASSERT_TRUE(std::ifstream(path).good());
  const auto lines = testsupport::decided_facts(path);
  // Rows are collected in a first pass and the other facts set aside, so a fact may stand before
  // the row it belongs to in the file.
  std::set<std::string> rows, codes;
  std::vector<std::vector<std::string>> facts;
  // Seeding the set with the codes of built devices makes a decided row that reuses one of them
  // fail below.
  for (const dsp::BuiltinInfo* d : dsp::devices())
    if (d->plugin) codes.insert(d->plugin->code);
  // Taken before the decided rows add their own codes to the same set; read later, the size would
  // count those rows twice in the total.
  const size_t built_rows = codes.size();
  for (const auto& f : lines) {
    ASSERT_GE(f.size(), 2u) << f[0];
    EXPECT_EQ(dsp::builtin_info(f[1]), nullptr) << f[1] << " has a record: its line moves into it";
    if (f[0] == "row") {
      // This has to stop the test on failure, because the checks below index up to f[6].
      ASSERT_EQ(f.size(), 7u) << f[1];
      EXPECT_TRUE(rows.insert(f[1]).second) << f[1];
      EXPECT_EQ(f[2].size(), 4u) << f[1];
      EXPECT_TRUE(codes.insert(f[2]).second) << "code " << f[2] << " is taken";
      EXPECT_TRUE(f[3] == "instrument" || f[3] == "effect" || f[3] == "note-effect") << f[1];
      EXPECT_TRUE(f[6] == "-" || f[6] == "switchable" || f[6] == "always") << f[1];
    } else {
      facts.push_back(f);
    }
  }
  // Every plug-in row is either decided here or in a built device's record.
  EXPECT_EQ(rows.size() + built_rows, 45u);
  const std::set<std::string> kinds = {"sidechain_port", "editor", "project_key", "command", "rebuild", "keep_tables"};
  for (const auto& f : facts) {
    // A misspelled kind would otherwise pass unnoticed, as this test does nothing else with it.
    EXPECT_TRUE(kinds.count(f[0])) << f[0];
    EXPECT_TRUE(rows.count(f[1])) << f[0] << " for " << f[1] << ", which has no plug-in row";
  }
}

}  // namespace
