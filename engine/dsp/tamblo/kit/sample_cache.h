#pragma once
// The process-wide decoded-sample cache: each file is decoded once per rate for as long as some
// kit (or other holder) uses it. The cache holds weak references only, so a sample lives exactly
// as long as its last user. Keyed by the file's path, the rate rounded to an integer and the
// file's size and modification time, so a file saved again is decoded again.
#include <filesystem>
#include <memory>

#include "engine/assets/decoded.h"
#include "engine/dsp/tamblo/pcm.h"
#include "engine/util/result.h"

namespace dsp::tamblo::kit {

using SharedPcm = std::shared_ptr<const pcm::Pcm>;

// The file as a compact sample for `rate`: a live cached sample, else decoded (without the cache
// lock held), resampled to `rate` only when the file's rate is above rate + 0.5 (the sample then
// carries `rate`; otherwise the file's own rate) and encoded. A decoder error is answered as it
// comes and nothing is cached for it. Thread-safe.
util::Result<SharedPcm> load_sample(const std::filesystem::path& path, double rate);

// Test seam: the decoder `load_sample` calls (nullptr restores `assets::decode`). Set it while
// no load runs.
using Decoder = util::Result<assets::Decoded> (*)(const std::filesystem::path&);
void set_decoder_for_tests(Decoder decoder);

}  // namespace dsp::tamblo::kit
