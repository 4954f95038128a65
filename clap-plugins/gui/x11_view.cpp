#include "clap-plugins/gui/x11_view.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <GL/glx.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "clap-plugins/gui/button_latch.h"
#include "engine/util/utf8.h"
#include "panels/theme/palette.h"
#include "panels/ui/gl_textures.h"

namespace gui::editor {

namespace {

// A file:// URL of a text/uri-list line as a local path (percent-decoded), or none.
std::optional<std::string> file_path(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return std::nullopt;
  constexpr std::string_view kScheme = "file://";
  if (line.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  line.remove_prefix(kScheme.size());
  const size_t slash = line.find('/');  // skip an authority ("localhost")
  if (slash == std::string_view::npos) return std::nullopt;
  line.remove_prefix(slash);
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (line[i] == '%' && i + 2 < line.size() + 0 && hex(line[i + 1]) >= 0 && hex(line[i + 2]) >= 0) {
      out.push_back(char(hex(line[i + 1]) * 16 + hex(line[i + 2])));
      i += 2;
    } else {
      out.push_back(line[i]);
    }
  }
  return utf8::lossy_utf8(out);
}

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);

}  // namespace

// Xlib has one error handler per process, and the host owns it: Xlib's default one ends the
// process. While the editor's own requests run, a trap holds the handler instead, and every trap
// ends with a round trip, so no error of the editor's connection is left to arrive under the
// host's handler later (a window the host destroyed with its own makes the editor's teardown fail
// that way). A trap first drains what earlier requests left, so an old error is never blamed on
// a new request; it counts only errors of its own connection from its own requests on, and hands
// errors of any other connection (the host's own) to the handler that was there before.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* d) : dpy_(d), outer_(g_trap) {
    prev_ = XSetErrorHandler(handle);
    g_trap = this;
    XSync(dpy_, False);  // earlier errors arrive now, before `first_`: dropped
    first_ = NextRequest(dpy_);
  }
  ~ErrorTrap() {
    XSync(dpy_, False);
    g_trap = outer_;
    XSetErrorHandler(prev_);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Whether a request since the trap began failed (after a round trip that brings its error).
  bool failed() {
    XSync(dpy_, False);
    return failed_;
  }

 private:
  static int handle(Display* d, XErrorEvent* e) {
    ErrorTrap* t = g_trap;
    if (!t) return 0;
    if (d == t->dpy_) {
      if (e->serial >= t->first_) t->failed_ = true;
      return 0;
    }
    while (t->outer_) t = t->outer_;  // the handler from before the outermost trap
    return t->prev_ && t->prev_ != handle ? t->prev_(d, e) : 0;
  }

  static inline ErrorTrap* g_trap = nullptr;  // the innermost trap (X runs on the main thread)
  Display* dpy_;
  ErrorTrap* outer_;
  XErrorHandler prev_ = nullptr;
  unsigned long first_ = ~0ul;
  bool failed_ = false;
};

// One X connection for every editor view of the process, opened on first use and kept open:
// closing it unloads Mesa's GL driver while the driver still holds memory. Events of every view
// come through it and are handed to the view that owns their window.
struct Connection {
  Display* dpy = nullptr;
  std::map<Window, X11View::Impl*> views;
};
Connection& connection() {
  static Connection c{XOpenDisplay(nullptr), {}};
  return c;
}

struct X11View::Impl {
  Editor* editor = nullptr;
  Display* dpy = nullptr;
  Window parent = 0, win = 0;
  Colormap cmap = 0;
  GLXContext gl = nullptr;
  bool imgui_gl = false;
  void* font_texture = nullptr;
  uint64_t font_generation = 0;  // the shared atlas generation the texture was uploaded from
  std::unique_ptr<ui::GlTextures> textures;  // the panels' pictures, in this view's context
  Cursor cursors[6] = {};
  ui::Cursor shown = ui::Cursor::Default;
  ViewInput in;
  ButtonLatch primary, secondary;  // `in.primary` and `in.secondary` hold their newest states
  ui::Vec2 drawn_size;
  // XDND
  Atom a_aware, a_enter, a_position, a_status, a_leave, a_drop, a_finished, a_selection, a_uri_list,
      a_action_copy, a_type_list, a_drop_prop;
  Window dnd_source = 0;
  bool dnd_uri = false;
  ui::Vec2 dnd_pos;
  double last_click = -1;

