// Pack installation over the loopback test server for a generated pack of about 200 MB (DEFLATE
// entries of 8 MiB of quiet 16-bit noise): the whole install (download, SHA-256, unpacking into
// the kits folder, manifest read, move into place), with the peak resident memory the install
// adds above what the process held before; and, alone, SHA-256 and inflate throughput over the
// same archive. Entries are written as they are decoded, so the added peak stays near the
// archive's size plus one entry, well below the archive plus the unpacked size.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/dsp/tamblo/library/digest.h"
#include "engine/dsp/tamblo/library/install.h"
#include "engine/dsp/tamblo/library/pack_info.h"
#include "engine/dsp/tamblo/unzip/unzip.h"
#include "tests/support/pack_server.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
namespace lib = dsp::tamblo::library;

// Builds a large ZIP kit in memory and measures installing it, hashing it and decoding it. `pack`
// creates the archive once, on first use, and all three benchmarks share it through that static
// object. The install benchmark puts the archive and a matching index on a local server, then
// calls `lib::install` while a second thread samples resident memory. The other two read the same
// bytes through `archive_bytes`, with no network or disk output of their own.
constexpr size_t kEntryBytes = size_t(8) << 20;
// Counts compressed bytes. The loop in `pack` stops at the first entry count that reaches it, so
// the sample data overshoots by less than one packed entry.
constexpr size_t kArchiveTarget = 200'000'000;

struct Pack {
  std::string archive;
  uint64_t unpacked = 0;
};

const Pack& pack() {
  static const Pack p = [] {
    test_zip::Bytes entry(kEntryBytes);
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 600.0f);
    for (size_t i = 0; i + 1 < entry.size(); i += 2) {
      // The clamp comes first because converting a float outside the int16_t range is undefined
      // behaviour.
      const int16_t v = int16_t(std::clamp(noise(rng), -32768.0f, 32767.0f));
      // Samples are stored low byte first: -2 is 0xFFFE and becomes FE, FF.
      entry[i] = uint8_t(v);
      entry[i + 1] = uint8_t(uint16_t(v) >> 8);
    }
    // Compressed once and reused for every entry, which spares the set-up from deflating the same
    // 8 MiB again and again.
    const test_zip::Bytes packed = test_zip::deflate_raw(entry, 1);
    test_zip::Writer w;
    std::string manifest = R"({"id":"big","name":"Big","pads":[)";
    Pack out;
    size_t n = 0;
    for (; n * packed.size() < kArchiveTarget; ++n) {
      const std::string name = "samples/s" + std::to_string(n) + ".raw";
      w.add(name, entry, {.method = 8, .packed = &packed});
      out.unpacked += entry.size();
      // At most 100 entries get a pad, which keeps the notes within 20 to 119; any further ones
      // would only add bulk to the archive.
      if (n < 100)
        manifest += (n ? "," : "") + std::string(R"({"note":)") + std::to_string(n + 20) +
                    R"(,"layers":[{"vel":[1,127],"rr":[{"files":{"main":")" + name + R"("}}]}]})";
    }
    manifest += "]}";
    // Added last, as the manifest text is complete only after the loop has named its samples. Its
    // size is not counted in `unpacked`.
    w.add("kit.json", test_zip::bytes(manifest), {.method = 8});
    const auto bytes = w.finish();
    out.archive.assign(bytes.begin(), bytes.end());
    return out;
  }();
  return p;
}

// The span points into the static pack and owns nothing; it stays valid because that string is
// never changed after it is built.
std::span<const uint8_t> archive_bytes() {
  const std::string& a = pack().archive;
  return {reinterpret_cast<const uint8_t*>(a.data()), a.size()};
}

uint64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  // The first two fields are total and resident size, both in pages, hence the multiplication by
  // the page size. If the file cannot be read, the result is 0.
  statm >> size >> resident;
  return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

void BM_InstallPack200MB(benchmark::State& state) {
  const Pack& p = pack();
  std::string tmpl = (fs::temp_directory_path() / "kst-install-bench-XXXXXX").string();
  const fs::path root = mkdtemp(tmpl.data());
  PackServer server(1000, std::chrono::minutes(30));
  lib::PackInfo info;
  info.id = "big";
  info.name = "Big";
  info.bytes = p.archive.size();
  // The index carries the digest of the very bytes served below, so the two must be changed
  // together.
  info.sha256 = lib::sha256_hex(archive_bytes());
  server.serve("/index.json", PackServer::Reply::ok(lib::write_pack_index({info})));
  server.serve("/big.zip", PackServer::Reply::ok(p.archive));

  uint64_t peak_added = 0;
  for (auto _ : state) {
    // Taken after the pack and the server replies exist, so their memory belongs to the baseline
    // and not to the added peak.
    const uint64_t start = resident_bytes();
    std::atomic<bool> running{true};
    // Starting from the baseline keeps `peak - start` from wrapping below zero, even if memory
    // shrinks or no sample is taken.
    std::atomic<uint64_t> peak{start};
    std::thread sampler([&] {
      while (running) {
        // Only this thread writes `peak`, so a separate load and store lose no update. A spike
        // shorter than the 2 ms pause can go unseen.
        peak = std::max<uint64_t>(peak, resident_bytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    auto r = lib::install(root, server.base(), "big");
    // Must precede the join, or the sampler would loop forever; the join in turn makes the last
    // sample visible before `peak` is read.
    running = false;
    sampler.join();
    if (!r) state.SkipWithError(r.error().c_str());
    peak_added = std::max(peak_added, peak.load() - start);
  }
  state.counters["archive_MB"] = double(p.archive.size()) / 1e6;
  state.counters["unpacked_MB"] = double(p.unpacked) / 1e6;
  state.counters["peak_added_MB"] = double(peak_added) / 1e6;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.archive.size()));
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_InstallPack200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Sha256Pack200MB(benchmark::State& state) {
  const auto bytes = archive_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(lib::sha256_hex(bytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Sha256Pack200MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InflatePack200MB(benchmark::State& state) {
  const auto bytes = archive_bytes();
  for (auto _ : state) {
    // An empty optional reports no error for the entry; a text in `failed` afterwards marks the
    // benchmark as failed.
    auto failed = dsp::tamblo::unzip::each(bytes, [](std::string, std::vector<uint8_t> data) {
      benchmark::DoNotOptimize(data.data());
      return std::optional<std::string>();
    });
    if (failed) state.SkipWithError(failed->c_str());
  }
  // Throughput of the decoded output.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pack().unpacked));
}
BENCHMARK(BM_InflatePack200MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
