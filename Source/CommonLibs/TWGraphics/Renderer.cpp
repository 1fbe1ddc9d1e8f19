/*
 * Opens an OpenGL window through SDL and runs the device behind it: element pools, render state,
 * occlusion queries and render targets. Init creates the window and context before the pools,
 * Reset changes the video mode by releasing and remaking what lived in the old context, and
 * Shutdown takes it down again. SetRenderState compares a requested state with the cached
 * m_RenderState and sends the differences, so code that changes OpenGL directly must update or
 * invalidate that cache. Drawing to a texture goes into render buffers first, and
 * RestoreRenderTarget copies the result into the texture. EndSwap closes a frame and invalidates
 * the caches.
 */
#include "TWGraphics/Renderer.h"

#include <SDL/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TWGraphics/BMPFile.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/OpenGLGraphics.h"
#include "TWGraphics/Palette.h"
#include "TWGraphics/Shader.h"
#include "TWGraphics/Texture.h"
#include "TWGraphics/Vertex.h"
#include "TWMath/Matrix.h"
#include "TWUtil/BitArray.h"
#include "TWUtil/DataArray.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/PlatformHooks.h"
#include "TWUtil/StartUpFailure.h"

// Set by Init and cleared by Shutdown or by a failed Init; Init asserts that no other renderer is
// current.
ERenderer* g_pCurrentRenderer = nullptr;
// Exists from Init to Shutdown. Outside that span it is null and EThreadProtectD3D locks nothing.
SDL_mutex* g_ThreadProtectD3DCriticalSection = nullptr;
// OpenGL name of the texture that getBackBufferCopy fills, or 0 while there is none.
unsigned g_uBackBufferCopyTexture = 0;
// What the context really gave, not what was asked for; setupDevice sets it.
bool g_bMultisampling = false;
bool g_bCacheShaders = false;

namespace {

// These two handles stand for the window's own buffers and are not elements of the texture pool,
// so they must not be looked up there.
const HTEXTURE kHTEXTURE_BACKBUFFER = 0xFFFFFFFFu;   // -1
const HTEXTURE kHTEXTURE_DEPTHBUFFER = 0xFFFFFFFDu;  // -3

// Walks the used elements of a pool.
template <class T, class F>
void ForEachUsed(EDataArray<T>* pool, F fn) {
  if (!pool) return;
  // The highest index is inclusive, and it is read again on each pass, so a callback may change
  // it.
  for (int i = 0; i <= pool->m_iHighestUsed; ++i) {
    T* p = &pool->m_pData[i];
    if (EDataArray<T>::ElementIsUsed(p)) fn(p);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

EDisplayOptions::EDisplayOptions()
    : m_dwWidth(0), m_dwHeight(0), m_dwRefreshRate(0), m_bFullScreen(false), m_fGamma(0.0f) {
  // Fills in 800x600 at 75 Hz over the zeros above; the preset does not touch the full-screen flag
  // or the gamma.
  LoadPreset(kDISPLAYPRESET_800x600);
}

void EDisplayOptions::LoadPreset(DISPLAYPRESET preset) {
  switch (preset) {
    case kDISPLAYPRESET_640x480:
      m_dwWidth = 640;
      m_dwHeight = 480;
      m_dwRefreshRate = 75;
      break;
    case kDISPLAYPRESET_800x600:
    case kDISPLAYPRESET_800x600B:
      m_dwWidth = 800;
      m_dwHeight = 600;
      m_dwRefreshRate = 75;
      break;
    // An unknown preset keeps the size and refresh rate as they were.
    default:
      break;
  }
}

// Holds the renderer's mutex for the life of the object. The destructor tests the global again, so
// the mutex must not be created or destroyed while a guard is alive.
EThreadProtectD3D::EThreadProtectD3D() {
  if (g_ThreadProtectD3DCriticalSection) SDL_mutexP(g_ThreadProtectD3DCriticalSection);
}

EThreadProtectD3D::~EThreadProtectD3D() {
  if (g_ThreadProtectD3DCriticalSection) SDL_mutexV(g_ThreadProtectD3DCriticalSection);
}

// ---------------------------------------------------------------------------

ERenderer::ERenderer()
    : m_pTextures(nullptr),
      m_pPalettes(nullptr),
      m_pVertexBuffers(nullptr),
      m_pIndexBuffers(nullptr),
      m_pVertexPools(nullptr),
      m_pVertexShaders(nullptr),
      m_pPixelShaders(nullptr),
      m_hVertexShader(0),
      m_hPixelShader(0),
      m_pGLRenderer(nullptr),
      m_adwVertexPoolMemory{},
      m_dwAllocatedVertices(0),
      m_dwUsedVertices(0),
      m_dwIndexMemory(0),
      m_dwIndexCount(0),
      m_adwTextureMemory{},
      m_dwLinearTextureMemory(0),
      m_FrameStats(),
      m_LastFrameStats(),
      m_dwFrameNumber(0),
      m_pdwPushBuffer(nullptr),
      m_dwPushBytes(0),
      m_iPushDrawMode(-1),
      m_hRenderTargetImageTexture(kHTEXTURE_BACKBUFFER),
      m_hRenderTargetDepthTexture(kHTEXTURE_DEPTHBUFFER),
      m_iRenderTargetCubeFace(0),
      m_dwViewportWidth(0),
      m_dwViewportHeight(0),
      m_bDefaultShaderConstantsValid(false),
      m_dwFlags(0),
      m_bInFrame(false),
      m_bDirectRendering(false),
      m_pVertexConstantValid(nullptr),
      m_pPixelConstantValid(nullptr),
      m_pQueryList(nullptr),
      m_pCurrentQuery(nullptr),
      m_dwSwapCount(0),
      m_dwPushCapacity(0),
      m_pPushStorage(nullptr),
      m_dwPushStorageBytes(0),
      m_pPushQuadStorage(nullptr),
      m_dwPushQuadStorageBytes(0),
      m_pSurface(nullptr),
      m_bLostDevice(false),
      m_vGamma(0.0f, 0.0f, 0.0f) {
  // The state's own constructor marks it valid, but nothing has been sent to OpenGL yet. Clearing
  // the flag makes the first SetRenderState send everything.
  m_RenderState.m_bValid = false;
  // The stage caches start empty and not valid.
  for (ETextureStageState& st : m_aTextureStageState) {
    st.m_bValid = false;
    st.m_hTexture = 0;
  }
  // The sizes 257 and 8 match the bit arrays that Init creates to record which constants are
  // valid.
  for (int i = 0; i < 257; ++i) m_avVertexConstants[i].Set(0.0f, 0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 8; ++i) m_avPixelConstants[i].Set(0.0f, 0.0f, 0.0f, 0.0f);
}

// Frees just the push storage. The pools, the queries and the OpenGL objects are released by
// Shutdown, which has to run first.
ERenderer::~ERenderer() {
  free(m_pPushStorage);
  free(m_pPushQuadStorage);
}

// Sets the OpenGL attributes that depend on the flags.
static void SetMultisampleAttributes(unsigned flags) {
  // SDL reads these attributes when it opens a video mode, so they must be set before
  // setVideoMode. With antialiasing the accelerated-visual attribute goes to -1, which SDL takes
  // as no preference.
  bool aa = (flags & kRENDERER_ANTIALIAS) != 0;
  SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, (flags & kRENDERER_VSYNC) ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, aa ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, aa ? 4 : 0);
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, aa ? -1 : 1);
}

// Opens the window with as many samples as it can get: first with the attributes already set, then
// with 2 samples, then with none. The antialias flag is cleared once the last attempt succeeds, so
// the caller learns what it got. Without that flag there is a single attempt.
bool ERenderer::setVideoMode(unsigned& flags) {
  Uint32 videoFlags = SDL_OPENGL;
  if (m_DisplayOptions.m_bFullScreen) videoFlags |= SDL_FULLSCREEN;
  int w = (int)m_DisplayOptions.m_dwWidth;
  int h = (int)m_DisplayOptions.m_dwHeight;
  // A depth of 0 bits asks SDL for the current display's own depth.
  m_pSurface = SDL_SetVideoMode(w, h, 0, videoFlags);
  if (!m_pSurface && (flags & kRENDERER_ANTIALIAS)) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 2);
    m_pSurface = SDL_SetVideoMode(w, h, 0, videoFlags);
    if (!m_pSurface) {
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
      m_pSurface = SDL_SetVideoMode(w, h, 0, videoFlags);
      if (m_pSurface) flags &= ~(unsigned)kRENDERER_ANTIALIAS;
    }
  }
  if (!m_pSurface) {
    g_ErrorManager.TraceMessagef("SDL_SetVideoMode() failed: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

// Multisampling, viewport, clears and the fixed settings every mode needs.
void ERenderer::setupDevice(unsigned& flags) {
  EOpenGLRenderer* gl = m_pGLRenderer;
  bool askedAA = (flags & kRENDERER_ANTIALIAS) != 0;
  GLint samples = 0;
  if (askedAA) {
    GLint buffers = 0;
    gl->glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
    gl->glGetIntegerv(GL_SAMPLES, &samples);
    // A mode may open and still have no sample buffers, so the flag follows what the context
    // reports. Init and Reset keep the corrected flags in m_dwFlags.
    if (!buffers || !samples) flags &= ~(unsigned)kRENDERER_ANTIALIAS;
  }
  g_ErrorManager.TraceMessagef("OpenGL: Wanted %dx FSAA, got %dx\n", askedAA ? 4 : 0, (int)samples);
  g_bMultisampling = (flags & kRENDERER_ANTIALIAS) != 0;
  gl->ToggleState(GL_MULTISAMPLE, g_bMultisampling);

  // The shaders are written for clip depth from 0 to w, which OpenGL takes
  // from -w to w unless told otherwise: without this the depth buffer would
  // hold (z + 1) / 2 and geometry before the near plane would be drawn.
  if (gl->supports_GL_ARB_clip_control()) gl->glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);

  int w = (int)GetDisplayWidth();
  int h = (int)GetDisplayHeight();
  gl->glViewport(0, 0, w, h);
  gl->glScissor(0, 0, w, h);
  gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  // Each pass clears the back buffer and then shows it, so old pixels remain in neither of the two
  // buffers, nor in a third if the driver keeps one.
  for (int i = 0; i < 3; ++i) {
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapBuffers();
  }
  // Rows are packed without padding: a row of 5 one-byte texels takes 5 bytes, where OpenGL's
  // default alignment of 4 would expect 8.
  gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Stays enabled for good. setZBias changes just the amount, and a bias of 0 gives an offset of
  // 0.
  gl->glEnable(GL_POLYGON_OFFSET_FILL);
}

void ERenderer::createBackBufferCopy() {
  // Sized by the window actually open, as is the block it is filled from.
  EOpenGLRenderer* gl = m_pGLRenderer;
  // Both callers make texture unit 4 active beforehand, so the binds here leave the stage units 0
  // to 3 alone.
  int w = (int)GetDisplayWidth();
  int h = (int)GetDisplayHeight();
  // The zeros give the texture defined contents until the first copy; without a pointer OpenGL
  // would leave them undefined.
  void* zeros = calloc((size_t)w * (size_t)h, 4);
  EASSERT(zeros);
  GLuint tex = 0;
  gl->glGenTextures(1, &tex);
  gl->glBindTexture(GL_TEXTURE_2D, tex);
  // OpenGL's default minifying filter expects a full mip chain. Limiting the texture to level 0
  // makes it complete with one image.
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros);
  gl->glBindTexture(GL_TEXTURE_2D, 0);
  free(zeros);
  g_uBackBufferCopyTexture = tex;
}