  bool gone = false;  // the window was destroyed (with the host's window)

  ~Impl() {
    if (dpy) {
      ErrorTrap trap(dpy);
      // A window the host destroyed with its own is gone; its context is then made current on
      // nothing, so that the renderer's clean-up cannot reach another view's context.
      if (win && !gone) {
        XWindowAttributes wa;
        gone = !XGetWindowAttributes(dpy, win, &wa) || trap.failed();
      }
      if (gl) {
        if (gone || !glXMakeCurrent(dpy, win, gl)) glXMakeCurrent(dpy, None, nullptr);
        if (textures) {
          textures->context_lost();
          if (editor) editor->set_textures(nullptr);
        }
        if (imgui_gl) {
          ImGuiContext* prev = ImGui::GetCurrentContext();
          ImGui::SetCurrentContext(editor->context());
          ImGui_ImplOpenGL3_Shutdown();
          ImGui::SetCurrentContext(prev);
        }
        glXMakeCurrent(dpy, None, nullptr);
        glXDestroyContext(dpy, gl);
      }
      for (Cursor c : cursors)
        if (c) XFreeCursor(dpy, c);
      if (win) {
        connection().views.erase(win);
        if (!gone) XDestroyWindow(dpy, win);
      }
      if (cmap) XFreeColormap(dpy, cmap);
    }
  }

  ui::Vec2 pt(int x, int y) const {
    const float k = editor->scale();
    return {float(x) / k, float(y) / k};
  }
  static unsigned px(float points, float scale) { return unsigned(std::max(1.0f, std::round(points * scale))); }

  void key(KeySym sym, bool down) {
    auto set = [&](Key k) { in.keys[size_t(k)] = down; };
    switch (sym) {
      case XK_Tab: case XK_ISO_Left_Tab: set(Key::Tab); break;  // Shift+Tab is the latter
      case XK_Left: set(Key::Left); break;
      case XK_Right: set(Key::Right); break;
      case XK_Up: set(Key::Up); break;
      case XK_Down: set(Key::Down); break;
      case XK_Page_Up: set(Key::PageUp); break;
      case XK_Page_Down: set(Key::PageDown); break;
      case XK_Home: set(Key::Home); break;
      case XK_End: set(Key::End); break;
      case XK_Delete: case XK_KP_Delete: set(Key::Delete); break;
      case XK_BackSpace: set(Key::Backspace); break;
      case XK_Return: case XK_KP_Enter: set(Key::Enter); break;
      case XK_Escape: set(Key::Escape); break;
      case XK_space: set(Key::Space); break;
      default: break;
    }
  }

  void modifiers(unsigned state) {
    in.shift = state & ShiftMask;
    in.ctrl = state & ControlMask;
    in.alt = state & Mod1Mask;
  }

