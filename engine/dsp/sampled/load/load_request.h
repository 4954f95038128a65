#pragma once
// What a player asks the loader for, and the cache key of that request.
#include <cstdint>
#include <filesystem>

namespace dsp::sampled::load {

struct LoadSpec {
  std::filesystem::path dir;  // the instrument folder
  double rate = 48000.0;      // the rate the samples are loaded at

  // SipHash-1-3 (zero keys) over the folder path, the rate rounded half away from zero (as u64),
  // and the modification time of the folder's instrument.json (u64 1, i64 seconds, u32
  // nanoseconds; u64 0 when it cannot be read); never 0, which means "no instrument". An edited
  // manifest or another rate gives another key. Reads the file system once.
  static uint64_t key(const LoadSpec& spec);
};

}  // namespace dsp::sampled::load
