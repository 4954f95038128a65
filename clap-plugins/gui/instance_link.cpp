/*
 * Binds one plug-in instance and its host to the callbacks a panel host calls. Edits, state text
 * and process requests go to the instance, while dirty marks, flushes and resizes go to host
 * extensions. The callbacks hold a plain reference, so the instance must outlive the link.
 */
#include "clap-plugins/gui/instance_link.h"

namespace gui {

namespace {

template <class T>
const T* host_ext(const clap_host_t* h, const char* id) {
  return h && h->get_extension ? static_cast<const T*>(h->get_extension(h, id)) : nullptr;
}

}  // namespace

editor::InstanceLink link_of(plugin::Instance& in) {
  editor::InstanceLink l;
  const clap_host_t* h = in.host();
  l.pump = [&in](bool force) { in.pump_edits(force); };
  l.state_text = [&in] { return in.state_text(); };
  l.set_state_text = [&in](std::optional<std::string> s) { in.set_state_text(std::move(s)); };
  // The extension is looked up again on each call, and a host without it simply gets no call.
  l.mark_dirty = [h] {
    if (auto* s = host_ext<clap_host_state_t>(h, CLAP_EXT_STATE); s && s->mark_dirty) s->mark_dirty(h);
  };
  l.request_flush = [h] {
    if (auto* p = host_ext<clap_host_params_t>(h, CLAP_EXT_PARAMS); p && p->request_flush) p->request_flush(h);
  };
  l.request_process = [&in] { in.request_process(); };
  // The host's GUI extension is fetched once, when the editor is created, for size requests.
  if (auto* g = host_ext<clap_host_gui_t>(h, CLAP_EXT_GUI); g && g->request_resize)
    l.request_resize = [h, g](uint32_t w, uint32_t ht) { return g->request_resize(h, w, ht); };
  return l;
}

}  // namespace gui
