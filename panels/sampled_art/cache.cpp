// The texture cache and its loaders. Decoding and scaling run on a small pool of "sampler-art"
// threads fed through a queue; the finished picture waits in its slot and the GUI thread uploads
// it through the context's texture maker on its next request, so no loader ever touches the GPU
// context (a GL context is current on one thread at a time: the editor's).
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <system_error>

#include "engine/util/file_io.h"
#include "panels/sampled_art/art.h"
#include "panels/ui/fonts.h"

namespace panels::sampled::art {

namespace {

void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace

// At most four loader threads, started as misses come and kept until the cache goes.
class Loaders {
 public:
  static constexpr size_t kMaxThreads = 4;

  struct Job {
    ArtSource source;
    std::shared_ptr<Slot> slot;
    uint32_t limit;
  };

  ~Loaders() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      queue_.clear();  // queued jobs are dropped with their slots; running ones finish
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void push(Job job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(job));
    }
    start_threads();
    wake_.notify_one();
  }

  // Starts threads up to the limit while jobs wait for one. A thread that cannot start leaves
  // its job in the queue, where the next call (the next miss or request) finds it again.
  void start_threads() {
    std::lock_guard lock(mutex_);
    while (threads_.size() < kMaxThreads && queue_.size() > idle_threads_) {
      try {
        threads_.emplace_back([this] { run(); });
        ++idle_threads_;
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  bool has_queued() {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
  }

  int started() {
    std::lock_guard lock(mutex_);
    return int(threads_.size());
  }

  void wait_idle() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
  }

  std::atomic<bool> repaint{false};

 private:
  void run() {
    name_thread("sampler-art");
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      --idle_threads_;
      ++busy_;
      lock.unlock();
      util::Result<ui::Image> img = load_picture(job.source, job.limit);
      {
        std::lock_guard slot_lock(job.slot->mutex);
        if (img)
          job.slot->decoded = std::move(img).value();
        else
          job.slot->state = Slot::State::Failed;
      }
      repaint.store(true, std::memory_order_release);
      lock.lock();
      --busy_;
      ++idle_threads_;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Job> queue_;
  std::vector<std::thread> threads_;
  size_t idle_threads_ = 0;
  int busy_ = 0;
  bool stop_ = false;
};

std::vector<std::string> ArtCache::system_font_paths() {
  // The two system serif faces of the other platform, then this system's DejaVu Serif.
  return {"/System/Library/Fonts/NewYork.ttf", "/System/Library/Fonts/Supplemental/Georgia.ttf", ui::kSerifFallback};
}

ArtCache::ArtCache(std::vector<std::string> font_paths)
    : font_paths_(font_paths.empty() ? system_font_paths() : std::move(font_paths)),
      loaders_(std::make_unique<Loaders>()) {}

ArtCache::~ArtCache() {
  if (font_thread_.joinable()) font_thread_.join();
  loaders_.reset();
}

std::optional<ui::Texture> ArtCache::get(const ui::Ui& ui, const std::string& key,
                                         const std::function<ArtSource()>& source, uint32_t limit) {
  if (loaders_->repaint.exchange(false, std::memory_order_acq_rel)) ui.request_repaint();
  ui::TextureMaker* maker = ui.textures();
  // Textures of another maker (a renderer made anew) cannot be drawn here: start again.
  if (maker && maker->serial() != textures_serial_) {
    if (textures_serial_ != 0) slots_.clear();
    textures_serial_ = maker->serial();
  }
  auto it = slots_.find(key);
  if (it == slots_.end()) {
    auto slot = std::make_shared<Slot>();
    slots_.emplace(key, slot);
    loaders_->push({source(), std::move(slot), limit});
    return std::nullopt;
  }
  Slot& slot = *it->second;
  std::optional<ui::Texture> out;
  {
    std::lock_guard lock(slot.mutex);
    if (slot.state == Slot::State::Loading && slot.decoded && maker) {
      std::optional<ui::Texture> t = maker->make(key, *slot.decoded);
      slot.decoded.reset();
      slot.texture = std::move(t);
      slot.state = slot.texture ? Slot::State::Ready : Slot::State::Failed;
    }
    if (slot.state == Slot::State::Ready) out = slot.texture;
  }
  if (!out && loaders_->has_queued()) loaders_->start_threads();
  return out;
}

std::optional<std::string> ArtCache::serif(const ui::Ui& ui) {
  if (loaders_->repaint.exchange(false, std::memory_order_acq_rel)) ui.request_repaint();
  if (!serif_family_) serif_family_ = std::string(kSerifFamily);
  const ui::FontSet* fonts = ui.painter().fonts();
  if (fonts && fonts->has_family(*serif_family_)) return serif_family_;
  if (!font_loading_) {
    font_loading_ = true;
    ui::FontAdder* adder = ui.font_adder();
    try {
      font_thread_ = std::thread([paths = font_paths_, adder, family = *serif_family_, loaders = loaders_.get()] {
        name_thread("sampler-font");
        for (const std::string& p : paths) {
          std::optional<std::string> bytes = util::read_file(p);
          if (!bytes || bytes->empty()) continue;
          if (adder) adder->add_family(family, std::vector<uint8_t>(bytes->begin(), bytes->end()));
          loaders->repaint.store(true, std::memory_order_release);
          return;
        }
      });
    } catch (const std::system_error&) {
      // No thread: the family stays undefined and callers keep their fallback font.
    }
  }
  return std::nullopt;
}

std::optional<Slot::State> ArtCache::state(const std::string& key) const {
  auto it = slots_.find(key);
  if (it == slots_.end()) return std::nullopt;
  std::lock_guard lock(it->second->mutex);
  return it->second->state;
}

int ArtCache::loaders_started() const { return loaders_->started(); }

void ArtCache::wait_idle() const { loaders_->wait_idle(); }

void ArtCache::wait_font() {
  if (font_thread_.joinable()) font_thread_.join();
}

}  // namespace panels::sampled::art
