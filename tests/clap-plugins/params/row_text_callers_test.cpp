#include <gtest/gtest.h>

#include <string>

#include "clap-plugins/params/table.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/row_text.h"
#include "panels/kit/fmt.h"
#include "panels/param/units.h"

namespace {

// The host table and the panels' formats are callers of the one text module: over every row of
// every built-in device, at its ends, its default and two values between, their texts are the
// module's texts of the row.
TEST(RowTextCallers, HostTableAndPanelFormatsGiveTheTextModulesTextsForEveryBuiltinRow) {
  for (const dsp::BuiltinInfo* info : dsp::all_builtins()) {
    const params::Table t = params::Table::build(info->id, info->params, false);
    for (uint32_t i = 0; i < info->params.size(); ++i) {
      const dsp::ParamSpec& row = info->params[i];
      for (double v : {row.min, row.def, row.max, row.min + 0.3 * (row.max - row.min), row.min + 0.71 * (row.max - row.min)}) {
        SCOPED_TRACE(std::string(info->id) + " " + std::string(row.name) + " " + std::to_string(v));
        const double s = t.sanitize(i, v);
        const std::string host = t.value_to_text(i, v);
        EXPECT_EQ(host, dsp::host_text(row, s, t.defs[i].labels));
        const auto back = dsp::host_value(row, host, t.defs[i].labels);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(t.text_to_value(i, host), t.sanitize(i, *back));
        // A caller that knows only the unit text formats as the unit says; a row made as a plain
        // number (a count, say) says otherwise.
        if (row.shown_as == dsp::row_unit(row.unit)) EXPECT_EQ(kit::fmt_param(row.unit, v), dsp::value_text(row, v));
        EXPECT_EQ(kit::fmt_param(row, v), dsp::value_text(row, v));
        EXPECT_EQ(param::unit_text(row, v), dsp::knob_text(row, v));
        EXPECT_EQ(kit::Fmt::quant(param::quant_kind(row), v), dsp::kind_quant(dsp::drag_kind(row), v));
      }
    }
  }
}

}  // namespace
