#pragma once
// The panel request workers of one editor: each request runs the engine's command entry on its
// own copy of the device model on a thread named "kestrune-panel". At most kMaxWorkers run at
// once; further requests wait in a queue, so a panel that asks every frame cannot pile up
// threads. Finished answers wait in a channel that the editor drains every frame.
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/commands/outcome.h"
#include "engine/model/plugin.h"

namespace gui::editor {

inline constexpr size_t kMaxWorkers = 8;

struct Answer {
  std::string key;
  commands::Outcome answer;
  model::Plugin before;                // the copy the command started from
  std::optional<model::Plugin> after;  // the edited copy of a success
};

class Workers {
 public:
  Workers() = default;
  ~Workers();  // waits for running workers
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Queues a request; starts a worker when fewer than kMaxWorkers run.
  void submit(std::string key, std::string name, commands::Json args, model::Plugin model);
  // The finished answers in the order they finished.
  std::vector<Answer> drain();
  // Drops queued requests and waits for the running ones; their answers are dropped too.
  void stop();
  size_t running() const;
  size_t queued() const;

 private:
  struct Job {
    std::string key, name;
    commands::Json args;
    model::Plugin model;
  };
  struct Slot {
    std::thread thread;
    bool done = false;
  };
  void start_locked();
  void run(Slot* slot, Job job);
  void reap_locked(std::vector<std::thread>& out);

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  std::vector<Answer> done_;
  std::list<Slot> slots_;
  size_t running_ = 0;
  bool stopped_ = false;
};

}  // namespace gui::editor
