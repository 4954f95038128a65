/*
 * Hashes a layer's name and index into its id, and tessellates the scratch shapes into one shared
 * mesh, emptying the list for the next picture.
 */
#include "panels/ondril/style_layers.h"

namespace ondril::style {

uint64_t slot(std::string_view name, uint64_t index) {
  util::SipHasher13 h;
  h.write_str(name);
  h.write_u64(index);
  return h.finish();
}

Layer Layers::build(const ui::Tessellation& t) {
  ui::CachedMesh mesh = ui::tessellate(scratch, t);
  scratch.clear();
  if (mesh.vertex_count() == 0 && mesh.index_count() == 0) return {};
  return {std::make_shared<const ui::CachedMesh>(std::move(mesh))};
}

}  // namespace ondril::style
