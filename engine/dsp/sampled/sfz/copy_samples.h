#pragma once
// Copying an imported instrument's samples into its own folder as 48 kHz 24-bit FLAC: one job
// per distinct (file, first frame, end frame), run on a few scoped workers, then every sample
// pointed at its copy with its loop scaled to the new rate and its cut removed (the cut is in
// the file).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/sampled/sfz/convert.h"

namespace dsp::sampled::sfz {

// One file to write: the source file text and the cut in frames (end exclusive).
struct CopyJob {
  std::string file;
  std::optional<uint64_t> offset;
  std::optional<uint64_t> end;
  bool operator==(const CopyJob&) const = default;
};

// The jobs of every sample (articulation, zone, layer and round robin in order; the "main" file,
// or an empty text without one), each distinct triple once in order of first appearance.
std::vector<CopyJob> copy_jobs(const format::Manifest& m);

// The workers of one copy: the processors online, at most 4, or 2 when that is unknown.
unsigned copy_workers();

// The file name of job `index`: "{index:04}-{slug of the source stem}.flac".
std::string copy_name(size_t index, const std::string& file);

// Writes every job's file into `into` (an existing folder that becomes the instrument's
// "samples"; relative source texts are read from `folder`) on `workers` threads, then points
// every sample of `m` at "samples/{name}" and appends the copy note to the report. A job that
// fails stops the copy with "{file}: {reason}" (its sample's source text); `m` is then left as
// it was, and the files written so far stay in `into`. The files' headers are read first: an
// import whose samples would decode to more than `assets::kMaxLoadSamples` fails before any is
// decoded ("{file}: with this file the import would decode to ..."). A worker never lets an
// exception out: running out of memory fails its job ("{file}: not enough memory to convert the
// file") and the other workers stop at their next job.
std::optional<std::string> copy_samples(const std::filesystem::path& folder, const std::filesystem::path& into,
                                        format::Manifest& m, Report& report, unsigned workers = copy_workers());

}  // namespace dsp::sampled::sfz
