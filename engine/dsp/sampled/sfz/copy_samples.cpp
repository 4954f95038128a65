#include "engine/dsp/sampled/sfz/copy_samples.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <variant>

#include <fmt/format.h>

#include "engine/assets/decode.h"
#include "engine/assets/resample.h"
#include "engine/dsp/sampled/sfz/names.h"
#include "engine/dsp/tamblo/library/user_kit.h"
#include "engine/util/paths.h"

namespace dsp::sampled::sfz {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kRate = 48000;

// A written job: the rate ratio of its resampling and the first source frame kept.
struct Done {
  double ratio = 1.0;
  uint64_t start = 0;
};
using Outcome = std::variant<std::monostate, Done, std::string>;

using Key = std::tuple<std::string, std::optional<uint64_t>, std::optional<uint64_t>>;

Key key_of(const CopyJob& j) { return {j.file, j.offset, j.end}; }

CopyJob job_of(const format::Sample& s) {
  const auto it = s.files.find("main");
  return {it == s.files.end() ? std::string() : it->second, s.offset, s.end};
}

template <class Fn>
void each_sample(format::Manifest& m, Fn&& fn) {
  for (auto& a : m.articulations)
    for (auto& z : a.zones)
      for (auto& l : z.layers)
        for (auto& s : l.rr) fn(s);
}

// Decodes, cuts, resamples and writes one job; `decoded_total` adds up the samples every job
// decoded, held to the import's budget (a file may decode to more than its header announced).
Outcome run(const CopyJob& job, const fs::path& source, const fs::path& target, std::atomic<uint64_t>& decoded_total) {
  auto decoded = assets::decode(source);
  if (!decoded) return decoded.error();
  uint64_t n = 0;
  for (const auto& ch : decoded->channels) n += ch.size();
  if (decoded_total.fetch_add(n) + n > assets::kMaxLoadSamples)
    return fmt::format("the import's samples decode to more than the {} million allowed",
                       assets::kMaxLoadSamples / 1'000'000);
  auto& channels = decoded->channels;
  const uint64_t frames = channels.empty() ? 0 : channels.front().size();
  const uint64_t start = std::min(job.offset.value_or(0), frames);
  const uint64_t end = std::max(std::min(job.end.value_or(frames), frames), start);
  for (auto& ch : channels) {
    // Every channel as long as the first, then cut.
    ch.resize(frames, 0.0f);
    ch.erase(ch.begin() + static_cast<ptrdiff_t>(end), ch.end());
    ch.erase(ch.begin(), ch.begin() + static_cast<ptrdiff_t>(start));
  }
  const auto resampled = assets::resample(channels, decoded->sample_rate, kRate);
  if (auto failed = tamblo::library::write_flac24(target, resampled, kRate)) return *failed;
  return Done{double(kRate) / decoded->sample_rate, start};
}

}  // namespace

std::vector<CopyJob> copy_jobs(const format::Manifest& m) {
  std::vector<CopyJob> jobs;
  std::set<Key> seen;
  for (const auto& a : m.articulations)
    for (const auto& z : a.zones)
      for (const auto& l : z.layers)
        for (const auto& s : l.rr) {
          CopyJob j = job_of(s);
          if (seen.insert(key_of(j)).second) jobs.push_back(std::move(j));
        }
  return jobs;
}

unsigned copy_workers() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 2u : std::min(n, 4u);
}

std::string copy_name(size_t index, const std::string& file) {
  return fmt::format("{:04}-{}.flac", index, slugify(util::lossy_utf8(fs::path(file).stem())));
}

std::optional<std::string> copy_samples(const fs::path& folder, const fs::path& into, format::Manifest& m,
                                        Report& report, unsigned workers) {
  const std::vector<CopyJob> jobs = copy_jobs(m);
  // The import's size from the files' headers, before anything is decoded.
  {
    std::vector<std::pair<fs::path, std::string>> labelled;
    labelled.reserve(jobs.size());
    for (const CopyJob& j : jobs) labelled.emplace_back(folder / j.file, j.file);
    if (auto over = assets::over_budget(labelled, assets::kMaxLoadSamples, "import")) return over;
  }
  std::vector<Outcome> results(jobs.size());
  std::mutex results_lock;
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> decoded_total{0};
  std::atomic<bool> stop{false};
  const auto work = [&] {
    for (size_t i = next++; i < jobs.size() && !stop.load(); i = next++) {
      // Nothing may leave a worker thread: an escaping exception (memory running out on a large
      // file) would end the process. The job fails with its text instead and the others stop.
      Outcome r;
      try {
        r = run(jobs[i], folder / jobs[i].file, into / copy_name(i, jobs[i].file), decoded_total);
      } catch (const std::bad_alloc&) {
        r = std::string("not enough memory to convert the file");
      } catch (const std::exception& e) {
        r = std::string(e.what());
      } catch (...) {
        r = std::string("the file could not be converted");
      }
      if (std::holds_alternative<std::string>(r)) stop.store(true);
      const std::lock_guard lock(results_lock);
      results[i] = std::move(r);
    }
  };
  {
    std::vector<std::jthread> pool;
    bool short_of_threads = false;
    for (unsigned w = 0; w < std::max(workers, 1u); ++w) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        short_of_threads = true;
        break;
      }
    }
    // A worker that could not be started: this thread shares the work instead.
    if (short_of_threads) work();
  }

  // A failed job stopped the others, which then have no result: the first failure in job order
  // (the order samples first name them) is the one to report.
  for (size_t i = 0; i < jobs.size(); ++i)
    if (const auto* e = std::get_if<std::string>(&results[i])) return fmt::format("{}: {}", jobs[i].file, *e);

  // Every sample checked before the first change, so a failure leaves the manifest as it was.
  std::map<Key, size_t> number;
  for (size_t i = 0; i < jobs.size(); ++i) number.emplace(key_of(jobs[i]), i);
  std::vector<size_t> index_of;
  std::optional<std::string> failed;
  each_sample(m, [&](format::Sample& s) {
    if (failed) return;
    const CopyJob j = job_of(s);
    const size_t i = number.at(key_of(j));
    if (std::holds_alternative<std::monostate>(results[i]))
      failed = fmt::format("{}: not converted", j.file);
    else if (const auto* e = std::get_if<std::string>(&results[i]))
      failed = fmt::format("{}: {}", j.file, *e);
    index_of.push_back(i);
  });
  if (failed) return failed;

  size_t n = 0;
  each_sample(m, [&](format::Sample& s) {
    const size_t i = index_of[n++];
    const Done& done = std::get<Done>(results[i]);
    s.files["main"] = "samples/" + copy_name(i, jobs[i].file);
    if (s.loop_frames) {
      const auto scaled = [&](uint64_t frame) {
        // Held below 2^64: a loop point far past the file at a tiny source rate must not overflow.
        const double x = std::trunc(double(frame > done.start ? frame - done.start : 0) * done.ratio);
        return static_cast<uint64_t>(std::min(x, 18446744073709549568.0));
      };
      const uint64_t a = scaled((*s.loop_frames)[0]), b = scaled((*s.loop_frames)[1]);
      if (b > a + 1)
        s.loop_frames = std::array<uint64_t, 2>{a, b};
      else
        s.loop_frames.reset();
    }
    s.offset.reset();
    s.end.reset();
  });
  report.notes.push_back(
      fmt::format("copied {} samples into the instrument folder as 48 kHz 24-bit FLAC", jobs.size()));
  return std::nullopt;
}

}  // namespace dsp::sampled::sfz
