/*
 * Finds the OpenGL functions at run time, sets up the MojoShader translator, and turns what both
 * report into the capability fields of EDeviceSupport. The macro lists in the header drive the
 * loading, so one table row yields the lookup, the reset and the extension check alike. The order
 * matters: LoadEntryPoints needs a current GL context, InitMojoShader picks the profile, and
 * EDeviceSupport::Initialize then reads both results. The lookup function is shared by the entry
 * points and MojoShader, so replacing it redirects both. Either setup step leaves its reason in
 * m_szFailure when it fails.
 */
#include "TWGraphics/OpenGLGraphics.h"

#include <SDL/SDL.h>
#include <mojoshader.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TWGraphics/DeviceSupport.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/PlatformHooks.h"
#include "TWUtil/String.h"

namespace {

void* SDLLookup(const char* name) { return SDL_GL_GetProcAddress(name); }

// Shared by every renderer in the process. It is never null: it starts as SDLLookup, and
// SetProcLookup puts that back when given null.
EGLProcLookup s_pfnLookup = SDLLookup;

// Gives the lookup the signature and calling convention MojoShader expects; the user-data argument
// is ignored, which is why null is passed for it below.
void* MOJOSHADERCALL MojoLookup(const char* name, void*) { return s_pfnLookup(name); }

// The changeset of the translator this code was written against.
const char kMojoShaderChangeset[] = "hg-1109:51292bd4476b";

// The first core function the last lookup found missing.
char s_szMissingCore[128] = "";

}  // namespace

// Affects later lookups only; pointers already loaded keep their old targets until LoadEntryPoints
// runs again.
void EOpenGLRenderer::SetProcLookup(EGLProcLookup lookup) { s_pfnLookup = lookup ? lookup : SDLLookup; }

EGLProcLookup EOpenGLRenderer::GetProcLookup() { return s_pfnLookup; }

EOpenGLRenderer::EOpenGLRenderer()
    : m_szMojoProfile(nullptr),
      m_pMojoContext(nullptr),
      m_uRenderFramebuffer(0),
      m_uCopyFramebuffer(0),
      m_bRenderTargetBound(false),
      m_eCurrentTextureTarget(GL_TEXTURE_2D),
      m_auSamplers{0, 0, 0, 0},
      m_fMaxDepthValue(0.0f),
      m_szFailure("") {
  // The macro-generated pointers and flags are not in the initializer list, so they would hold
  // garbage without this call.
  ClearEntryPoints();
}

EOpenGLRenderer::~EOpenGLRenderer() {
  // Detach the translator's context first, so that it is not current when it is destroyed.
  MOJOSHADER_glMakeContextCurrent(nullptr);
  if (m_pMojoContext) MOJOSHADER_glDestroyContext(m_pMojoContext);
  m_pMojoContext = nullptr;
  free(m_szMojoProfile);
  m_szMojoProfile = nullptr;
  ClearEntryPoints();
}

void EOpenGLRenderer::ClearEntryPoints() {
#define TW_GL_CLEAR_POINTER(ret, name, params, args) m_pfn_##name = nullptr;
  TW_GL_CORE_FUNCTIONS(TW_GL_CLEAR_POINTER)
#define TW_GL_CLEAR_GROUP(ext, required, list) \
  m_b_##ext = false;                           \
  list(TW_GL_CLEAR_POINTER)
  TW_GL_EXTENSION_GROUPS(TW_GL_CLEAR_GROUP)
#undef TW_GL_CLEAR_GROUP
#undef TW_GL_CLEAR_POINTER
}

void* EOpenGLRenderer::LookupFunction(const char* name, const char* group, bool& present) {
  // After one miss the rest of the group is skipped and comes back null, so one line is printed
  // per group rather than one per function.
  if (!present) return nullptr;
  void* p = s_pfnLookup(name);
  if (!p) {
    fprintf(stderr, "Missing OpenGL entry point '%s' for '%s'\n", name, group);
    // Only the first missing core name is kept, for the message LoadEntryPoints builds.
    if (!strcmp(group, "OpenGL") && !s_szMissingCore[0]) snprintf(s_szMissingCore, sizeof(s_szMissingCore), "%s", name);
    present = false;
  }
  return p;
}

