#pragma once
// The effect panels in the plug-in editor: an editor panel for every line of the panel list
// (panels/fx/panel_list.h). Each keeps the line's panel state, the device's `FxUi` and `FxMeters`
// as long as the view lives and, every frame, stores the instance's tap into the meters and draws
// through `fx::draw_panel` with the device model, the transport position, live data on and one
// reference to the editor's project.
namespace gui::editor {

// Registers an editor panel for each line of the panel list; the editor calls it once before it
// first answers which rows have a panel.
void register_fx_panels();

}  // namespace gui::editor
