// The renderer's only door to OpenGL: every function is looked up at run time
// through SDL once the window exists, never linked. Include this only from
// renderer sources; other code talks to ERenderer.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// Core functions looked up under the group name "OpenGL", in this order.
// X(return type, name, parameter list, argument list)
#define TW_GL_CORE_FUNCTIONS(X)                                                                                  \
  X(void, glActiveTexture, (GLenum texture), (texture))                                                         \
  X(void, glAlphaFunc, (GLenum func, GLclampf ref), (func, ref))                                                 \
  X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                                     \
  X(void, glBlendEquation, (GLenum mode), (mode))                                                               \
  X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                                     \
  X(void, glClear, (GLbitfield mask), (mask))                                                                   \
  X(void, glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a))                          \
  X(void, glClearDepth, (GLclampd depth), (depth))                                                              \
  X(void, glClearStencil, (GLint s), (s))                                                                       \
  X(void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))                       \
  X(void, glCompressedTexImage2D,                                                                               \
    (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border,             \
     GLsizei imageSize, const void* data),                                                                      \
    (target, level, internalformat, width, height, border, imageSize, data))                                    \
  X(void, glCompressedTexImage3D,                                                                               \
    (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth,           \
     GLint border, GLsizei imageSize, const void* data),                                                        \
    (target, level, internalformat, width, height, depth, border, imageSize, data))                             \
  X(void, glCompressedTexSubImage2D,                                                                            \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,    \
     GLsizei imageSize, const void* data),                                                                      \
    (target, level, xoffset, yoffset, width, height, format, imageSize, data))                                  \
  X(void, glCompressedTexSubImage3D,                                                                            \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height,    \
     GLsizei depth, GLenum format, GLsizei imageSize, const void* data),                                        \
    (target, level, xoffset, yoffset, zoffset, width, height, depth, format, imageSize, data))                  \
  X(void, glCullFace, (GLenum mode), (mode))                                                                    \
  X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                                 \
  X(void, glDepthFunc, (GLenum func), (func))                                                                   \
  X(void, glDepthMask, (GLboolean flag), (flag))                                                                \
  X(void, glDepthRange, (GLclampd nearVal, GLclampd farVal), (nearVal, farVal))                                 \
  X(void, glDisable, (GLenum cap), (cap))                                                                       \
  X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                        \
  X(void, glDrawBuffer, (GLenum mode), (mode))                                                                  \
  X(void, glDrawRangeElements,                                                                                  \
    (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices),                   \
    (mode, start, end, count, type, indices))                                                                   \
  X(void, glEnable, (GLenum cap), (cap))                                                                        \
  X(void, glFogfv, (GLenum pname, const GLfloat* params), (pname, params))                                      \
  X(void, glGetCompressedTexImage, (GLenum target, GLint level, void* img), (target, level, img))                \
  X(void, glGetIntegerv, (GLenum pname, GLint* params), (pname, params))                                        \
  X(void, glGetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, void* pixels),                \
    (target, level, format, type, pixels))                                                                      \
  X(const GLubyte*, glGetString, (GLenum name), (name))                                                         \
  X(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures))                                          \
  X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))                                           \
  X(void, glPointSize, (GLfloat size), (size))                                                                  \
  X(void, glPolygonMode, (GLenum face, GLenum mode), (face, mode))                                              \
  X(void, glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                                    \
  X(void, glReadPixels,                                                                                         \
    (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),               \
    (x, y, width, height, format, type, pixels))                                                                \
  X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))                  \
  X(void, glShadeModel, (GLenum mode), (mode))                                                                  \
  X(void, glStencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))                              \
  X(void, glStencilMask, (GLuint mask), (mask))                                                                 \
  X(void, glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))                         \
  X(void, glTexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))                      \
  X(void, glTexImage2D,                                                                                         \
    (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,             \
     GLenum format, GLenum type, const void* pixels),                                                           \
    (target, level, internalformat, width, height, border, format, type, pixels))                               \
  X(void, glTexImage3D,                                                                                         \
    (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth,            \
     GLint border, GLenum format, GLenum type, const void* pixels),                                             \
    (target, level, internalformat, width, height, depth, border, format, type, pixels))                        \
  X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))                  \
  X(void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))                \
  X(void, glTexParameterfv, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params))      \
  X(void, glTexSubImage2D,                                                                                      \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,    \
     GLenum type, const void* pixels),                                                                          \
    (target, level, xoffset, yoffset, width, height, format, type, pixels))                                     \
  X(void, glTexSubImage3D,                                                                                      \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height,    \
     GLsizei depth, GLenum format, GLenum type, const void* pixels),                                            \
    (target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels))                     \
  X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

