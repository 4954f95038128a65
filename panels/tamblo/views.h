#pragma once
// The views the drum panel's frame places: the kit browser (panels/tamblo/browser.h) and the pad
// editor, which is not drawn in full yet and shows its card and the pad's name, so the layout
// reads as it will.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tamblo/kit/kit.h"
#include "panels/tamblo/browser.h"
#include "panels/tamblo/draw.h"
#include "panels/tamblo/settings.h"
#include "panels/tamblo/state.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/widgets/text.h"

namespace panels::tamblo {

// The pad editor of the selected pad over `rect`, with the loaded kit when it is ready.
template <class H>
void tb_editor(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect rect, std::string_view track,
               const std::vector<tk::PadDef>& pads, uint8_t note, const std::shared_ptr<const tk::Kit>& loaded) {
  (void)loaded;
  std::string_view name;
  for (const tk::PadDef& p : pads)
    if (p.note == note) {
      name = p.name;
      break;
    }
  const ui::Rect in = card(ui.painter(), rect, "PAD");
  widgets::text_clipped(ui.painter(), {in.min, {in.max.x, in.min.y + 18}}, name, palette::kText, 12.5f);
  // The settings card where the editor puts it: below the hit view (its height 26 % of the
  // editor's, within 140..240) and the velocity strip.
  const float top = rect.min.y + 32 + std::clamp(0.26f * rect.height(), 140.0f, 240.0f) + 8 + 72 + 8;
  const Derived& d = s.derived;
  tb_settings(host, ui, s, {{rect.min.x, top}, rect.max}, track, note, pad_effective(d, note), pad_base(d, note),
              d.state.raw);
}

}  // namespace panels::tamblo
