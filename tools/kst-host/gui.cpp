// kst-host gui: opens the plug-in's editor in a real X11 window through the GUI extension, drives
// it with the host's timer and fd callbacks, performs scripted input, takes a screenshot of the
// window and prints the editor size and every parameter event the plug-in sent, in order.
//   kst-host gui MODULE --png OUT.png [--frames N] [--size WxH] [--drag NAME:DX:DY] [--click X:Y]
//                [--drop PATH] [--offscreen]
// The drag presses on the control bound to NAME (its rectangle comes from the editor's test
// extension) or, when NAME is "X,Y", at that point; it moves over ten frames and releases after
// them, so a run with few frames destroys the editor while the drag is still open. With --drop
// the output also names the pending drop the editor held at the end ("drop"). --offscreen opens
// no window: the module renders the frames offscreen (the demo's panel picture).
//   kst-host gui MODULE --cycles N [--editors E] [--host-closes-first] [--frames N]
// runs the editor's life under a rough host instead: E instances (1 by default) each open their
// editor in a window of their own; when each has drawn its frames the first editor is closed,
// the others draw their frames again and are closed too, and all of it N times. With
// --host-closes-first the host destroys each window before it closes the editor in it. The host
// keeps Xlib's default error handler, so an X error the module let through ends the run. Prints
// the number of editors that opened.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <stb/stb_image_write.h>

#include "clap-plugins/clap/clap.h"
#include "clap-plugins/gui/extension.h"
#include "tools/kst-host/options.h"

namespace {

using nlohmann::json;

using kst_host::fail;
using kst_host::usage_error;

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct GuiHost {
  clap_host_t clap{};
  struct Timer {
    clap_id id;
    double period, next;
  };
  std::vector<Timer> timers;
  clap_id next_timer = 1;
  std::map<int, clap_posix_fd_flags_t> fds;
  bool flush_req = false, callback = false;
  int dirty = 0;
};

GuiHost* G(const clap_host_t* h) { return static_cast<GuiHost*>(h->host_data); }

const clap_host_timer_support_t kTimers = {
    [](const clap_host_t* h, uint32_t period_ms, clap_id* id) {
      const double p = std::max<uint32_t>(period_ms, 1) / 1000.0;
      *id = G(h)->next_timer++;
      G(h)->timers.push_back({*id, p, now_s() + p});
      return true;
    },
    [](const clap_host_t* h, clap_id id) {
      auto& t = G(h)->timers;
      for (auto it = t.begin(); it != t.end(); ++it)
        if (it->id == id) {
          t.erase(it);
          return true;
        }
      return false;
    }};
const clap_host_posix_fd_support_t kFds = {
    [](const clap_host_t* h, int fd, clap_posix_fd_flags_t f) { return G(h)->fds.emplace(fd, f).second; },
    [](const clap_host_t* h, int fd, clap_posix_fd_flags_t f) {
      G(h)->fds[fd] = f;
      return true;
    },
    [](const clap_host_t* h, int fd) { return G(h)->fds.erase(fd) > 0; }};
const clap_host_gui_t kGuiHost = {[](const clap_host_t*) {}, [](const clap_host_t*, uint32_t, uint32_t) { return true; },
                                  [](const clap_host_t*) { return false; }, [](const clap_host_t*) { return false; },
                                  [](const clap_host_t*, bool) {}};
const clap_host_params_t kParams = {[](const clap_host_t*, clap_param_rescan_flags) {},
                                    [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
                                    [](const clap_host_t* h) { G(h)->flush_req = true; }};
const clap_host_state_t kState = {[](const clap_host_t* h) { ++G(h)->dirty; }};

const void* gui_host_ext(const clap_host_t*, const char* id) {
  if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &kTimers;
  if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT)) return &kFds;
  if (!std::strcmp(id, CLAP_EXT_GUI)) return &kGuiHost;
  if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &kParams;
  if (!std::strcmp(id, CLAP_EXT_STATE)) return &kState;
  return nullptr;
}