// Must run while the context that made the texture is current, which is why Reset calls it before
// the mode change. The name is zeroed even without a renderer, so it cannot be used later.
void ERenderer::deleteBackBufferCopy() {
  if (g_uBackBufferCopyTexture && m_pGLRenderer) {
    GLuint tex = g_uBackBufferCopyTexture;
    m_pGLRenderer->glDeleteTextures(1, &tex);
  }
  g_uBackBufferCopyTexture = 0;
}

// Undoes whatever a failed platform start had made.
void ERenderer::platformRelease() {
  // Works at any stage of platformInit after SDL has started, since deleting a null renderer does
  // nothing. The copy texture's name is just dropped, because the context goes away with the video
  // subsystem.
  delete m_pGLRenderer;
  m_pGLRenderer = nullptr;
  m_pSurface = nullptr;
  g_uBackBufferCopyTexture = 0;
  g_bMultisampling = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool ERenderer::platformInit(void* hWnd, unsigned& flags) {
  // SDL opens its own window, so a caller must not pass one in.
  EASSERT(hWnd == NULL);

  // Closes a video subsystem that may still be open, so that SDL_Init starts it afresh with no old
  // window or context.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_Init(SDL_INIT_VIDEO) == -1) {
    g_ErrorManager.TraceMessagef("SDL_Init() failed: %s\n", SDL_GetError());
    const char* szDisplay = getenv("DISPLAY");
    startup::Failed("opening the display", "SDL_Init(SDL_INIT_VIDEO) failed on DISPLAY '%s': %s",
                    szDisplay ? szDisplay : "(unset)", SDL_GetError());
    return false;
  }
  // SDL needs the OpenGL library loaded before the first OpenGL video mode is set.
  if (SDL_GL_LoadLibrary(NULL) != 0) {
    g_ErrorManager.TraceMessagef("SDL_GL_LoadLibrary() failed: %s\n", SDL_GetError());
    startup::Failed("loading OpenGL", "SDL_GL_LoadLibrary() failed: %s", SDL_GetError());
    platformRelease();
    return false;
  }
  SDL_EnableUNICODE(1);
  if (g_PlatformHooks.pfnGetWindowCaption) {
    const char* szTitle = nullptr;
    const char* szIconTitle = nullptr;
    g_PlatformHooks.pfnGetWindowCaption(&szTitle, &szIconTitle);
    SDL_WM_SetCaption(szTitle, szIconTitle);
  }
  // The icon is optional: a missing or unreadable file is passed over. It is set here because SDL
  // wants it before the window opens. The 1 makes SDL close the file, also when loading fails.
  if (SDL_RWops* rw = SDL_RWFromFile("icon.bmp", "rb")) {
    if (SDL_Surface* icon = SDL_LoadBMP_RW(rw, 1)) {
      SDL_WM_SetIcon(icon, NULL);
      SDL_FreeSurface(icon);
    }
  }

  // Minimum sizes for the frame buffer. Like the multisample settings they take effect when the
  // video mode is set, so they come before setVideoMode.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SetMultisampleAttributes(flags);

  if (!setVideoMode(flags)) {
    startup::Failed("opening the window", "SDL_SetVideoMode(%ux%u, OpenGL%s) failed: %s", m_DisplayOptions.m_dwWidth,
                    m_DisplayOptions.m_dwHeight, m_DisplayOptions.m_bFullScreen ? ", full screen" : "",
                    SDL_GetError());
    platformRelease();
    return false;
  }
  SDL_ShowCursor(0);
  SDL_WM_GrabInput(SDL_GRAB_ON);

  // The functions are looked up after the window opens, because the context they belong to comes
  // into being with the video mode.
  m_pGLRenderer = new EOpenGLRenderer();
  if (!m_pGLRenderer->LoadEntryPoints()) {
    startup::Failed("loading OpenGL's functions", "%s", m_pGLRenderer->GetFailure());
    platformRelease();
    return false;
  }
  EOpenGLRenderer* gl = m_pGLRenderer;
  setupDevice(flags);

  GLint depthBits = 0;
  gl->glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  // The largest value the depth buffer can hold, 2^24 - 1 = 16777215 for 24 bits. setZBias
  // multiplies by it to turn a fraction of the depth range into depth steps.
  m_pGLRenderer->m_fMaxDepthValue = (float)(pow(2.0, (double)depthBits) - 1.0);

  if (!m_pGLRenderer->InitMojoShader()) {
    startup::Failed("starting the shader translator", "%s", m_pGLRenderer->GetFailure());
    platformRelease();
    return false;
  }

  m_DeviceSupport.Initialize(m_pGLRenderer, 0, 0);
  // Texture units 0 to 3 carry the stages and unit 4 the texture work.
  const int kNeededUnits = 5;
  if (m_DeviceSupport.m_nTextureImageUnits < kNeededUnits) {
    fprintf(stderr, "Not enough texture image units! (need %d, have %d)\n", kNeededUnits,
            m_DeviceSupport.m_nTextureImageUnits);
    startup::Failed("checking the OpenGL device", "it has %d texture image units, %d are needed",
                    m_DeviceSupport.m_nTextureImageUnits, kNeededUnits);
    platformRelease();
    return false;
  }
  // Unit 4 stays active from here on, so that binding a texture to create or fill it does not
  // replace what the stages have on units 0 to 3.
  gl->glActiveTexture(GL_TEXTURE4);
  if (!validateDisplayMode()) {
    startup::Failed("checking the display mode", "%ux%u is refused", m_DisplayOptions.m_dwWidth,
                    m_DisplayOptions.m_dwHeight);
    platformRelease();
    return false;
  }
  setPresentParameters(flags);
  g_ErrorManager.TraceMessagef("Created OpenGL Device. Adapter: %s Driver: %s %dx%d %dhz\n",
                               m_DeviceSupport.m_szAdapter, m_DeviceSupport.m_szDriver, (int)GetDisplayWidth(),
                               (int)GetDisplayHeight(), (int)GetRefreshRate());
  m_DeviceSupport.PostCreate(m_pGLRenderer);
  m_bLostDevice = false;

  resizeWindow(false);
  createBackBufferCopy();
  // Remembers the mode that opened. Reset goes back to it when a new one fails.
  m_ModeOptions = m_DisplayOptions;
  float g = m_DisplayOptions.m_fGamma;
  // Forced, so that the ramp is sent even if the clamped value equals the one already stored.
  SetGammaCorrection(EVec3(g, g, g), true);
  return true;
}

bool ERenderer::Init(void* hWnd, unsigned flags) {
  EASSERT(!g_pCurrentRenderer);
  g_pCurrentRenderer = this;

  // A copy, because platformInit takes the antialias flag out when the device cannot give it. The
  // result is what m_dwFlags keeps.
  unsigned workingFlags = flags;
  if (!platformInit(hWnd, workingFlags)) {
    // Nothing of a failed start stays behind.
    g_pCurrentRenderer = nullptr;
    return false;
  }
  EOpenGLRenderer* gl = m_pGLRenderer;

  // SetRenderTarget draws into the first framebuffer. The second is the destination when an image
  // is copied into a texture, so that source and destination can be bound together.
  gl->glGenFramebuffersEXT(1, &gl->m_uRenderFramebuffer);
  gl->glGenFramebuffersEXT(1, &gl->m_uCopyFramebuffer);
  if (gl->supports_GL_ARB_sampler_objects()) {
    // One sampler for each stage, bound to the unit of the same number.
    gl->glGenSamplers(4, gl->m_auSamplers);
    for (GLuint i = 0; i < 4; ++i) gl->glBindSampler(i, gl->m_auSamplers[i]);
  }

  memset(m_adwVertexPoolMemory, 0, sizeof(m_adwVertexPoolMemory));
  m_dwAllocatedVertices = m_dwUsedVertices = m_dwIndexMemory = m_dwIndexCount = 0;
  memset(m_adwTextureMemory, 0, sizeof(m_adwTextureMemory));
  m_dwLinearTextureMemory = 0;
  memset(&m_FrameStats, 0, sizeof(m_FrameStats));
  memset(&m_LastFrameStats, 0, sizeof(m_LastFrameStats));

  g_ThreadProtectD3DCriticalSection = SDL_CreateMutex();
  m_pVertexConstantValid = new BitArray(257, kMEMTYPE_Renderer);
  m_pPixelConstantValid = new BitArray(8, kMEMTYPE_Renderer);
  // Comes after the two bit arrays are made, so that they are cleared along with the other caches.
  invalidateRenderStates();

  // The byte above the lowest holds the major version: 0x0200 >> 8 gives 2, so pixel shaders count
  // as supported. A major version of 0 means none.
  m_DeviceSupport.m_bPixelShaderSupport = (int8_t)(m_DeviceSupport.m_dwPixelShaderVersion >> 8) > 0;

  m_pTextures = new EDataArray<ETexture>("Textures", 1024, kDATAARRAY_GROWABLE, kMEMTYPE_Renderer);
  m_pPalettes = new EDataArray<EPalette>("Palettes", 256, kDATAARRAY_GROWABLE, kMEMTYPE_Renderer);
  m_pVertexBuffers = new EDataArray<EVertexBuffer>("Vertex Buffers", 4096, kDATAARRAY_GROWABLE, kMEMTYPE_Renderer);
  m_pIndexBuffers = new EDataArray<EIndexBuffer>("Index Buffers", 1024, kDATAARRAY_GROWABLE, kMEMTYPE_Renderer);
  m_pVertexPools = new EDataArray<EVertexPool>("Vertex Pools", 128, kDATAARRAY_GROWABLE, kMEMTYPE_Renderer);
  m_pVertexShaders = new EDataArray<EVertexShader>("Vertex Shaders", 1024, kDATAARRAY_GROWABLE, kMEMTYPE_Renderer);
  m_pPixelShaders = new EDataArray<EPixelShader>("Pixel Shaders", 1024, kDATAARRAY_GROWABLE, kMEMTYPE_Renderer);

  m_hRenderTargetImageTexture = kHTEXTURE_BACKBUFFER;
  m_hRenderTargetDepthTexture = kHTEXTURE_DEPTHBUFFER;
  m_iRenderTargetCubeFace = 0;
  m_dwViewportWidth = 0;
  m_dwViewportHeight = 0;
  m_dwFlags = workingFlags;
  m_bInFrame = false;
  m_bDirectRendering = false;
  m_pdwPushBuffer = nullptr;
  m_dwPushCapacity = 0;
  m_iPushDrawMode = -1;
  // Static, so the numbers go on across renderer objects: the first device opened in the process
  // gets 1 and no later one gets the same number until the counter wraps. Reset leaves the serial
  // as it is.
  static unsigned s_dwDevicesOpened = 0;
  m_dwDeviceSerial = ++s_dwDevicesOpened;
  return true;
}

