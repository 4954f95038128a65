// kst-host gui: opens the plug-in's editor in a real X11 window through the GUI extension, drives
// it with the host's timer and fd callbacks, performs scripted input, takes a screenshot of the
// window and prints the editor size and, in order, every parameter and MIDI event the plug-in
// sent and every click and drop the host made.
//   kst-host gui MODULE --png OUT.png [--frames N] [--size WxH] [--set NAME=VALUE]...
//                [--note KEY[:VEL]@S[:DUR]]... [--in IN.wav] [--state-in FILE] [--state-out FILE]
//                [[--with MODS] --click X:Y | --click-id ID | --right-click X:Y | --double-click X:Y | --drag NAME:DX:DY |
//                 --wheel X:Y:N | --key KEYSYM | --drop PATH]... [--offscreen]
// The state and the values are the instance's before the first frame; --state-out saves it after
// the last. While the editor is open the instance processes a block of 1/60 s per frame drawn
// (silence, or the next block of --in, which must be at the instance's 48000 Hz), the editor's
// clock moves 1/60 s per frame whatever the wall clock does, and the notes go out in the block of
// the frame their time falls into. The clicks, drags and drops run one after another from the
// fifth tick on in the order given: a click presses and releases (--click-id at the centre of
// the widget with that test id, from the editor's test extension); a drag presses on the control bound to NAME (or, when NAME is "X,Y",
// at that point), moves over ten frames and releases after them, so a run with few frames
// destroys the editor while the drag is still open; a double-click presses and releases twice; a
// wheel moves to its point and turns the wheel; a key presses and releases one key; --with holds
// modifiers (in the events' state) through the action after it; a drop offers one file and
// records what the editor holds afterwards. With a drop the output also names the pending drop the editor held
// at the end ("drop"). --offscreen opens no window: the module renders the frames offscreen
// (the demo's panel picture), with the instance activated but no audio running.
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

#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "tools/kst-host/host.h"
#include "tools/kst-host/options.h"

namespace {

using nlohmann::json;

using kst_host::fail;
using kst_host::usage_error;
using kst_host::deinit_module;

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
  uint64_t block_start = 0;  // the audio frame the block being processed starts at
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
  } else if (e->type == CLAP_EVENT_MIDI) {
    const auto* m = reinterpret_cast<const clap_event_midi_t*>(e);
    r->events.push_back({{"kind", "midi"}, {"frame", r->block_start + e->time}, {"bytes", {m->data[0], m->data[1], m->data[2]}}});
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
  // Synced, not only flushed: once the server has answered, the event waits on the editor's
  // connection, so the editor reads it before the frame after this tick however loaded the
  // machine is (a flushed event could arrive a frame late and share a frame with the next one).
  XSync(d, False);
}

void send_key(Display* d, Window w, bool down, const std::string& keysym, unsigned state) {
  XEvent e{};
  e.xkey = XKeyEvent{down ? KeyPress : KeyRelease, 0, True, d, w, DefaultRootWindow(d), None, CurrentTime, 0, 0, 0, 0,
                     state, XKeysymToKeycode(d, XStringToKeysym(keysym.c_str())), True};
  XSendEvent(d, w, False, down ? KeyPressMask : KeyReleaseMask, &e);
  XSync(d, False);  // as for the pointer: delivered before the next frame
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
  deinit_module(entry);
  XCloseDisplay(d);
  std::cout << json({{"opened", opened}}).dump() << "\n";
  return 0;
}

}  // namespace