  void client_message(const XClientMessageEvent& m) {
    if (m.message_type == a_enter) {
      dnd_source = Window(m.data.l[0]);
      dnd_uri = false;
      if (m.data.l[1] & 1) {  // more than three types: read XdndTypeList
        Atom type;
        int format;
        unsigned long n = 0, rest = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, dnd_source, a_type_list, 0, 1024, False, XA_ATOM, &type, &format, &n, &rest, &data) ==
                Success && data) {
          const Atom* atoms = reinterpret_cast<const Atom*>(data);
          for (unsigned long i = 0; i < n; ++i) dnd_uri |= atoms[i] == a_uri_list;
          XFree(data);
        }
      } else {
        for (int i = 2; i < 5; ++i) dnd_uri |= Atom(m.data.l[i]) == a_uri_list;
      }
    } else if (m.message_type == a_position) {
      int x = 0, y = 0;
      Window child;
      XTranslateCoordinates(dpy, DefaultRootWindow(dpy), win, int(m.data.l[2] >> 16), int(m.data.l[2] & 0xffff), &x, &y,
                            &child);
      dnd_pos = pt(x, y);
      in.hovering_files = dnd_uri;
      in.pointer = dnd_pos;
      XEvent r{};
      r.xclient.type = ClientMessage;
      r.xclient.display = dpy;
      r.xclient.window = Window(m.data.l[0]);
      r.xclient.message_type = a_status;
      r.xclient.format = 32;
      r.xclient.data.l[0] = long(win);
      r.xclient.data.l[1] = dnd_uri ? 1 : 0;
      r.xclient.data.l[4] = dnd_uri ? long(a_action_copy) : 0;
      XSendEvent(dpy, Window(m.data.l[0]), False, NoEventMask, &r);
    } else if (m.message_type == a_leave) {
      in.hovering_files = false;
      dnd_source = 0;
    } else if (m.message_type == a_drop) {
      in.hovering_files = false;
      if (dnd_uri) {
        XConvertSelection(dpy, a_selection, a_uri_list, a_drop_prop, win, Time(m.data.l[2]));
      } else {
        finish(false);
      }
    }
  }

  void finish(bool accepted) {
    if (!dnd_source) return;
    XEvent r{};
    r.xclient.type = ClientMessage;
    r.xclient.display = dpy;
    r.xclient.window = dnd_source;
    r.xclient.message_type = a_finished;
    r.xclient.format = 32;
    r.xclient.data.l[0] = long(win);
    r.xclient.data.l[1] = accepted ? 1 : 0;
    r.xclient.data.l[2] = accepted ? long(a_action_copy) : 0;
    XSendEvent(dpy, dnd_source, False, NoEventMask, &r);
    dnd_source = 0;
  }

  void selection(const XSelectionEvent& s) {
    if (s.property == None) {
      finish(false);
      return;
    }
    Atom type;
    int format;
    unsigned long n = 0, rest = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> paths;
    if (XGetWindowProperty(dpy, win, s.property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n, &rest, &data) ==
            Success && data) {
      std::string_view text(reinterpret_cast<const char*>(data), n);
      size_t at = 0;
      while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) nl = text.size();
        if (auto p = file_path(text.substr(at, nl - at))) paths.push_back(std::move(*p));
        at = nl + 1;
      }
      XFree(data);
    }
    if (!paths.empty()) editor->host().set_drop(std::move(paths), dnd_pos);
    finish(true);
  }

  static bool latch(ButtonLatch& b, bool down) {
    b.set(down);
    return b.latest();
  }

  void event(XEvent& e) {
    switch (e.type) {
      case MotionNotify:
        in.pointer = pt(e.xmotion.x, e.xmotion.y);
        primary.moved();
        secondary.moved();
        modifiers(e.xmotion.state);
        break;
      case EnterNotify:
        in.pointer = pt(e.xcrossing.x, e.xcrossing.y);
        break;
      case LeaveNotify:
        // After the pointer leaves, its position is unknown, unless a button still holds it.
        if (!in.primary && !in.secondary) in.pointer.reset();
        break;
      case ButtonPress:
      case ButtonRelease: {
        const bool down = e.type == ButtonPress;
        in.pointer = pt(e.xbutton.x, e.xbutton.y);
        modifiers(e.xbutton.state);
        switch (e.xbutton.button) {
          case Button1: in.primary = latch(primary, down); break;
          case Button3: in.secondary = latch(secondary, down); break;
          case Button4: if (down) in.wheel.y += 1; break;
          case Button5: if (down) in.wheel.y -= 1; break;
          case 6: if (down) in.wheel.x += 1; break;
          case 7: if (down) in.wheel.x -= 1; break;
          default: break;
        }
        if (down && (e.xbutton.button == Button1 || e.xbutton.button == Button3))
          XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
        break;
      }
      case KeyPress:
      case KeyRelease: {
        char buf[32];
        KeySym sym = 0;
        const int n = XLookupString(&e.xkey, buf, sizeof buf, &sym, nullptr);
        modifiers(e.xkey.state);
        key(sym, e.type == KeyPress);
        const bool tab = sym == XK_Tab || sym == XK_ISO_Left_Tab;
        if (!editor->wants_keys() && !(tab && editor->takes_tab()) && !e.xkey.send_event) {
          // Not a key of a text field or a focused widget: the host's window gets it too (its
          // shortcuts keep working).
          XEvent copy = e;
          copy.xkey.window = parent;
          XSendEvent(dpy, parent, True, e.type == KeyPress ? KeyPressMask : KeyReleaseMask, &copy);
        }
        if (e.type == KeyPress && n > 0 && !(e.xkey.state & ControlMask)) {
          for (char32_t c : utf8::code_points(std::string_view(buf, size_t(n))))
            if (c >= 0x20 && c != 0x7f) in.text.push_back(c);
        }
        break;
      }
      case DestroyNotify:
        if (e.xdestroywindow.window == win) gone = true;
        break;
      case ClientMessage: client_message(e.xclient); break;
      case SelectionNotify: selection(e.xselection); break;
      default: break;
    }
  }
};