bool ERenderer::Reset(unsigned flags) {
  setPresentParameters(flags);
  // Textures, queries and vertex pools let go of their OpenGL objects here, while the old context
  // still exists. After the mode change those names would belong to a context that is gone.
  ForEachUsed(m_pTextures, [](ETexture* t) { t->PreReset(); });
  deleteBackBufferCopy();
  deleteQueries();
  ForEachUsed(m_pVertexPools, [](EVertexPool* p) { p->PreReset(); });
  FlushVideoMem();
  m_pGLRenderer->ClearEntryPoints();

  unsigned working = flags;
  SetMultisampleAttributes(working);
  // The functions are loaded again because the new context may supply other addresses. Failing at
  // either step counts as a failed mode.
  bool ok = setVideoMode(working) && m_pGLRenderer->LoadEntryPoints();
  if (!ok) {
    // Put the mode that worked back rather than run without OpenGL.
    g_ErrorManager.TraceMessagef(TT_Warning, "Could not change the video mode to %ux%u (%s); keeping %ux%u\n",
                                 m_DisplayOptions.m_dwWidth, m_DisplayOptions.m_dwHeight,
                                 m_pSurface ? m_pGLRenderer->GetFailure() : SDL_GetError(), m_ModeOptions.m_dwWidth,
                                 m_ModeOptions.m_dwHeight);
    m_DisplayOptions = m_ModeOptions;
    // Goes back to the flags of the running mode as well as its size, since the new flags may be
    // what made it fail.
    working = m_dwFlags;
    m_pGLRenderer->ClearEntryPoints();
    SetMultisampleAttributes(working);
    bool restored = setVideoMode(working) && m_pGLRenderer->LoadEntryPoints();
    EASSERT(restored);
  }

  setupDevice(working);
  // The mode change made a new OpenGL context: the stage samplers are made
  // again and bound to their units.
  if (m_pGLRenderer->supports_GL_ARB_sampler_objects()) {
    m_pGLRenderer->glGenSamplers(4, m_pGLRenderer->m_auSamplers);
    for (GLuint i = 0; i < 4; ++i) m_pGLRenderer->glBindSampler(i, m_pGLRenderer->m_auSamplers[i]);
  }
  // The new context has nothing bound to the stages, so remembered handles would be wrong.
  for (ETextureStageState& st : m_aTextureStageState) st.m_hTexture = 0;
  // The new context starts with OpenGL's defaults, which the cache does not describe. The next
  // SetRenderState must send every value.
  invalidateRenderStates();
  m_pGLRenderer->glActiveTexture(GL_TEXTURE4);
  m_bLostDevice = false;
  // Unit 4 is active by now, so textures that are made again do not disturb the stages.
  ForEachUsed(m_pTextures, [](ETexture* t) { t->PostReset(); });
  createBackBufferCopy();
  ForEachUsed(m_pVertexPools, [](EVertexPool* p) { p->PostReset(); });
  resizeWindow(true);
  // Sends the stored gamma again by force; without that, SetGammaCorrection would return early
  // because the value has not changed.
  SetGammaCorrection(m_vGamma, true);
  m_ModeOptions = m_DisplayOptions;
  m_dwFlags = working;
  // False means that the old mode was put back, not that the renderer is dead: it has been set up
  // again and can go on drawing.
  return ok;
}

// A pool whose live records reach beyond its first size cannot go back to
// it, and is left as it is: that is no fault. Geometry that lives across
// levels (the common pack's models, the fonts, the sprite and effect
// batchers) already holds a few hundred vertex buffers, each in a vertex
// pool of its own, more than the 128 the vertex pools start with; asking
// for the shrink anyway would only have the pool say at every level load
// that it could not.
template <class T>
static void RestoreWhereFree(EDataArray<T>* pPool) {
  // The highest used index must lie inside the first size: with 128 vertex pools to start with,
  // index 127 still allows the shrink and index 128 does not.
  if (pPool->GetHighestUsed() < pPool->GetInitialAllocCount()) pPool->RestoreSize(false);
}

// Covers the texture, palette, buffer and vertex pool arrays. The two shader pools keep their
// size.
void ERenderer::RestoreSize() {
  RestoreWhereFree(m_pTextures);
  RestoreWhereFree(m_pPalettes);
  RestoreWhereFree(m_pVertexBuffers);
  RestoreWhereFree(m_pIndexBuffers);
  RestoreWhereFree(m_pVertexPools);
}

void ERenderer::Shutdown() {
  // Empties the stages first, while the texture pool and the OpenGL functions they refer to still
  // exist.
  SetTextureStages(nullptr, 0);
  // Buffers still alive give their pools up first, so that every pool can
  // be released.
  ForEachUsed(m_pVertexBuffers, [this](EVertexBuffer* b) { DeleteVertexBuffer(b->m_id); });
  // The counts are set to 0 before Release, so that a pool still marked as locked or referenced is
  // let go as well.
  ForEachUsed(m_pVertexPools, [](EVertexPool* p) {
    p->m_dwLockCount = 0;
    p->m_dwRefCount = 0;
    p->Release();
  });
  // Needs the OpenGL functions, so it comes before the table is deleted at the end.
  deleteQueries();
  if (g_ThreadProtectD3DCriticalSection) SDL_DestroyMutex(g_ThreadProtectD3DCriticalSection);
  g_ThreadProtectD3DCriticalSection = nullptr;
  ClearVertexShader();
  SetPixelShader(0);
  delete m_pVertexConstantValid;
  m_pVertexConstantValid = nullptr;
  delete m_pPixelConstantValid;
  m_pPixelConstantValid = nullptr;

  // The pools go while the OpenGL functions are still loaded; m_pGLRenderer is deleted after them.
  delete m_pTextures;
  m_pTextures = nullptr;
  delete m_pPalettes;
  m_pPalettes = nullptr;
  delete m_pVertexBuffers;
  m_pVertexBuffers = nullptr;
  delete m_pIndexBuffers;
  m_pIndexBuffers = nullptr;
  delete m_pVertexPools;
  m_pVertexPools = nullptr;
  delete m_pVertexShaders;
  m_pVertexShaders = nullptr;
  delete m_pPixelShaders;
  m_pPixelShaders = nullptr;

  // The remaining OpenGL objects are deleted by name, and after that the table through which they
  // are reached.
  if (EOpenGLRenderer* gl = m_pGLRenderer) {
    deleteBackBufferCopy();
    gl->glDeleteFramebuffersEXT(1, &gl->m_uRenderFramebuffer);
    gl->glDeleteFramebuffersEXT(1, &gl->m_uCopyFramebuffer);
    if (gl->supports_GL_ARB_sampler_objects()) gl->glDeleteSamplers(4, gl->m_auSamplers);
  }
  delete m_pGLRenderer;
  m_pGLRenderer = nullptr;
  if (g_pCurrentRenderer == this) g_pCurrentRenderer = nullptr;
}

// ---------------------------------------------------------------------------

void ERenderer::EndSwap(bool bCountFrame) {
  // Puts default state in place and takes textures and shaders off before the swap, so that
  // nothing of this frame stays bound. The state object is local because SetRenderState writes
  // derived values into the one it is given.
  ERenderState defaults;
  SetRenderState(&defaults);
  SetTextureStages(nullptr, 0);
  ClearVertexShader();
  SetPixelShader(0);

  SDL_GL_SwapBuffers();
  // Counts each swap, while m_dwFrameNumber counts those the caller asks to have counted.
  // Occlusion queries measure their age in swaps.
  ++m_dwSwapCount;
  // Forgets what was sent, so the next frame sets all its state again and does not rely on what
  // the swap left behind.
  invalidateRenderStates();

  // The renderer's timer measures nothing here; the swap adds 0.
  m_FrameStats.m_fPresentTime += 0.0f;
  // The statistics getters read this copy, so they report the last finished frame and not the one
  // being built.
  m_LastFrameStats = m_FrameStats;
  memset(&m_FrameStats, 0, sizeof(m_FrameStats));
  if (bCountFrame) ++m_dwFrameNumber;
  m_bDirectRendering = false;
}

// Prefers the size of the window that really opened, which can differ from the size asked for.
// Before there is a window the requested options have to do.
unsigned ERenderer::GetDisplayWidth() const {
  return m_pSurface ? (unsigned)m_pSurface->w : m_DisplayOptions.m_dwWidth;
}

