/*
 * Paints the card behind a group of controls and turns a choice row's help text into label
 * strings.
 */
#include "panels/fx/rack/card.h"

#include "panels/theme/palette.h"
#include "panels/widgets/text.h"

namespace fx::rack {

namespace {
}

ui::Rect card(ui::Painter& p, ui::Rect r, std::string_view title, ui::Color accent) {
  p.rect_filled(r, 5, palette::kRaised);
  p.rect(r, 5, palette::kOutline, 1.0f);
  if (!title.empty()) {
    p.rect_filled({{r.min.x + 9, r.min.y + 8}, {r.min.x + 12, r.min.y + 17}}, 1, accent);
    widgets::caps(p, {r.min.x + 17, r.min.y + 12.5f}, ui::Anchor::left_center(), title, palette::kTextDim);
  }
  // The top 24 points stay reserved for the caption: a card from (0, 0) to (200, 100) answers (8,
  // 24) to (192, 94).
  return {{r.min.x + 8, r.min.y + 24}, {r.max.x - 8, r.max.y - 6}};
}

std::vector<std::string> choice_labels(std::string_view help, double min, double max) {
  const dsp::RowLabels labels = dsp::row_labels(dsp::RowKind::Choice, help, min, max);
  return {labels.begin(), labels.end()};
}

}  // namespace fx::rack