// The parameter events the plug-in hands the host, by name.
struct Recorder {
  const clap_plugin_t* plugin = nullptr;
  const clap_plugin_params_t* params = nullptr;
  json events = json::array();
  std::string name_of(clap_id id) const {
    clap_param_info_t info{};
    for (uint32_t i = 0; params && i < params->count(plugin); ++i)
      if (params->get_info(plugin, i, &info) && info.id == id) return info.name;
    return std::to_string(id);
  }
};

bool record(const clap_output_events_t* o, const clap_event_header_t* e) {
  auto* r = static_cast<Recorder*>(o->ctx);
  if (e->space_id != CLAP_CORE_EVENT_SPACE_ID) return true;
  if (e->type == CLAP_EVENT_PARAM_VALUE) {
    const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
    r->events.push_back({{"kind", "value"}, {"param", r->name_of(v->param_id)}, {"value", v->value}});
  } else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) {
    const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(e);
    r->events.push_back({{"kind", e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "gesture_begin" : "gesture_end"},
                         {"param", r->name_of(g->param_id)}});
  }
  return true;
}

void flush(const clap_plugin_t* p, const clap_plugin_params_t* params, Recorder& rec) {
  if (!params || !params->flush) return;
  const clap_input_events_t in{nullptr, [](const clap_input_events_t*) -> uint32_t { return 0; },
                               [](const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; }};
  const clap_output_events_t out{&rec, record};
  params->flush(p, &in, &out);
}

std::pair<double, double> pair_of(const std::string& s, char sep, const char* what) {
  const size_t at = s.find(sep);
  try {
    if (at == std::string::npos) throw std::invalid_argument(what);
    return {std::stod(s.substr(0, at)), std::stod(s.substr(at + 1))};
  } catch (const std::exception&) {
    usage_error(std::string("bad ") + what + " '" + s + "'");
  }
}

std::string file_url(const std::string& path) {
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      out.push_back(char(c));
    } else {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      out += b;
    }
  }
  return out;
}