unsigned ERenderer::GetDisplayHeight() const {
  return m_pSurface ? (unsigned)m_pSurface->h : m_DisplayOptions.m_dwHeight;
}

// Computes (i / 256) ^ (1 / gamma) * 65535. With gamma 1, entry 128 is 32767; with gamma 2, entry
// 64 already reaches 32767, so larger values brighten. Dividing by 256 means that entry 255 stops
// at 65279 for gamma 1. A gamma of 0 must not get here; SetGammaCorrection raises it to 0.25.
void ERenderer::BuildGammaRamp(float gamma, uint16_t* ramp) {
  float exponent = 1.0f / gamma;
  for (int i = 0; i < 256; ++i) {
    float x = (float)i / 256.0f;
    ramp[i] = (uint16_t)(pow((double)x, (double)exponent) * 65535.0);
  }
}

void ERenderer::SetGammaCorrection(const EVec3& gamma, bool bForce) {
  EVec3 g(gamma.x, gamma.y, gamma.z);
  for (int c = 0; c < 3; ++c) {
    if (g[c] < 0.25f) g[c] = 0.25f;
    if (g[c] > 2.5f) g[c] = 2.5f;
  }
  // Compares after clamping, so asking for 5 when 3 was asked for before changes nothing: both are
  // 2.5.
  if (!bForce && g.x == m_vGamma.x && g.y == m_vGamma.y && g.z == m_vGamma.z) return;
  m_vGamma = g;
  Uint16 red[256], green[256], blue[256];
  BuildGammaRamp(g.x, red);
  BuildGammaRamp(g.y, green);
  BuildGammaRamp(g.z, blue);
  // SDL has no display to apply a ramp to before the window opens.
  if (m_pSurface) SDL_SetGammaRamp(red, green, blue);
}

// A format out of range gives 0 and does not read past the array.
unsigned ERenderer::StatsGetDynamicVertsUsed(int vbFormat) const {
  if (vbFormat < 0 || vbFormat >= kNUM_VBFORMATS) return 0;
  return m_LastFrameStats.m_adwDynamicVertsUsed[vbFormat];
}

unsigned ERenderer::StatsGetAllocatedVertexMemory() const {
  unsigned total = 0;
  for (int i = 0; i < kNUM_MEMORY_CATEGORIES; ++i) total += m_adwVertexPoolMemory[i];
  return total;
}

// Reports the one category the flags fall into, or 0 if they name none, where the overload without
// flags adds the categories up.
unsigned ERenderer::StatsGetAllocatedVertexMemory(unsigned flags) const {
  unsigned category = MemoryCategoryOf(flags);
  return category < kNUM_MEMORY_CATEGORIES ? m_adwVertexPoolMemory[category] : 0;
}

// Allocated counts are the room a pool has, used counts are its live elements. Both are 0 while
// the pools do not exist, before Init and after Shutdown.
int ERenderer::StatsGetAllocatedVBs() const { return m_pVertexBuffers ? m_pVertexBuffers->m_iCurAllocCount : 0; }
int ERenderer::StatsGetUsedVBs() const { return m_pVertexBuffers ? m_pVertexBuffers->m_iNumUsed : 0; }
int ERenderer::StatsGetAllocatedIBs() const { return m_pIndexBuffers ? m_pIndexBuffers->m_iCurAllocCount : 0; }
int ERenderer::StatsGetUsedIBs() const { return m_pIndexBuffers ? m_pIndexBuffers->m_iNumUsed : 0; }
int ERenderer::StatsGetAllocatedVPools() const { return m_pVertexPools ? m_pVertexPools->m_iCurAllocCount : 0; }
int ERenderer::StatsGetUsedVPools() const { return m_pVertexPools ? m_pVertexPools->m_iNumUsed : 0; }
int ERenderer::StatsGetAllocatedPalettes() const { return m_pPalettes ? m_pPalettes->m_iCurAllocCount : 0; }
int ERenderer::StatsGetUsedPalettes() const { return m_pPalettes ? m_pPalettes->m_iNumUsed : 0; }

// ---------------------------------------------------------------------------

void ERenderer::FlushVideoMem() { STUBBED("write me?"); }

// The caller's block must hold width * height * 4 bytes of the real window size. Pixels arrive as
// blue, green, red, alpha, with the bottom row first.
bool ERenderer::ReadBackBuffer(void* pPixels) {
  EOpenGLRenderer* gl = m_pGLRenderer;
  if (!gl || !pPixels) return false;
  const GLint w = (GLint)GetDisplayWidth(), h = (GLint)GetDisplayHeight();
  gl->glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, 0);
  gl->glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pPixels);
  // Binding GL_FRAMEBUFFER_EXT sets the read and the draw side together, so drawing goes on where
  // it was, in the window or in the current render target.
  gl->glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, gl->m_bRenderTargetBound ? gl->m_uRenderFramebuffer : 0);
  return true;
}

// Writes the window's image as a 24-bit BMP and takes no other texture than the two back-buffer
// handles. Returns the handle it was given on success and 0 on any failure, including a short
// write.
HTEXTURE ERenderer::WriteTextureToFile(HTEXTURE hTexture, const char* szPath) {
  if (hTexture != HTEXTURE_BACKBUFFER2 && hTexture != HTEXTURE_BACKBUFFER) return 0;
  if (!szPath) return 0;
  const unsigned w = GetDisplayWidth(), h = GetDisplayHeight();
  const unsigned stride = BMPRowStride(w);
  uint8_t* pPixels = (uint8_t*)malloc((size_t)w * h * 4);
  // Cleared once, so the padding bytes at the end of each row are 0; the pixel loop writes just
  // the first 3 * w bytes.
  uint8_t* pRow = (uint8_t*)calloc(stride, 1);
  bool ok = pPixels && pRow && ReadBackBuffer(pPixels);
  FILE* f = ok ? fopen(szPath, "wb") : nullptr;
  if (f) {
    uint8_t header[kBMP_HEADER_SIZE];
    MakeBMPHeader(header, w, h);
    ok = fwrite(header, 1, sizeof(header), f) == sizeof(header);
    // The read-back is bottom row first, as the file wants.
    for (unsigned y = 0; ok && y < h; ++y) {
      const uint8_t* src = pPixels + (size_t)y * w * 4;
      // Takes blue, green and red and drops alpha. The read-back already has the byte order a BMP
      // uses.
      for (unsigned x = 0; x < w; ++x) memcpy(pRow + x * 3, src + x * 4, 3);
      ok = fwrite(pRow, 1, stride, f) == stride;
    }
    // Buffered data may reach the disk as late as fclose, so a failure here means the file is not
    // complete.
    if (fclose(f) != 0) ok = false;
  } else {
    ok = false;
  }
  free(pPixels);
  free(pRow);
  return ok ? hTexture : 0;
}

unsigned ERenderer::GetAvailableTextureMem() {
  STUBBED("write me");
  return 128;
}

void* ERenderer::getBackBufferSurface() {
  STUBBED("shouldn't be used with OpenGL renderer");
  return nullptr;
}

void* ERenderer::getFrontBufferSurface() {
  STUBBED("shouldn't be used with OpenGL renderer");
  return nullptr;
}

void* ERenderer::getDepthBufferSurface() {
  STUBBED("shouldn't be used with OpenGL renderer");
  return nullptr;
}

void ERenderer::SetHLSLVSConstant(const char*, const float*, unsigned) { STUBBED("not implemented"); }

// ---------------------------------------------------------------------------
// Occlusion queries

namespace {
// Swaps after which a query whose result nobody fetched is taken back.
const unsigned kSTALE_QUERY_SWAPS = 8;
}  // namespace

// An index of -1 marks a query as free; any other value is the tag its result waits under.
EQuery::EQuery() : m_iIndex(-1), m_pGLRenderer(nullptr), m_uQuery(0), m_pNext(nullptr), m_dwEndSwap(0) {}

// Deletes the OpenGL name if the query still has a renderer. deleteQueries sets that pointer to
// null when the function must not be called.
EQuery::~EQuery() {
  if (m_pGLRenderer && m_uQuery) {
    GLuint q = m_uQuery;
    m_pGLRenderer->glDeleteQueriesARB(1, &q);
  }
}

// Empties the list from the front, reading the next pointer before each delete. Also forgets a
// running test, whose query is in the same list.
void ERenderer::deleteQueries() {
  while (EQuery* q = m_pQueryList) {
    m_pQueryList = q->m_pNext;
    // Query names die with the context during a reset; the table may be
    // empty by then.
    if (!m_pGLRenderer || !m_pGLRenderer->supports_GL_ARB_occlusion_query()) q->m_pGLRenderer = nullptr;
    delete q;
  }
  m_pCurrentQuery = nullptr;
}

// Starts counting the samples that pass the depth test, using a free query from the list or a new
// one put at its head. Tests cannot be nested: each needs its EndVisibilityTest before the next
// begins. Without the extension nothing happens.
void ERenderer::BeginVisibilityTest() {
  EOpenGLRenderer* gl = m_pGLRenderer;
  if (!gl || !gl->supports_GL_ARB_occlusion_query()) return;
  EASSERT(!m_pCurrentQuery);
  EQuery* pQuery = nullptr;
  for (EQuery* q = m_pQueryList; q; q = q->m_pNext) {
    // A result left unfetched for several frames will never be asked for.
    if (q->m_iIndex != -1 && m_dwSwapCount - q->m_dwEndSwap >= kSTALE_QUERY_SWAPS) q->m_iIndex = -1;
    // The walk goes on after a free query is found, so that stale ones further down are taken back
    // too. A test ended at swap 10 is given up once the count reaches 18, and the unsigned
    // subtraction also holds when the counter wraps.
    if (q->m_iIndex == -1 && !pQuery) pQuery = q;
  }
  if (!pQuery) {
    pQuery = new EQuery();
    GLuint name = 0;
    gl->glGenQueriesARB(1, &name);
    pQuery->m_uQuery = name;
    pQuery->m_pGLRenderer = gl;
    pQuery->m_pNext = m_pQueryList;
    m_pQueryList = pQuery;
  }
  gl->glBeginQueryARB(GL_SAMPLES_PASSED_ARB, pQuery->m_uQuery);
  m_pCurrentQuery = pQuery;
}

