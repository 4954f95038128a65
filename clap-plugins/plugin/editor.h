#pragma once
// The seam where the editor host plugs in: an instance owns at most one editor and drops it
// before anything else when it is destroyed.
namespace plugin {

class Editor {
 public:
  virtual ~Editor() = default;
};

}  // namespace plugin