bool EOpenGLRenderer::ExtensionListed(const char* list, const char* name) {
  // An empty name is refused here because its length of 0 would match the empty word that trailing
  // blanks produce in the loop.
  if (!list || !name || !*name) return false;
  size_t len = strlen(name);
  const char* p = list;
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    // Length and bytes must both agree: looking for "GL_EXT_a" in "GL_EXT_ab GL_EXT_a" rejects the
    // first word (9 against 8) and accepts the second.
    if ((size_t)(p - start) == len && !memcmp(start, name, len)) return true;
  }
  return false;
}

bool EOpenGLRenderer::LoadEntryPoints() {
  m_szFailure[0] = '\0';
  s_szMissingCore[0] = '\0';
  bool core = true;
#define TW_GL_LOAD_CORE(ret, name, params, args) \
  m_pfn_##name = (PFN_##name)LookupFunction(#name, "OpenGL", core);
  // All rows share the flag "core", so a single miss anywhere in the list fails the whole load.
  TW_GL_CORE_FUNCTIONS(TW_GL_LOAD_CORE)
#undef TW_GL_LOAD_CORE
  if (!core) {
    fputs("ERROR: Missing required core OpenGL functions\n", stderr);
    snprintf(m_szFailure, sizeof(m_szFailure), "the OpenGL library lacks the core function %s", s_szMissingCore);
    // Drops the pointers found before the miss, so that a failed load leaves nothing half usable.
    ClearEntryPoints();
    return false;
  }

  // This calls the member wrapper loaded just above, so it must stay after the core check.
  const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
  // Each group's functions are looked up under the group's name and flag;
  // the first one missing turns the group off.
#define TW_GL_LOAD_FN(ret, name, params, args) m_pfn_##name = (PFN_##name)LookupFunction(#name, group, *flag);
// The names group and flag are used by TW_GL_LOAD_FN inside the list; the casts to void quiet
// warnings for groups without functions. Use ext only with # or ##, since glext.h defines the
// extension names as macros and a plain use would expand to 1.
#define TW_GL_LOAD_GROUP(ext, required, list)       \
  {                                                  \
    m_b_##ext = ExtensionListed(extensions, #ext);   \
    const char* group = #ext;                        \
    bool* flag = &m_b_##ext;                         \
    (void)group;                                     \
    (void)flag;                                      \
    list(TW_GL_LOAD_FN)                              \
  }
  // An unlisted extension starts with its flag false, so LookupFunction never asks for its
  // functions. A listed one that lacks a function ends false too, though pointers found before the
  // miss stay set: test the flag, not the pointer.
  TW_GL_EXTENSION_GROUPS(TW_GL_LOAD_GROUP)
#undef TW_GL_LOAD_GROUP
#undef TW_GL_LOAD_FN

  bool anyMissing = false;
#define TW_GL_CHECK_REQUIRED(ext, required, list) \
  if (required && !m_b_##ext) anyMissing = true;
  TW_GL_EXTENSION_GROUPS(TW_GL_CHECK_REQUIRED)
#undef TW_GL_CHECK_REQUIRED
  if (anyMissing) {
    fputs("ERROR: Missing required OpenGL extensions:\n", stderr);
    // The renderer name is read through glGetString, so this must happen before ClearEntryPoints.
    size_t used = (size_t)snprintf(m_szFailure, sizeof(m_szFailure), "the OpenGL driver (%s) lacks the extensions",
                                   glGetString(GL_RENDERER) ? (const char*)glGetString(GL_RENDERER) : "unnamed");
// snprintf returns the length it wanted, so used can pass the buffer size. With 500 of 512 bytes
// used, a 20-character addition makes it 520; the test then stops the subtraction from wrapping
// round.
#define TW_GL_REPORT_REQUIRED(ext, required, list)                                              \
  if (required && !m_b_##ext) {                                                                 \
    fprintf(stderr, "    - %s\n", #ext);                                                        \
    if (used < sizeof(m_szFailure))                                                             \
      used += (size_t)snprintf(m_szFailure + used, sizeof(m_szFailure) - used, " %s", #ext);    \
  }
    TW_GL_EXTENSION_GROUPS(TW_GL_REPORT_REQUIRED)
#undef TW_GL_REPORT_REQUIRED
    ClearEntryPoints();
    return false;
  }

  // Buffer code prefers the ARB range mapping when both are offered.
  if (m_b_GL_APPLE_flush_buffer_range && m_b_GL_ARB_map_buffer_range) m_b_GL_APPLE_flush_buffer_range = false;

  // Mesa's software rasterizer, llvmpipe, can spend seconds and even minutes
  // on one frame with anisotropic filtering on (one of its threads spins in
  // the sampling loop; seen on the floors of the sample's rooms), which
  // freezes the game. There the textures are filtered without it.
  const char* renderer = (const char*)glGetString(GL_RENDERER);
  // Clearing the flag is enough, as this group has no functions; EDeviceSupport::Initialize copies
  // it into both anisotropic fields.
  if (renderer && strstr(renderer, "llvmpipe")) m_b_GL_EXT_texture_filter_anisotropic = false;
  return true;
}

bool EOpenGLRenderer::InitMojoShader() {
  m_szFailure[0] = '\0';
  g_ErrorManager.TraceMessagef("MojoShader init!\n");
  g_ErrorManager.TraceMessagef("Compiled against MojoShader changeset %s\n", kMojoShaderChangeset);
  g_ErrorManager.TraceMessagef("Linked against MojoShader changeset %s\n", MOJOSHADER_changeset());

  const char* profile = MOJOSHADER_glBestProfile(MojoLookup, nullptr, nullptr, nullptr, nullptr);
  if (!profile) {
    fprintf(stderr, "Couldn't find a compatible MojoShader profile: %s\n", MOJOSHADER_glGetError());
    snprintf(m_szFailure, sizeof(m_szFailure), "MOJOSHADER_glBestProfile found no shader profile: %s",
             MOJOSHADER_glGetError());
    return false;
  }
  g_ErrorManager.TraceMessagef("MojoShader thinks the 'best' profile is '%s'\n", profile);
  // A forced profile skips the SPIR-V replacement below, but must still pass the shader model test
  // and context creation.
  if (GForceMojoShaderProfile) {
    g_ErrorManager.TraceMessagef("...but forcing MojoShader profile '%s' at user request.\n", GForceMojoShaderProfile);
    profile = GForceMojoShaderProfile;
  } else if (!strcmp(profile, MOJOSHADER_PROFILE_GLSPIRV)) {
    // The SPIR-V path loses vertex inputs that do not fill the registers
    // from v0 up and crashes Mesa's software drivers when drawing; take the
    // next profile the driver offers.
    const char* profiles[16] = {};
    int count = MOJOSHADER_glAvailableProfiles(MojoLookup, nullptr, profiles, 16, nullptr, nullptr, nullptr);
    // The count can exceed the array, so both limits apply: with 20 profiles only the first 16 are
    // looked at. If no other profile turns up, SPIR-V stays chosen.
    for (int i = 0; i < count && i < 16; ++i) {
      if (profiles[i] && strcmp(profiles[i], MOJOSHADER_PROFILE_GLSPIRV) != 0) {
        g_ErrorManager.TraceMessagef("...but using MojoShader profile '%s', which draws correctly.\n", profiles[i]);
        profile = profiles[i];
        break;
      }
    }
  }
  if (MOJOSHADER_maxShaderModel(profile) <= 1) {
    fprintf(stderr, "MojoShader profile '%s' isn't able to handle Shader Model 2.\n", profile);
    snprintf(m_szFailure, sizeof(m_szFailure), "the MojoShader profile '%s' cannot take shader model 2", profile);
    return false;
  }
  MOJOSHADER_glContext* ctx = MOJOSHADER_glCreateContext(profile, MojoLookup, nullptr, nullptr, nullptr, nullptr);
  if (!ctx) {
    fprintf(stderr, "Couldn't create a MojoShader context: %s\n", MOJOSHADER_glGetError());
    snprintf(m_szFailure, sizeof(m_szFailure), "MOJOSHADER_glCreateContext('%s') failed: %s", profile,
             MOJOSHADER_glGetError());
    return false;
  }
  // The new context becomes current before the old one is destroyed. Failures above return earlier
  // and so leave the previous context and profile in place.
  MOJOSHADER_glMakeContextCurrent(ctx);
  if (m_pMojoContext) MOJOSHADER_glDestroyContext(m_pMojoContext);
  m_pMojoContext = ctx;
  free(m_szMojoProfile);
  m_szMojoProfile = StringDuplicate(profile, kMEMTYPE_String);
  return true;
}

// ---------------------------------------------------------------------------

EDeviceSupport::EDeviceSupport()
    : m_bPixelShaderSupport(false),
      m_szAdapter(nullptr),
      m_szDriver(nullptr),
      m_nVertexShaderConstants(0),
      m_bSoftwareSkinning(false),
      m_dwVertexShaderVersion(0),
      m_dwPixelShaderVersion(0),
      m_nMaxSimultaneousTextures(0),
      m_nTextureImageUnits(0),
      m_bOcclusionQueries(false),
      m_bBorderAddressing(false),
      m_bShaderModel2(false),
      m_bMipmappedCubeMaps(false),
      m_bAnisotropicMin(false),
      m_bAnisotropicMag(false),
      m_bFog(false) {}

EDeviceSupport::~EDeviceSupport() {
  free(m_szAdapter);
  free(m_szDriver);
}

// Needs a successful LoadEntryPoints and InitMojoShader first: the strings come through the loaded
// functions, and the uniform limit comes from the translator's current context.
void EDeviceSupport::Initialize(EOpenGLRenderer* m_pGLRenderer, unsigned, unsigned) {
  EASSERT(m_pGLRenderer);
  const char* adapter = (const char*)m_pGLRenderer->glGetString(GL_RENDERER);
  const char* driver = (const char*)m_pGLRenderer->glGetString(GL_VENDOR);
  // The constructor's nulls make the first pass harmless, and freeing here lets Initialize run
  // again without leaking the old strings.
  free(m_szAdapter);
  free(m_szDriver);
  m_szAdapter = StringDuplicate(adapter ? adapter : "", kMEMTYPE_String);
  m_szDriver = StringDuplicate(driver ? driver : "", kMEMTYPE_String);

  // GL leaves the variable alone when it rejects a query, so the result is then 0.
  GLint units = 0;
  m_pGLRenderer->glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS_ARB, &units);
  const char* profile = m_pGLRenderer->GetMojoShaderProfile();
  int shaderModel = profile ? MOJOSHADER_maxShaderModel(profile) : 0;
  m_nVertexShaderConstants = MOJOSHADER_glMaxUniforms(MOJOSHADER_TYPE_VERTEX);

  // The major version goes in the high byte: model 2 gives 0x200 and model 3 gives 0x300. Without
  // a profile the version is 0, which turns on software skinning and clears m_bShaderModel2.
  unsigned version = (unsigned)shaderModel << 8;
  m_dwVertexShaderVersion = version;
  m_dwPixelShaderVersion = version;
  // Both conditions are needed to skin in the shader: 256 constants at 0x200 give false, while 195
  // constants give true at any version.
  m_bSoftwareSkinning = !(m_nVertexShaderConstants > 195 && version >= 0x200);
  m_nMaxSimultaneousTextures = 4;
  m_nTextureImageUnits = units;
  m_bBorderAddressing = true;
  m_bShaderModel2 = version >= 0x200;
  m_bMipmappedCubeMaps = true;
  m_bAnisotropicMin = m_pGLRenderer->supports_GL_EXT_texture_filter_anisotropic();
  m_bAnisotropicMag = m_bAnisotropicMin;
  m_bFog = true;
  STUBBED("D3DPTEXTURECAPS_PROJECTED?");
  STUBBED("multisampling");
}

// Sets the one capability Initialize leaves out; m_bOcclusionQueries stays false until this has
// run.
void EDeviceSupport::PostCreate(EOpenGLRenderer* m_pGLRenderer) {
  EASSERT(m_pGLRenderer);
  m_bOcclusionQueries = m_pGLRenderer->supports_GL_ARB_occlusion_query();
}
