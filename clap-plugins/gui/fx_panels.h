#pragma once
// The effect panels in the plug-in editor: an editor panel for every device id whose effect-panel
// drawer has been registered for the plug-in host. Each panel keeps the device's `FxUi` and
// `FxMeters` as long as the view lives and, every frame, stores the instance's tap into the
// meters and draws through `fx::fx_panel` with the device model, the transport position, live
// data on and one reference to the editor's project.
namespace gui::editor {

// Registers the effect-panel drawers of the panel modules for the plug-in host, then an editor
// panel for each id whose drawer is there. Safe to call again (later calls see drawers
// registered since); the editor calls it before it first answers which rows have a panel.
void register_fx_panels();

}  // namespace gui::editor
