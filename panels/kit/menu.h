#pragma once
// Entries of the toolkit's immediate-mode menus (a popup opened by a right-click, its nested
// submenus) that report their rectangle under "menu:" and their label (`ui::Ui::expose`), so that
// a host can pick an entry by its text (kst-host gui --click-id "menu:Delete band").
#include <string_view>

#include "panels/ui/context.h"

namespace kit {

// A selectable entry, ticked when `ticked` (and then reported under "menu-ticked:" and its label
// as well): answers whether it was picked this frame.
bool menu_entry(const ui::Ui& ui, const char* label, bool ticked = false);
// A submenu entry: answers whether its submenu is open (the caller then ends it with
// `end_submenu`).
bool submenu(const ui::Ui& ui, const char* label);
void end_submenu();

// Opens the popup `id` when `open`, then begins it when it is open, at least `min_width` wide;
// the caller ends it with `end_menu` when this answers true.
bool begin_menu(ui::Id id, bool open, float min_width);
void end_menu();
void menu_separator();

}  // namespace kit
