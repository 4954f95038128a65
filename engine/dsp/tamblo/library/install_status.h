#pragma once
// The progress of pack installs: one record per pack id in a process-wide map, ordered by id,
// guarded by one mutex taken only for the moment of a copy or an update. Records are never
// removed (but by the tests' reset); readers get copies.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/writer.h"

namespace dsp::tamblo::library {

// The stages of an install, in the order they are entered ("failed" can follow any).
inline constexpr std::string_view kDownloading = "downloading";
inline constexpr std::string_view kVerifying = "verifying";
inline constexpr std::string_view kUnpacking = "unpacking";
inline constexpr std::string_view kDone = "done";
inline constexpr std::string_view kFailed = "failed";

struct InstallStatus {
  std::string id;
  std::string stage{kDownloading};
  uint64_t bytes = 0;                         // archive bytes received so far
  uint64_t total = 0;                         // expected archive size; 0 while unknown
  std::optional<std::string> error;           // the failure text while "failed"
  std::optional<std::filesystem::path> path;  // the installed kit folder once "done"
  std::string name;                           // display name
  bool missing = false;                       // the index read does not list the id
  bool operator==(const InstallStatus&) const = default;

  // True while an install of the pack runs: downloading, verifying or unpacking.
  bool running() const;
};

// The JSON object, keys in field order; absent error and path as null, the path as text with
// invalid UTF-8 replaced.
void json_write(json::Writer& w, const InstallStatus& s);

// A copy of the record of `id`, or none.
std::optional<InstallStatus> status_of(std::string_view id);
// Copies of all records, in ascending id order.
std::vector<InstallStatus> install_status();

// Starts an install of `id` unless one runs: answers false, changing nothing, while the
// record's stage is downloading, verifying or unpacking. Otherwise the record is created (stage
// "downloading", name `name`) or restarted (stage "downloading", error cleared, bytes 0,
// missing false) and the answer is true. Test and change are one step under the mutex, so of
// two requests at once exactly one starts.
bool try_begin(std::string_view id, std::string_view name);

// Test seam: forgets every record, so that a test starts from a process without installs (the
// records are process-wide; a test program runs many tests in one process).
void clear_status_for_tests();

// Applies `change` to the record of `id` under the mutex, creating the record first (stage
// "downloading", name `name`) when there is none. The installer's updates go through here;
// `change` must not block.
void update_status(std::string_view id, std::string_view name, const std::function<void(InstallStatus&)>& change);

// The installer as the worker calls it: library folder, index address, pack id.
using Installer = std::function<void(const std::filesystem::path&, const std::string&, const std::string&)>;

// The worker's thread name: "tamblo-pack-install" cut to the 15 bytes Linux allows.
inline constexpr const char* kInstallThreadName = "tamblo-pack-ins";

// When `try_begin(id, name)` answers true, starts a background thread named kInstallThreadName
// whose whole body is one call of `install` with the three values, and answers true; the
// outcome shows only in the record. Answers false, starting nothing, while an install of `id`
// runs.
bool start_install(Installer install, std::filesystem::path library, std::string address, std::string id,
                   std::string_view name);

}  // namespace dsp::tamblo::library
