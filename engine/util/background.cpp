#include "engine/util/background.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace util::background {

namespace {

struct Worker {
  std::thread thread;
  bool done = false;
};

struct Registry {
  std::mutex mutex;
  std::condition_variable ended;  // notified whenever a body ends
  std::list<Worker> workers;
  size_t running = 0;
  std::vector<void (*)()> hooks;
};

// Created on first use and never destroyed: a thread may still hold it when the process exits.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

std::atomic<bool> g_stopping{false};

// Takes the threads whose bodies ended out of the list, to be joined without the lock (each is
// past its last step, so the join returns at once).
std::vector<std::thread> reap_locked(Registry& r) {
  std::vector<std::thread> out;
  for (auto it = r.workers.begin(); it != r.workers.end();) {
    if (it->done) {
      out.push_back(std::move(it->thread));
      it = r.workers.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

void join_all(std::vector<std::thread>& threads) {
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

}  // namespace

void start(const char* name, std::function<void()> body) {
  Registry& r = registry();
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(r.mutex);
    finished = reap_locked(r);
    if (g_stopping.load()) {
      join_all(finished);  // nothing else joins them while the module stops
      throw std::system_error(std::make_error_code(std::errc::operation_canceled));
    }
    Worker& w = r.workers.emplace_back();
    try {
      w.thread = std::thread([&r, &w, name, body = std::move(body)]() mutable {
        if (name) {
          char cut[16] = {};
          std::strncpy(cut, name, sizeof cut - 1);
          pthread_setname_np(pthread_self(), cut);
        }
        {
          std::function<void()> run = std::move(body);  // its captures go before the count drops
          run();
        }
        std::lock_guard lock(r.mutex);
        w.done = true;
        --r.running;
        r.ended.notify_all();
      });
    } catch (...) {
      r.workers.pop_back();
      throw;
    }
    ++r.running;
  }
  join_all(finished);
}

bool stopping() noexcept { return g_stopping.load(std::memory_order_acquire); }

void on_stop(void (*hook)()) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto h : r.hooks)
    if (h == hook) return;
  r.hooks.push_back(hook);
}

void stop_all() {
  Registry& r = registry();
  g_stopping.store(true, std::memory_order_release);
  std::vector<void (*)()> hooks;
  {
    std::lock_guard lock(r.mutex);
    hooks = r.hooks;
  }
  for (auto h : hooks) h();
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(r.mutex);
    r.ended.wait(lock, [&] { return r.running == 0; });
    threads = reap_locked(r);
  }
  // Joined, not only counted: a thread whose body ended still runs a few instructions of this
  // module on its way out, and the module's code must stay mapped until it has exited.
  join_all(threads);
}

void resume() { g_stopping.store(false, std::memory_order_release); }

size_t running() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.running;
}

bool wait_idle(std::chrono::milliseconds limit) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  return r.ended.wait_for(lock, limit, [&] { return r.running == 0; });
}

}  // namespace util::background