// Files the finished test under a tag for GetVisibilityTestResult. The tag must not be -1, which
// would leave the query marked as free. False means that no test was running or that queries are
// not supported.
bool ERenderer::EndVisibilityTest(int tag) {
  EOpenGLRenderer* gl = m_pGLRenderer;
  if (!gl || !gl->supports_GL_ARB_occlusion_query() || !m_pCurrentQuery) return false;
  EQuery* pQuery = m_pCurrentQuery;
  m_pCurrentQuery = nullptr;
  EASSERT(pQuery->m_iIndex == -1);
  pQuery->m_iIndex = tag;
  pQuery->m_dwEndSwap = m_dwSwapCount;
  gl->glEndQueryARB(GL_SAMPLES_PASSED_ARB);
  return true;
}

// Returns the number of samples that passed and frees the query, so a result can be fetched once.
// A return of 0 can mean that nothing was visible, that the tag is not known or that queries are
// not supported.
unsigned ERenderer::GetVisibilityTestResult(int tag) {
  EOpenGLRenderer* gl = m_pGLRenderer;
  // -1 marks free queries; nothing waits under it.
  if (!gl || !gl->supports_GL_ARB_occlusion_query() || tag == -1) return 0;
  for (EQuery* q = m_pQueryList; q; q = q->m_pNext) {
    if (q->m_iIndex != tag || q == m_pCurrentQuery) continue;
    GLuint count = 0;
    // OpenGL waits here until the result is ready, so asking right after the test can stall the
    // frame.
    gl->glGetQueryObjectuivARB(q->m_uQuery, GL_QUERY_RESULT_ARB, &count);
    q->m_iIndex = -1;
    return count;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Render state

ERenderState::ERenderState()
    : m_eColorWriteMode(kCOLORWRITE_ALL),
      m_bAlphaBlendEnable(false),
      m_eBlendOp(kBLENDOP_ADD),
      m_eSrcBlend(kBLEND_ONE),
      m_eDestBlend(kBLEND_ZERO),
      m_bStencilEnable(false),
      m_eStencilFunc(kCMP_ALWAYS),
      m_eStencilPass(kSTENCILOP_KEEP),
      m_eStencilFail(kSTENCILOP_KEEP),
      m_eStencilZFail(kSTENCILOP_KEEP),
      m_byStencilFuncRef(0),
      m_byStencilReadMask(0xFF),
      m_byStencilWriteMask(0xFF) {
  // Reset sets the modes a caller chooses. The blend and stencil sub-states set above are derived
  // values, worked out from the modes when the state is applied.
  Reset();
}

void ERenderState::Reset() {
  m_bValid = true;
  m_eBlendMode = kBLENDMODE_ALPHA_BLEND;
  m_eStencilMode = kSTENCILMODE_NONE;
  m_byStencilRef = 0;
  m_eShadeMode = kSHADE_GOURAUD;
  m_eFillMode = kFILL_SOLID;
  m_eCullMode = kCULL_FRONT;
  m_bZEnable = true;
  m_bZWriteEnable = true;
  m_eZFunc = kCMP_LESSEQUAL;
  m_byZBias = 0;
  // Together with the two lines after it, this rejects pixels whose alpha is exactly 0 and lets
  // the others through.
  m_bAlphaTestEnable = true;
  m_eAlphaFunc = kCMP_NOTEQUAL;
  m_byAlphaRef = 0;
  m_bPointSprites = false;
  m_fPointSize = m_fPointSizeMin = m_fPointScaleA = m_fPointScaleB = m_fPointScaleC = 1.0f;
  m_bSpecularEnable = false;
  m_bFogEnable = false;
  m_dwFogColor = 0xFFFFFFFFu;
  m_fWireframeOffset = 0.0f;
  m_bFastColorFill = false;
}

void ERenderState::convertBlendModeToSubStates() {
  struct Row {
    COLORWRITEMODE write;
    bool blend;
    BLENDOP op;
    BLENDFACTOR src, dest;
  };
  static const Row kRows[] = {
      {kCOLORWRITE_NONE, true, kBLENDOP_ADD, kBLEND_ZERO, kBLEND_ONE},                  // NO_COLOR_WRITE
      {kCOLORWRITE_ALL, false, kBLENDOP_ADD, kBLEND_ONE, kBLEND_ZERO},                  // DECAL
      {kCOLORWRITE_ALL, true, kBLENDOP_ADD, kBLEND_SRCALPHA, kBLEND_INVSRCALPHA},       // ALPHA_BLEND
      {kCOLORWRITE_ALL, true, kBLENDOP_ADD, kBLEND_ONE, kBLEND_ONE},                    // ADD
      {kCOLORWRITE_ALL, true, kBLENDOP_ADD, kBLEND_SRCALPHA, kBLEND_ONE},               // ADD_ALPHA
      {kCOLORWRITE_ALL, true, kBLENDOP_ADD, kBLEND_DESTALPHA, kBLEND_ONE},              // ADD_DEST_ALPHA
      {kCOLORWRITE_ALL, true, kBLENDOP_REVSUBTRACT, kBLEND_SRCALPHA, kBLEND_ONE},       // SUBTRACT
      {kCOLORWRITE_ALL, true, kBLENDOP_ADD, kBLEND_ZERO, kBLEND_SRCCOLOR},              // MODULATE
      {kCOLORWRITE_ALL, true, kBLENDOP_ADD, kBLEND_DESTCOLOR, kBLEND_ONE},              // MODULATE_ADD_DEST
      {kCOLORWRITE_ALL, true, kBLENDOP_ADD, kBLEND_DESTCOLOR, kBLEND_SRCCOLOR},         // MODULATE_2X
      {kCOLORWRITE_ALPHA, false, kBLENDOP_ADD, kBLEND_ONE, kBLEND_ZERO},                // ALPHA_ONLY
  };
  // The modes count from 1 and the rows from 0, so the table must keep the order of the enum:
  // value 3 takes row 2, source alpha against one minus source alpha. An unknown mode is reported
  // and leaves the sub-states as they were.
  int i = (int)m_eBlendMode - 1;
  if (i < 0 || i >= (int)(sizeof(kRows) / sizeof(kRows[0]))) {
    g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "Unknown blend mode", false);
    return;
  }
  m_eColorWriteMode = kRows[i].write;
  m_bAlphaBlendEnable = kRows[i].blend;
  m_eBlendOp = kRows[i].op;
  m_eSrcBlend = kRows[i].src;
  m_eDestBlend = kRows[i].dest;
}

void ERenderState::convertStencilModeToSubStates() {
  const uint8_t R = m_byStencilRef;
  // These lines set what the modes have in common; each case then changes just what differs.
  m_eStencilFail = kSTENCILOP_KEEP;
  m_eStencilZFail = kSTENCILOP_KEEP;
  m_byStencilReadMask = 0xFF;
  m_byStencilWriteMask = 0xFF;
  m_byStencilFuncRef = R;
  m_bStencilEnable = true;
  switch (m_eStencilMode) {
    case kSTENCILMODE_NONE:
      m_bStencilEnable = false;
      m_eStencilFunc = kCMP_ALWAYS;
      m_eStencilPass = kSTENCILOP_KEEP;
      m_byStencilFuncRef = 0;
      break;
    case kSTENCILMODE_WRITE:
      m_eStencilFunc = kCMP_ALWAYS;
      m_eStencilPass = kSTENCILOP_REPLACE;
      break;
    case kSTENCILMODE_EQUAL:
      m_eStencilFunc = kCMP_EQUAL;
      m_eStencilPass = kSTENCILOP_KEEP;
      break;
    case kSTENCILMODE_NOTEQUAL:
      m_eStencilFunc = kCMP_NOTEQUAL;
      m_eStencilPass = kSTENCILOP_KEEP;
      break;
    // Writes the reference through a mask equal to itself, so just its bits turn on: 0x05 with
    // reference 0x02 becomes 0x07.
    case kSTENCILMODE_SET_BITS:
      m_eStencilFunc = kCMP_ALWAYS;
      m_eStencilPass = kSTENCILOP_REPLACE;
      m_byStencilWriteMask = R;
      break;
    // Writes 0 through the reference as mask, so just those bits turn off: 0x07 with reference
    // 0x02 becomes 0x05.
    case kSTENCILMODE_CLEAR_BITS:
      m_eStencilFunc = kCMP_ALWAYS;
      m_eStencilPass = kSTENCILOP_REPLACE;
      m_byStencilFuncRef = 0;
      m_byStencilWriteMask = R;
      break;
    // With the reference also as read mask, equality means that all its bits are set.
    case kSTENCILMODE_BITS_SET:
      m_eStencilFunc = kCMP_EQUAL;
      m_eStencilPass = kSTENCILOP_KEEP;
      m_byStencilReadMask = R;
      break;
    // Passes as soon as one of the reference's bits is clear: reference 0x06 against a stencil of
    // 0x02 compares 0x02 with 0x06.
    case kSTENCILMODE_BITS_NOT_SET:
      m_eStencilFunc = kCMP_NOTEQUAL;
      m_eStencilPass = kSTENCILOP_KEEP;
      m_byStencilReadMask = R;
      break;
    default:
      g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "Unknown stencil mode", false);
      break;
  }
}

