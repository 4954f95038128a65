#pragma once
// Building a loaded instrument from its read manifest: every distinct audio file decoded once on
// a few scoped workers, resampled to the player's rate and kept as a compact shared sample, then
// the articulations, zones, layers and samples with their positions, loops, pitch and gain, and
// the tables derived from them. Runs on the loader thread, never on the audio thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>

#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/sampled/load/inst.h"
#include "engine/util/result.h"

namespace dsp::sampled::load {

// The fraction of an instrument's distinct files decoded so far, written by the decode workers
// and read by anyone.
using Progress = std::shared_ptr<std::atomic<float>>;

// The decode threads of one load: the hardware threads, at most 4 (4 when unknown).
size_t decode_workers();

// The file decoded, every channel resampled to `rate` and stored as a compact sample at `rate`;
// with the file's own sample rate. Fails with the decoder's text.
util::Result<std::pair<PcmPtr, double>> load_pcm(const std::filesystem::path& file, double rate);

// The instrument of `m` in `dir` at `rate` for `key`, its files decoded on `workers` threads
// (the calling thread among them; more are started when they can be, and the work is shared by
// those that run). Never fails: files that do not load are named in `problems`, and what they
// would have played is left out.
Inst load(uint64_t key, const std::filesystem::path& dir, const format::Manifest& m, const Progress& progress,
          double rate, size_t workers = decode_workers());

}  // namespace dsp::sampled::load
