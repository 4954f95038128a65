#pragma once
// Boolean animations: a value that moves linearly toward 1 while a flag holds and toward 0 while
// it does not, taking `seconds` for the whole way. The value lives in the per-id memory; the
// first call under an id starts at the flag's end.
#include "panels/ui/context.h"

namespace ui {

float animate_bool(const Ui& ui, Id id, bool on, float seconds);

}  // namespace ui