namespace {

GLenum ConvertBlendOp(BLENDOP op) {
  switch (op) {
    case kBLENDOP_ADD: return GL_FUNC_ADD;
    case kBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
  }
  EERRORF("Unknown blend op: %i\n", (int)op);
  return GL_FUNC_ADD;
}

GLenum ConvertBlendFactor(BLENDFACTOR f) {
  // Factor values start at 1 and index this table less one, so its order must follow the enum. The
  // compare and stencil tables below work the same way. A value outside 1 to 8 is reported and
  // replaced by a harmless default.
  static const GLenum kGL[] = {GL_ONE,       GL_ZERO,      GL_SRC_COLOR,           GL_DST_COLOR,
                               GL_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA};
  if (f >= 1 && f <= 8) return kGL[f - 1];
  EERRORF("Unknown blend factor: %i\n", (int)f);
  return GL_ONE;
}

GLenum ConvertCompareFunc(COMPAREFUNC f) {
  static const GLenum kGL[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  if (f >= 1 && f <= 8) return kGL[f - 1];
  EERRORF("Unknown compare function: %i\n", (int)f);
  return GL_ALWAYS;
}

GLenum ConvertStencilOp(STENCILOP op) {
  static const GLenum kGL[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  if (op >= 1 && op <= 8) return kGL[op - 1];
  EERRORF("Unsupported stencil op (%d)", (int)op);
  return GL_KEEP;
}

}  // namespace

// Brings OpenGL to the given state by sending what differs from the cache, or everything when the
// cache is not valid. The setters record in the cache what they sent. The caller's state is not
// const because the blend and stencil steps fill in its sub-states.
void ERenderer::SetRenderState(ERenderState* pState) {
  ERenderState& c = m_RenderState;
  const ERenderState& s = *pState;
  const bool forced = !c.m_bValid;

  if (forced || s.m_eBlendMode != c.m_eBlendMode) setBlendMode(pState, !forced);
  // The reference counts as well as the mode, because some modes build their masks from it.
  if (forced || s.m_eStencilMode != c.m_eStencilMode || s.m_byStencilRef != c.m_byStencilRef)
    setStencilMode(pState, !forced);
  if (forced || s.m_eShadeMode != c.m_eShadeMode) setShadeMode(s.m_eShadeMode);
  if (forced || s.m_eFillMode != c.m_eFillMode) setFillMode(s.m_eFillMode);
  if (forced || s.m_eCullMode != c.m_eCullMode) setCullMode(s.m_eCullMode);
  if (forced || s.m_bZEnable != c.m_bZEnable) setZBufferEnable(s.m_bZEnable);
  if (forced || s.m_bZWriteEnable != c.m_bZWriteEnable) setZBufferWriteEnable(s.m_bZWriteEnable);
  if (forced || s.m_eZFunc != c.m_eZFunc) setZBufferCompareFunc(s.m_eZFunc);
  if (forced || s.m_byZBias != c.m_byZBias) setZBias(s.m_byZBias);
  if (forced || s.m_bAlphaTestEnable != c.m_bAlphaTestEnable) setAlphaTestEnable(s.m_bAlphaTestEnable);
  if (forced || s.m_eAlphaFunc != c.m_eAlphaFunc) setAlphaTestCompareFunc(s.m_eAlphaFunc);
  if (forced || s.m_byAlphaRef != c.m_byAlphaRef) setAlphaTestRefValue(s.m_byAlphaRef);
  // Every point value counts: a new size must reach OpenGL even while the
  // sprites stay on.
  if (forced || s.m_bPointSprites != c.m_bPointSprites || s.m_fPointSize != c.m_fPointSize ||
      s.m_fPointSizeMin != c.m_fPointSizeMin || s.m_fPointScaleA != c.m_fPointScaleA ||
      s.m_fPointScaleB != c.m_fPointScaleB || s.m_fPointScaleC != c.m_fPointScaleC)
    setPointSpriteState(s.m_bPointSprites, s.m_fPointSize, s.m_fPointSizeMin, s.m_fPointScaleA, s.m_fPointScaleB,
                        s.m_fPointScaleC);
  if (forced || s.m_bSpecularEnable != c.m_bSpecularEnable) setSpecularEnable(s.m_bSpecularEnable);
  if (forced || s.m_bFogEnable != c.m_bFogEnable) setFogEnable(s.m_bFogEnable);
  if (forced || s.m_dwFogColor != c.m_dwFogColor) setFogColor(s.m_dwFogColor);
  // Written as a negated equality, so a NaN offset counts as a change.
  if (forced || !(s.m_fWireframeOffset == c.m_fWireframeOffset)) setWireframeOffset(s.m_fWireframeOffset);
  if (forced || s.m_bFastColorFill != c.m_bFastColorFill) setFastColorFillEnable(s.m_bFastColorFill);
  c.m_bValid = true;
}

// Expands the mode and then compares the parts, so related modes cost few calls: going from
// ALPHA_BLEND to ADD_ALPHA changes just the destination factor and leads to a single glBlendFunc.
void ERenderer::setBlendMode(ERenderState* pState, bool bCacheValid) {
  ERenderState& c = m_RenderState;
  pState->convertBlendModeToSubStates();
  const bool forced = !bCacheValid;
  if (forced || pState->m_eColorWriteMode != c.m_eColorWriteMode) setColorWriteMode(pState->m_eColorWriteMode);
  if (forced || pState->m_bAlphaBlendEnable != c.m_bAlphaBlendEnable) setAlphaBlendEnable(pState->m_bAlphaBlendEnable);
  if (forced || pState->m_eBlendOp != c.m_eBlendOp) setBlendOp(pState->m_eBlendOp);
  if (forced || pState->m_eSrcBlend != c.m_eSrcBlend || pState->m_eDestBlend != c.m_eDestBlend)
    setBlendFunc(pState->m_eSrcBlend, pState->m_eDestBlend);
  c.m_eBlendMode = pState->m_eBlendMode;
}

// Works like setBlendMode. Going from WRITE to EQUAL with the same reference sends the function
// and the operation, while the enable and the write mask stay.
void ERenderer::setStencilMode(ERenderState* pState, bool bCacheValid) {
  ERenderState& c = m_RenderState;
  pState->convertStencilModeToSubStates();
  const bool forced = !bCacheValid;
  if (forced || pState->m_bStencilEnable != c.m_bStencilEnable) setStencilBufferEnable(pState->m_bStencilEnable);
  if (forced || pState->m_byStencilWriteMask != c.m_byStencilWriteMask)
    setStencilWriteMask(pState->m_byStencilWriteMask);
  if (forced || pState->m_eStencilFunc != c.m_eStencilFunc || pState->m_byStencilFuncRef != c.m_byStencilFuncRef ||
      pState->m_byStencilReadMask != c.m_byStencilReadMask)
    setStencilFunc(pState->m_eStencilFunc, pState->m_byStencilFuncRef, pState->m_byStencilReadMask);
  if (forced || pState->m_eStencilFail != c.m_eStencilFail || pState->m_eStencilZFail != c.m_eStencilZFail ||
      pState->m_eStencilPass != c.m_eStencilPass)
    setStencilOp(pState->m_eStencilFail, pState->m_eStencilZFail, pState->m_eStencilPass);
  c.m_eStencilMode = pState->m_eStencilMode;
  c.m_byStencilRef = pState->m_byStencilRef;
}

void ERenderer::setColorWriteMode(COLORWRITEMODE mode) {
  GLboolean r = GL_FALSE, g = GL_FALSE, b = GL_FALSE, a = GL_FALSE;
  switch (mode) {
    case kCOLORWRITE_NONE: break;
    case kCOLORWRITE_RGB: r = g = b = GL_TRUE; break;
    case kCOLORWRITE_ALPHA: a = GL_TRUE; break;
    case kCOLORWRITE_ALL: r = g = b = a = GL_TRUE; break;
    // Returning here leaves the cache with the mode OpenGL still has. The shade, fill and cull
    // setters treat an unknown mode the same way.
    default: g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "Unknown color write mode\n", false); return;
  }
  m_pGLRenderer->glColorMask(r, g, b, a);
  m_RenderState.m_eColorWriteMode = mode;
}

void ERenderer::setAlphaBlendEnable(bool on) {
  m_pGLRenderer->ToggleState(GL_BLEND, on);
  m_RenderState.m_bAlphaBlendEnable = on;
}

void ERenderer::setBlendOp(BLENDOP op) {
  m_pGLRenderer->glBlendEquation(ConvertBlendOp(op));
  m_RenderState.m_eBlendOp = op;
}

// One OpenGL call carries both factors, so both are recorded even if just one has changed.
void ERenderer::setBlendFunc(BLENDFACTOR src, BLENDFACTOR dest) {
  m_pGLRenderer->glBlendFunc(ConvertBlendFactor(src), ConvertBlendFactor(dest));
  m_RenderState.m_eSrcBlend = src;
  m_RenderState.m_eDestBlend = dest;
}

void ERenderer::setStencilBufferEnable(bool on) {
  m_pGLRenderer->ToggleState(GL_STENCIL_TEST, on);
  m_RenderState.m_bStencilEnable = on;
}

void ERenderer::setStencilFunc(COMPAREFUNC func, uint8_t ref, uint8_t mask) {
  m_pGLRenderer->glStencilFunc(ConvertCompareFunc(func), ref, mask);
  m_RenderState.m_eStencilFunc = func;
  m_RenderState.m_byStencilFuncRef = ref;
  m_RenderState.m_byStencilReadMask = mask;
}

void ERenderer::setStencilOp(STENCILOP fail, STENCILOP zfail, STENCILOP pass) {
  m_pGLRenderer->glStencilOp(ConvertStencilOp(fail), ConvertStencilOp(zfail), ConvertStencilOp(pass));
  m_RenderState.m_eStencilFail = fail;
  m_RenderState.m_eStencilZFail = zfail;
  m_RenderState.m_eStencilPass = pass;
}

// OpenGL applies this mask to stencil clears as well as to drawing, so it also limits what
// ClearRenderTarget changes in the stencil buffer.
void ERenderer::setStencilWriteMask(uint8_t mask) {
  m_pGLRenderer->glStencilMask(mask);
  m_RenderState.m_byStencilWriteMask = mask;
}

void ERenderer::setShadeMode(SHADEMODE mode) {
  GLenum gl;
  switch (mode) {
    case kSHADE_FLAT: gl = GL_FLAT; break;
    case kSHADE_GOURAUD: gl = GL_SMOOTH; break;
    default: g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "Unknown shade mode\n", false); return;
  }
  m_pGLRenderer->glShadeModel(gl);
  m_RenderState.m_eShadeMode = mode;
}

void ERenderer::setFillMode(FILLMODE mode) {
  GLenum gl;
  switch (mode) {
    case kFILL_SOLID: gl = GL_FILL; break;
    case kFILL_WIREFRAME: gl = GL_LINE; break;
    default: g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "Unknown fill mode\n", false); return;
  }
  m_pGLRenderer->glPolygonMode(GL_FRONT_AND_BACK, gl);
  m_RenderState.m_eFillMode = mode;
}

