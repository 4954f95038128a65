#pragma once
// Typed per-id memory of one editor context: records that must outlive a frame (a drag in
// progress, an open menu) are kept here under the widget id, never in globals. Each (id, type)
// pair holds at most one record. Records that no frame has read or written for a while are
// pruned, so a control that disappears does not leave its state behind for ever; a record kept
// for the context's whole life (a picture uploaded once per context) is stored with `keep`.
#include <any>
#include <cstdint>
#include <map>
#include <typeindex>
#include <utility>

#include "panels/ui/id.h"

namespace ui {

class Memory {
 public:
  // The record of type T under `id`, or nullptr.
  template <class T>
  T* get(Id id) {
    auto it = entries_.find(Key{id.value, typeid(T)});
    if (it == entries_.end()) return nullptr;
    it->second.used = frame_;
    return std::any_cast<T>(&it->second.value);
  }

  // Stores `value` under `id`, replacing a record of the same type.
  template <class T>
  T& insert(Id id, T value) {
    Entry& e = entries_[Key{id.value, typeid(T)}];
    e.value = std::move(value);
    e.used = frame_;
    return *std::any_cast<T>(&e.value);
  }

  // Stores `value` under `id` for as long as the context lives: pruning never drops it.
  template <class T>
  T& keep(Id id, T value) {
    T& v = insert(id, std::move(value));
    entries_[Key{id.value, typeid(T)}].kept = true;
    return v;
  }

  template <class T>
  void remove(Id id) {
    entries_.erase(Key{id.value, typeid(T)});
  }

  // Ends a frame: records unused during the last `keep_frames` frames are dropped.
  void end_frame(uint64_t keep_frames = 600);

  size_t size() const { return entries_.size(); }
  void clear() { entries_.clear(); }

 private:
  using Key = std::pair<uint64_t, std::type_index>;
  struct Entry {
    std::any value;
    uint64_t used = 0;
    bool kept = false;
  };
  std::map<Key, Entry> entries_;
  uint64_t frame_ = 0;
};

}  // namespace ui
