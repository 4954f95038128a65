/*
 * Follows background work from its start to the joined thread: the looping bodies poll
 * bg::stopping(), stop_all makes that true, runs the hook and joins, and resume lets new work
 * start. These functions share their state without an object, so the stop request stands until
 * resume. The bodies hold locals by reference and so must end before the test returns.
 */
#include "engine/util/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace {

namespace bg = util::background;
using namespace std::chrono_literals;

// Whether a thread of this process has the name.
bool thread_named(const std::string& name) {
  // With the error code a folder that cannot be opened gives false instead of a throw. Linux cuts
  // thread names to 15 characters, so a longer name would not be found.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream f(e.path() / "comm");
    std::string n;
    if (std::getline(f, n) && n == name) return true;
  }
  return false;
}

std::atomic<int> g_hook_calls{0};
void hook() { g_hook_calls.fetch_add(1); }

TEST(BackgroundWork, StopAllEndsRunningBodiesAndJoinsTheirThreads) {
  std::atomic<int> steps{0};
  std::atomic<bool> ended{false};
  bg::on_stop(&hook);
  bg::on_stop(&hook);  // once
  for (int i = 0; i < 3; ++i)
    bg::start("kst-bg-test", [&] {
      while (!bg::stopping()) {
        steps.fetch_add(1);
        std::this_thread::sleep_for(1ms);
      }
    });
  bg::start(nullptr, [&] { ended = true; });
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (steps.load() < 3 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(thread_named("kst-bg-test"));
  EXPECT_FALSE(bg::wait_idle(20ms)) << "the loops run until asked to stop";

  // Compared as a difference, so hook calls from earlier runs do not matter.
  const int hooks_before = g_hook_calls.load();
  const auto t0 = std::chrono::steady_clock::now();
  bg::stop_all();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
  EXPECT_EQ(g_hook_calls.load() - hooks_before, 1);
  EXPECT_EQ(bg::running(), 0u);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(thread_named("kst-bg-test")) << "joined, not only counted";

  // While the stop request stands nothing starts; after `resume` work runs again.
  std::atomic<bool> ran{false};
  EXPECT_THROW(bg::start("kst-bg-test", [&] { ran = true; }), std::system_error);
  bg::resume();
  EXPECT_FALSE(bg::stopping());
  bg::start("kst-bg-test", [&] { ran = true; });
  EXPECT_TRUE(bg::wait_idle(2s));
  EXPECT_TRUE(ran);
}

}  // namespace