// Whether to cull and which face to cull are separate OpenGL settings. With culling off the face
// does not matter, so it is sent again when culling comes back on.
void ERenderer::setCullMode(CULLMODE mode) {
  switch (mode) {
    case kCULL_NONE:
      m_pGLRenderer->ToggleState(GL_CULL_FACE, false);
      break;
    case kCULL_BACK:
      m_pGLRenderer->ToggleState(GL_CULL_FACE, true);
      m_pGLRenderer->glCullFace(GL_BACK);
      break;
    case kCULL_FRONT:
      m_pGLRenderer->ToggleState(GL_CULL_FACE, true);
      m_pGLRenderer->glCullFace(GL_FRONT);
      break;
    default: g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "Unknown cull mode\n", false); return;
  }
  m_RenderState.m_eCullMode = mode;
}

// With the depth test off OpenGL writes no depth either, whatever setZBufferWriteEnable has set.
void ERenderer::setZBufferEnable(bool on) {
  m_pGLRenderer->ToggleState(GL_DEPTH_TEST, on);
  m_RenderState.m_bZEnable = on;
}

void ERenderer::setZBufferWriteEnable(bool on) {
  m_pGLRenderer->glDepthMask(on ? GL_TRUE : GL_FALSE);
  m_RenderState.m_bZWriteEnable = on;
}

void ERenderer::setZBufferCompareFunc(COMPAREFUNC func) {
  m_pGLRenderer->glDepthFunc(ConvertCompareFunc(func));
  m_RenderState.m_eZFunc = func;
}

void ERenderer::setZBias(uint8_t byZBias) {
  if (byZBias > 16) g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "byZBias >= 0 && byZBias <= 16", false);
  // Each step of bias pulls geometry 5e-6 of the depth range towards the viewer. With 24 depth
  // bits a bias of 1 is 16777215 * -5e-6, about -84 depth units, and 16 is about -1342. A bias
  // above 16 is reported.
  float scale = (float)byZBias * -5e-6f;
  m_pGLRenderer->glPolygonOffset(0.0f, m_pGLRenderer->m_fMaxDepthValue * scale);
  m_RenderState.m_byZBias = byZBias;
}

void ERenderer::setAlphaTestEnable(bool on) {
  m_pGLRenderer->ToggleState(GL_ALPHA_TEST, on);
  m_RenderState.m_bAlphaTestEnable = on;
}

void ERenderer::setAlphaTestCompareFunc(COMPAREFUNC func) {
  // Function and reference share one OpenGL call, so each of these two setters sends the other's
  // cached value. When both change, SetRenderState calls this one first and setAlphaTestRefValue
  // then completes the pair.
  m_pGLRenderer->glAlphaFunc(ConvertCompareFunc(func), (float)m_RenderState.m_byAlphaRef / 255.0f);
  m_RenderState.m_eAlphaFunc = func;
}

void ERenderer::setAlphaTestRefValue(uint8_t ref) {
  m_pGLRenderer->glAlphaFunc(ConvertCompareFunc(m_RenderState.m_eAlphaFunc), (float)ref / 255.0f);
  m_RenderState.m_byAlphaRef = ref;
}

void ERenderer::setPointSpriteState(bool on, float size, float sizeMin, float a, float b, float c) {
  EOpenGLRenderer* gl = m_pGLRenderer;
  if (gl->supports_GL_ARB_point_sprite() && gl->supports_GL_ARB_point_parameters()) {
    float h = (float)m_dwViewportHeight;
    // OpenGL multiplies the point size by the square root of 1 / (a + b*d + c*d*d). Dividing the
    // factors by the squared height scales the size by the height, so sizes are fractions of the
    // viewport: size 0.1 with a = 1, b = c = 0 and a height of 600 gives 60 pixels.
    float h2 = h * h;
    float s = 1.0f, mn = 1.0f, pa = 1.0f, pb = 0.0f, pc = 0.0f;
    if (on) {
      s = size;
      mn = sizeMin;
      pa = a;
      pb = b;
      pc = c;
    }
    gl->ToggleState(GL_POINT_SPRITE_ARB, on);
    gl->glPointSize(s);
    const GLfloat attenuation[3] = {pa / h2, pb / h2, pc / h2};
    gl->glPointParameterfvARB(GL_POINT_DISTANCE_ATTENUATION_ARB, attenuation);
    gl->glPointParameterfARB(GL_POINT_SIZE_MIN_ARB, mn);
  }
  // Records the values asked for, not the neutral ones sent while sprites are off, since
  // SetRenderState compares against the request.
  ERenderState& st = m_RenderState;
  st.m_bPointSprites = on;
  st.m_fPointSize = size;
  st.m_fPointSizeMin = sizeMin;
  st.m_fPointScaleA = a;
  st.m_fPointScaleB = b;
  st.m_fPointScaleC = c;
}

void ERenderer::setSpecularEnable(bool on) {
  if (on) STUBBED("set specular highlights");
  m_RenderState.m_bSpecularEnable = on;
}

void ERenderer::setFogEnable(bool on) {
  // Without fog support the cache also stays as it is, so it does not claim a state that was never
  // sent.
  if (!m_DeviceSupport.m_bFog) return;
  m_pGLRenderer->ToggleState(GL_FOG, on);
  m_RenderState.m_bFogEnable = on;
}

void ERenderer::setFogColor(uint32_t color) {
  if (!m_DeviceSupport.m_bFog) return;
  EVec4 v = ColorVectorFromRGBA(color);
  const GLfloat rgba[4] = {v.x, v.y, v.z, v.w};
  m_pGLRenderer->glFogfv(GL_FOG_COLOR, rgba);
  m_RenderState.m_dwFogColor = color;
}

// Sends nothing to OpenGL; the value is kept in the cache.
void ERenderer::setWireframeOffset(float offset) { m_RenderState.m_fWireframeOffset = offset; }

void ERenderer::setFastColorFillEnable(bool on) {
  m_RenderState.m_bFastColorFill = on;
  // Marks the default shader constants as out of date whenever this setting is applied.
  m_bDefaultShaderConstantsValid = false;
}

// Makes the caches claim nothing about OpenGL, without making an OpenGL call. Needed after a swap,
// after a mode change and wherever else the real state may differ from the remembered one.
void ERenderer::invalidateRenderStates() {
  m_RenderState.m_bValid = false;
  for (int i = 0; i < 4; ++i) m_aTextureStageState[i].m_bValid = false;
  // Not 0, because 0 is itself a request for no shader, as in SetPixelShader(0), and would look as
  // if it were already in force.
  m_hVertexShader = kUNKNOWN_SHADER;
  m_hPixelShader = kUNKNOWN_SHADER;
  m_bDefaultShaderConstantsValid = false;
  if (m_pVertexConstantValid) m_pVertexConstantValid->Clear();
  if (m_pPixelConstantValid) m_pPixelConstantValid->Clear();
}

// ---------------------------------------------------------------------------
// Texture-projection and cube-face view matrices

namespace {

// a then b, for row vectors: p x (a then b) = (p x a) x b.
EMat4 Then(const EMat4& a, const EMat4& b) {
  EMat4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      r.m[4 * row + col] = a.m[4 * row + 0] * b.m[0 + col] + a.m[4 * row + 1] * b.m[4 + col] +
                           a.m[4 * row + 2] * b.m[8 + col] + a.m[4 * row + 3] * b.m[12 + col];
  return r;
}

// Maps -1..1 in x and y onto 0..1, without flipping y.
EMat4 TextureBias() { return Then(MatrixScale(0.5f, 0.5f, 1.0f), MatrixTranslate(0.5f, 0.5f, 0.0f)); }

}  // namespace

EMat4 ERenderer::CreatePerspectiveTexGenMatrix(const EVec3& eye, const EVec3& target, const EVec3& up,
                                               float fieldOfView, float aspect, float nearPlane, float farPlane) {
  // World to eye, eye to clip, then clip to texture range. The bias works before the division by
  // w: x = -2 with w = 4 becomes -1 + 2 = 1, and 1 / 4 = 0.25 is the same as -0.5 mapped onto
  // 0..1.
  return Then(Then(MatrixLookAt(eye, target, up),
                   MatrixPerspectiveProjection(fieldOfView, aspect, nearPlane, farPlane)),
              TextureBias());
}

EMat4 ERenderer::CreateOrthoTexGenMatrix(const EVec3& eye, const EVec3& target, const EVec3& up, float width,
                                         float height, float nearPlane, float farPlane) {
  EMat4 m = Then(Then(MatrixLookAt(eye, target, up), MatrixOrthoProjection(width, height, nearPlane, farPlane)),
                 TextureBias());
  // The third texture coordinate is always 1.
  m.m[2] = 0.0f;
  // Elements 2, 6, 10 and 14 form the third column. With 0, 0, 0 and 1 there, the third output is
  // the input's w, which is 1 for a point.
  m.m[6] = 0.0f;
  m.m[10] = 0.0f;
  m.m[14] = 1.0f;
  return m;
}

EMat4 ERenderer::CreateCubemapViewMatrix(CUBEMAPFACE face) {
  // A face outside the six cases keeps these values and looks along positive x.
  EVec3 target(1.0f, 0.0f, 0.0f);
  EVec3 up(0.0f, 1.0f, 0.0f);
  switch (face) {
    case kCUBEMAP_POSITIVE_X: target.Set(0.0f, 0.0f, -1.0f); break;
    case kCUBEMAP_NEGATIVE_X: target.Set(0.0f, 0.0f, 1.0f); break;
    // The two y faces look along the y axis, so their up vector has to be another axis; parallel
    // to the view direction it would give no usable matrix.
    case kCUBEMAP_POSITIVE_Y:
      target.Set(0.0f, 1.0f, 0.0f);
      up.Set(1.0f, 0.0f, 0.0f);
      break;
    case kCUBEMAP_NEGATIVE_Y:
      target.Set(0.0f, -1.0f, 0.0f);
      up.Set(-1.0f, 0.0f, 0.0f);
      break;
    case kCUBEMAP_POSITIVE_Z: target.Set(-1.0f, 0.0f, 0.0f); break;
    case kCUBEMAP_NEGATIVE_Z: target.Set(1.0f, 0.0f, 0.0f); break;
    default: break;
  }
  return MatrixLookAt(EVec3(0.0f, 0.0f, 0.0f), target, up);
}

// ---------------------------------------------------------------------------
// Render targets