// Extension groups, in the order they are examined.
// G(extension name, required, entry-point list macro)
#define TW_GL_EXTENSION_GROUPS(G)                                         \
  G(GL_ARB_vertex_buffer_object, true, TW_GL_ARB_vertex_buffer_object)    \
  G(GL_EXT_framebuffer_object, true, TW_GL_EXT_framebuffer_object)        \
  G(GL_EXT_framebuffer_blit, true, TW_GL_EXT_framebuffer_blit)            \
  G(GL_ARB_map_buffer_range, false, TW_GL_ARB_map_buffer_range)           \
  G(GL_APPLE_flush_buffer_range, false, TW_GL_APPLE_flush_buffer_range)   \
  G(GL_ARB_point_sprite, false, TW_GL_NO_FUNCTIONS)                       \
  G(GL_ARB_point_parameters, false, TW_GL_ARB_point_parameters)           \
  G(GL_ARB_sampler_objects, false, TW_GL_ARB_sampler_objects)             \
  G(GL_EXT_texture_filter_anisotropic, false, TW_GL_NO_FUNCTIONS)         \
  G(GL_ARB_occlusion_query, false, TW_GL_ARB_occlusion_query)             \
  G(GL_ARB_texture_compression, true, TW_GL_ARB_texture_compression)      \
  G(GL_EXT_texture_compression_s3tc, true, TW_GL_NO_FUNCTIONS)            \
  G(GL_EXT_vertex_array_bgra, false, TW_GL_NO_FUNCTIONS)                 \
  G(GL_ARB_clip_control, false, TW_GL_ARB_clip_control)

// The empty list, for extensions that add only constants or formats and no functions. With nothing
// to look up, such a group's flag depends solely on the extension string, and its generated code
// shrinks to the flag and its query.
#define TW_GL_NO_FUNCTIONS(X)

// Required, so after a successful load these can be called without testing the flag. The lookup
// asks for exactly the ARB-suffixed names: a library offering only the unsuffixed buffer functions
// fails the load. Offsets and sizes use the pointer-sized types, and these must match the driver's
// signatures, because the looked-up address is cast without any check.
#define TW_GL_ARB_vertex_buffer_object(X)                                                                       \
  X(void, glBindBufferARB, (GLenum target, GLuint buffer), (target, buffer))                                    \
  X(void, glDeleteBuffersARB, (GLsizei n, const GLuint* buffers), (n, buffers))                                 \
  X(void, glGenBuffersARB, (GLsizei n, GLuint* buffers), (n, buffers))                                          \
  X(void, glBufferDataARB, (GLenum target, GLsizeiptrARB size, const void* data, GLenum usage),                 \
    (target, size, data, usage))                                                                                \
  X(void, glBufferSubDataARB, (GLenum target, GLintptrARB offset, GLsizeiptrARB size, const void* data),        \
    (target, offset, size, data))                                                                               \
  X(void*, glMapBufferARB, (GLenum target, GLenum access), (target, access))                                    \
  X(GLboolean, glUnmapBufferARB, (GLenum target), (target))

// Required as well. glGenerateMipmapEXT belongs to this extension, so mipmap generation is there
// whenever the load succeeded. Framebuffer and renderbuffer names are separate sets: a name from
// glGenRenderbuffersEXT goes to glFramebufferRenderbufferEXT, not to glBindFramebufferEXT.
#define TW_GL_EXT_framebuffer_object(X)                                                                         \
  X(void, glBindRenderbufferEXT, (GLenum target, GLuint renderbuffer), (target, renderbuffer))                  \
  X(void, glDeleteRenderbuffersEXT, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))               \
  X(void, glGenRenderbuffersEXT, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers))                        \
  X(void, glRenderbufferStorageEXT, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),      \
    (target, internalformat, width, height))                                                                    \
  X(void, glBindFramebufferEXT, (GLenum target, GLuint framebuffer), (target, framebuffer))                     \
  X(void, glDeleteFramebuffersEXT, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))                  \
  X(void, glGenFramebuffersEXT, (GLsizei n, GLuint* framebuffers), (n, framebuffers))                           \
  X(GLenum, glCheckFramebufferStatusEXT, (GLenum target), (target))                                             \
  X(void, glFramebufferTexture2DEXT,                                                                            \
    (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),                          \
    (target, attachment, textarget, texture, level))                                                            \
  X(void, glFramebufferRenderbufferEXT,                                                                         \
    (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),                         \
    (target, attachment, renderbuffertarget, renderbuffer))                                                     \
  X(void, glGenerateMipmapEXT, (GLenum target), (target))

