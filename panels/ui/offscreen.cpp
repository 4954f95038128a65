/*
 * Draws ImGui draw data into a framebuffer on a surfaceless EGL context and reads it back as RGBA
 * pixels, top row first. `create` sets up the context, the framebuffer and ImGui's OpenGL renderer
 * in that order, and the destructor undoes whichever of them exist. `render` and `reload_fonts`
 * make both the EGL and the ImGui context current, then put back only the ImGui one, so the EGL
 * context stays current on the calling thread.
 */
#include "panels/ui/offscreen.h"

#include "panels/ui/gl_textures.h"

#include <algorithm>

#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <stb_image_write.h>

namespace ui {

struct Offscreen::Gl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GLuint fbo = 0, colour = 0;
  bool imgui_ready = false;
};

namespace {
// One EGL display for the whole process, initialised on first use and kept until the process
// ends: initialising Mesa's software driver is slow, and terminating the display unloads the
// driver while it still owns memory.
EGLDisplay shared_display() {
  // The static runs the lambda once, so a failed start is remembered too and not retried.
  static EGLDisplay display = [] {
    EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return EGL_NO_DISPLAY;
    return d;
  }();
  return display;
}

}  // namespace

TextureMaker& Offscreen::textures() {
  if (!textures_) {
    EGLDisplay d = gl_->display;
    EGLContext c = gl_->context;
    textures_ = std::make_unique<GlTextures>([d, c] { eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c); });
  }
  return *textures_;
}

std::unique_ptr<Offscreen> Offscreen::create(ImGuiContext* ctx, int width, int height, std::string& error) {
  // An early return below destroys `o`, and its destructor frees whatever was created up to then,
  // which is why the handles start out as none or 0.
  std::unique_ptr<Offscreen> o(new Offscreen());
  o->gl_ = std::make_unique<Gl>();
  o->ctx_ = ctx;
  o->width_ = width;
  o->height_ = height;
  Gl& g = *o->gl_;

  g.display = shared_display();
  if (g.display == EGL_NO_DISPLAY) {
    error = "no surfaceless EGL display";
    return nullptr;
  }
  // EGL creates OpenGL ES contexts unless told otherwise, so this comes before eglCreateContext.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = "EGL has no desktop OpenGL";
    return nullptr;
  }
  const EGLint cfg_attr[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig cfg = nullptr;
  EGLint n = 0;
  eglChooseConfig(g.display, cfg_attr, &cfg, 1, &n);
  const EGLint ctx_attr[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
                             EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // Without a matching config the context is tried with none, since drawing goes to a renderbuffer
  // and not to an EGL surface.
  g.context = eglCreateContext(g.display, n > 0 ? cfg : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctx_attr);
  if (g.context == EGL_NO_CONTEXT || !eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, g.context)) {
    error = "no OpenGL 3.3 core context";
    return nullptr;
  }
  glGenFramebuffers(1, &g.fbo);
  glGenRenderbuffers(1, &g.colour);
  glBindRenderbuffer(GL_RENDERBUFFER, g.colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.colour);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    error = "framebuffer incomplete";
    return nullptr;
  }
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx);
  g.imgui_ready = ImGui_ImplOpenGL3_Init("#version 330");
  // Shaders and the font atlas texture now, so that frames built from here on carry the atlas's
  // texture id (a frame built before it would draw every shape from texture 0, black).
  if (g.imgui_ready) ImGui_ImplOpenGL3_NewFrame();
  ImGui::SetCurrentContext(prev);
  if (!g.imgui_ready) {
    error = "the OpenGL 3 renderer did not start";
    return nullptr;
  }
  return o;
}

Offscreen::~Offscreen() {
  if (!gl_) return;
  Gl& g = *gl_;
  // Textures may outlive this object, so they are told first; a later delete would otherwise go
  // through a destroyed context.
  if (textures_) textures_->context_lost();
  if (g.context != EGL_NO_CONTEXT) {
    eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, g.context);
    if (g.imgui_ready) {
      ImGuiContext* prev = ImGui::GetCurrentContext();
      ImGui::SetCurrentContext(ctx_);
      ImGui_ImplOpenGL3_Shutdown();
      ImGui::SetCurrentContext(prev);
    }
    if (g.colour) glDeleteRenderbuffers(1, &g.colour);
    if (g.fbo) glDeleteFramebuffers(1, &g.fbo);
    // A context still current is only marked for destruction, so it is released first.
    eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(g.display, g.context);
  }
}

Pixels Offscreen::render(const ImDrawData& data, uint32_t clear_rgb) {
  Gl& g = *gl_;
  eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, g.context);
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx_);
  ImGui_ImplOpenGL3_NewFrame();
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glViewport(0, 0, width_, height_);
  // The colour is 0xRRGGBB: 0x336699 clears to 0.2, 0.4, 0.6, fully opaque.
  glClearColor(float((clear_rgb >> 16) & 0xFF) / 255, float((clear_rgb >> 8) & 0xFF) / 255,
               float(clear_rgb & 0xFF) / 255, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(const_cast<ImDrawData*>(&data));
  // Bound again so that the read below comes from this framebuffer whatever the drawing left
  // bound.
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glFinish();
  Pixels px;
  px.width = width_;
  px.height = height_;
  px.rgba.resize(size_t(width_) * size_t(height_) * 4);
  std::vector<uint8_t> flipped(px.rgba.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  const size_t row = size_t(width_) * 4;
  // OpenGL hands back the bottom row first: with a height of 4, output row 0 is read row 3 and
  // output row 3 is read row 0.
  for (int y = 0; y < height_; ++y)
    std::copy_n(flipped.data() + size_t(height_ - 1 - y) * row, row, px.rgba.data() + size_t(y) * row);
  ImGui::SetCurrentContext(prev);
  return px;
}

void* Offscreen::reload_fonts() {
  Gl& g = *gl_;
  eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, g.context);
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx_);
  // Dropping the old texture first makes room for an upload of the atlas as it is now; draw data
  // built earlier may still carry the old id.
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
  void* id = ImGui::GetIO().Fonts->TexID;
  ImGui::SetCurrentContext(prev);
  return id;
}

bool write_png(const std::string& path, const Pixels& px) {
  // The stride is width times 4 bytes because rows carry no padding; stb answers 0 on failure.
  return stbi_write_png(path.c_str(), px.width, px.height, 4, px.rgba.data(), px.width * 4) != 0;
}

}  // namespace ui