namespace {

// A render buffer of the given storage and size.
GLuint MakeRenderbuffer(EOpenGLRenderer* gl, GLenum internalFormat, unsigned width, unsigned height) {
  GLuint rb = 0;
  gl->glGenRenderbuffersEXT(1, &rb);
  gl->glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rb);
  gl->glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, internalFormat, (GLsizei)width, (GLsizei)height);
  gl->glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  return rb;
}

}  // namespace

// Sends drawing to render buffers that belong to the given textures. The colour texture itself
// does not change until RestoreRenderTarget copies the image over, so it must not be sampled for
// the new image before that. The pair of window handles just restores the window.
void ERenderer::SetRenderTarget(HTEXTURE hImage, HTEXTURE hDepth, CUBEMAPFACE face) {
  if (hImage == kHTEXTURE_BACKBUFFER && hDepth == kHTEXTURE_DEPTHBUFFER) {
    RestoreRenderTarget();
    return;
  }
  // Finishes the previous target first. Its image is copied into its texture here and would
  // otherwise be lost.
  RestoreRenderTarget();
  EOpenGLRenderer* gl = m_pGLRenderer;

  // The size of the copy comes from the colour texture, and -3 is no
  // texture: both must be textures of their own (0 for no depth).
  EASSERT(hImage && !TextureIsFrameBuffer(hImage));
  EASSERT(!TextureIsFrameBuffer(hDepth));
  ETexture* pImageTexture = m_pTextures->ElementGet(hImage);
  EASSERT(pImageTexture);
  EASSERT(pImageTexture->m_eType == kTEXTURETYPE_BITMAP || pImageTexture->m_eType == kTEXTURETYPE_CUBEMAP);
  EASSERT((unsigned)face < 6);
  // Made at the first use as a target and kept with the texture, so later uses cost no new
  // storage.
  if (!pImageTexture->m_renderbuffer) {
    EASSERT(pImageTexture->m_dwMipMapLevels == 1);
    pImageTexture->m_renderbuffer = MakeRenderbuffer(gl, TextureInternalFormat(pImageTexture->m_eFormat),
                                                     pImageTexture->m_dwWidth, pImageTexture->m_dwHeight);
  }
  GLuint depthBuffer = 0;
  if (hDepth) {
    ETexture* pDepthTexture = m_pTextures->ElementGet(hDepth);
    EASSERT(pDepthTexture);
    EASSERT(pDepthTexture->m_eType == kTEXTURETYPE_DEPTHBUFFER);
    // The depth buffer gets 16 bits when the texture asks for exactly that, and 24 bits for any
    // other value.
    if (!pDepthTexture->m_renderbuffer)
      pDepthTexture->m_renderbuffer =
          MakeRenderbuffer(gl, pDepthTexture->m_iDepthBits == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24,
                           pDepthTexture->m_dwWidth, pDepthTexture->m_dwHeight);
    depthBuffer = pDepthTexture->m_renderbuffer;
  }

  gl->glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, gl->m_uRenderFramebuffer);
  gl->glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                   pImageTexture->m_renderbuffer);
  // A name of 0 detaches the depth buffer, so a target without depth does not inherit one from
  // earlier use.
  gl->glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depthBuffer);
  EASSERT(m_pGLRenderer->glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT);

  gl->m_bRenderTargetBound = true;
  m_hRenderTargetImageTexture = hImage;
  m_hRenderTargetDepthTexture = hDepth;
  m_iRenderTargetCubeFace = (int)face;
  unsigned width = 0, height = 0;
  GetTextureDimensions(hImage, width, height);
  m_dwViewportWidth = width;
  m_dwViewportHeight = height;
  // Viewport and scissor cover the whole target; the window's values could cut it off or leave
  // part of it undrawn.
  gl->glViewport(0, 0, (GLsizei)width, (GLsizei)height);
  gl->glScissor(0, 0, (GLsizei)width, (GLsizei)height);
  // The default constants carry the target's size.
  m_bDefaultShaderConstantsValid = false;
}

// Ends drawing to a texture: copies colour, and depth if there is any, into the textures, takes
// the attachments off and goes back to the window. Does nothing when no target is bound, so
// SetRenderTarget can call it freely.
void ERenderer::RestoreRenderTarget() {
  EOpenGLRenderer* gl = m_pGLRenderer;
  if (!gl || !gl->m_bRenderTargetBound) return;

  ETexture* pImageTexture = m_pTextures->ElementGet(m_hRenderTargetImageTexture);
  EASSERT(pImageTexture);
  GLenum imageTarget = GL_TEXTURE_2D;
  switch (pImageTexture->m_eType) {
    case kTEXTURETYPE_BITMAP: imageTarget = GL_TEXTURE_2D; break;
    // OpenGL numbers the six face targets in a row from positive x, so face 3 is the negative y
    // target.
    case kTEXTURETYPE_CUBEMAP: imageTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X + (GLenum)m_iRenderTargetCubeFace; break;
    default: g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "Unknown render target format\n", false); return;
  }
  const GLint width = (GLint)pImageTexture->m_dwWidth;
  const GLint height = (GLint)pImageTexture->m_dwHeight;
  GLuint depthName = 0;
  if (m_hRenderTargetDepthTexture) {
    ETexture* pDepthTexture = m_pTextures->ElementGet(m_hRenderTargetDepthTexture);
    EASSERT(pDepthTexture);
    EASSERT(pDepthTexture->m_eType == kTEXTURETYPE_DEPTHBUFFER);
    depthName = pDepthTexture->m_texture;
  }
  // Copies just the buffers whose texture exists. The assert below requires at least one of them.
  GLbitfield mask = 0;
  if (pImageTexture->m_texture) mask |= GL_COLOR_BUFFER_BIT;
  if (depthName) mask |= GL_DEPTH_BUFFER_BIT;
  EASSERT(mask);

  gl->glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, gl->m_uRenderFramebuffer);
  gl->glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, gl->m_uCopyFramebuffer);
  gl->glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, imageTarget,
                                pImageTexture->m_texture, 0);
  gl->glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthName, 0);
  EASSERT(m_pGLRenderer->glCheckFramebufferStatusEXT(GL_DRAW_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT);
  // The destination's y runs from height to 0, which turns the image upside down: in a target 256
  // high, row 0 lands in row 255. OpenGL allows no other filter than GL_NEAREST when depth is
  // copied.
  gl->glBlitFramebufferEXT(0, 0, width, height, 0, height, width, 0, mask, GL_NEAREST);
  // The surface now holds an image: a lock reads it back.
  if (pImageTexture->m_pSurfaceWritten) {
    const unsigned face = pImageTexture->m_eType == kTEXTURETYPE_CUBEMAP ? (unsigned)m_iRenderTargetCubeFace : 0;
    // The flags are stored face by face with one entry per level, so this is level 0 of the face:
    // with 1 level, face 2 has entry 2.
    pImageTexture->m_pSurfaceWritten[pImageTexture->m_dwMipMapLevels * face] = 1;
  }

  // Taken off both framebuffers, so that the textures can be sampled or deleted without still
  // being attached as a target.
  gl->glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, imageTarget, 0, 0);
  gl->glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
  gl->glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, gl->m_uRenderFramebuffer);
  gl->glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, 0);
  gl->glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
  gl->glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);

  // Back to the window's real size, which also becomes the recorded viewport size. The default
  // constants depend on it and are marked out of date below.
  const GLsizei w = (GLsizei)GetDisplayWidth(), h = (GLsizei)GetDisplayHeight();
  gl->glViewport(0, 0, w, h);
  gl->glScissor(0, 0, w, h);
  gl->m_bRenderTargetBound = false;
  m_hRenderTargetImageTexture = kHTEXTURE_BACKBUFFER;
  m_hRenderTargetDepthTexture = kHTEXTURE_DEPTHBUFFER;
  m_dwViewportWidth = (unsigned)w;
  m_dwViewportHeight = (unsigned)h;
  m_bDefaultShaderConstantsValid = false;
}

void ERenderer::ClearRenderTarget(const EVec4& colour, bool bClearColor, bool bClearDepth, bool bClearStencil,
                                  float depth) {
  EOpenGLRenderer* gl = m_pGLRenderer;
  GLbitfield bits = 0;
  if (bClearColor) {
    // glClear obeys the colour mask, so all channels are opened first. The cache is told, because
    // it has to match what OpenGL now holds.
    m_RenderState.m_eColorWriteMode = kCOLORWRITE_ALL;
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glClearColor(colour.x, colour.y, colour.z, colour.w);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (bClearDepth) {
    // The depth mask limits the clear in the same way: with writes off, the depth buffer would
    // keep its old values.
    m_RenderState.m_bZWriteEnable = true;
    gl->glDepthMask(GL_TRUE);
    gl->glClearDepth(depth);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (bClearStencil) bits |= GL_STENCIL_BUFFER_BIT;
  // With nothing selected no clear is issued.
  if (bits) gl->glClear(bits);
}

// Copies the window's back buffer into the shared texture and returns its name, or 0 while the
// texture does not exist. Each call copies again, so the result shows what has been drawn up to
// that moment.
unsigned ERenderer::getBackBufferCopy() {
  if (!g_uBackBufferCopyTexture) return 0;
  EOpenGLRenderer* gl = m_pGLRenderer;
  // The copy texture is made at the window's size.
  const GLint w = (GLint)GetDisplayWidth(), h = (GLint)GetDisplayHeight();
  const GLint copyWidth = w, copyHeight = h;
  gl->glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, gl->m_uCopyFramebuffer);
  gl->glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, 0);
  gl->glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                g_uBackBufferCopyTexture, 0);
  EASSERT(m_pGLRenderer->glCheckFramebufferStatusEXT(GL_DRAW_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT);
  const GLenum filter = (copyWidth == w && copyHeight == h) ? GL_NEAREST : GL_LINEAR;
  // Turned upside down like the copy in RestoreRenderTarget, so both kinds of texture have their
  // rows in the same order.
  gl->glBlitFramebufferEXT(0, 0, w, h, 0, copyHeight, copyWidth, 0, GL_COLOR_BUFFER_BIT, filter);
  gl->glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
  // Puts back the framebuffer that was in use, so a copy taken in the middle of drawing to a
  // texture does not redirect the drawing.
  gl->glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, gl->m_bRenderTargetBound ? gl->m_uRenderFramebuffer : 0);
  return g_uBackBufferCopyTexture;
}
