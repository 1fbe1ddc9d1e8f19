/*
 * Gives the renderer tests a real window whose OpenGL calls can be watched and altered. The
 * renderer gets its functions through TestLookup, which can hide a function or return a forwarder
 * that counts the call, records its arguments or changes its answer. Settings and counts share one
 * Hooks object, which is reset around each test that has a display. InstallHooks must run before
 * the renderer loads its functions, so the fixture calls it in SetUp, ahead of Start. Draw and the
 * two shader makers let a test draw without the engine's own assets.
 */
#include "RendererTestSupport.h"

#include "TWGraphics/tests/WindowedRenderer.h"

#include <algorithm>
#include <vector>

#include <mojoshader.h>

#include <cstdlib>
#include <cstring>

#include "TWGraphics/Shader.h"
#include "TWGraphics/Vertex.h"
#include "TWUtil/DataArray.h"

namespace rtest {

namespace {

// Shared by the tests, which set and read it through hooks(), and by the forwarders below.
Hooks s_hooks;

// Looked up on every call: the library moves when the video subsystem is
// shut down and started again.
template <class F>
F Real(const char* name) {
  // Goes to SDL directly rather than through TestLookup; otherwise a forwarder would find itself
  // and call itself without end.
  return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

// Outlives HookGetString, which returns a pointer into it. That pointer holds until the next
// filtered query changes the string.
std::string s_filteredExtensions;

const GLubyte* APIENTRY HookGetString(GLenum name) {
  auto real = Real<const GLubyte*(APIENTRY*)(GLenum)>("glGetString");
  // A full replacement comes first, so extensionsToHide has no effect while extensions is set.
  if (name == GL_EXTENSIONS && s_hooks.extensions) return reinterpret_cast<const GLubyte*>(s_hooks.extensions);
  if (name == GL_RENDERER && s_hooks.renderer) return reinterpret_cast<const GLubyte*>(s_hooks.renderer);
  if (name == GL_EXTENSIONS && s_hooks.extensionsToHide) {
    std::set<std::string> hide;
    std::string h(s_hooks.extensionsToHide), word;
    // The added space ends the last word, which would otherwise be dropped. The same trick is used
    // on the driver's list below.
    for (char c : h + " ") {
      if (c == ' ') {
        if (!word.empty()) hide.insert(word);
        word.clear();
      } else {
        word += c;
      }
    }
    std::string all(reinterpret_cast<const char*>(real(name))), out;
    word.clear();
    for (char c : all + " ") {
      if (c == ' ') {
        // Whole words are compared, so hiding one extension leaves another whose name merely
        // begins the same way. Hiding "B" in "A B C" gives "A C ".
        if (!word.empty() && !hide.count(word)) out += word + " ";
        word.clear();
      } else {
        word += c;
      }
    }
    s_filteredExtensions = out;
    return reinterpret_cast<const GLubyte*>(s_filteredExtensions.c_str());
  }
  return real(name);
}

void APIENTRY HookActiveTexture(GLenum unit) {
  auto real = Real<void(APIENTRY*)(GLenum)>("glActiveTexture");
  ++s_hooks.activeTextureCalls;
  // Recorded as the OpenGL constant passed in, so unit 2 appears as GL_TEXTURE0 + 2.
  s_hooks.lastActiveTexture = unit;
  real(unit);
}

void APIENTRY HookSamplerParameterf(GLuint sampler, GLenum pname, GLfloat v) {
  auto real = Real<void(APIENTRY*)(GLuint, GLenum, GLfloat)>("glSamplerParameterf");
  ++s_hooks.textureCalls;
  // Anisotropy may be set on a sampler or on a texture. Both forwarders store it in the same
  // field, so a test needn't know which way was used.
  if (pname == GL_TEXTURE_MAX_ANISOTROPY_EXT) s_hooks.lastAnisotropy = v;
  real(sampler, pname, v);
}

void APIENTRY HookTexParameterf(GLenum target, GLenum pname, GLfloat v) {
  auto real = Real<void(APIENTRY*)(GLenum, GLenum, GLfloat)>("glTexParameterf");
  ++s_hooks.textureCalls;
  if (pname == GL_TEXTURE_MAX_ANISOTROPY_EXT) s_hooks.lastAnisotropy = v;
  real(target, pname, v);
}

void APIENTRY HookTexEnvf(GLenum target, GLenum pname, GLfloat v) {
  auto real = Real<void(APIENTRY*)(GLenum, GLenum, GLfloat)>("glTexEnvf");
  ++s_hooks.textureCalls;
  if (pname == GL_TEXTURE_LOD_BIAS) {
    // Counted apart from textureCalls, which also includes this call, so a test can tell LOD bias
    // changes from other texture work.
    ++s_hooks.lodBiasCalls;
    s_hooks.lastLodBias = v;
  }
  real(target, pname, v);
}

// Builds a forwarder from a name, a parameter list and an argument list, both lists in their own
// brackets. For glBindTexture it defines Hook_glBindTexture, looks up the real function by that
// name and calls it with (t, n).
#define TEXTURE_COUNTED(name, params, args)         \
  void APIENTRY Hook_##name params {                \
    auto real = Real<void(APIENTRY*) params>(#name); \
    ++s_hooks.textureCalls;                         \
    real args;                                      \
  }
TEXTURE_COUNTED(glBindTexture, (GLenum t, GLuint n), (t, n))
TEXTURE_COUNTED(glTexParameteri, (GLenum t, GLenum p, GLint v), (t, p, v))
TEXTURE_COUNTED(glTexParameterfv, (GLenum t, GLenum p, const GLfloat* v), (t, p, v))
TEXTURE_COUNTED(glSamplerParameteri, (GLuint s, GLenum p, GLint v), (s, p, v))
TEXTURE_COUNTED(glSamplerParameterfv, (GLuint s, GLenum p, const GLfloat* v), (s, p, v))
#undef TEXTURE_COUNTED

void APIENTRY HookGetIntegerv(GLenum pname, GLint* out) {
  auto real = Real<void(APIENTRY*)(GLenum, GLint*)>("glGetIntegerv");
  // The real call comes first so that other queries pass through untouched. The unit count is then
  // replaced if textureUnits is 0 or more; a negative value leaves the driver's answer.
  real(pname, out);
  if (pname == GL_MAX_TEXTURE_IMAGE_UNITS && s_hooks.textureUnits >= 0) *out = s_hooks.textureUnits;
}

void APIENTRY HookPointSize(GLfloat size) {
  auto real = Real<void(APIENTRY*)(GLfloat)>("glPointSize");
  ++s_hooks.stateCalls;
  // The value is stored before the call, as the renderer passed it, without any limit the driver
  // may apply.
  s_hooks.lastPointSize = size;
  real(size);
}

void APIENTRY HookPolygonOffset(GLfloat factor, GLfloat units) {
  auto real = Real<void(APIENTRY*)(GLfloat, GLfloat)>("glPolygonOffset");
  ++s_hooks.stateCalls;
  s_hooks.lastPolygonOffsetFactor = factor;
  s_hooks.lastPolygonOffsetUnits = units;
  real(factor, units);
}

// Counting forwarders for the remaining state-setting functions.
#define COUNTED(name, params, args)                                       \
  void APIENTRY Hook_##name params {                                      \
    auto real = Real<void(APIENTRY*) params>(#name);               \
    ++s_hooks.stateCalls;                                                 \
    real args;                                                            \
  }
// These calls count as state changes and those above as texture calls, so a test can check that
// one kind happened without the other.
COUNTED(glEnable, (GLenum c), (c))
COUNTED(glDisable, (GLenum c), (c))
COUNTED(glBlendFunc, (GLenum s, GLenum d), (s, d))
COUNTED(glBlendEquation, (GLenum m), (m))
COUNTED(glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))
COUNTED(glStencilFunc, (GLenum f, GLint r, GLuint m), (f, r, m))
COUNTED(glStencilOp, (GLenum a, GLenum b, GLenum c), (a, b, c))
COUNTED(glStencilMask, (GLuint m), (m))
COUNTED(glShadeModel, (GLenum m), (m))
COUNTED(glPolygonMode, (GLenum f, GLenum m), (f, m))
COUNTED(glCullFace, (GLenum m), (m))
COUNTED(glDepthMask, (GLboolean f), (f))
COUNTED(glDepthFunc, (GLenum f), (f))
COUNTED(glAlphaFunc, (GLenum f, GLclampf r), (f, r))
COUNTED(glFogfv, (GLenum p, const GLfloat* v), (p, v))
COUNTED(glPointParameterfARB, (GLenum p, GLfloat v), (p, v))
COUNTED(glPointParameterfvARB, (GLenum p, const GLfloat* v), (p, v))
#undef COUNTED

void* TestLookup(const char* name) {
  // A negative hideRemaining hides the names for good, and a positive one is used up lookup by
  // lookup. The count is shared: with two hidden names and a count of 1, whichever is asked for
  // first is missing and the other is found.
  if (s_hooks.hidden.count(name) && s_hooks.hideRemaining != 0) {
    if (s_hooks.hideRemaining > 0) --s_hooks.hideRemaining;
    return nullptr;
  }
  std::string n(name);
  if (n == "glGetString") return reinterpret_cast<void*>(HookGetString);
  if (n == "glGetIntegerv") return reinterpret_cast<void*>(HookGetIntegerv);
  if (n == "glPointSize") return reinterpret_cast<void*>(HookPointSize);
  if (n == "glPolygonOffset") return reinterpret_cast<void*>(HookPolygonOffset);
  if (n == "glActiveTexture") return reinterpret_cast<void*>(HookActiveTexture);
  if (n == "glSamplerParameterf") return reinterpret_cast<void*>(HookSamplerParameterf);
  if (n == "glTexParameterf") return reinterpret_cast<void*>(HookTexParameterf);
  if (n == "glTexEnvf") return reinterpret_cast<void*>(HookTexEnvf);
// Compares with the function's name and returns its counting forwarder. Names that match nothing
// fall through to SDL's own lookup.
#define HOOK(fn) \
  if (n == #fn) return reinterpret_cast<void*>(Hook_##fn);
  HOOK(glEnable)
  HOOK(glDisable)
  HOOK(glBlendFunc)
  HOOK(glBlendEquation)
  HOOK(glColorMask)
  HOOK(glStencilFunc)
  HOOK(glStencilOp)
  HOOK(glStencilMask)
  HOOK(glShadeModel)
  HOOK(glPolygonMode)
  HOOK(glCullFace)
  HOOK(glDepthMask)
  HOOK(glDepthFunc)
  HOOK(glAlphaFunc)
  HOOK(glFogfv)
  HOOK(glPointParameterfARB)
  HOOK(glPointParameterfvARB)
  HOOK(glBindTexture)
  HOOK(glTexParameteri)
  HOOK(glTexParameterfv)
  HOOK(glSamplerParameteri)
  HOOK(glSamplerParameterfv)
#undef HOOK
  return SDL_GL_GetProcAddress(name);
}

}  // namespace

Hooks& hooks() { return s_hooks; }

void InstallHooks() {
  // Starts from default settings and zero counts, whatever an earlier test left behind.
  s_hooks = Hooks();
  EOpenGLRenderer::SetProcLookup(TestLookup);
}

void RemoveHooks() {
  s_hooks = Hooks();
  EOpenGLRenderer::SetProcLookup(nullptr);
}

bool Draw::Load() {
  // Uses Real, so the tests' own drawing bypasses the forwarders and doesn't disturb the counts.
  // It needs an open window and must be repeated after each new start, because the addresses may
  // change.
  Begin = Real<decltype(Begin)>("glBegin");
  End = Real<decltype(End)>("glEnd");
  Vertex3f = Real<decltype(Vertex3f)>("glVertex3f");
  Color4f = Real<decltype(Color4f)>("glColor4f");
  ReadPixels = Real<decltype(ReadPixels)>("glReadPixels");
  ClearColor = Real<decltype(ClearColor)>("glClearColor");
  ClearStencil = Real<decltype(ClearStencil)>("glClearStencil");
  ClearDepth = Real<decltype(ClearDepth)>("glClearDepth");
  Clear = Real<decltype(Clear)>("glClear");
  Viewport = Real<decltype(Viewport)>("glViewport");
  Finish = Real<decltype(Finish)>("glFinish");
  TexCoord2f = Real<decltype(TexCoord2f)>("glTexCoord2f");
  return TexCoord2f && Begin && End && Vertex3f && Color4f && ReadPixels && ClearColor && ClearStencil && ClearDepth && Clear &&
         Viewport && Finish;
}

void Draw::Quad(float x0, float y0, float x1, float y1, float z, float r, float g, float b, float a) const {
  Color4f(r, g, b, a);
  Begin(GL_QUADS);
  // The corners run anticlockwise from (x0, y0) when x0 < x1 and y0 < y1, which matters once a
  // test turns culling on.
  Vertex3f(x0, y0, z);
  Vertex3f(x1, y0, z);
  Vertex3f(x1, y1, z);
  Vertex3f(x0, y1, z);
  End();
}

void Draw::TexturedQuad() const {
  Color4f(1, 1, 1, 1);
  Begin(GL_QUADS);
  // Texture coordinate (0, 0) goes to the bottom left corner, so the image's first row in memory
  // is drawn at the bottom.
  TexCoord2f(0, 0);
  Vertex3f(-1, -1, 0);
  TexCoord2f(1, 0);
  Vertex3f(1, -1, 0);
  TexCoord2f(1, 1);
  Vertex3f(1, 1, 0);
  TexCoord2f(0, 1);
  Vertex3f(-1, 1, 0);
  End();
}

void Draw::Pixel(int x, int y, unsigned char rgba[4]) const {
  // Waits until the drawing is done. The position counts from the bottom left, as usual in OpenGL.
  Finish();
  ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

unsigned char Draw::Stencil(int x, int y) const {
  unsigned char s = 0;
  Finish();
  ReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
  return s;
}

namespace {

// Works in two steps: the shader text is assembled to bytecode, and the bytecode is compiled to an
// OpenGL shader. Returns null on failure and, if error is given, stores the first message there.
MOJOSHADER_glShader* Translate(const std::string& source, std::string* error) {
  const MOJOSHADER_parseData* asm_ = MOJOSHADER_assemble("test", source.c_str(), (unsigned)source.size(), nullptr, 0,
                                                         nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr);
  // A result can come back and still carry errors, so both cases are checked, and such a result is
  // freed as well.
  if (!asm_ || asm_->error_count) {
    if (error) *error = asm_ && asm_->errors ? asm_->errors[0].error : "assembly failed";
    if (asm_) MOJOSHADER_freeParseData(asm_);
    return nullptr;
  }
  MOJOSHADER_glShader* shader = MOJOSHADER_glCompileShader(reinterpret_cast<const unsigned char*>(asm_->output),
                                                           (unsigned)asm_->output_len, nullptr, 0, nullptr, 0);
  // The bytecode belongs to asm_, so it can go only after the compile has read it.
  MOJOSHADER_freeParseData(asm_);
  if (!shader && error) *error = MOJOSHADER_glGetError();
  return shader;
}

}  // namespace

uint32_t MakeVertexShader(ERenderer* r, std::initializer_list<VBFORMAT> formats, const std::string& body,
                          std::string* error) {
  // The version line and the declarations of the formats come first, so a body can use v0 and the
  // other inputs without declaring them.
  std::string text = "vs_2_0\n";
  for (VBFORMAT f : formats)
    for (const char* const* line = GetVertexDeclaration(f); line && *line; ++line) text += std::string(*line) + "\n";
  text += body;
  MOJOSHADER_glShader* shader = Translate(text, error);
  if (!shader) return 0;
  std::vector<EVertexElement> elements;
  int stream = 0;
  for (VBFORMAT f : formats) {
    // A list ends at the element whose type is -1. That end mark is left out here, since the
    // joined list gets a single one after the loop.
    for (const EVertexElement* e = GetVertexElements(f); e && e->Type != -1; ++e) {
      elements.push_back(*e);
      // The format's place in the list becomes its stream number. Formats with 2 and 1 elements
      // give streams 0, 0 and 1, and with the end mark four entries.
      elements.back().Stream = stream;
    }
    ++stream;
  }
  elements.push_back(EVertexElement{0, 0, -1, 0, 0, 0, 0});
  // The pool entry is taken after the shader has compiled, so a failed translation leaves nothing
  // behind in the pool.
  uint32_t id = r->m_pVertexShaders->ElementNew();
  EVertexShader* vs = r->m_pVertexShaders->ElementGet(id);
  vs->m_pShader = shader;
  vs->m_iStreamCount = (int)formats.size();
  // The shader entry keeps plain pointers, so the lists are copied into memory that outlives this
  // function's vector and argument.
  vs->m_pFormats = static_cast<VBFORMAT*>(malloc(sizeof(VBFORMAT) * formats.size()));
  std::copy(formats.begin(), formats.end(), vs->m_pFormats);
  vs->m_pElements = static_cast<EVertexElement*>(malloc(sizeof(EVertexElement) * elements.size()));
  std::copy(elements.begin(), elements.end(), vs->m_pElements);
  return id;
}

// Unlike the vertex variant, this takes the whole text, including the version line and
// declarations.
uint32_t MakePixelShader(ERenderer* r, const std::string& source, std::string* error) {
  MOJOSHADER_glShader* shader = Translate(source, error);
  if (!shader) return 0;
  uint32_t id = r->m_pPixelShaders->ElementNew();
  r->m_pPixelShaders->ElementGet(id)->m_pShader = shader;
  return id;
}

void RendererFixture::SetUp() {
  // The skip returns before the hooks are installed. A derived SetUp carries on after this call,
  // so it must check IsSkipped itself. TearDown still runs and copes with having no renderer.
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  InstallHooks();
}

void RendererFixture::TearDown() {
  // The renderer shuts down first, while the hooks it was loaded with are still in place.
  Stop();
  RemoveHooks();
}

bool RendererFixture::Start(unsigned width, unsigned height, unsigned flags) {
  m_pRenderer = gfxtest::StartWindowedRenderer(width, height, flags);
  if (!m_pRenderer) return false;
  // If a drawing function is missing this returns false with the renderer still running, and
  // TearDown then shuts it down.
  return m_Draw.Load();
}

void RendererFixture::Stop() {
  // The check lets a test call Stop itself: the second call from TearDown finds null and skips the
  // shutdown.
  if (m_pRenderer) {
    m_pRenderer->Shutdown();
    delete m_pRenderer;
    m_pRenderer = nullptr;
  }
  // Comes after Shutdown, which may still need the window and its OpenGL functions.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void RendererFixture::SetFlatState() {
  // Fields not set here keep the defaults of ERenderState. A window must be open, as the state
  // goes through the renderer.
  ERenderState s;
  s.m_eBlendMode = kBLENDMODE_DECAL;
  s.m_eCullMode = kCULL_NONE;
  s.m_bAlphaTestEnable = false;
  s.m_bZEnable = false;
  m_pRenderer->SetRenderState(&s);
}

}  // namespace rtest