std::unique_ptr<X11View> X11View::attach(unsigned long parent, Editor& editor, std::string& error) {
  std::unique_ptr<X11View> v(new X11View());
  v->impl_ = std::make_unique<Impl>();
  Impl& m = *v->impl_;
  m.editor = &editor;
  m.parent = Window(parent);
  m.dpy = connection().dpy;
  if (!m.dpy) {
    error = "cannot open the X display";
    return nullptr;
  }
  ErrorTrap trap(m.dpy);
  XWindowAttributes pa;
  if (!parent || !XGetWindowAttributes(m.dpy, m.parent, &pa) || trap.failed()) {
    error = "the host's window is not a window";
    return nullptr;
  }
  const int fb_attr[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                         GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DOUBLEBUFFER, True, None};
  int n = 0;
  GLXFBConfig* fbs = glXChooseFBConfig(m.dpy, DefaultScreen(m.dpy), fb_attr, &n);
  if (!fbs || n == 0) {
    error = "no GLX frame buffer configuration";
    return nullptr;
  }
  GLXFBConfig fb = fbs[0];
  XFree(fbs);
  XVisualInfo* vi = glXGetVisualFromFBConfig(m.dpy, fb);
  if (!vi) {
    error = "no visual for the GLX configuration";
    return nullptr;
  }
  m.cmap = XCreateColormap(m.dpy, m.parent, vi->visual, AllocNone);
  XSetWindowAttributes wa{};
  wa.colormap = m.cmap;
  wa.background_pixel = palette::kBackground.rgb24();
  wa.border_pixel = 0;
  wa.event_mask = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask |
                  KeyPressMask | KeyReleaseMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask;
  const ui::Vec2 s = editor.size();
  m.win = XCreateWindow(m.dpy, m.parent, 0, 0, Impl::px(s.x, editor.scale()), Impl::px(s.y, editor.scale()), 0, vi->depth, InputOutput, vi->visual,
                        CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &wa);
  XFree(vi);
  if (!m.win || trap.failed()) {
    m.win = 0;
    error = "cannot create the child window";
    return nullptr;
  }
  auto create = reinterpret_cast<CreateContextAttribs>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  const int ctx_attr[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 3,
                          GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
  if (create) m.gl = create(m.dpy, fb, nullptr, True, ctx_attr);
  XSync(m.dpy, False);
  if (!m.gl || !glXMakeCurrent(m.dpy, m.win, m.gl)) {
    error = "no OpenGL 3.3 core context";
    return nullptr;
  }
  // The host's XDND source talks to this window directly.
  m.a_aware = XInternAtom(m.dpy, "XdndAware", False);
  m.a_enter = XInternAtom(m.dpy, "XdndEnter", False);
  m.a_position = XInternAtom(m.dpy, "XdndPosition", False);
  m.a_status = XInternAtom(m.dpy, "XdndStatus", False);
  m.a_leave = XInternAtom(m.dpy, "XdndLeave", False);
  m.a_drop = XInternAtom(m.dpy, "XdndDrop", False);
  m.a_finished = XInternAtom(m.dpy, "XdndFinished", False);
  m.a_selection = XInternAtom(m.dpy, "XdndSelection", False);
  m.a_uri_list = XInternAtom(m.dpy, "text/uri-list", False);
  m.a_action_copy = XInternAtom(m.dpy, "XdndActionCopy", False);
  m.a_type_list = XInternAtom(m.dpy, "XdndTypeList", False);
  m.a_drop_prop = XInternAtom(m.dpy, "KESTRUNE_DROP", False);
  const long version = 5;
  XChangeProperty(m.dpy, m.win, m.a_aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
  const unsigned shapes[6] = {XC_left_ptr, XC_hand2, XC_hand1, XC_fleur, XC_sb_h_double_arrow, XC_sb_v_double_arrow};
  for (int i = 0; i < 6; ++i) m.cursors[i] = XCreateFontCursor(m.dpy, shapes[i]);
  XDefineCursor(m.dpy, m.win, m.cursors[0]);
  XMapWindow(m.dpy, m.win);
  XFlush(m.dpy);
  connection().views[m.win] = &m;

  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(editor.context());
  m.font_generation = editor.apply_fonts();
  m.imgui_gl = ImGui_ImplOpenGL3_Init("#version 330");
  if (m.imgui_gl) ImGui_ImplOpenGL3_NewFrame();  // uploads the font atlas now
  m.font_texture = ImGui::GetIO().Fonts->TexID;
  ImGui::SetCurrentContext(prev);
  if (!m.imgui_gl) {
    error = "the OpenGL 3 renderer did not start";
    return nullptr;
  }
  editor.set_font_texture(m.font_texture);
  {
    Display* d = m.dpy;
    Window w = m.win;
    GLXContext c = m.gl;
    m.textures = std::make_unique<ui::GlTextures>([d, w, c] { glXMakeCurrent(d, w, c); });
  }
  editor.set_textures(m.textures.get());
  m.drawn_size = {float(Impl::px(s.x, editor.scale())), float(Impl::px(s.y, editor.scale()))};
  return v;
}

X11View::~X11View() = default;

int X11View::fd() const { return ConnectionNumber(impl_->dpy); }
unsigned long X11View::window() const { return impl_->win; }

namespace {

// Hands every queued event to the view that owns its window.
void dispatch_events() {
  Connection& c = connection();
  while (XPending(c.dpy)) {
    XEvent e;
    XNextEvent(c.dpy, &e);
    auto it = c.views.find(e.xany.window);
    if (it != c.views.end()) it->second->event(e);
  }
}

}  // namespace

void X11View::read_events() {
  ErrorTrap trap(impl_->dpy);
  dispatch_events();
}

void X11View::resize() {
  Impl& m = *impl_;
  ErrorTrap trap(m.dpy);
  if (m.gone) return;
  const ui::Vec2 s = m.editor->size();
  const float k = m.editor->scale();
  XResizeWindow(m.dpy, m.win, Impl::px(s.x, k), Impl::px(s.y, k));
  m.drawn_size = {s.x * k, s.y * k};
  XFlush(m.dpy);
}

void X11View::tick(double now) {
  Impl& m = *impl_;
  ErrorTrap trap(m.dpy);
  dispatch_events();
  ViewInput in = m.in;
  in.primary = m.primary.take();  // each press and release gets a frame of its own
  in.secondary = m.secondary.take();
  m.in.wheel = {};
  m.in.text.clear();
  // Without its window (the host destroyed its own) the view draws nothing until it is closed.
  if (m.gone || !glXMakeCurrent(m.dpy, m.win, m.gl)) return;
  // A panel added a font: the shared atlas was rebuilt, so this renderer uploads it again.
  if (const uint64_t g = m.editor->apply_fonts(); g != m.font_generation) {
    ImGuiContext* was = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m.editor->context());
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    m.font_texture = ImGui::GetIO().Fonts->TexID;
    ImGui::SetCurrentContext(was);
    m.font_generation = g;
  }
  m.editor->set_font_texture(m.font_texture);
  m.editor->set_textures(m.textures.get());
  const float k = m.editor->scale();
  const ImDrawData& dd = m.editor->frame(now, in, k);
  const ui::Vec2 pts = m.editor->size();
  const ui::Vec2 s{float(Impl::px(pts.x, k)), float(Impl::px(pts.y, k))};
  if (s.x != m.drawn_size.x || s.y != m.drawn_size.y) {
    XResizeWindow(m.dpy, m.win, unsigned(s.x), unsigned(s.y));
    m.drawn_size = s;
  }
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(m.editor->context());
  glViewport(0, 0, int(s.x), int(s.y));
  glClearColor(0x0D / 255.0f, 0x0E / 255.0f, 0x10 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(const_cast<ImDrawData*>(&dd));
  ImGui::SetCurrentContext(prev);
  glXSwapBuffers(m.dpy, m.win);
  if (m.editor->cursor() != m.shown) {
    m.shown = m.editor->cursor();
    XDefineCursor(m.dpy, m.win, m.cursors[int(m.shown)]);
  }
  XFlush(m.dpy);
}

}  // namespace gui::editor
