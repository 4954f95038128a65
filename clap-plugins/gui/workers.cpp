/*
 * Runs panel commands on a bounded set of threads and collects their answers. submit queues a job
 * and starts a thread if there is room; run works through the queue, and drain hands over answers
 * and joins ended threads. mutex_ guards the shared state, and stop is final: later submits are
 * dropped.
 */
#include "clap-plugins/gui/workers.h"

#include <pthread.h>

#include "engine/commands/dispatcher.h"

namespace gui::editor {

Workers::~Workers() { stop(); }

void Workers::submit(std::string key, std::string name, commands::Json args, model::Plugin model) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  queue_.push_back(Job{std::move(key), std::move(name), std::move(args), std::move(model)});
  start_locked();
}

void Workers::start_locked() {
  while (running_ < kMaxWorkers && !queue_.empty()) {
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    // A std::list keeps this slot's address valid while others are added or erased; the thread
    // holds that pointer.
    Slot& s = slots_.emplace_back();
    s.thread = std::thread([this, slot = &s, j = std::move(job)]() mutable { run(slot, std::move(j)); });
  }
}

// A worker takes further queued requests before it ends, so a burst reuses the running threads.
void Workers::run(Slot* slot, Job job) {
  pthread_setname_np(pthread_self(), "kestrune-panel");
  for (;;) {
    Answer a;
    a.key = std::move(job.key);
    // The command works on job.model itself, so the starting state is copied first.
    a.before = job.model;
    try {
      a.answer = commands::plugin_command(job.name, job.args, job.model);
    } catch (const std::exception& e) {
      a.answer = commands::Outcome::fail(e.what());
    }
    if (a.answer.is_not_mine()) a.answer = commands::Outcome::fail("That lives in Kestrune");
    if (a.answer.is_value()) a.after = std::move(job.model);
    std::lock_guard lock(mutex_);
    if (!stopped_) done_.push_back(std::move(a));
    // The queue check and the count drop share one lock, so a concurrent submit either leaves its
    // job to this worker or finds a free place for a new one.
    if (stopped_ || queue_.empty()) {
      --running_;
      slot->done = true;
      idle_.notify_all();
      return;
    }
    job = std::move(queue_.front());
    queue_.pop_front();
  }
}

void Workers::reap_locked(std::vector<std::thread>& out) {
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (it->done) {
      out.push_back(std::move(it->thread));
      it = slots_.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<Answer> Workers::drain() {
  std::vector<Answer> out;
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(mutex_);
    out.swap(done_);
    reap_locked(finished);
  }
  for (auto& t : finished) t.join();  // already past their last lock: returns at once
  return out;
}

void Workers::stop() {
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    queue_.clear();
    // Waiting releases mutex_, which the workers need to finish; at zero each slot is done, so the
    // reap takes every thread.
    idle_.wait(lock, [this] { return running_ == 0; });
    reap_locked(threads);
    done_.clear();
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

size_t Workers::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

size_t Workers::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace gui::editor
