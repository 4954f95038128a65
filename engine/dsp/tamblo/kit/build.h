#pragma once
// Building a kit: an effective manifest into a playable `Kit`. The distinct sample files are
// decoded in parallel through the sample cache, progress goes to the load's shared word, and
// each round robin gets its samples per mic, its length, gain and waveform overview. Runs on
// the kit loader thread. A file that cannot be used becomes a line in `errors`; the whole build
// fails (std::runtime_error with the text) only when the kit is too large or memory runs out.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/dsp/tamblo/kit/kit.h"
#include "engine/dsp/tamblo/kit/manifest.h"

namespace dsp::tamblo::kit {

// The kit of `manifest` (effective, read from `dir`) for `rate`. Files of `muted_mics` (letter
// case ignored, Unicode lower-casing) are neither decoded nor attached. A file text is absolute
// when it begins with "/", else relative to `dir`: a kit in the library may name samples
// anywhere (downloaded packs are held to their own folder by the installer). `progress` ends at
// 1.0 (32-bit float bits) once every file is loaded and only grows meanwhile; it stays as it is
// without files. A stop request of the module's background work ends the decoding at the next
// file (the files not reached become lines in `errors`). The files' headers are read first and
// a kit whose samples would decode to more than `assets::kMaxLoadSamples` fails before any is
// decoded ("{file}: with this file the kit would decode to ..."); one that passes it while
// decoding, or a file that runs out of memory, fails with "{file}: ..." once the workers stop.
Kit load(uint64_t key, const std::filesystem::path& dir, const Manifest& manifest,
         const std::vector<std::string>& muted_mics, std::atomic<uint32_t>& progress, double rate);

// The decoding worker count: the processors online (4 when unknown or 0), at most 6.
unsigned worker_count();

// Test seams. `set_online_processors_for_tests(n)` makes `worker_count` see n processors
// (negative: ask the system again); `fail_worker_starts_for_tests(n)` makes the next n worker
// starts fail as if the system refused a thread; `worker_starts` counts the worker threads
// started so far.
void set_online_processors_for_tests(long n);
void fail_worker_starts_for_tests(unsigned n);
uint64_t worker_starts();

}  // namespace dsp::tamblo::kit
