/*
 * Keeps install progress in one process-wide map that workers write and callers poll. A request
 * enters through start_install, which claims the record with try_begin before it starts a thread,
 * so a refused request costs no thread. From then on changes arrive through update_status, while
 * status_of and install_status hand out copies. Each of these takes the mutex itself, so none may
 * be called while it is held.
 */
#include "engine/dsp/tamblo/library/install_status.h"

#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "engine/util/background.h"
#include "engine/util/paths.h"

namespace dsp::tamblo::library {

namespace {

struct StatusMap {
  std::mutex mutex;
  std::map<std::string, InstallStatus, std::less<>> records;
};

StatusMap& status_map() {
  static StatusMap* map = new StatusMap();  // never destroyed: detached workers may outlive main
  return *map;
}

// The caller must hold the mutex and use the reference only while holding it. `name` counts only
// when the record is created; an existing record keeps its own.
InstallStatus& record_locked(StatusMap& m, std::string_view id, std::string_view name) {
  auto it = m.records.find(id);
  if (it == m.records.end()) {
    InstallStatus s;
    s.id = std::string(id);
    s.name = std::string(name);
    // The pair's key is built first, so s.id is copied before s is moved from.
    it = m.records.emplace(s.id, std::move(s)).first;
  }
  return it->second;
}

}  // namespace

bool InstallStatus::running() const { return stage == kDownloading || stage == kVerifying || stage == kUnpacking; }

void json_write(json::Writer& w, const InstallStatus& s) {
  w.begin_object();
  w.key("id");
  w.string(s.id);
  w.key("stage");
  w.string(s.stage);
  w.key("bytes");
  w.unsigned_integer(s.bytes);
  w.key("total");
  w.unsigned_integer(s.total);
  w.key("error");
  if (s.error) w.string(*s.error);
  else w.null();
  w.key("path");
  if (s.path) w.string(util::lossy_utf8(*s.path));
  else w.null();
  w.key("name");
  w.string(s.name);
  w.key("missing");
  w.boolean(s.missing);
  w.end_object();
}

std::optional<InstallStatus> status_of(std::string_view id) {
  StatusMap& m = status_map();
  std::lock_guard lock(m.mutex);
  auto it = m.records.find(id);
  if (it == m.records.end()) return std::nullopt;
  return it->second;
}

std::vector<InstallStatus> install_status() {
  StatusMap& m = status_map();
  std::lock_guard lock(m.mutex);
  std::vector<InstallStatus> out;
  out.reserve(m.records.size());
  for (const auto& [id, s] : m.records) out.push_back(s);
  return out;
}

bool try_begin(std::string_view id, std::string_view name) {
  StatusMap& m = status_map();
  std::lock_guard lock(m.mutex);
  auto it = m.records.find(id);
  if (it != m.records.end()) {
    InstallStatus& s = it->second;
    if (s.running()) return false;
    s.stage = std::string(kDownloading);
    s.error.reset();
    s.bytes = 0;
    s.missing = false;
    return true;
  }
  // A new record starts with the default stage "downloading", so it counts as running at once and
  // a second request is refused.
  record_locked(m, id, name);
  return true;
}

void clear_status_for_tests() {
  StatusMap& m = status_map();
  std::lock_guard lock(m.mutex);
  m.records.clear();
}

void update_status(std::string_view id, std::string_view name, const std::function<void(InstallStatus&)>& change) {
  StatusMap& m = status_map();
  std::lock_guard lock(m.mutex);
  // `change` runs with the non-recursive mutex held, so calling status_of or update_status from
  // inside it would lock the same mutex twice.
  change(record_locked(m, id, name));
}

bool start_install(Installer install, std::filesystem::path library, std::string address, std::string id,
                   std::string_view name) {
  if (!try_begin(id, name)) return false;
  // The lambda takes `id` by move, so the catch block needs this copy to find the record.
  const std::string key = id;
  try {
    util::background::start(kInstallThreadName, [install = std::move(install), library = std::move(library),
                                                  address = std::move(address),
                                                  id = std::move(id)] { install(library, address, id); });
  } catch (const std::system_error& e) {
    // No worker: the record must not stay "downloading", which would refuse every later request.
    update_status(key, name, [&](InstallStatus& s) {
      s.stage = std::string(kFailed);
      s.error = std::string("could not start the pack installer: ") + e.what();
    });
  }
  // Also reached when no thread could be started: true means the request was accepted, and the
  // failure shows only in the record.
  return true;
}

}  // namespace dsp::tamblo::library