// A separate extension from the framebuffer objects, and required too, so a driver that has only
// the objects is turned down. The rectangles are given as two corners each, source first and then
// destination, not as an origin with width and height: a 64 by 32 area at (10, 20) is passed as
// 10, 20, 74, 52.
#define TW_GL_EXT_framebuffer_blit(X)                                                                           \
  X(void, glBlitFramebufferEXT,                                                                                 \
    (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1,    \
     GLbitfield mask, GLenum filter),                                                                           \
    (srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter))

// Optional: test supports_GL_ARB_map_buffer_range before either call. Both functions must be found
// for the flag to stay set, so a caller that sees it true can map and flush. The offset given to
// the flush counts from the start of the mapped range, not from the start of the buffer: with a
// mapping at 256, flushing buffer bytes 300 to 309 takes offset 44 and length 10.
#define TW_GL_ARB_map_buffer_range(X)                                                                           \
  X(void*, glMapBufferRange, (GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access),            \
    (target, offset, length, access))                                                                           \
  X(void, glFlushMappedBufferRange, (GLenum target, GLintptr offset, GLsizeiptr length), (target, offset, length))

// The alternative to the ARB range mapping, with no mapping call of its own; the buffer is mapped
// through glMapBufferARB. LoadEntryPoints clears this group's flag when the ARB group is present
// as well, so at most one of the two flags is true after loading. The pointers here may be set
// even then, so go by the flag.
#define TW_GL_APPLE_flush_buffer_range(X)                                                                       \
  X(void, glBufferParameteriAPPLE, (GLenum target, GLenum pname, GLint param), (target, pname, param))          \
  X(void, glFlushMappedBufferRangeAPPLE, (GLenum target, GLintptr offset, GLsizeiptr size), (target, offset, size))

// Optional, and independent of GL_ARB_point_sprite: either may be present without the other, so
// each needs its own test. The vector form exists for parameters with several values, such as the
// three distance attenuation coefficients.
#define TW_GL_ARB_point_parameters(X)                                                                           \
  X(void, glPointParameterfARB, (GLenum pname, GLfloat param), (pname, param))                                  \
  X(void, glPointParameterfvARB, (GLenum pname, const GLfloat* params), (pname, params))

// Optional. The call changes the clip-space origin and depth convention for the whole context, not
// for one draw, so code that uses it must keep its projection and its winding order in step with
// the setting.
#define TW_GL_ARB_clip_control(X) X(void, glClipControl, (GLenum origin, GLenum depth), (origin, depth))

// Optional. While a sampler is bound to a unit, its settings replace the filter and wrap settings
// of the texture there, so glTexParameteri on that texture has no visible effect. glBindSampler
// takes a plain unit index, such as 2, whereas glActiveTexture takes the enum GL_TEXTURE2; mixing
// them up is a GL error.
#define TW_GL_ARB_sampler_objects(X)                                                                            \
  X(void, glGenSamplers, (GLsizei count, GLuint* samplers), (count, samplers))                                  \
  X(void, glDeleteSamplers, (GLsizei count, const GLuint* samplers), (count, samplers))                         \
  X(void, glBindSampler, (GLuint unit, GLuint sampler), (unit, sampler))                                        \
  X(void, glSamplerParameteri, (GLuint sampler, GLenum pname, GLint param), (sampler, pname, param))            \
  X(void, glSamplerParameterf, (GLuint sampler, GLenum pname, GLfloat param), (sampler, pname, param))          \
  X(void, glSamplerParameterfv, (GLuint sampler, GLenum pname, const GLfloat* params), (sampler, pname, params))