void send_pointer(Display* d, Window w, int type, int x, int y, unsigned button, unsigned state) {
  XEvent e{};
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  if (type == MotionNotify) {
    e.xmotion = XMotionEvent{MotionNotify, 0, True, d, w, DefaultRootWindow(d), None, CurrentTime, x, y, rx, ry, state, 0, True};
    XSendEvent(d, w, False, PointerMotionMask, &e);
  } else {
    e.xbutton = XButtonEvent{type, 0, True, d, w, DefaultRootWindow(d), None, CurrentTime, x, y, rx, ry, state, button, True};
    XSendEvent(d, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
  }
  XFlush(d);
}

void dnd_message(Display* d, Window to, Window from, const char* type, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = d;
  e.xclient.window = to;
  e.xclient.message_type = XInternAtom(d, type, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(from);
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, to, False, NoEventMask, &e);
  XFlush(d);
}

bool write_screenshot(Display* d, Window w, int width, int height, const std::string& path) {
  XImage* img = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!img) return false;
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long px = XGetPixel(img, x, y);
      uint8_t* o = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      o[0] = uint8_t((px & img->red_mask) >> __builtin_ctzl(img->red_mask));
      o[1] = uint8_t((px & img->green_mask) >> __builtin_ctzl(img->green_mask));
      o[2] = uint8_t((px & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
      o[3] = 255;
    }
  XDestroyImage(img);
  return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

// One instance and its editor for the lifecycle run.
struct Life {
  GuiHost host;
  const clap_plugin_t* p = nullptr;
  const clap_plugin_gui_t* gui = nullptr;
  const clap_plugin_timer_support_t* timer = nullptr;
  const clap_plugin_posix_fd_support_t* fdsup = nullptr;
  const gui::EditorTest* test = nullptr;
  Window parent = 0;
  bool open = false;
  uint64_t frames_at_open = 0;
  uint64_t drawn() const { return test && test->frames ? test->frames(p) - frames_at_open : 0; }
};

void init_host(GuiHost& host) {
  host.clap.clap_version = CLAP_VERSION;
  host.clap.host_data = &host;
  host.clap.name = "kst-host";
  host.clap.vendor = "Kestrune";
  host.clap.url = "";
  host.clap.version = "1";
  host.clap.get_extension = gui_host_ext;
  host.clap.request_restart = [](const clap_host_t*) {};
  host.clap.request_process = [](const clap_host_t*) {};
  host.clap.request_callback = [](const clap_host_t* h) { G(h)->callback = true; };
}

// Runs the hosts' timers and fd callbacks until `done` answers true (or ten seconds pass).
template <class Done>
void pump(Display* d, std::vector<std::unique_ptr<Life>>& lives, Done done) {
  const double give_up = now_s() + 10.0;
  while (!done()) {
    if (now_s() > give_up) fail("the editors drew no frames for ten seconds");
    double next = now_s() + 0.05;
    std::vector<pollfd> pf;
    std::vector<Life*> owner;
    for (auto& l : lives) {
      for (const auto& t : l->host.timers) next = std::min(next, t.next);
      for (const auto& [fd, f] : l->host.fds) {
        pf.push_back({fd, short(f & CLAP_POSIX_FD_READ ? POLLIN : 0), 0});
        owner.push_back(l.get());
      }
    }
    pf.push_back({ConnectionNumber(d), POLLIN, 0});
    poll(pf.data(), nfds_t(pf.size()), XPending(d) ? 0 : std::max(0, int((next - now_s()) * 1000)));
    for (size_t i = 0; i + 1 < pf.size(); ++i)
      if (pf[i].revents) owner[i]->fdsup->on_fd(owner[i]->p, pf[i].fd, CLAP_POSIX_FD_READ);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
    }
    const double t = now_s();
    for (auto& l : lives) {
      for (size_t i = 0; i < l->host.timers.size(); ++i) {
        if (l->host.timers[i].next > t) continue;
        l->host.timers[i].next = t + l->host.timers[i].period;
        l->timer->on_timer(l->p, l->host.timers[i].id);
      }
      if (l->host.callback) {
        l->host.callback = false;
        l->p->on_main_thread(l->p);
      }
    }
  }
}

int gui_lifecycle(const clap_plugin_entry_t* entry, const clap_plugin_factory_t* factory, int editors, int cycles,
                  int frames, bool host_first) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) fail("cannot open the X display");
  const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, 0);
  std::vector<std::unique_ptr<Life>> lives;
  for (int k = 0; k < editors; ++k) {
    auto l = std::make_unique<Life>();
    init_host(l->host);
    l->p = factory->create_plugin(factory, &l->host.clap, desc->id);
    if (!l->p || !l->p->init(l->p)) fail("the plug-in did not start");
    l->gui = static_cast<const clap_plugin_gui_t*>(l->p->get_extension(l->p, CLAP_EXT_GUI));
    l->timer = static_cast<const clap_plugin_timer_support_t*>(l->p->get_extension(l->p, CLAP_EXT_TIMER_SUPPORT));
    l->fdsup = static_cast<const clap_plugin_posix_fd_support_t*>(l->p->get_extension(l->p, CLAP_EXT_POSIX_FD_SUPPORT));
    l->test = static_cast<const gui::EditorTest*>(l->p->get_extension(l->p, gui::kEditorTestExt));
    if (!l->gui || !l->timer || !l->fdsup || !l->test) fail("the plug-in offers no editor");
    lives.push_back(std::move(l));
  }
  auto open = [&](Life& l) {
    if (!l.gui->create(l.p, CLAP_WINDOW_API_X11, false)) fail("the plug-in made no editor");
    uint32_t w = 0, h = 0;
    l.gui->get_size(l.p, &w, &h);
    l.parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, w, h, 0, 0, 0);
    XMapWindow(d, l.parent);
    XSync(d, False);
    clap_window_t win{CLAP_WINDOW_API_X11, {}};
    win.x11 = l.parent;
    if (!l.gui->set_parent(l.p, &win)) fail("the editor did not attach to the window");
    l.gui->show(l.p);
    l.open = true;
    l.frames_at_open = l.test->frames(l.p);
  };
  auto close = [&](Life& l) {
    if (host_first) {
      XDestroyWindow(d, l.parent);
      XSync(d, False);
      // A few host ticks reach the editor after its window went, as they do in real hosts.
      const double until = now_s() + 0.05;
      pump(d, lives, [&] { return now_s() >= until; });
    }
    l.gui->hide(l.p);
    l.gui->destroy(l.p);
    if (!host_first) XDestroyWindow(d, l.parent);
    XSync(d, False);
    l.open = false;
  };
  auto all_drew = [&] {
    for (auto& l : lives)
      if (l->open && l->drawn() < uint64_t(frames)) return false;
    return true;
  };
  int opened = 0;
  for (int c = 0; c < cycles; ++c) {
    for (auto& l : lives) {
      open(*l);
      ++opened;
    }
    pump(d, lives, all_drew);
    close(*lives[0]);
    for (size_t k = 1; k < lives.size(); ++k) lives[k]->frames_at_open = lives[k]->test->frames(lives[k]->p);
    pump(d, lives, all_drew);
    for (size_t k = 1; k < lives.size(); ++k) close(*lives[k]);
  }
  for (auto& l : lives) l->p->destroy(l->p);
  lives.clear();
  entry->deinit();
  XCloseDisplay(d);
  std::cout << json({{"opened", opened}}).dump() << "\n";
  return 0;
}

}  // namespace

