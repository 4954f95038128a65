#pragma once
// Reading a panel.json document into a community::Spec, through the project's typed JSON
// reader. This is the one place that reads the format; every refusal is one text
// "panel.json: <message>", the message being the reader's own (the problem and the line and
// column where the reader stood).
#include <optional>
#include <string>
#include <string_view>

#include "panels/community/panel_doc.h"

namespace community {

struct SpecRead {
  std::optional<Spec> spec;  // the document, when it was accepted
  std::string error;         // else the refusal text
};

// The document comes from a module, that is from someone else: it is capped at 1 MiB and at 64
// levels of nesting, and a widget whose geometry is not finite as 32-bit floats (a number such
// as 1e39) is refused, so nothing unbounded or non-finite reaches the painter.
inline constexpr size_t kMaxDocBytes = 1 << 20;
inline constexpr int kMaxDepth = 64;

SpecRead read_spec(std::string_view text);

}  // namespace community