// Optional; EDeviceSupport::PostCreate copies this group's flag into m_bOcclusionQueries. A
// query's result can be read only after its glEndQueryARB, and asking for the result itself makes
// the caller wait until the GPU has finished, so poll for availability first where a stall
// matters.
#define TW_GL_ARB_occlusion_query(X)                                                                            \
  X(void, glGenQueriesARB, (GLsizei n, GLuint* ids), (n, ids))                                                  \
  X(void, glDeleteQueriesARB, (GLsizei n, const GLuint* ids), (n, ids))                                         \
  X(void, glBeginQueryARB, (GLenum target, GLuint id), (target, id))                                            \
  X(void, glEndQueryARB, (GLenum target), (target))                                                             \
  X(void, glGetQueryObjectuivARB, (GLuint id, GLenum pname, GLuint* params), (id, pname, params))

// Required, even though the core list already holds glCompressedTexImage2D with the same
// parameters. The two are looked up separately and kept in separate pointers, and a library
// without the ARB name fails the load although the core one was found.
#define TW_GL_ARB_texture_compression(X)                                                                        \
  X(void, glCompressedTexImage2DARB,                                                                            \
    (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border,            \
     GLsizei imageSize, const void* data),                                                                      \
    (target, level, internalformat, width, height, border, imageSize, data))

// A forward declaration is enough, since only pointers to the context appear here; it spares the
// renderer sources that include this header from needing mojoshader.h as well.
struct MOJOSHADER_glContext;

// Finds an OpenGL function by name; SDL_GL_GetProcAddress unless replaced.
typedef void* (*EGLProcLookup)(const char* name);

// Holds one pointer per OpenGL function, one flag per extension group and the MojoShader context.
// Create the window and its GL context first, then call LoadEntryPoints, then InitMojoShader; only
// after that do the wrappers, the supports_ queries and the profile describe the driver. The
// pointers belong to this object, so a second renderer must load its own, but the lookup they come
// from is shared. To add a function, add a row to the proper list: the typedef, wrapper, field,
// reset and lookup all follow from it.
class EOpenGLRenderer {
public:
  // Makes no GL call, so it may run before a window exists. Every pointer is null and every flag
  // false afterwards.
  EOpenGLRenderer();
  // Destroys the translator context and frees the profile string. Run it while the GL context is
  // still current, as MojoShader needs that to shut down.
  ~EOpenGLRenderer();

  // Looks every function up and records the extensions present. False, with
  // the reasons on standard error and every entry point cleared, when a core
  // function or a required extension is missing.
  bool LoadEntryPoints();
  // Forgets every entry point and extension flag; nothing may be called
  // through this object until the next successful LoadEntryPoints.
  void ClearEntryPoints();
  // Picks the shader translator's profile and makes its context current.
  bool InitMojoShader();
  // Why the last LoadEntryPoints or InitMojoShader failed (the first
  // missing function, the missing extensions, the translator's error);
  // empty after one that succeeded.
  const char* GetFailure() const { return m_szFailure; }

  // Passes the state straight to the driver on each call; nothing is remembered or compared. It
  // goes through the loaded glEnable and glDisable, so LoadEntryPoints must have succeeded.
  void ToggleState(GLenum cap, bool on) const {
    if (on)
      glEnable(cap);
    else
      glDisable(cap);
  }

  // The lookup every function goes through. Tests put their own in front of
  // SDL's; null restores SDL's.
  static void SetProcLookup(EGLProcLookup lookup);
  // Never returns null, so a test can save the result, install its own lookup and hand the saved
  // one back to SetProcLookup afterwards.
  static EGLProcLookup GetProcLookup();