namespace kst_host {

int cmd_gui(const Args& args) {
  const std::string module = args.module;
  std::string png, drag, drop;
  std::optional<std::pair<double, double>> size, click;
  int frames = 30, cycles = 0, editors = 1;
  bool offscreen = false, host_first = false;
  for (const Opt& o : args.opts) {
    const std::string& a = o.name;
    if (a == "--png") png = o.value;
    else if (a == "--frames") frames = int(integer(o.value, "--frames", 1, 100000));
    else if (a == "--size") size = parse_pair(o.value, 'x', "--size", 1, 16384);
    else if (a == "--drag") drag = o.value;
    else if (a == "--click") click = parse_pair(o.value, ':', "--click", -1e6, 1e6);
    else if (a == "--drop") drop = o.value;
    else if (a == "--offscreen") offscreen = true;
    else if (a == "--cycles") cycles = int(integer(o.value, "--cycles", 1, 100000));
    else if (a == "--editors") editors = int(integer(o.value, "--editors", 1, 16));
    else if (a == "--host-closes-first") host_first = true;
  }
  if (cycles > 0 && (!png.empty() || !drag.empty() || click || !drop.empty() || offscreen))
    usage_error("--cycles takes no picture and no scripted input");
  if (png.empty() && cycles == 0) usage_error("gui wants --png OUT.png");
  std::string drag_name;
  double drag_dx = 0, drag_dy = 0;
  if (!drag.empty()) {
    const size_t b = drag.rfind(':');
    const size_t a = b == std::string::npos || b == 0 ? std::string::npos : drag.rfind(':', b - 1);
    if (a == std::string::npos) usage_error("bad --drag '" + drag + "' (NAME:DX:DY)");
    drag_name = drag.substr(0, a);
    auto d = pair_of(drag.substr(a + 1), ':', "drag");
    drag_dx = d.first;
    drag_dy = d.second;
  }

  void* lib = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) fail(std::string("cannot load ") + module + ": " + dlerror());
  auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(lib, "clap_entry"));
  if (!entry || !entry->init(module.c_str())) fail("the module's entry did not start");
  auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  if (!factory || factory->get_plugin_count(factory) == 0) fail("the module has no plug-in");

  if (cycles > 0) return gui_lifecycle(entry, factory, editors, cycles, frames, host_first);

  GuiHost host;
  init_host(host);

  const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, 0);
  const clap_plugin_t* p = factory->create_plugin(factory, &host.clap, desc->id);
  if (!p || !p->init(p)) fail("the plug-in did not start");
  auto* gui = static_cast<const clap_plugin_gui_t*>(p->get_extension(p, CLAP_EXT_GUI));
  auto* timer = static_cast<const clap_plugin_timer_support_t*>(p->get_extension(p, CLAP_EXT_TIMER_SUPPORT));
  auto* fdsup = static_cast<const clap_plugin_posix_fd_support_t*>(p->get_extension(p, CLAP_EXT_POSIX_FD_SUPPORT));
  auto* test = static_cast<const gui::EditorTest*>(p->get_extension(p, gui::kEditorTestExt));
  Recorder rec{p, static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS)), json::array()};
  if (!gui || !timer || !fdsup) fail("the plug-in offers no editor");
  if (!gui->is_api_supported(p, CLAP_WINDOW_API_X11, false) || !gui->create(p, CLAP_WINDOW_API_X11, false))
    fail("the plug-in made no editor");
  uint32_t w = 0, h = 0;
  if (size) {
    w = uint32_t(size->first);
    h = uint32_t(size->second);
    gui->adjust_size(p, &w, &h);
    gui->set_size(p, w, h);
  }
  gui->get_size(p, &w, &h);

  if (offscreen) {
    // No window: the module renders the editor's frames on surfaceless EGL into the PNG.
    if (!drag.empty() || click || !drop.empty()) usage_error("--offscreen takes no scripted input");
    const bool ok = test && test->render_png && test->render_png(p, png.c_str(), uint32_t(frames));
    gui->destroy(p);
    flush(p, rec.params, rec);
    p->destroy(p);
    entry->deinit();
    if (!ok) fail("cannot render the editor into " + png);
    std::cout << json({{"size", {w, h}}, {"events", rec.events}}).dump() << "\n";
    return 0;
  }

  Display* d = XOpenDisplay(nullptr);
  if (!d) fail("cannot open the X display");
  Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, w, h, 0, 0, 0);
  XSelectInput(d, parent, StructureNotifyMask);
  XMapWindow(d, parent);
  XSync(d, False);
  clap_window_t win{CLAP_WINDOW_API_X11, {}};
  win.x11 = parent;
  if (!gui->set_parent(p, &win)) fail("the editor did not attach to the window");
  gui->show(p);
  XSync(d, False);
  Window child = 0;
  {
    Window root, par, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, parent, &root, &par, &kids, &n) && n > 0) child = kids[n - 1];
    if (kids) XFree(kids);
  }
  const Atom a_selection = XInternAtom(d, "XdndSelection", False);
  const Atom a_uri = XInternAtom(d, "text/uri-list", False);

  std::optional<std::pair<int, int>> press_at;
  int ticks = 0;
  auto scripted = [&](int tick) {
    if (!child) return;
    if (click && tick == 5) send_pointer(d, child, ButtonPress, int(click->first), int(click->second), Button1, 0);
    if (click && tick == 6) send_pointer(d, child, ButtonRelease, int(click->first), int(click->second), Button1, Button1Mask);
    if (!drag_name.empty()) {
      if (tick == 5) {
        double r[4];
        if (drag_name.find(',') != std::string::npos) {
          auto xy = pair_of(drag_name, ',', "point");
          press_at = {int(xy.first), int(xy.second)};
        } else if (test && test->widget_rect(p, drag_name.c_str(), r)) {
          press_at = {int(r[0] + r[2] / 2), int(r[1] + r[3] / 2)};
        } else {
          fail("no control is bound to '" + drag_name + "'");
        }
        send_pointer(d, child, MotionNotify, press_at->first, press_at->second, 0, 0);
        send_pointer(d, child, ButtonPress, press_at->first, press_at->second, Button1, 0);
      } else if (press_at && tick > 5 && tick <= 15) {
        const double k = (tick - 5) / 10.0;
        send_pointer(d, child, MotionNotify, press_at->first + int(drag_dx * k), press_at->second + int(drag_dy * k), 0,
                     Button1Mask);
      } else if (press_at && tick == 16) {
        send_pointer(d, child, ButtonRelease, press_at->first + int(drag_dx), press_at->second + int(drag_dy), Button1,
                     Button1Mask);
      }
    }
    if (!drop.empty() && tick == 3) {
      XSetSelectionOwner(d, a_selection, parent, CurrentTime);
      dnd_message(d, child, parent, "XdndEnter", 5L << 24, long(a_uri), 0, 0);
      dnd_message(d, child, parent, "XdndPosition", 0, (20L << 16) | 20L, CurrentTime,
                  long(XInternAtom(d, "XdndActionCopy", False)));
    }
    if (!drop.empty() && tick == 4) dnd_message(d, child, parent, "XdndDrop", 0, CurrentTime, 0, 0);
  };
  auto own_events = [&] {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == SelectionRequest) {
        const XSelectionRequestEvent& q = e.xselectionrequest;
        XEvent r{};
        r.xselection = XSelectionEvent{SelectionNotify, 0, True, d, q.requestor, q.selection, q.target, None, q.time};
        if (q.target == a_uri) {
          const std::string body = file_url(drop) + "\r\n";
          XChangeProperty(d, q.requestor, q.property, a_uri, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(body.data()), int(body.size()));
          r.xselection.property = q.property;
        }
        XSendEvent(d, q.requestor, False, NoEventMask, &r);
        XFlush(d);
      }
    }
  };

  // Runs until the editor has drawn the frames asked for (ticks that come early draw none).
  auto drawn = [&] { return test && test->frames ? int(test->frames(p)) : ticks; };
  while (drawn() < frames) {
    double next = now_s() + 1.0;
    for (const auto& t : host.timers) next = std::min(next, t.next);
    std::vector<pollfd> pf;
    for (const auto& [fd, f] : host.fds) pf.push_back({fd, short(f & CLAP_POSIX_FD_READ ? POLLIN : 0), 0});
    pf.push_back({ConnectionNumber(d), POLLIN, 0});
    const int wait_ms = std::max(0, int((next - now_s()) * 1000));
    poll(pf.data(), nfds_t(pf.size()), XPending(d) ? 0 : wait_ms);
    for (size_t i = 0; i + 1 < pf.size(); ++i)
      if (pf[i].revents) fdsup->on_fd(p, pf[i].fd, CLAP_POSIX_FD_READ);
    own_events();
    const double t = now_s();
    for (size_t i = 0; i < host.timers.size(); ++i) {
      if (host.timers[i].next > t) continue;
      host.timers[i].next = t + host.timers[i].period;
      scripted(ticks);
      timer->on_timer(p, host.timers[i].id);
      ++ticks;
    }
    if (host.flush_req) {
      host.flush_req = false;
      flush(p, rec.params, rec);
    }
    if (host.callback) {
      host.callback = false;
      p->on_main_thread(p);
    }
    if (host.timers.empty()) fail("the editor started no timer");
  }
  XSync(d, False);
  own_events();
  const bool shot = write_screenshot(d, parent, int(w), int(h), png);
  json dropped = nullptr;
  if (!drop.empty() && test && test->pending_drop) {
    std::vector<char> buf(1 << 16);
    if (test->pending_drop(p, buf.data(), uint32_t(buf.size()))) dropped = std::string(buf.data());
  }
  gui->hide(p);
  gui->destroy(p);
  flush(p, rec.params, rec);  // what closing the editor sent (open gestures end there)
  p->destroy(p);
  entry->deinit();
  XDestroyWindow(d, parent);
  XCloseDisplay(d);
  if (!shot) fail("cannot write " + png);
  json out = {{"size", {w, h}}, {"events", rec.events}};
  if (!drop.empty()) out["drop"] = dropped;  // the pending drop the editor held at the end
  std::cout << out.dump() << "\n";
  return 0;
}

}  // namespace kst_host
