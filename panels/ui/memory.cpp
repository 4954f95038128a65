/*
 * Prunes idle records: by default, an unkept one last used in frame 10 goes when frame 611 ends.
 */
#include "panels/ui/memory.h"

namespace ui {

void Memory::end_frame(uint64_t keep_frames) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->second.kept && frame_ - it->second.used > keep_frames)
      it = entries_.erase(it);
    else
      ++it;
  }
  ++frame_;
}

}  // namespace ui
