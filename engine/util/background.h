#pragma once
// The module's background work: the loaders and installers that run on threads of their own
// (a kit load, a pack install, an instrument load, a slicer source). Each is started here and
// counted until it ends, so that the module can be unloaded safely: before a host unmaps the
// module's code, `stop_all` asks every body to end at its next step (a download at its next
// chunk, a decode at its next file) and joins every thread. Nothing of the module then runs on.
//
//   util::background::start("tamblo-kit-load", [spec] { load(spec); });
//   ...
//   if (util::background::stopping()) return;  // between two files
#include <chrono>
#include <cstddef>
#include <functional>

namespace util::background {

// Starts `body` on a new thread named `name` (cut to the 15 bytes Linux allows; null leaves
// the thread unnamed). Throws std::system_error when no thread can be started, like
// std::thread, and while a stop request stands (the body is then dropped unrun).
void start(const char* name, std::function<void()> body);

// True from a `stop_all` until `resume`: a body checks it between its steps and ends early.
bool stopping() noexcept;

// Called by `stop_all` after raising the stop request, to wake work waiting outside its own
// checks. Registered once per process; at most a handful.
void on_stop(void (*hook)());

// Asks every running body to stop, then joins every thread started here, however long their
// current step takes. `stopping` stays true until `resume`.
void stop_all();

// Ends a stop request: new work runs again (a module initialised again after `stop_all`).
void resume();

// The number of bodies that have not ended.
size_t running();

// Waits up to `limit` for every body to end; answers whether none runs.
bool wait_idle(std::chrono::milliseconds limit);

}  // namespace util::background
