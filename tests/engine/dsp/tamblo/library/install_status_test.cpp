// The install status map: the JSON of a record, id order, copies under concurrent updates, the
// one-install-at-a-time guard, and the worker thread that runs the installer once per request.
#include "engine/dsp/tamblo/library/install_status.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace lib = dsp::tamblo::library;

// The records whose id starts with `prefix` (the map is shared by every test of the process).
std::vector<std::string> ids_with(const std::string& prefix) {
  std::vector<std::string> out;
  // The copy keeps the order that install_status() returns, so a comparison with a fixed list also
  // checks the map's order.
  for (const auto& s : lib::install_status())
    if (s.id.rfind(prefix, 0) == 0) out.push_back(s.id);
  return out;
}

// The empty name and the single assignment leave the rest of an existing record as it was, which
// lets a test put a record into a stage without running an install.
void set_stage(const std::string& id, std::string_view stage) {
  lib::update_status(id, "", [&](lib::InstallStatus& s) { s.stage = std::string(stage); });
}

TEST(InstallStatus, FreshRecordJsonOrderAndCopies) {
  // The first begin for this id has to create the record; the JSON below then shows the starting
  // values, with the unset error and path written as null.
  ASSERT_TRUE(lib::try_begin("boom-room", "Boom Room"));
  auto s = lib::status_of("boom-room");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(json::write(*s), R"({"id":"boom-room","stage":"downloading","bytes":0,"total":0,"error":null,)"
                             R"("path":null,"name":"Boom Room","missing":false})");
  lib::update_status("boom-room", "", [](lib::InstallStatus& r) {
    r.stage = std::string(lib::kDone);
    // The byte 0xFF is not valid UTF-8, so the path cannot go into JSON as it is; the writer puts
    // U+FFFD, the bytes EF BF BD, in its place.
    r.path = std::filesystem::path("/kits/bad\xff");
  });
  EXPECT_EQ(json::write(*lib::status_of("boom-room")),
            "{\"id\":\"boom-room\",\"stage\":\"done\",\"bytes\":0,\"total\":0,\"error\":null,"
            "\"path\":\"/kits/bad\xEF\xBF\xBD\",\"name\":\"Boom Room\",\"missing\":false}");
  EXPECT_EQ(s->stage, "downloading");  // an earlier copy does not change

  // An update with an unknown id creates the record even if the function changes nothing. The ids
  // go in as b, then a, so the sorted result cannot come from insertion order.
  lib::update_status("order-b", "B", [](lib::InstallStatus&) {});
  lib::update_status("order-a", "A", [](lib::InstallStatus&) {});
  EXPECT_EQ(ids_with("order-"), (std::vector<std::string>{"order-a", "order-b"}));
  EXPECT_FALSE(lib::status_of("never-requested").has_value());
}

TEST(InstallStatus, ARunningInstallRefusesASecondBegin) {
  const std::string id = "guard-pack";
  // The fields that a new start must clear first get values other than their defaults, so the
  // checks after try_begin cannot pass by accident.
  lib::update_status(id, "", [](lib::InstallStatus& s) {
    s.stage = std::string(lib::kFailed);
    s.error = "boom";
    s.bytes = 5;
    s.missing = true;
  });
  ASSERT_TRUE(lib::try_begin(id, "ignored"));  // a failed install starts again
  auto s = lib::status_of(id);
  EXPECT_EQ(s->stage, "downloading");
  EXPECT_FALSE(s->error.has_value());
  EXPECT_EQ(s->bytes, 0u);
  EXPECT_FALSE(s->missing);
  EXPECT_EQ(s->name, "");  // the name of an existing record stays
  for (std::string_view stage : {lib::kDownloading, lib::kVerifying, lib::kUnpacking}) {
    set_stage(id, stage);
    // The 77 is a marker: a successful begin puts bytes back to 0, so a refused one that still
    // reset the record would show here.
    lib::update_status(id, "", [](lib::InstallStatus& r) { r.bytes = 77; });
    EXPECT_FALSE(lib::try_begin(id, "")) << stage;
    EXPECT_EQ(lib::status_of(id)->bytes, 77u) << stage;  // the running install keeps its progress
  }
  set_stage(id, lib::kDone);
  EXPECT_TRUE(lib::try_begin(id, ""));
}