  // Thin callers of the looked-up functions; they check nothing, so a
  // function of an absent extension must not be called.
#define TW_GL_DECLARE_FUNCTION(ret, name, params, args) \
  typedef ret(APIENTRY* PFN_##name) params;             \
  ret name params const { return m_pfn_##name args; }
  // The row for glClear becomes the typedef PFN_glClear and a member glClear(GLbitfield mask) that
  // calls m_pfn_glClear(mask). Inside the class the plain name therefore means this member and not
  // the prototype from gl.h, which is what keeps the program from linking to the library. APIENTRY
  // must stay in the typedef: on 32-bit Windows a wrong calling convention corrupts the stack. The
  // typedefs also have to come before the pointer fields further down, which use them.
  TW_GL_CORE_FUNCTIONS(TW_GL_DECLARE_FUNCTION)
#define TW_GL_DECLARE_GROUP(ext, required, list) list(TW_GL_DECLARE_FUNCTION)
  TW_GL_EXTENSION_GROUPS(TW_GL_DECLARE_GROUP)
#undef TW_GL_DECLARE_GROUP
#undef TW_GL_DECLARE_FUNCTION

#define TW_GL_DECLARE_QUERY(ext, required, list) \
  bool supports_##ext() const { return m_b_##ext; }
  TW_GL_EXTENSION_GROUPS(TW_GL_DECLARE_QUERY)
#undef TW_GL_DECLARE_QUERY

  // True when the blank-separated extension list names the extension
  // exactly (a longer name that merely begins with it does not count).
  static bool ExtensionListed(const char* list, const char* name);

  // Null until InitMojoShader first succeeds. The string belongs to the renderer and is freed by
  // the next successful InitMojoShader or by the destructor, so copy it to keep it longer.
  const char* GetMojoShaderProfile() const { return m_szMojoProfile; }
  // Null until InitMojoShader first succeeds. The renderer keeps ownership, so callers must not
  // destroy it, and a later successful InitMojoShader replaces it and leaves old pointers
  // dangling.
  MOJOSHADER_glContext* GetMojoShaderContext() const { return m_pMojoContext; }

  // Translator state (kept across resets).
  char* m_szMojoProfile;
  // Owned here. LoadEntryPoints and ClearEntryPoints do not touch it; it changes only when
  // InitMojoShader has a working replacement, and ends with the destructor.
  MOJOSHADER_glContext* m_pMojoContext;
  // Framebuffer objects for render targets and copies.
  GLuint m_uRenderFramebuffer;
  // Like the one above it, this starts at 0, a name GL keeps for the window's own framebuffer and
  // never hands out from glGenFramebuffersEXT, so 0 cannot be mistaken for a created object.
  GLuint m_uCopyFramebuffer;
  // Starts false, to match the framebuffer names starting at 0. Neither loading nor clearing the
  // entry points resets it.
  bool m_bRenderTargetBound;
  // Texture target of the active texture unit.
  GLenum m_eCurrentTextureTarget;
  // One sampler object per texture stage.
  GLuint m_auSamplers[4];
  // The largest value the depth buffer holds (2^bits - 1).
  float m_fMaxDepthValue;

private:
  // Shared by LoadEntryPoints and InitMojoShader, each of which empties it on entry, so read
  // GetFailure before calling the other one. Longer messages, such as a long list of extensions,
  // are cut to 511 characters and stay terminated. GetFailure returns a pointer into this array,
  // so the text a caller holds changes with the next call.
  char m_szFailure[512];

  // A copy would hold the same translator context and profile string, and the two destructors
  // would release both twice.
  EOpenGLRenderer(const EOpenGLRenderer&) = delete;
  // Assignment is barred for the same reason; it would also lose the context and string the target
  // already held.
  EOpenGLRenderer& operator=(const EOpenGLRenderer&) = delete;

  // Looks up one function for the named group. The flag is read and written: when it is already
  // false the call returns null without asking, and a miss sets it to false, which is how a whole
  // group is switched off by its first missing function. The group name "OpenGL" marks the core
  // list and makes the first miss be remembered for the failure message.
  static void* LookupFunction(const char* name, const char* group, bool& present);

// The field's type is the typedef generated with the wrapper of the same function, so wrapper and
// pointer cannot disagree about the signature.
#define TW_GL_DECLARE_POINTER(ret, name, params, args) PFN_##name m_pfn_##name;
  // These fields have no initial values of their own; the constructor relies on ClearEntryPoints
  // to null them. Since that function walks the same lists, a new row is covered without further
  // work, but a field added by hand outside the lists would have to be set separately.
  TW_GL_CORE_FUNCTIONS(TW_GL_DECLARE_POINTER)
#define TW_GL_DECLARE_GROUP_FIELDS(ext, required, list) \
  bool m_b_##ext;                                        \
  list(TW_GL_DECLARE_POINTER)
  TW_GL_EXTENSION_GROUPS(TW_GL_DECLARE_GROUP_FIELDS)
#undef TW_GL_DECLARE_GROUP_FIELDS
#undef TW_GL_DECLARE_POINTER
};