namespace kst_host {

namespace {

// One scripted input, run in the order the options were given.
struct Action {
  enum Kind { Click, ClickId, RightClick, DoubleClick, Drag, Wheel, Key, Drop } kind = Click;
  double x = 0, y = 0;   // Click, DoubleClick, Wheel: the point
  std::string text;      // ClickId: the test id; Drag: the control name or "X,Y"; Key: the keysym; Drop: the path
  double dx = 0, dy = 0; // Drag
  int notches = 0;       // Wheel
  unsigned mods = 0;     // the X modifier mask held through the action (--with)
  // Ticks from its start to the next action's: a press and a release; two of them; a press, ten
  // moves and a release; a move and the notches; a key press and release; the drop's messages
  // and the selection transfer the editor asks for after them.
  int span() const { return kind == Drag ? 14 : kind == Drop || kind == DoubleClick ? 6 : 4; }
};

// An action at the point "X:Y".
Action point_action(Action::Kind kind, const std::string& v, const char* what) {
  const auto xy = parse_pair(v, ':', what, -1e6, 1e6);
  Action c;
  c.kind = kind;
  c.x = xy.first;
  c.y = xy.second;
  return c;
}

// --with MODS: ctrl, alt and shift joined by '+'.
unsigned parse_mods(const std::string& v) {
  unsigned m = 0;
  size_t at = 0;
  while (at <= v.size()) {
    size_t plus = v.find('+', at);
    if (plus == std::string::npos) plus = v.size();
    const std::string name = v.substr(at, plus - at);
    if (name == "ctrl") m |= ControlMask;
    else if (name == "alt") m |= Mod1Mask;
    else if (name == "shift") m |= ShiftMask;
    else usage_error("bad --with '" + v + "' (ctrl, alt and shift joined by +)");
    at = plus + 1;
  }
  return m;
}

Action drag_action(const std::string& v) {
  const size_t b = v.rfind(':');
  const size_t a = b == std::string::npos || b == 0 ? std::string::npos : v.rfind(':', b - 1);
  if (a == std::string::npos || a == 0) usage_error("bad --drag '" + v + "' (NAME:DX:DY)");
  Action act;
  act.kind = Action::Drag;
  act.text = v.substr(0, a);
  const auto d = parse_pair(v.substr(a + 1), ':', "--drag", -1e6, 1e6);
  act.dx = d.first;
  act.dy = d.second;
  return act;
}

}  // namespace

int cmd_gui(const Args& args) {
  const std::string module = args.module;
  std::string png, state_in, state_out, in_path;
  std::optional<std::pair<double, double>> size;
  std::vector<Action> actions;
  std::vector<SetOpt> sets;
  std::vector<NoteOpt> notes;
  int frames = 30, cycles = 0, editors = 1;
  std::string layout;  // --layout: where the last frame's control rectangles and text boxes go
  unsigned pending_mods = 0;  // --with: the modifiers of the next action
  bool offscreen = false, host_first = false;
  for (const Opt& o : args.opts) {
    const std::string& a = o.name;
    const size_t actions_before = actions.size();
    if (a == "--png") png = o.value;
    else if (a == "--layout") layout = o.value;
    else if (a == "--frames") frames = int(integer(o.value, "--frames", 1, 100000));
    else if (a == "--size") size = parse_pair(o.value, 'x', "--size", 1, 16384);
    else if (a == "--drag") actions.push_back(drag_action(o.value));
    else if (a == "--with") pending_mods = parse_mods(o.value);
    else if (a == "--double-click") actions.push_back(point_action(Action::DoubleClick, o.value, "--double-click"));
    else if (a == "--wheel") {
      const size_t b = o.value.rfind(':');
      if (b == std::string::npos || b == 0) usage_error("bad --wheel '" + o.value + "' (X:Y:N)");
      Action c = point_action(Action::Wheel, o.value.substr(0, b), "--wheel");
      c.notches = int(integer(o.value.substr(b + 1), "--wheel notches", -100, 100));
      actions.push_back(c);
    } else if (a == "--key") {
      if (XStringToKeysym(o.value.c_str()) == NoSymbol) usage_error("--key '" + o.value + "' names no X keysym");
      Action c;
      c.kind = Action::Key;
      c.text = o.value;
      actions.push_back(c);
    }
    else if (a == "--click") actions.push_back(point_action(Action::Click, o.value, "--click"));
    else if (a == "--right-click") actions.push_back(point_action(Action::RightClick, o.value, "--right-click"));
    else if (a == "--click-id") {
      if (o.value.empty()) usage_error("--click-id wants a test id");
      Action c;
      c.kind = Action::ClickId;
      c.text = o.value;
      actions.push_back(c);
    } else if (a == "--drop") {
      Action c;
      c.kind = Action::Drop;
      c.text = o.value;
      actions.push_back(c);
    }
    else if (a == "--set") sets.push_back(parse_set(o.value, false));
    else if (a == "--note") notes.push_back(parse_note(o.value));
    else if (a == "--state-in") state_in = o.value;
    else if (a == "--in") in_path = o.value;
    else if (a == "--state-out") state_out = o.value;
    else if (a == "--offscreen") offscreen = true;
    else if (a == "--cycles") cycles = int(integer(o.value, "--cycles", 1, 100000));
    else if (a == "--editors") editors = int(integer(o.value, "--editors", 1, 16));
    else if (a == "--host-closes-first") host_first = true;
    if (actions.size() > actions_before) {
      actions.back().mods = pending_mods;
      pending_mods = 0;
    }
  }
  if (pending_mods) usage_error("--with wants a gui action after it");
  const bool scripted_input = !actions.empty() || !notes.empty() || !in_path.empty();
  if (cycles > 0 && (!png.empty() || scripted_input || offscreen || !sets.empty() || !state_in.empty() || !state_out.empty()))
    usage_error("--cycles takes no picture, no state and no scripted input");
  if (png.empty() && cycles == 0) usage_error("gui wants --png OUT.png");
  if (offscreen && scripted_input) usage_error("--offscreen takes no scripted input");

  void* lib = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) fail(std::string("cannot load ") + module + ": " + dlerror());
  auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(lib, "clap_entry"));
  if (!entry || !entry->init(module.c_str())) fail("the module's entry did not start");
  module_started(entry);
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
  // The state and the values the instance holds before the first frame.
  if (!state_in.empty()) load_state_file(p, state_in);
  flush_values(p, sets, nullptr);
  auto finish = [&] {
    flush(p, rec.params, rec);  // what closing the editor sent (open gestures end there)
    if (!state_out.empty()) write_file(state_out, save_state(p));
    p->destroy(p);
    deinit_module(entry);
  };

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
  if (!layout.empty()) {
    if (!test || !test->record_texts || !test->layout_json) fail("the editor cannot report its layout");
    test->record_texts(p, true);
  }
  // The layout of the last frame drawn, written before the editor closes.
  auto write_layout = [&] {
    if (layout.empty()) return;
    std::vector<char> buf(test->layout_json(p, nullptr, 0));
    if (buf.empty()) fail("the editor reported no layout");
    test->layout_json(p, buf.data(), uint32_t(buf.size()));
    write_file(layout, std::string(buf.data()) + "\n");
  };

  if (offscreen) {
    // No window: the module renders the editor's frames on surfaceless EGL into the PNG. The
    // instance is activated (no audio runs), so that a device that loads in the background (an
    // instrument) has started its load when the frames are drawn.
    const bool active = p->activate(p, 48000.0, 1, 800);
    const bool ok = test && test->render_png && test->render_png(p, png.c_str(), uint32_t(frames));
    if (active) p->deactivate(p);
    if (ok) write_layout();
    gui->destroy(p);
    finish();
    if (!ok) fail("cannot render the editor into " + png);
    std::cout << json({{"size", {w, h}}, {"events", rec.events}}).dump() << "\n";
    return 0;
  }

  // The editor's frames are 1/60 s apart on its clock, as they are in the audio below, so that
  // the scripted gestures (two clicks making a double click) do not hang on the machine's load.
  if (test && test->fixed_clock) test->fixed_clock(p, 1.0 / 60.0);

  // The instance runs while its editor is open, as in a DAW: a block of 1/60 s of the input (or
  // silence) for every frame the editor draws, with the notes that fall into it.
  constexpr double kRate = 48000.0;
  constexpr uint32_t kBlock = 800;  // kRate / 60
  AudioThread audio;
  if (!p->activate(p, kRate, 1, kBlock)) fail("activate answered false");
  audio.run([&] { p->start_processing(p); });
  struct TimedNote {
    uint64_t frame;
    bool on;
    int key;
    double velocity;
  };
  std::vector<TimedNote> timed;
  for (const NoteOpt& n : notes) {
    const uint64_t at = uint64_t(std::llround(n.at * kRate));
    timed.push_back({at, true, n.key, n.velocity});
    if (n.duration) timed.push_back({at + uint64_t(std::llround(*n.duration * kRate)), false, n.key, 0.0});
  }
  std::stable_sort(timed.begin(), timed.end(), [](const TimedNote& a, const TimedNote& b) { return a.frame < b.frame; });
  size_t next_note = 0;
  uint64_t audio_pos = 0;
  Source input = in_path.empty() ? Source() : Source(in_path);
  if (input.is_file() && input.rate() != int(kRate))
    fail(in_path + " is at " + std::to_string(input.rate()) + " Hz, the editor's instance at 48000 Hz");
  std::vector<float> in_l(kBlock), in_r(kBlock), out_l(kBlock), out_r(kBlock);
  const clap_output_events_t out_ev{&rec, record};
  EventList ev;
  auto process_block = [&] {
    ev.clear();
    for (; next_note < timed.size() && timed[next_note].frame < audio_pos + kBlock; ++next_note) {
      const TimedNote& t = timed[next_note];
      ev.add_note(uint32_t(t.frame > audio_pos ? t.frame - audio_pos : 0), t.on, t.key, t.velocity);
    }
    input.read(in_l.data(), in_r.data(), kBlock);  // silence without a file and past its end
    float* ins[2] = {in_l.data(), in_r.data()};
    float* outs[2] = {out_l.data(), out_r.data()};
    clap_audio_buffer_t ib{ins, nullptr, 2, 0, 0};
    clap_audio_buffer_t ob{outs, nullptr, 2, 0, 0};
    clap_process_t pr{};
    pr.steady_time = int64_t(audio_pos);
    pr.frames_count = kBlock;
    pr.audio_inputs = &ib;
    pr.audio_outputs = &ob;
    pr.audio_inputs_count = 1;
    pr.audio_outputs_count = 1;
    pr.in_events = &ev.in;
    pr.out_events = &out_ev;
    rec.block_start = audio_pos;
    audio.run([&] { p->process(p, &pr); });
    audio_pos += kBlock;
  };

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

  // The actions follow one another from tick 5, each over its span.
  std::vector<int> starts;
  for (int t = 5; const Action& act : actions) {
    starts.push_back(t);
    t += act.span();
  }
  std::string offered;  // the path the running drop offers through the selection
  std::optional<std::pair<int, int>> press_at;
  auto centre_of = [&](const std::string& id) -> std::optional<std::pair<int, int>> {
    double r[4];
    if (!test || !test->widget_rect(p, id.c_str(), r)) return std::nullopt;
    return std::pair<int, int>{int(r[0] + r[2] / 2), int(r[1] + r[3] / 2)};
  };
  int ticks = 0;
  auto scripted = [&](int tick) {
    if (!child) return;
    for (size_t k = 0; k < actions.size(); ++k) {
      const Action& act = actions[k];
      const int t = tick - starts[k];
      if (t < 0 || t >= act.span()) continue;
      switch (act.kind) {
        case Action::Click:
        case Action::ClickId: {
          if (t == 0) {
            if (act.kind == Action::Click) {
              press_at = {int(act.x), int(act.y)};
            } else {
              press_at = centre_of(act.text);
              if (!press_at) fail("no widget has the test id '" + act.text + "'");
            }
            json e = {{"kind", "click"}, {"x", press_at->first}, {"y", press_at->second}};
            if (act.kind == Action::ClickId) e["id"] = act.text;
            rec.events.push_back(e);
            send_pointer(d, child, MotionNotify, press_at->first, press_at->second, 0, act.mods);
            send_pointer(d, child, ButtonPress, press_at->first, press_at->second, Button1, act.mods);
          } else if (t == 1) {
            send_pointer(d, child, ButtonRelease, press_at->first, press_at->second, Button1, act.mods | Button1Mask);
          }
          break;
        }
        case Action::RightClick: {
          const int x = int(act.x), y = int(act.y);
          if (t == 0) {
            rec.events.push_back({{"kind", "right_click"}, {"x", x}, {"y", y}});
            send_pointer(d, child, MotionNotify, x, y, 0, act.mods);
            send_pointer(d, child, ButtonPress, x, y, Button3, act.mods);
          } else if (t == 1) {
            send_pointer(d, child, ButtonRelease, x, y, Button3, act.mods | Button3Mask);
          }
          break;
        }
        case Action::DoubleClick: {
          const int x = int(act.x), y = int(act.y);
          if (t == 0) {
            rec.events.push_back({{"kind", "double_click"}, {"x", x}, {"y", y}});
            send_pointer(d, child, MotionNotify, x, y, 0, act.mods);
          }
          if (t == 0 || t == 2) send_pointer(d, child, ButtonPress, x, y, Button1, act.mods);
          if (t == 1 || t == 3) send_pointer(d, child, ButtonRelease, x, y, Button1, act.mods | Button1Mask);
          break;
        }
        case Action::Wheel: {
          const int x = int(act.x), y = int(act.y);
          if (t == 0) {
            rec.events.push_back({{"kind", "wheel"}, {"x", x}, {"y", y}, {"notches", act.notches}});
            send_pointer(d, child, MotionNotify, x, y, 0, act.mods);
          } else if (t == 1) {
            const unsigned button = act.notches > 0 ? Button4 : Button5;
            for (int n = 0; n < std::abs(act.notches); ++n) {
              send_pointer(d, child, ButtonPress, x, y, button, act.mods);
              send_pointer(d, child, ButtonRelease, x, y, button, act.mods);
            }
          }
          break;
        }
        case Action::Key: {
          if (t == 0) rec.events.push_back({{"kind", "key"}, {"key", act.text}});
          if (t == 0 || t == 1) send_key(d, child, t == 0, act.text, act.mods);
          break;
        }
        case Action::Drag: {
          if (t == 0) {
            if (act.text.find(',') != std::string::npos) {
              const auto xy = parse_pair(act.text, ',', "--drag point", -1e6, 1e6);
              press_at = {int(xy.first), int(xy.second)};
            } else {
              press_at = centre_of(act.text);
              if (!press_at) fail("no control is bound to '" + act.text + "'");
            }
            send_pointer(d, child, MotionNotify, press_at->first, press_at->second, 0, act.mods);
            send_pointer(d, child, ButtonPress, press_at->first, press_at->second, Button1, act.mods);
          } else if (t <= 10) {
            const double f = t / 10.0;
            send_pointer(d, child, MotionNotify, press_at->first + int(act.dx * f), press_at->second + int(act.dy * f), 0,
                         act.mods | Button1Mask);
          } else if (t == 11) {
            send_pointer(d, child, ButtonRelease, press_at->first + int(act.dx), press_at->second + int(act.dy), Button1,
                         act.mods | Button1Mask);
          }
          break;
        }
        case Action::Drop: {
          if (t == 0) {
            offered = act.text;
            XSetSelectionOwner(d, a_selection, parent, CurrentTime);
            dnd_message(d, child, parent, "XdndEnter", 5L << 24, long(a_uri), 0, 0);
            dnd_message(d, child, parent, "XdndPosition", 0, (20L << 16) | 20L, CurrentTime,
                        long(XInternAtom(d, "XdndActionCopy", False)));
          } else if (t == 1) {
            dnd_message(d, child, parent, "XdndDrop", 0, CurrentTime, 0, 0);
          } else if (t == act.span() - 1) {
            // What the editor holds once the transfer is done.
            json pending = nullptr;
            std::vector<char> buf(1 << 16);
            if (test && test->pending_drop && test->pending_drop(p, buf.data(), uint32_t(buf.size())))
              pending = std::string(buf.data());
            rec.events.push_back({{"kind", "drop"}, {"path", act.text}, {"pending", pending}});
          }
          break;
        }
      }
    }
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
          const std::string body = file_url(offered) + "\r\n";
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
    // The audio keeps up with the frames drawn; its output events are the editor's edits.
    while (audio_pos < uint64_t(drawn()) * kBlock) process_block();
    if (host.flush_req) {
      host.flush_req = false;
      audio.run([&] { flush(p, rec.params, rec); });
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
  write_layout();
  json dropped = nullptr;
  const bool any_drop = std::any_of(actions.begin(), actions.end(), [](const Action& a) { return a.kind == Action::Drop; });
  if (any_drop && test && test->pending_drop) {
    std::vector<char> buf(1 << 16);
    if (test->pending_drop(p, buf.data(), uint32_t(buf.size()))) dropped = std::string(buf.data());
  }
  gui->hide(p);
  gui->destroy(p);
  audio.run([&] { p->stop_processing(p); });
  p->deactivate(p);
  finish();
  XDestroyWindow(d, parent);
  XCloseDisplay(d);
  if (!shot) fail("cannot write " + png);
  json out = {{"size", {w, h}}, {"events", rec.events}};
  if (any_drop) out["drop"] = dropped;  // the pending drop the editor held at the end
  std::cout << out.dump() << "\n";
  return 0;
}

}  // namespace kst_host