// Eight writers each update a record of their own while eight readers copy the map. Both fields
// are set to the same number inside one update, so a copy in which they differ was taken halfway
// through.
TEST(InstallStatus, ConcurrentUpdatesAndCopies) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      const std::string id = "race-" + std::to_string(t);
      for (uint64_t i = 1; i <= 2000; ++i)
        lib::update_status(id, "Race", [i](lib::InstallStatus& s) {
          s.bytes = i;
          s.total = i;
        });
    });
  std::atomic<int> torn{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      while (!stop.load()) {
        // The readers check the whole shared map, so a record that another test leaves with
        // unequal bytes and total would count as torn too.
        for (const auto& s : lib::install_status())
          if (s.bytes != s.total) ++torn;
        (void)lib::status_of("race-3");
      }
    });
  // Writers sit at indexes 0 to 7 and are joined first; the readers stop only afterwards, so
  // copying goes on until the last update.
  for (int t = 0; t < 8; ++t) threads[t].join();
  stop = true;
  for (size_t t = 8; t < threads.size(); ++t) threads[t].join();
  EXPECT_EQ(torn.load(), 0);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(lib::status_of("race-" + std::to_string(t))->bytes, 2000u);
}

TEST(InstallWorker, RunsTheInstallerOncePerRequestOnANamedThread) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  int calls = 0, finished = 0;
  std::string thread_name, got_library, got_address, got_id;
  // The installer reports through locals captured by reference, guarded by m, and then blocks
  // until release is set. That holds the install in its running state while the test looks at the
  // record.
  lib::Installer installer = [&](const std::filesystem::path& library, const std::string& address,
                                 const std::string& id) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::unique_lock lock(m);
    ++calls;
    thread_name = name;
    got_library = library.string();
    got_address = address;
    got_id = id;
    cv.notify_all();
    // Waiting gives up m, which lets the test inspect the counters. On the second run release is
    // still true, so this returns at once.
    cv.wait(lock, [&] { return release; });
    lib::update_status(id, "", [](lib::InstallStatus& s) {
      s.stage = std::string(lib::kDone);
      s.path = std::filesystem::path("/lib/worker-pack");
    });
    ++finished;
    cv.notify_all();
  };
  // Two requests at once: exactly one worker starts.
  std::atomic<int> started{0};
  // Each call adds 1 if it started a worker and 0 if it was refused, so the sum is 1 whichever
  // thread comes first.
  std::thread a([&] { started += lib::start_install(installer, "/lib", "https://host/packs/", "worker-pack", "W"); });
  std::thread b([&] { started += lib::start_install(installer, "/lib", "https://host/packs/", "worker-pack", "W"); });
  a.join();
  b.join();
  EXPECT_EQ(started.load(), 1);
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return calls == 1; });
    // The installer has not touched the record yet, so this stage was set by the start itself.
    EXPECT_EQ(lib::status_of("worker-pack")->stage, "downloading");
    release = true;
    cv.notify_all();
    cv.wait(lock, [&] { return finished == 1; });
  }
  // Linux limits a thread name to 15 characters plus the terminator, and this name uses all 15.
  EXPECT_EQ(thread_name, "tamblo-pack-ins");
  EXPECT_EQ(got_library, "/lib");
  EXPECT_EQ(got_address, "https://host/packs/");
  EXPECT_EQ(got_id, "worker-pack");
  // The record shows the outcome; a new request after it starts a second run.
  for (int i = 0; i < 1000 && lib::status_of("worker-pack")->stage != "done"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(lib::status_of("worker-pack")->path, std::filesystem::path("/lib/worker-pack"));
  EXPECT_TRUE(lib::start_install(installer, "/lib", "u", "worker-pack", "W"));
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return finished == 2; });
  }
  EXPECT_EQ(calls, 2);
}

}  // namespace
