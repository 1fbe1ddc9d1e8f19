// The debug screen: one page of text and boxes over the game, chosen by
// the DebugDisplay switch, and the page routines.
#include "Game/DebugPages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Game/Camera.h"
#include "Entity/PlayerEntity.h"
#include "Game/DebugTextHelper.h"
#include "Game/TrapezeControlHandler.h"
#include "Game/GameApp.h"
#include "Path/PathManager.h"
#include "PathAI/PathAIManager.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWGraphics/Renderer.h"
#include "TWMath/BoundingBox.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/EFileCache.h"
#include "TWUtil/EMemStack.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/MemType.h"
#include "TWUtil/Profiler.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/BlendAnim.h"
#include "VERirezo/BlendAnimController.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionQuery.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/EBlendAnimManager.h"
#include "VERirezo/Entity.h"
#include "VERirezo/Font.h"
#include "VERirezo/FreezeManager.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntityActions.h"
#include "VERirezo/MeshFrag.h"
#include "VERirezo/ModelFrag.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SkelAnim.h"
#include "VERirezo/SkelAnimInstance.h"
#include "VERirezo/Skeleton.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/Model.h"

// The stage timings of the performance pages. The zones measure nothing on
// this platform, so the pages show zeros in their places.
EProfileZone g_zInitFrame("Init Frame", 0, false);
EProfileZone g_zRenderFrame("Render Frame", 0, false);
EProfileZone g_zPresentFrame("Present Frame", 0, false);
EProfileZone g_zProcessAll("Process All", 0, false);
EProfileZone g_zRunAffectors("Run Affectors", 0, false);
EProfileZone g_zBlendVerts("Blend Verts", 0, false);
EProfileZone g_zCollisionManagerCollide("Collision Manager Collide", 0, false);
EProfileZone g_zCamera("Camera", 0, false);
EProfileZone g_zLuaScripts("Lua Scripts", 0, false);
EProfileZone g_zSoundUpdate("Sound Update", 0, false);
EProfileZone g_zSceneTraversal("Scene Traversal", 0, false);
EProfileZone g_zRenderSceneGeometry("Render Scene Geometry", 0, false);
EProfileZone g_zRenderSceneOverlays("Render Scene Overlays", 0, false);
EProfileZone g_zMeshFragRender("Mesh Frag Render", 0, false);
EProfileZone g_zMeshFragPreprocess("Mesh Frag Preprocess", 0, false);
EProfileZone g_zParticleRender("Particle Render", 0, false);
EProfileZone g_zParticleUpdate("Particle Update", 0, false);
EProfileZone g_zParticlePreprocess("Particle Preprocess", 0, false);
EProfileZone g_zDecalPreprocess("Decal Preprocess", 0, false);
EProfileZone g_zCacheAutoTune("Cache Auto Tune", 0, false);

namespace {

// The PlayerOnly value seen on the previous call of requestRenderDebugScreen. Comparing against it
// limits the renderer Reset to the frame in which the switch changes. It starts false, so a switch
// that is already on at the first call counts as a change.
bool s_bLastPlayerOnly = false;
// Count of the rows in the last warnings page drawn. It restarts at 0 for each drawn page, and a
// count still at 0 after the rows makes the page print "None". An early return leaves the previous
// count in place.
int s_iWarningCount = 0;

// 1024 * 1024, so every "M" on these pages is a binary megabyte.
const float kMEGABYTE = 1048576.0f;

// Passing a null pointer to a %s conversion is undefined behaviour, so names that may be missing
// go through here and print as nothing.
const char* Str(const char* sz) { return sz ? sz : ""; }

// The IsMeshEntity test has to come before the static_cast, which checks nothing itself. A null
// entity and one of another kind both give null, so callers need one test for either case.
EMeshEntity* AsMesh(EEntity* p) { return p && p->IsMeshEntity() ? static_cast<EMeshEntity*>(p) : nullptr; }

// Turns the zone's time from seconds into the milliseconds that the pages print and that
// MaxScriptTime is compared with.
float Ms(const EProfileZone& zone) { return zone.GetHierTime() * 1000.0f; }

// 1 / seconds, 0 for a step of 0 (the first frame) rather than infinity.
float Rate(float fSeconds) { return fSeconds > 0.0f ? 1.0f / fSeconds : 0.0f; }

// The allocation record of a memory type keeps two byte counters, and the pages show their sum.
// eType indexes the table directly, without a range check.
unsigned AllocBytes(EMemType eType) { return g_aAllocInfo[eType].m_adwBytes[0] + g_aAllocInfo[eType].m_adwBytes[1]; }

// Both limits are exclusive: a value must be above fYellow to be listed at all, and above fRed to
// turn red, so fRed is expected to be the larger of the two.
struct Threshold {
  float fYellow, fRed;
};
// Indexed with the kCONTENT_ values, so the rows must stay in the order of that enumeration. The
// memory limits are in bytes: 0x1E80000 is 30.5 M and 0x2380000 is 35.5 M. The last row is 100K
// and 150K, counted in units of 1024.
const Threshold kTHRESHOLDS[debugpages::kNUM_CONTENT] = {
    {(float)0x1E80000, (float)0x2380000}, {100, 150}, {250, 400}, {500, 800}, {102400, 153600}};

// One sortable entry of the "Top script time" list. It is written into raw scratch memory, where
// no constructor or destructor runs, so it must stay a plain struct. The script object is borrowed
// from the script list.
struct TopScript {
  EScriptObject* pObject;
  float fAverage;
};

}  // namespace

// ---------------------------------------------------------------------------
// Shared line routines.

void debugpages::PrintByteSize(DisplayTextHelper& text, int iColumn, float fValue, float fThreshold) {
  // The unit is chosen by size without sign, while the printed number keeps its sign, so -2048
  // appears as "-2.0K".
  const int iMagnitude = std::abs((int)fValue);
  // A value whose whole part does not exceed the threshold prints neither number nor unit. A
  // threshold of 0 therefore hides zero itself and leaves that column blank.
  if (fThreshold >= (float)iMagnitude) return;
  char szNumber[30];
  char cUnit = ' ';
  // The steps keep the number short while holding useful precision. 1000 prints as "1000", 1536 as
  // "1.5K", 40960 as "40K", 5242880 as "5.00M" and 31981568 as "30.5M". The step from one decimal
  // to none in K lies at 30720, which is 30 K.
  if (iMagnitude < 1024) {
    snprintf(szNumber, sizeof(szNumber), "%.0f", fValue);
  } else if (iMagnitude < 30720) {
    snprintf(szNumber, sizeof(szNumber), "%.1f", fValue / 1024.0f);
    cUnit = 'K';
  } else if (iMagnitude < 1048576) {
    snprintf(szNumber, sizeof(szNumber), "%.0f", fValue / 1024.0f);
    cUnit = 'K';
  } else if (iMagnitude < 10485760) {
    snprintf(szNumber, sizeof(szNumber), "%.2f", fValue / kMEGABYTE);
    cUnit = 'M';
  } else {
    snprintf(szNumber, sizeof(szNumber), "%.1f", fValue / kMEGABYTE);
    cUnit = 'M';
  }
  // Subtracting the text's width aligns the numbers on the right: each ends at iColumn + 60 and
  // the unit follows two pixels later. Without a font the width counts as 0 and the number starts
  // at iColumn + 60 instead.
  const int iWidth = text.m_pFont ? (int)text.m_pFont->TextLength(szNumber) : 0;
  text.Printf_table(iColumn + 60 - iWidth, "%s", szNumber);
  // With a nonzero threshold a megabyte figure gets a pink unit letter, and the caller's colour is
  // put back afterwards. The content rows pass 0, so their units keep the colour of the row.
  if (cUnit == 'M' && fThreshold != 0.0f && text.m_pApp) {
    const EVec4 vColor = text.m_pApp->m_vTextColor;
    text.m_pApp->SetTextColor(EVec4(1.0f, 0.6f, 0.6f, 0.99f));
    text.Printf_table(iColumn + 62, "%c", cUnit);
    text.m_pApp->SetTextColor(vColor);
  } else {
    text.Printf_table(iColumn + 62, "%c", cUnit);
  }
}

// Draws at the bottom of the screen and leaves the position there and the text colour white. A
// page must therefore call it before placing its own text, as both callers do, and must set its
// own colour afterwards if it wants another.
void debugpages::PrintMemoryLine(DisplayTextHelper& text) {
  float fUsed = 0.0f, fTotal = 0.0f;
  if (text.m_pApp) text.m_pApp->GetRetailMemState(fUsed, fTotal);
  text.SetPos(50, 440);
  // The limit is 268435456 bytes, which is 256 M. At exactly that amount the line is still green.
  if (text.m_pApp)
    text.m_pApp->SetTextColor(fUsed > 268435456.0f ? EVec4(1.0f, 0.2f, 0.2f, 1.0f) : EVec4(0.4f, 1.0f, 0.4f, 1.0f));
  // The percentage is taken of 256 M and not of the total printed beside it, so it agrees with the
  // colour: 128 M used reads 50% whatever the total is, and 320 M reads 125%.
  text.Printf_table(0, "%.1f/%.0f M (%.0f%%)", fUsed / kMEGABYTE, fTotal / kMEGABYTE, fUsed / 268435456.0f * 100.0f);
  if (text.m_pApp) text.m_pApp->SetTextColor(EVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

// Hands back uValue whether or not the row was printed, so that a caller can print a row and keep
// its figure for a total in one step. Without bAlways, a value under 1024 takes no line at all.
unsigned debugpages::PrintContentRow(DisplayTextHelper& text, const char* szLabel, unsigned uValue, bool bAlways,
                                     unsigned uSecond) {
  if (!bAlways && uValue < 1024) return uValue;
  text.Printf_table(0, "%s", szLabel);
  PrintByteSize(text, 100, (float)uValue, 0.0f);
  // A uSecond of 0 falls under the threshold test of PrintByteSize and leaves the second column
  // empty.
  PrintByteSize(text, 190, (float)uSecond, 0.0f);
  text.Newline(1);
  return uValue;
}

// A detail line under a PrintContentRow heading, with label and number set further right. A value
// of 0 still takes its line and shows the label without a number, so the rows below do not move
// from frame to frame.
void debugpages::PrintContentSubRow(DisplayTextHelper& text, const char* szLabel, unsigned uValue) {
  text.Printf_table(25, "%s", szLabel);
  PrintByteSize(text, 150, (float)uValue, 0.0f);
  text.Newline(1);
}

// Unpacks one word: the top four bits are the trigger number, the next four the material, and the
// flags print in hexadecimal with bit 3 masked out. 0x20000040 gives "Tr: 2", no "Mt" and "Flg:
// 000040". A trigger, material or wall of 0 leaves its column blank, and the line is taken in any
// case.
void debugpages::PrintGroundFlags(DisplayTextHelper& text, uint32_t dwGround, int iWall) {
  if (dwGround & 0xF0000000u) text.Printf_table(0, "Tr: %d", (int)(dwGround >> 28));
  if (dwGround & 0x0F000000u) text.Printf_table(55, "Mt: %d", (int)((dwGround >> 24) & 0xF));
  text.Printf_table(110, "Flg: %06x", dwGround & 0x0FFFFFF7u);
  if (iWall != 0) text.Printf_table(240, "Wall: %d", iWall);
  text.Newline(1);
}

// Returns a pointer into szPath and copies nothing, so the result lives as long as the path does.
// Null gives an empty string, and a path without a separator comes back whole.
const char* debugpages::ShortAnimName(const char* szPath) {
  if (!szPath) return "";
  // The forward slash is looked for first, and a backslash counts when there is none. "a\b/c"
  // gives "c", while "a/b\c" gives "b\c".
  if (const char* p = strrchr(szPath, '/')) return p + 1;
  if (const char* p = strrchr(szPath, '\\')) return p + 1;
  return szPath;
}

using namespace debugpages;

// ---------------------------------------------------------------------------
// The dispatcher.

void GameApp::ResetDebugFrameCounters() {
  // These statics are shared with the animation, blend and particle code and are shown by the
  // pages as per-frame figures. This has to run once a frame, or the figures would cover some
  // other span.
  EAnimManager::m_nSkeletonCount = 0;
  EAnimManager::m_nJointCount = 0;
  EAnimManager::m_nTransformCount = 0;
  EAnimManager::m_nJointFilter = 0;
  EAnimManager::m_nAnimCull = 0;
  EAnimManager::m_nPriorityCull = 0;
  EAnimManager::m_nInvalidJoints = 0;
  EBlendAnimManager::m_nBlendShapes = 0;
  EBlendAnimManager::m_nBlendAnims = 0;
  EBlendAnimManager::m_nBlendChannels = 0;
  EBlendAnimManager::m_nBlendVertices = 0;
  // Of the particle counters, just the drawn and not drawn emitters restart here. The simulated,
  // empty and total counts that the particle page also shows are left alone.
  EParticleManager::m_iNumDrawnEmitters = 0;
  EParticleManager::m_iNumNotDrawnEmitters = 0;
}

// Entry point for a frame: it first applies a changed PlayerOnly switch to the renderer, then
// draws the page that DebugDisplay selects, then does the work that does not depend on the page. A
// number without a page draws nothing.
void GameApp::requestRenderDebugScreen(DisplayTextHelper& text) {
  EDebugHooks& h = m_DebugHooks;
  if (h.PlayerOnly != s_bLastPlayerOnly) {
    if (m_pRenderer) {
      // Bit 0 of the renderer flags is the inverse of PlayerOnly: set while the switch is off,
      // cleared while it is on. The other bits are read back and passed on unchanged, because
      // Reset takes the whole word.
      unsigned dwFlags = m_pRenderer->GetFlags() | 1u;
      if (h.PlayerOnly) dwFlags &= ~1u;
      m_pRenderer->Reset(dwFlags);
    }
    s_bLastPlayerOnly = h.PlayerOnly;
  }

  if (m_bLevelLoaded) {
    // The common start position. Several pages, such as events, animation compression and skeletal
    // animation, set none of their own and depend on it.
    text.SetPos(50, 45);
    switch (h.DebugDisplay) {
      // Pages 0 and 20 share one routine. Page 0 stays invisible until some value passes its
      // yellow limit, while page 20 draws its heading even when there is nothing to report.
      case 0: ShowDebugWarnings(text, false); break;
      case 1: ShowDebugPerformance(text); break;
      case 2: ShowDebugContent(text); break;
      case 3: ShowDebugMemory(text, false); break;
      case 4: ShowDebugMemoryDeltas(text); break;
      case 5: ShowDebugItemCounts(text); break;
      case 6: ShowDebugPhysics(text); break;
      case 7: ShowDebugPlayer(text); break;
      case 8: ShowDebugCamera(text); break;
      case 9: ShowDebugAnim(text); break;
      case 10: ShowDebugBlendAnim(text); break;
      case 11: ShowDebugParticles(text); break;
      case 12: ShowDebugSound(text); break;
      case 13: ShowDebugPathInfo(text); break;
      case 14: ShowDebugPathAIInfo(text); break;
      case 15: ShowDebugEvents(text); break;
      case 18: ShowDebugAnimCompression(text); break;
      case 19: ShowDebugTimer(text); break;
      case 20: ShowDebugWarnings(text, true); break;
      case 21: ShowTesterImportantData(text); break;
      default: break;
    }
  }
  // Pages 16 and 17 stand outside the switch because they do not need a loaded level. The network
  // page also requires the debug server preference.
  if (h.DebugDisplay == 16) ShowDebugScripts(text);
  if (h.DebugDisplay == 17 && m_Prefs.m_bDebugServer) ShowDebugNetwork(text);

  // MaxScriptTime is in milliseconds, like the result of Ms, and a value of 0 or less turns the
  // dump off.
  if (h.MaxScriptTime > 0.0f && Ms(g_zLuaScripts) > h.MaxScriptTime) m_ScriptVM.DebugDumpAllScriptTimes();
  // Runs whichever page is chosen, and without a level too. The FPS figures of the performance and
  // tester pages are read from these statistics.
  if (m_pProfilerStats) m_pProfilerStats->Update();
  ECollisionManager::sm_CM.RequestRender();
}

// ---------------------------------------------------------------------------
// Summary pages.

void GameApp::ShowDebugWarnings(DisplayTextHelper& text, bool bAlways) {
  // This switch outranks bAlways, so page 20 is blank as well while it is set.
  if (m_DebugHooks.HideContentWarnings) return;
  float afValue[kNUM_CONTENT] = {};
  if (m_pRenderer)
    afValue[kCONTENT_MEMORY] = (float)m_pRenderer->StatsGetAllocatedVertexMemory() +
                               (float)m_pRenderer->StatsGetAllocatedIndexMemory() +
                               (float)m_pRenderer->StatsGetTotalTextureMemory();
  // Outside the renderer test, so navigation and collision memory still count when there is no
  // renderer. Each part becomes a float before the addition, so the sum cannot wrap as unsigned
  // would. The rounding is a few bytes, far below the 0.1 M shown.
  afValue[kCONTENT_MEMORY] += (float)AllocBytes(kMEMTYPE_NavMesh) + (float)AllocBytes(kMEMTYPE_Collision);
  if (m_pLightManager) afValue[kCONTENT_LIGHTS] = (float)m_pLightManager->GetAllLights().Num();
  if (m_pMeshFragManager) afValue[kCONTENT_FRAGMENTS] = (float)m_pMeshFragManager->GetLastVisibleCount(-1);
  if (m_pRenderer) afValue[kCONTENT_BATCHES] = (float)m_pRenderer->m_LastFrameStats.m_dwRenderBatches;
  afValue[kCONTENT_POLYGONS] = (float)(m_RenderStats.iBackgroundPolys + m_RenderStats.iCharacterPolys);

  bool bAny = false;
  // The same strict comparison as in the row loop below, so when bAny is set at least one row will
  // follow the heading.
  for (int i = 0; i < kNUM_CONTENT; ++i) bAny |= afValue[i] > kTHRESHOLDS[i].fYellow;
  if (!bAny && !bAlways) return;

  // The rows change the application's text colour, which other text shares, so the caller's colour
  // is kept here and put back at the end.
  const EVec4 vColor = m_vTextColor;
  SetTextColor(EVec4(1.0f, 1.0f, 1.0f, 1.0f));
  text.Printf("Content Warnings");
  text.Newline(1);
  s_iWarningCount = 0;
  for (int i = 0; i < kNUM_CONTENT; ++i) {
    if (!(afValue[i] > kTHRESHOLDS[i].fYellow)) continue;
    // Against a row of {100, 150}, a value of 100 is not listed, 120 is yellow and 151 is red.
    SetTextColor(afValue[i] > kTHRESHOLDS[i].fRed ? cg_vRed : cg_vYellow);
    switch (i) {
      case kCONTENT_MEMORY: text.Printf("Total content memory = %.1f M", afValue[i] / kMEGABYTE); break;
      case kCONTENT_LIGHTS: text.Printf("Total scene lights = %i", (int)afValue[i]); break;
      case kCONTENT_FRAGMENTS: text.Printf("Visible mesh fragments = %i", (int)afValue[i]); break;
      case kCONTENT_BATCHES: text.Printf("Render batches = %i", (int)afValue[i]); break;
      // Covers the polygon row, the one index without a case of its own. The count is cut to whole
      // units of 1024, so 120000 polygons read as 117K.
      default: text.Printf("Rendered polygons = %iK", (int)afValue[i] / 1024); break;
    }
    ++s_iWarningCount;
  }
  // Reached with bAlways alone: without it, the function has already returned when no value is
  // above its limit.
  if (s_iWarningCount == 0) {
    SetTextColor(EVec4(0.5f, 0.5f, 0.5f, 1.0f));
    text.Printf("None");
  }
  // The frame rate belongs to this page, so on page 0 it shows up together with the warnings and
  // disappears with them.
  text.SetPos(400, 45);
  SetTextColor(EVec4(1.0f, 1.0f, 1.0f, 1.0f));
  text.Printf("FPS = %.1f", Rate(m_fRealDeltaTime));
  text.Newline(1);
  SetTextColor(vColor);
}

void GameApp::ShowTesterImportantData(DisplayTextHelper& text) {
  PrintMemoryLine(text);
  // The limits are seconds per frame: 0.051 is about 19.6 frames a second and 0.0343333 about
  // 29.1. The colour follows the simulation step of the present frame, while the number printed
  // below comes from the profiler's average, so the two can disagree for a moment.
  if (m_fSimDeltaTime > 0.051f)
    SetTextColor(EVec4(1.0f, 0.2f, 0.2f, 1.0f));
  else if (m_fSimDeltaTime > 0.0343333f)
    SetTextColor(cg_vYellow);
  else
    SetTextColor(EVec4(1.0f, 1.0f, 1.0f, 0.5f));
  text.SetPos(50, 50);
  text.Printf_table(0, "FPS:");
  // Shows 0.0 without profiler statistics, and also while the average is still 0, because Rate
  // does not divide by it.
  text.Printf_table(50, "%.1f", m_pProfilerStats ? Rate(m_pProfilerStats->GetFrameTime().GetAvg(0)) : 0.0f);
  SetTextColor(EVec4(1.0f, 1.0f, 1.0f, 1.0f));
  text.Newline(1);
  // A missing player, or one without physics, reads as the origin, so "0.0 0.0 0.0" can mean
  // either that or a real position. The camera line below works the same way.
  const EVec3 vPlayer =
      m_pPlayer && m_pPlayer->GetPhysics() ? m_pPlayer->GetPhysics()->GetAbsTrans().GetTranslation() : EVec3(0, 0, 0);
  text.Printf_table(0, "Zol Pos:");
  text.Printf_table(100, "%.1f %.1f %.1f ", vPlayer.x, vPlayer.y, vPlayer.z);
  text.Newline(1);
  const EVec3 vCamera = GetCurrentCamera() ? GetCurrentCamera()->GetPosition() : EVec3(0, 0, 0);
  text.Printf_table(0, "Cam Pos:");
  text.Printf_table(100, "%.1f %.1f %.1f ", vCamera.x, vCamera.y, vCamera.z);
}

void GameApp::ShowDebugContent(DisplayTextHelper& text) {
  PrintMemoryLine(text);
  // PrintMemoryLine has moved the position to the foot of the screen, so the page has to start
  // again at the top.
  text.SetPos(50, 45);
  text.Printf_table(0, "Content Info");
  text.Newline(1);
  text.Newline(1);
  text.Printf("Content Breakdown");
  text.Newline(1);

  ERenderer* r = m_pRenderer;
  // kCATEGORY and kNAMES are read with the same index and must keep the same order. The vertex
  // rows use the first five entries and the texture rows all six, so "(Script)" appears under
  // textures alone.
  const unsigned kCATEGORY[] = {0, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000};
  const char* const kNAMES[] = {" (Engine)", " (Common)", " (LevelWorld)", " (LevelChar)", " (LevelMisc)", " (Script)"};
  // Remembers the height at which each of the five main rows starts. The "Recommended" column is
  // drawn afterwards and uses these heights to stay level with its row, whatever stands between
  // the rows.
  int aiRow[5];
  aiRow[0] = text.m_Y;
  // The heading figure joins vertex and index memory, while the rows under it ask for vertex
  // memory alone, so they need not add up to it.
  const unsigned uVertex =
      PrintContentRow(text, "Vertex", r ? r->StatsGetAllocatedVertexMemory() + r->StatsGetAllocatedIndexMemory() : 0,
                      true, 0);
  text.Newline(1);
  for (int i = 0; i < 5; ++i) PrintContentSubRow(text, kNAMES[i], r ? r->StatsGetAllocatedVertexMemory(kCATEGORY[i]) : 0);
  text.Newline(1);
  aiRow[1] = text.m_Y;
  const unsigned uTexture = PrintContentRow(text, "Texture", r ? r->StatsGetTotalTextureMemory() : 0, true, 0);
  text.Newline(1);
  for (int i = 0; i < 6; ++i) {
    unsigned uBytes = r ? r->StatsGetTotalTextureMemory(kCATEGORY[i]) : 0;
    // Linear textures get no row of their own; their memory is added to the first category,
    // "(Engine)".
    if (i == 0 && r) uBytes += r->StatsGetLinearTextureMemory();
    PrintContentSubRow(text, kNAMES[i], uBytes);
  }
  text.Newline(1);
  aiRow[2] = text.m_Y;
  PrintContentRow(text, "Collision", AllocBytes(kMEMTYPE_Collision), true, 0);
  text.Newline(1);
  aiRow[3] = text.m_Y;
  PrintContentRow(text, "NavMesh", AllocBytes(kMEMTYPE_NavMesh), true, 0);
  text.Newline(1);
  aiRow[4] = text.m_Y;
  PrintContentRow(text, "Total", uVertex + uTexture, true, 0);

  text.SetPos(330, 45);
  // Two line steps bring this column level with "Content Breakdown" on the left.
  text.Newline(1);
  text.Newline(1);
  text.Printf("Recommended");
  // In the order of aiRow: vertex, texture, collision, navigation mesh and total. The last is the
  // sum of the others, 7.5 + 21.5 + 1.0 + 0.5 = 30.5, and equals the yellow memory limit in
  // kTHRESHOLDS, so a change to one figure should be carried into the others.
  const float kRECOMMENDED[] = {7.5f, 21.5f, 1.0f, 0.5f, 30.5f};
  for (int i = 0; i < 5; ++i) {
    text.SetPos(330, (unsigned)aiRow[i]);
    text.Printf("%.1f M", kRECOMMENDED[i]);
  }
  // The note beside the texture figures appears when the texture manager reports some saving.
  // Without a manager the amount counts as 0 and the note is left out.
  const unsigned uReduced = m_pGameTextureManager ? m_pGameTextureManager->GetTotalReducedMemory() : 0;
  if (uReduced != 0) {
    text.SetPos(412, 223);
    text.Printf("(reduced %.1f M)", (float)uReduced / kMEGABYTE);
  }
}

void GameApp::ShowDebugItemCounts(DisplayTextHelper& text) {
  text.SetPos(50, 45);
  text.Printf("Item Count Info");
  text.Newline(1);
  // The mesh fragment count needs a manager object and falls back to 0 without one. The model
  // fragment count below is a static call and needs no such test.
  const int iMeshFrags = m_pMeshFragManager ? m_pMeshFragManager->GetActiveCount() : 0;
  text.Printf("Models = %i (class size %i)", EModel::sm_iTotalModelCount, (int)sizeof(EModel));
  text.Printf("Meshes = %i (class size %i)", EMesh::sm_iTotalMeshCount, (int)sizeof(EMesh));
  text.Printf("Model fragments = %i/%i (class size %i)", EModelFragManager::GetActiveCount(), 2252, (int)sizeof(EModelFrag));
  text.Printf("Mesh fragments = %i/%i (class size %i)", iMeshFrags, 3276, (int)sizeof(EMeshFrag));
  text.Newline(1);
  // Every renderer line tests this pointer by itself, so without a renderer the page keeps its
  // full layout and reads zero.
  ERenderer* r = m_pRenderer;
  text.Printf("Vertex buffers = %i/%i", r ? r->StatsGetUsedVBs() : 0, r ? r->StatsGetAllocatedVBs() : 0);
  text.Printf("Vertex pools = %i/%i", r ? r->StatsGetUsedVPools() : 0, r ? r->StatsGetAllocatedVPools() : 0);
  text.Printf("Index buffers = %i/%i", r ? r->StatsGetUsedIBs() : 0, r ? r->StatsGetAllocatedIBs() : 0);
  text.Printf("Renderer textures = %i/%i", r ? r->StatsGetUsedTextures() : 0, r ? r->StatsGetAllocatedTextures() : 0);
  text.Printf("Renderer palettes = %i/%i", r ? r->StatsGetUsedPalettes() : 0, r ? r->StatsGetAllocatedPalettes() : 0);
  text.Newline(1);
  // The division is done on whole numbers before printing, so fewer than 1024 vertices show as 0K.
  text.Printf("Verts alloc = %iK", r ? (int)(r->StatsGetAllocatedVertices() / 1024) : 0);
  text.Printf("Verts used = %iK", r ? (int)(r->StatsGetUsedVertices() / 1024) : 0);
  text.Printf("Dynamic verts used = %i", r ? (int)r->StatsGetDynamicVertsUsed(3) : 0);
  text.Newline(1);
  // The static count is not asked for but derived as all lights minus the dynamic ones, which
  // relies on each dynamic light also being in the full list. 40 lights with 6 dynamic print as
  // "40 (34 stc/6 dyn)".
  const int iTotal = m_pLightManager ? m_pLightManager->GetAllLights().Num() : 0;
  const int iDynamic = m_pLightManager ? m_pLightManager->GetDynamicLights().Num() : 0;
  text.Printf("Scene lights = %i (%i stc/%i dyn)", iTotal, iTotal - iDynamic, iDynamic);
  text.Printf("Camera paths = %i", m_pCameraPaths ? m_pCameraPaths->GetNumUsed() : 0);
}

// The memory pages have nothing to show on this platform.
void GameApp::ShowDebugMemory(DisplayTextHelper&, bool) {}
void GameApp::ShowDebugMemoryDeltas(DisplayTextHelper&) {}

// ---------------------------------------------------------------------------
// Performance and system pages.

void GameApp::ShowDebugPerformance(DisplayTextHelper& text) {
  // Darkens the whole 640 by 480 screen by 40 percent to keep the dense text readable. It is drawn
  // before any text so that the text lies over it.
  text.DrawBox(EVec2(0.0f, 0.0f), EVec2(640.0f, 480.0f), EVec4(0.0f, 0.0f, 0.0f, 0.4f), 0);
  SetTextColor(EVec4(1.0f, 1.0f, 1.0f, 0.99f));
  EScene* pScene = m_pSceneManager ? m_pSceneManager->GetCurrentScene() : nullptr;
  const unsigned dwVis = pScene ? pScene->GetSceneFlags() : 0;
  // Both low bits together mean high resolution and bit 0 alone means low resolution. Bit 1
  // without bit 0 counts as "None", so the test for both has to come first.
  const char* szVis = (dwVis & 3) == 3 ? "High Res" : (dwVis & 1) ? "Low Res" : "None";
  // Points into the renderer and copies nothing. It is null without a renderer, and each use below
  // tests for that.
  const ERenderFrameStats* pStats = m_pRenderer ? &m_pRenderer->m_LastFrameStats : nullptr;

  text.SetPos(50, 45);
  text.Printf("Performance Info");
  text.Newline(1);
  text.Printf("Total frame\t%.1f ms", m_fRealDeltaTime * 1000.0f);
  text.Printf("Init frame\t\t%.1f ms", Ms(g_zInitFrame));
  // The present time is taken out of the render time, so that the line shows the work on the frame
  // without the presentation.
  text.Printf("Render frame\t%.1f ms", Ms(g_zRenderFrame) - Ms(g_zPresentFrame));
  text.Newline(1);
  text.Printf("Process entity\t%.1f ms", Ms(g_zProcessAll));
  text.Printf("Run affectors\t%.1f ms", Ms(g_zRunAffectors));
  text.Printf("Blend verts\t%.1f ms", Ms(g_zBlendVerts));
  text.Printf("Collision\t\t%.1f ms", Ms(g_zCollisionManagerCollide));
  text.Printf("Camera\t\t%.1f ms", Ms(g_zCamera));
  text.Printf("Lua script\t\t%.1f ms", Ms(g_zLuaScripts));
  text.Printf("Sound update\t%.1f ms", Ms(g_zSoundUpdate));
  text.Printf("Scene traversal\t%.1f ms", Ms(g_zSceneTraversal));
  text.Newline(1);
  // These three times come from the renderer's own statistics and are printed as they are, without
  // the factor of 1000 that Ms applies to a zone.
  text.Printf("Render lock\t%.1f ms", pStats ? pStats->m_fLockTime : 0.0f);
  text.Printf("Render draw\t%.1f ms", pStats ? pStats->m_fDrawTime : 0.0f);
  text.Printf("Render present\t%.1f ms", pStats ? pStats->m_fPresentTime : 0.0f);
  text.Newline(1);
  const RenderStatistics& s = m_RenderStats;
  // All polygon counts are whole units of 1024, rounded down, so a small count reads as 0K.
  text.Printf("Mesh base tex polys\t%iK", s.iMeshBaseTexPolys / 1024);
  text.Printf("Mesh add light polys\t%iK", s.iMeshAddLightPolys / 1024);
  text.Printf("Mesh shadow polys\t%iK", s.iMeshShadowPolys / 1024);
  text.Printf("Mesh fog polys\t\t%iK", s.iMeshFogPolys / 1024);
  text.Printf("Total character\t\t%iK", s.iCharacterPolys / 1024);
  text.Printf("Total background\t%iK", s.iBackgroundPolys / 1024);
  text.Newline(1);

  text.SetPos(330, 45);
  text.Printf_table(0, "FPS:");
  // Three averages from the profiler's frame time history, in columns 50, 100 and 150. Each is a
  // time and goes through Rate, so an average of 0 prints 0.0 and not infinity.
  for (int i = 0; i < 3; ++i)
    text.Printf_table(50 * (i + 1), "%.1f", m_pProfilerStats ? Rate(m_pProfilerStats->GetFrameTime().GetAvg(i)) : 0.0f);
  text.Newline(1);
  text.Newline(1);
  text.Printf("Scene render\t%.1f ms", Ms(g_zRenderSceneGeometry) + Ms(g_zRenderSceneOverlays));
  // A sum over mesh, particle and decal preparation. The mesh and particle shares are printed
  // again in their own groups below, so these lines must not be added together.
  text.Printf("Scene preproc\t%.1f ms",
              Ms(g_zMeshFragPreprocess) + (Ms(g_zParticleUpdate) + Ms(g_zParticlePreprocess)) + Ms(g_zDecalPreprocess));
  text.Printf("Total batches\t%i", pStats ? (int)pStats->m_dwRenderBatches : 0);
  text.Newline(1);
  text.Printf("Mesh render\t%.1f ms", Ms(g_zMeshFragRender));
  text.Printf("Mesh preproc\t%.1f ms", Ms(g_zMeshFragPreprocess));
  // The argument selects which fragments are counted: 0 for the scene and 1 for the skybox. The
  // warnings page passes -1 for its figure.
  text.Printf("Vis. scene frg\t%i", m_pMeshFragManager ? m_pMeshFragManager->GetLastVisibleCount(0) : 0);
  text.Printf("Vis. skybox frg\t%i", m_pMeshFragManager ? m_pMeshFragManager->GetLastVisibleCount(1) : 0);
  text.Printf("Visible chars\t%i", s.iVisibleCharacters);
  text.Printf("Visibility tree = %s", szVis);
  text.Newline(1);
  text.Printf("Particle render\t%.1f ms", Ms(g_zParticleRender));
  text.Printf("Particle preproc\t%.1f ms", Ms(g_zParticleUpdate) + Ms(g_zParticlePreprocess));
  text.Printf("Billboards\t\t%i", m_pParticleManager ? m_pParticleManager->GetActiveParticleCount() : 0);
  text.Printf("Point sprites\t%i", m_pParticleManager ? m_pParticleManager->GetActivePointSpriteCount() : 0);
  text.Newline(1);
  text.Printf("Top script time:");

  // The records live on the thread's scratch stack, released on return.
  EMemStack* pStack = GetThreadLocalStack();
  // The script list is the last part of the page, so without a scratch stack the function can
  // return here with everything else already drawn.
  if (!pStack) return;
  // The mark must be taken before the Push, since it is the point to which the stack returns when
  // the mark goes out of scope. pRecords must not be kept beyond that.
  EMemMark mark(*pStack);
  EList<EScriptObject*>& scripts = m_ScriptVM.GetScriptList();
  // Room for every script in the list, though most may be filtered out, so the loop below can
  // write without a bounds test. This holds as long as the list does not grow in between. With no
  // scripts nothing is written.
  TopScript* pRecords = reinterpret_cast<TopScript*>(
      pStack->Push((unsigned)(sizeof(TopScript) * (size_t)scripts.GetCount()), 4));
  int nRecords = 0;
  for (POSITION pos = scripts.GetHeadPosition(); pos;) {
    EScriptObject* pObject = scripts.GetNext(pos);
    const float fAverage = pObject->GetRunTimeHistory().GetAvg(1);
    // Scripts averaging under 0.01 ms are dropped, which keeps idle ones out of the sort. The
    // times are in seconds until they are printed.
    if (fAverage >= 0.00001f) pRecords[nRecords++] = TopScript{pObject, fAverage};
  }
  // Longest average first. std::sort does not keep the order of equal elements, so scripts with
  // the same average come in no fixed order.
  std::sort(pRecords, pRecords + nRecords,
            [](const TopScript& a, const TopScript& b) { return a.fAverage > b.fAverage; });
  // At most five rows, or fewer when fewer scripts passed the filter.
  for (int i = 0; i < nRecords && i < 5; ++i) {
    text.Printf_table(0, "%.3f", pRecords[i].fAverage * 1000.0f);
    text.Printf_table(80, "%s", pRecords[i].pObject->DebugGetName());
    text.Newline(1);
  }
}

void GameApp::ShowDebugSound(DisplayTextHelper& text) {
  struct Row {
    const char* szLabel;
    // The numeric value of a SOUNDCATEGORY, cast back in the loop. It must be changed here if the
    // enumeration is renumbered.
    int iCategory;
  };
  // The rows stand in display order and not in the order of the category numbers. The row count is
  // worked out from the array, so a new category needs just a new entry here.
  const Row kROWS[] = {{"Music:", 0}, {"Voice:", 4},      {"FX:", 5},     {"AmbFX:", 6},
                       {"CutsceneFX:", 9}, {"GIOFX:", 8}, {"Master:", 11}};
  text.SetPos(330, 45);
  text.Printf("FPS = %.1f", Rate(m_fRealDeltaTime));
  text.SetPos(45, 45);
  text.Printf("Sound Info");
  text.Newline(1);
  text.Printf_table(130, "Desired");
  text.Printf_table(230, "Current");
  text.Printf_table(330, "XACT");
  text.Printf_table(430, "Adjustment");
  text.Newline(1);
  const int nRows = (int)(sizeof(kROWS) / sizeof(kROWS[0]));
  for (int i = 0; i < nRows; ++i) {
    const SOUNDCATEGORY eCategory = (SOUNDCATEGORY)kROWS[i].iCategory;
    ESoundManager* pSound = m_pSoundManager;
    text.Printf_table(0, "%s", kROWS[i].szLabel);
    text.Printf_table(130, "%.3f", pSound ? pSound->GetDesiredCategoryVolume(eCategory) : 0.0f);
    text.Printf_table(230, "%.3f", pSound ? pSound->GetActualCategoryVolume(eCategory) : 0.0f);
    // This column is in millibels and the next one in decibels; 100 mB make 1 dB, so -600 mB
    // corresponds to -6 dB.
    text.Printf_table(330, "%5d mB", pSound ? (int)pSound->GetRealXACTVolume(eCategory) : 0);
    text.Printf_table(430, "%6.2f dB", pSound ? pSound->GetCategoryAdjustment(eCategory) : 0.0f);
    // No line step after the last row, so the position stays on it when the page is done.
    if (i + 1 < nRows) text.Newline(1);
  }
}

void GameApp::ShowDebugEvents(DisplayTextHelper& text) {
  text.Printf("Event Animation Info");
  text.Newline(1);
}

void GameApp::ShowDebugScripts(DisplayTextHelper&) { STUBBED("write me"); }

void GameApp::ShowDebugNetwork(DisplayTextHelper& text) {
  text.SetPos(50, 45);
  text.Printf("Network Info");
  text.Newline(1);
  text.Newline(1);
}

void GameApp::ShowDebugAnimCompression(DisplayTextHelper& text) {
  text.Printf("Anim Compression Info");
  text.Newline(1);
  text.Printf("Total Position Keys removed = %i", m_iCompressedPositionKeys);
  // Counts 16 bytes for each position key removed, so 100 keys show as 1600.
  text.Printf("Memory size difference = %i", m_iCompressedPositionKeys * 16);
}

// Nothing reads the timer switches yet: the page stays empty.
void GameApp::ShowDebugTimer(DisplayTextHelper&) {}

// ---------------------------------------------------------------------------
// Player, camera and physics pages.

void GameApp::ShowDebugPhysics(DisplayTextHelper& callerText) {
  // The page draws with its own helper, in the Tahoma font from (50, 45), so the caller's font and
  // position play no part in it. Just the final height is handed back at the end.
  DisplayTextHelper text(this, (unsigned)m_iTahomaFont, 50, 45, 15);
  text.Printf("Physics/Collision debug");
  // 64 bits wide because a 32-bit count of milliseconds would overflow after about 25 days. An
  // elapsed time of 3725.25 seconds gives 3725250 ms and 3725 whole seconds, and prints as
  // 01:02:05.250.
  const long long llMs = (long long)(m_dRealElapsedTime * 1000.0);
  const long long llSeconds = (long long)m_dRealElapsedTime;
  text.Printf("Game time: %02d:%02d:%02d.%03d", (int)(llSeconds / 3600), (int)(llSeconds / 60 % 60),
              (int)(llSeconds % 60), (int)(llMs % 1000));
  EMeshEntity* pPlayer = AsMesh(m_pPlayer);
  text.Printf("Action: %s / %s", pPlayer ? Str(pPlayer->GetActionName()) : "",
              m_pControlHandler ? m_pControlHandler->Name() : "");
  text.Newline(1);
  const ECollideStats& c = g_CollideStats;
  ECamera* pCamera = GetCurrentCamera();
  // Prints a label and up to two whole numbers as one table line. szFormat may contain %d
  // conversions for a and b and nothing else. A format with a single %d ignores b, which is why
  // such rows pass 0 for it. Text beyond 63 characters is cut off.
  auto row = [&text](const char* szLabel, const char* szFormat, int a, int b) {
    text.Printf_table(0, "%s", szLabel);
    char sz[64];
    snprintf(sz, sizeof(sz), szFormat, a, b);
    text.Printf_table(200, "%s", sz);
    text.Newline(1);
  };
  text.Printf_table(0, "Collision time:");
  text.Printf_table(200, "%.2f", Ms(g_zCollisionManagerCollide));
  text.Newline(1);
  row("# ents ('er/'ee):", "%d/%d", gProcessFrameNumColliders, gProcessFrameNumCollidees);
  row("Camera tests:", "%d", pCamera ? pCamera->StatsGetCollisionTests() : 0, 0);
  row("vs ent (rej/pass):", "%d/%d", (int)c.nEntitiesRejected, (int)c.nEntitiesPassed);
  text.Printf_table(0, "vs world:");
  text.Printf_table(200, "%d", (int)c.nWorldTests);
  text.Newline(2);
  text.Printf("cap>sph:\t%d", (int)c.nSphereTests);
  text.Printf("line>tri:\t%d", (int)c.nRayTriTests);
  text.Printf("cap>tri:\t%d", (int)c.nSphereTriTests);
  text.Newline(1);
  row("cache sizes", "%d (player)", 0, 0);
  text.Printf_table(0, "tune overhead:");
  text.Printf_table(200, "%.2f ms", Ms(g_zCacheAutoTune));
  text.Newline(1);
  // Misses over all cache checks: 3 leaving and 97 inside read as "3/100".
  row("cache miss:", "%d/%d", (int)c.nCacheLeaving, (int)(c.nCacheInside + c.nCacheLeaving));
  // The rejected count is derived as tested minus offered: with 50 triangles tested and 20 offered
  // the line reads "30/20".
  row("vs cache tri (r/p):", "%d/%d", (int)(c.nCacheTrisTested - c.nCacheTrisOffered), (int)c.nCacheTrisOffered);
  // Tells the caller how far down the page reached, so that text drawn with its helper continues
  // below and not on top of it.
  callerText.m_Y = text.m_Y;
}

void GameApp::ShowDebugPlayer(DisplayTextHelper&) {
  // Uses a helper of its own and ignores the caller's, whose position is therefore unchanged
  // afterwards.
  DisplayTextHelper text(this, (unsigned)m_iTahomaFont, 50, 45, 15);
  EMeshEntity* pSubject = AsMesh(m_pPlayer);
  // A chosen debug entity replaces the player as the subject, except when it is the thought
  // bubble. The bubble has its own entries on the player's page, so choosing it keeps that page.
  const bool bEntityMode = m_DebugHooks.AnimDisplayEntity && m_DebugHooks.AnimDisplayEntity != m_pThoughtBubble;
  if (bEntityMode) pSubject = m_DebugHooks.AnimDisplayEntity;
  // Nearly every line below reads the physics object, so a subject without one gets no page at
  // all.
  if (!pSubject || !pSubject->GetPhysics()) return;
  EPhysics* pPhysics = pSubject->GetPhysics();
  // Keeps the current colour but makes it opaque, in case the text colour was left translucent.
  EVec4 vColor = m_vTextColor;
  vColor.w = 1.0f;
  SetTextColor(vColor);

  // The subject's own axes and the world's, from just above its feet.
  if (m_pDebugLineManager) {
    const EVec3 o = pPhysics->GetAbsPosition() + EVec3(0.0f, 1.0f, 0.0f);
    // Yellow lines are the subject's forward and right directions. Red, green and blue are the
    // world's x, y and z. All are drawn with a factor of 50, so a turned subject shows as an angle
    // between the two sets.
    m_pDebugLineManager->AddLine(o, o + pPhysics->GetForward() * 50.0f, &cg_vYellow, 0);
    m_pDebugLineManager->AddLine(o, o + pPhysics->GetRight() * 50.0f, &cg_vYellow, 0);
    m_pDebugLineManager->AddLine(o, o + EVec3(50.0f, 0.0f, 0.0f), &cg_vRed, 0);
    m_pDebugLineManager->AddLine(o, o + EVec3(0.0f, 50.0f, 0.0f), &cg_vGreen, 0);
    m_pDebugLineManager->AddLine(o, o + EVec3(0.0f, 0.0f, 50.0f), &cg_vBlue, 0);
  }

  text.SetPos(50, 45);
  if (!bEntityMode) {
    // Paused is tested first and wins when both conditions hold. Controls that run normally leave
    // the column empty.
    const char* szControls = EControlHandler::ControlsPaused()       ? "Paused"
                             : EControlHandler::ControlsNotRunning() ? "Not Running"
                                                                     : "";
    text.Printf_table(0, "%s\t%s\t%s", m_pControlHandler ? m_pControlHandler->Name() : "",
                      Str(pSubject->GetActionName()), szControls);
    // The tests run from left to right, so InAction is asked once it is known that there is an
    // action table. An inactive bubble leaves the column blank.
    if (m_pThoughtBubble && m_pThoughtBubble->HasActionTable() && !m_pThoughtBubble->InAction(kBAS_Inactive))
      text.Printf_table(340, "B: %s", Str(m_pThoughtBubble->GetActionName()));
  } else {
    text.Printf_table(0, "ent: %s", pSubject->GetName());
    if (pSubject->HasActionTable()) text.Printf_table(300, "%s", Str(pSubject->GetActionName()));
  }
  text.Newline(1);

  text.Printf_vector(0, 80, "Pos:", pPhysics->GetAbsPosition());
  text.Newline(1);
  const EVec3& vVel = pPhysics->GetVelocity();
  text.Printf_vector(0, 80, "Vel:", vVel);
  // The speed, as the length of the vector on the same line.
  text.Printf_table(400, "%0.1f", vVel.Length());
  text.Newline(1);
  EEntity* pStandingOn = pPhysics->GetStandingOn();
  if (pStandingOn && pStandingOn->GetPhysics()) {
    // The velocity of whatever the subject stands on. The line is left out when that does not
    // move, so the lines below shift by one when the subject steps onto a moving platform.
    const EVec3& vBase = pStandingOn->GetPhysics()->GetRelVelocity();
    if (vBase.x != 0.0f || vBase.y != 0.0f || vBase.z != 0.0f) {
      text.Printf_vector(0, 80, "BaseVel:", vBase);
      text.Newline(1);
    }
  }

  // The class is checked before the downcast, because the member's own type does not say that it
  // is an EThoughtBubbleEntity. Any other object shows an average of 0.0.
  const EThoughtBubbleEntity* pBubble =
      m_pThoughtBubble && m_pThoughtBubble->IsA(EThoughtBubbleEntity::StaticClass())
          ? static_cast<const EThoughtBubbleEntity*>(m_pThoughtBubble)
          : nullptr;
  // Printed before the column to its left. Printf_table places text by column and does not leave
  // the line, so the order of the calls does not matter until Newline.
  text.Printf_table(100, "Avg: %0.1f", pBubble ? pBubble->GetAverageSpeed_ForSpikyBall() : 0.0f);
  text.Printf_table(0, "Ht: %0.1f", pPhysics->GetGroundDist());
  // Takes a share of the line just when there is something that can be frozen; a total of 0 would
  // say nothing.
  if (m_pFreezeManager) {
    int iThawed = 0, iTotal = 0;
    m_pFreezeManager->GetStats(iThawed, iTotal);
    if (iTotal > 0) text.Printf_table(400, "Thaw: %d/%d", iThawed, iTotal);
  }
  text.Newline(1);

  // Always five lines, so that the status row keeps its height.
  EEntity* const apRelated[] = {pPhysics->GetCollidedWithEntity(), pPhysics->GetCollideIgnoreEntity(),
                                pSubject->GetLookTarget(), pStandingOn,
                                pPhysics->GetNumTouching() > 0 ? pPhysics->GetTouching(0) : nullptr};
  // Runs parallel to apRelated: entry i is the format for entity i, and each must contain exactly
  // one %s for the name.
  const char* const kRELATION[] = {"Coll:\t%s", "Ignore:\t%s", "Look:\t%s", "Stnd:\t%s", "Tch:\t%s"};
  for (int i = 0; i < 5; ++i) {
    if (apRelated[i])
      text.Printf(kRELATION[i], apRelated[i]->GetName());
    else
      text.Newline(1);
  }

  const uint32_t dwFlags = pPhysics->GetFlags();
  // Lets the table below name state flags by number; the cast turns the number into the enumerator
  // that GetStateFlag expects.
  auto state = [pPhysics](int n) { return pPhysics->GetStateFlag((PhysicsStateFlag)n); };
  // Twelve entries, a count that the drawing loop repeats as a literal. Adding or removing a
  // status means changing both.
  const struct {
    const char* szCode;
    bool bOn;
  } kSTATUS[] = {{"Der", (dwFlags & PHYSICS_COLLIDER) != 0},
                 {"Dee", (dwFlags & PHYSICS_COLLIDEE) != 0},
                 {"Grv", (dwFlags & PHYSICS_APPLYGRAVITY) != 0},
                 {"Grn", state(0)},
                 {"Wlk", state(21)},
                 {"NAV", (dwFlags & PHYSICS_NAVIGATION) != 0},
                 {"NoPhys", (dwFlags & PHYSICS_NOPHYSICS) != 0},
                 {"NoSim", (pSubject->GetEntityFlags() & 0x80000u) != 0},
                 {"Jmp", state(20)},
                 {"Skd", state(1)},
                 {"Wtr", state(49)},
                 {"Wal", state(59)}};
  const int iRowX = text.m_X;
  for (int i = 0; i < 12; ++i) {
    // Each code owns a slot 50 pixels wide. One that is off leaves a gap, so a code is found at
    // the same place whether or not its neighbours are on.
    text.m_X = iRowX + 50 * i;
    if (kSTATUS[i].bOn) text.Printf_table(0, "%s", kSTATUS[i].szCode);
  }
  // The loop moved the left edge for its slots; without this the remaining lines would start at
  // the last slot.
  text.m_X = iRowX;
  text.Newline(1);

  // The ground's surface flags: trigger number on top, material below it.
  const int iWall = !bEntityMode && pSubject->IsA(EPlayerEntity::StaticClass())
                        ? (int)static_cast<EPlayerEntity*>(pSubject)->GetWallMaterial()
                        : 0;
  // The wall number is filled in for a player subject alone and is 0 otherwise, which suppresses
  // that column.
  PrintGroundFlags(text, pPhysics->GetGroundFlags(), iWall);

  if (!bEntityMode) {
    EEntity* pParent = pSubject->GetParentEntity();
    if (pParent && pParent->IsA(EntityType_Trapeze)) {
      // The cast relies on the trapeze slot of the table holding an ETrapezeControlHandler or
      // null. The message needs a player whose parent is a trapeze and a handler that reports snap
      // range.
      const ETrapezeControlHandler* pTrapeze =
          static_cast<const ETrapezeControlHandler*>(m_aControlHandlers[kCONTROL_TRAPEZE]);
      if (pTrapeze && pTrapeze->InSnapRange()) text.Printf("Trapeze: Standard Dismount");
    }
  }

  vColor = m_vTextColor;
  vColor.w = 1.0f;
  SetTextColor(vColor);
  // The active control handler may add its own lines, below the page and with the page's helper.
  // It belongs to the player, so it is skipped when another entity is the subject.
  if (!bEntityMode && m_bLevelLoaded && m_pControlHandler) m_pControlHandler->DrawDebug(text);
}

void GameApp::ShowDebugCamera(DisplayTextHelper& text) {
  ECamera* c = GetCurrentCamera();
  // Without a current camera the page stays blank, heading included.
  if (!c) return;
  auto yes = [](bool b) { return b ? "true" : "false"; };
  text.SetPos(50, 45);
  text.Printf("Camera Info");
  text.Newline(1);
  text.Printf("Type: %s", ECamera::GetTypeName((int)c->GetType()));
  const EVec3& p = c->GetPosition();
  text.Printf("Pos: %0.1f %0.1f %0.1f", p.x, p.y, p.z);
  const EVec3& v = c->GetVelocity();
  text.Printf("Vel: %0.1f %0.1f %0.1f", v.x, v.y, v.z);
  const EVec3& f = c->GetViewVector();
  text.Printf("Fwd: %0.1f %0.1f %0.1f", f.x, f.y, f.z);
  const EVec3& e = c->GetEuler();
  text.Printf("Euler: %0.1f %0.1f %0.1f", e.x, e.y, e.z);
  const EVec3 u = c->GetTargetUpVector();
  text.Printf("World Up: %0.1f %0.1f %0.1f", u.x, u.y, u.z);
  text.Printf("FOV: %0.1f", c->GetFieldOfView());
  text.Newline(1);
  text.Printf("Ideal Radius: %0.1f", c->GetIdealRadius());
  text.Printf("Ideal Altitude: %0.1f", c->GetIdealAltitude());
  text.Printf("Target Height: %0.1f", c->GetTargetHeight());
  text.Newline(1);
  const EVec3 sp = c->GetSphericalPosition();
  text.Printf("Sph Pos: %0.1f, %0.1f, %0.1f", sp.x, sp.y, sp.z);
  const EVec3& sv = c->GetSphericalVelocity();
  text.Printf("Sph Vel: %0.1f, %0.1f, %0.1f", sv.x, sv.y, sv.z);
  const EVec3& sd = c->GetSphericalDrift();
  text.Printf("Sph Drift: %0.1f, %0.1f, %0.1f", sd.x, sd.y, sd.z);
  text.Newline(1);
  text.Printf("Fixed Position: %s", yes(c->TestFixedPositionMode()));
  text.Printf("Fixed Target: %s", yes(c->TestFixedTargetMode()));
  text.Newline(1);

  text.SetPos(330, 45);
  // Two line steps match the title and the blank line on the left, so "Tgt Name" stands level with
  // "Type".
  text.Newline(1);
  text.Newline(1);
  EMeshEntity* pTarget = c->GetPrimaryTarget();
  text.Printf("Tgt Name: %s", pTarget ? reinterpret_cast<EEntity*>(pTarget)->GetName() : "None");
  const EVec3 tp = c->GetTargetPosition(true);
  text.Printf("Tgt Pos: %0.1f, %0.1f, %0.1f", tp.x, tp.y, tp.z);
  const EVec3& tv = c->GetTargetVelocity();
  text.Printf("Tgt Vel: %0.1f, %0.1f, %0.1f", tv.x, tv.y, tv.z);
  const EVec3& td = c->GetTargetOffsetDrift();
  text.Printf("Tgt Offset Drift: %0.1f, %0.1f, %0.1f", td.x, td.y, td.z);
  text.Printf("Tgt Aerial: %s", yes(c->GetTargetAerial()));
  text.Printf("Tgt Falling: %s", yes(c->GetTargetFalling()));
  // Tests the target position printed above with a radius of 0, so it answers for that point and
  // not for the extent of the target.
  text.Printf("Tgt In Scene: %s", yes(c->TestSphereInScene(tp, 0.0f)));
  text.Newline(1);
  text.Printf("User Altitude Delta: %0.1f", c->GetUserAltitudeDelta());
  text.Printf("Visibility Altitude Delta: %0.1f", c->GetVisibilityAltitudeDelta());
  text.Printf("Gradient Altitude Delta: %0.1f", c->GetGradientAltitudeDelta());
  text.Printf("Frustum Pitch Delta: %0.1f", c->GetFrustumPitchDelta());
  text.Newline(1);
  const EVec2& g = c->GetSurfaceGradient();
  text.Printf("Surface Gradient: %0.1f, %0.1f", g.x, g.y);
  const EVec3& pv = c->GetPathfindingVelocity();
  text.Printf("Pathfinding Vel: %0.1f, %0.1f, %0.1f", pv.x, pv.y, pv.z);
  // 1e9 marks "no hint".
  const float fHint = c->GetHintAzimuth();
  // The marker is compared exactly, which works because it is a stored constant and not a computed
  // result. It prints as 0.0, so a missing hint looks the same as a hint of 0.
  text.Printf("Hint Azimuth: %0.1f", fHint == 1e9f ? 0.0f : fHint);
  text.Printf("Ladder Azimuth: %0.1f", c->GetLadderAzimuth());
  text.Newline(1);
}

// ---------------------------------------------------------------------------
// Animation, particle and path pages.

namespace {

const EVec4 kBAR_BACKGROUND(0.0f, 0.0f, 0.0f, 0.7f);
// Used for skeletal animations and for active blend animations.
const EVec4 kBAR_PROGRESS(0.7f, 0.3f, 0.0f, 0.5f);
// An inactive blend animation keeps its bar, but at an opacity of 0.05 it is barely visible.
const EVec4 kBAR_IDLE(0.3f, 0.05f, 0.0f, 0.05f);

// A bar of the full width at (left, y - 10)-(.., y + 3) over a background one
// pixel wider on every side, filled to the fraction.
void DrawProgressBar(DisplayTextHelper& text, float fLeft, float fWidth, int y, float fFraction, const EVec4& color) {
  const float fTop = (float)(y - 10), fBottom = (float)(y + 3);
  text.DrawBox(EVec2(fLeft - 1.0f, fTop - 1.0f), EVec2(fLeft + fWidth + 1.0f, fBottom + 1.0f), kBAR_BACKGROUND, 0);
  // The right edge works out as left + width * fraction: for a left of 79, a width of 280 and a
  // fraction of 0.25 it is 359 - 210 = 149. The fraction is expected to lie between 0 and 1 and is
  // not clamped here; a larger one would run past the background.
  text.DrawBox(EVec2(fLeft, fTop), EVec2(fLeft + fWidth - fWidth * (1.0f - fFraction), fBottom), color, 3);
}

// The playing animations of every skeleton of the entity's mesh, one line
// each, the first of a skeleton's list at the bottom.
void ShowSkelAnims(DisplayTextHelper& text, EMeshEntity* pEntity, bool bAll) {
  if (!pEntity) return;
  // Printed before the mesh is looked up, so an entity without a mesh still shows its name.
  text.Printf("Anims: %s", Str(pEntity->GetName()));
  EMesh* pMesh = pEntity->GetMesh();
  if (!pMesh) return;
  const int lh = text.m_LineHeight;
  for (int s = 0; s < pMesh->GetNumSkeletons(); ++s) {
    ESkeleton* pSkeleton = pMesh->GetSkeleton(s);
    if (!pSkeleton) continue;
    EList<ESkelAnim*>& anims = pSkeleton->GetSkelAnims();
    const int n = anims.GetCount();
    // The space for all n lines is reserved first and then filled from the bottom up. From a
    // height of 100 with lines of 15 and three animations, iEnd is 145 and the lines land at 130,
    // 115 and 100.
    const int iEnd = text.m_Y + lh * n;
    text.m_Y = iEnd - lh;
    int i = 0;
    for (POSITION pos = anims.GetHeadPosition(); pos;) {
      ESkelAnim* pAnim = anims.GetNext(pos);
      ++i;
      text.m_X = 40;
      // Shows which axes of the animation's translation are in use; any other mode leaves the
      // column blank.
      const char* szMode = pAnim->m_eTransMode == TRANS_XZ ? "x z" : pAnim->m_eTransMode == TRANS_XYZ ? "xyz" : "";
      text.Printf_table(0, "%s", szMode);
      text.Printf_table(40, "%c", pAnim->m_pBlendAnim ? 'b' : ' ');
      text.Printf_table(53, "%d:", i);
      text.Printf_table(83, "%s", ShortAnimName(pAnim->GetName()));
      text.Printf_table(353, "%c", pAnim->IsLocked() ? 'l' : ' ');
      text.Printf_table(359, "%c", pAnim->m_bLoop ? 'o' : ' ');
      text.Printf_table(373, "%.1f", pAnim->GetBlendFactor());
      text.Printf_table(413, "%i", pAnim->GetPriority());
      // The last entry is the topmost line, so the skeleton's name ends up at the top of its
      // block.
      if (i == n) text.Printf_table(433, "%s", Str(pSkeleton->GetName()));
      // A length below 1 is raised to 1, so an empty animation does not divide by zero. Frame 15
      // of 60 gives 0.25.
      const float f = pAnim->GetFrame() / (float)std::max(pAnim->GetLength(), 1);
      DrawProgressBar(text, 79.0f, 280.0f, text.m_Y, f, kBAR_PROGRESS);
      text.Newline(-1);
    }
    // The loop has moved upwards, so the position is set back below the block, with half a line as
    // a gap. A skeleton without animations takes no space at all.
    text.m_Y = iEnd + (n ? lh / 2 : 0);
    // Without bAll the listing ends after the first skeleton that exists; null entries before it
    // do not count.
    if (!bAll) break;
  }
}

// The mesh's blend animations with their completion; those of factor 0 take
// no line but keep their place in the height of the list.
void ShowBlendAnims(DisplayTextHelper& text, EMesh* pMesh) {
  if (!pMesh || !pMesh->hasBlendShape() || !pMesh->GetBlendAnimController()) return;
  EMeshEntity* pOwner = pMesh->GetOwner();
  text.Printf("%s", pOwner ? Str(pOwner->GetName()) : "");
  const EStaticList<EBlendAnim*>& list = pMesh->GetBlendAnimController()->GetList();
  const int lh = text.m_LineHeight;
  const int y0 = text.m_Y;
  // A line height of 0 keeps Printf on the same line, so the columns can be laid out by moving m_X
  // by hand. The real height must be put back before the function ends, and no return may be added
  // in between.
  text.m_LineHeight = 0;
  int n = 0;
  for (EStaticListIter<EBlendAnim*> it(list); !it.isDone(); it.next()) {
    ++n;
    EBlendAnim* pAnim = it.item();
    // Comes after the count, so that a skipped entry still adds a line to the final height. It
    // also guards against null entries.
    if (!pAnim || pAnim->getBlendFactor() == 0.0f) continue;
    text.m_X = 40;
    text.Printf("%c", pAnim->IsLooping() ? 'l' : ' ');
    text.m_X += 13;
    const char* szName = nullptr;
    EBlendAnimShared* pShared = pAnim->m_pShared;
    // The name is taken from the first source that has one: the cached file, then the skeletal
    // animation, then the shared data's own name. "Unknown" is printed when all three fail.
    if (pShared && pShared->getCacheRef()) szName = pShared->getCacheRef()->filename();
    if (!szName && pAnim->getSkelAnim()) szName = pAnim->getSkelAnim()->GetName();
    if (!szName && pShared) szName = pShared->getName();
    text.Printf("%s", ShortAnimName(szName ? szName : "Unknown"));
    text.m_X += 230;
    text.Printf("%.1f", pAnim->getBlendFactor());
    text.m_X += 45;
    DrawProgressBar(text, 49.0f, 230.0f, text.m_Y, pAnim->GetAnimCompletion(),
                    pAnim->IsActive() ? kBAR_PROGRESS : kBAR_IDLE);
    // Moves down by the saved height, since m_LineHeight is 0 inside this loop.
    text.m_Y += lh;
  }
  text.m_LineHeight = lh;
  text.m_X = 40;
  text.m_Y = y0 + lh * n;
}

}  // namespace

// The skeletal counters are zeroed once a frame (ResetDebugFrameCounters),
// so the page shows one frame's counts whether or not it was up before.
void GameApp::ShowDebugAnim(DisplayTextHelper& text) {
  ShowSkelAnims(text, AsMesh(m_pPlayer), true);
  EMeshEntity* pChosen = m_DebugHooks.AnimDisplayEntity;
  if (pChosen && pChosen->GetMesh() && pChosen->GetMesh()->GetNumSkeletons() > 0) {
    // The chosen entity starts at a fixed height in the middle of the screen, so its list does not
    // move as the player's list grows and shrinks.
    text.m_Y = 240;
    ShowSkelAnims(text, pChosen, true);
  }
}

void GameApp::ShowDebugBlendAnim(DisplayTextHelper& text) {
  text.SetPos(50, 45);
  // Drawn straight to its own place with DisplayText, which leaves the position of the text helper
  // on the page's first line.
  DisplayText((unsigned)m_iTahomaFont, 330, 45, "FPS = %.1f", Rate(m_fRealDeltaTime));
  text.Printf("Blend Animation Info");
  text.Newline(1);
  text.Printf("Blend Time = %.1fms", Ms(g_zBlendVerts));
  text.Newline(1);
  // These four totals are zeroed by ResetDebugFrameCounters.
  text.Printf("Total blend shapes = %i", EBlendAnimManager::m_nBlendShapes);
  text.Printf("Total blend animations = %i", EBlendAnimManager::m_nBlendAnims);
  text.Printf("Total blend channels = %i", EBlendAnimManager::m_nBlendChannels);
  text.Printf("Total blend vertices = %i", EBlendAnimManager::m_nBlendVertices);
  text.Newline(1);
  text.Printf("Total cached blend anims = %i", m_pBlendAnimManager ? (int)m_pBlendAnimManager->count() : 0);
  text.Printf("Total cache used = %i", m_pBlendAnimManager ? (int)m_pBlendAnimManager->used() : 0);
  text.Printf("Animation Info");
  text.Newline(1);
  EMeshEntity* pPlayer = AsMesh(m_pPlayer);
  // A null mesh is allowed here: ShowBlendAnims returns without drawing when there is no mesh, no
  // blend shape or no controller. That also covers the chosen entity below.
  ShowBlendAnims(text, pPlayer ? pPlayer->GetMesh() : nullptr);
  EMeshEntity* pChosen = m_DebugHooks.AnimDisplayEntity;
  if (pChosen && pChosen->GetMesh()) {
    // A fixed start lower on the screen, below the statistics and the player's list.
    text.m_Y = 360;
    ShowBlendAnims(text, pChosen->GetMesh());
  }
}

void GameApp::ShowDebugParticles(DisplayTextHelper& text) {
  typedef EParticleManager P;
  text.SetPos(330, 45);
  text.Printf("FPS = %.1f", Rate(m_fRealDeltaTime));
  text.SetPos(45, 45);
  text.Printf("Particle Info");
  text.Newline(1);
  text.Printf("Num simulated emitters = %i", P::m_iNumSimulatedEmitters);
  text.Printf("Num empty emitters = %i", P::m_iEmptySimulatedEmitters);
  text.Printf("Num not simulated emitters = %i", P::m_iNumNotSimulatedEmitters);
  // No counter exists for sleeping emitters, so they are what remains of the total. With 20
  // emitters, 12 simulated, 3 not simulated and 1 empty, 4 are asleep. This holds as long as no
  // emitter is counted in two groups.
  text.Printf("Num sleeping emitters = %i",
              P::m_iNumEmitters - P::m_iNumSimulatedEmitters - P::m_iNumNotSimulatedEmitters - P::m_iEmptySimulatedEmitters);
  text.Printf("Total emitters = %i", P::m_iNumEmitters);
  text.Newline(1);
  text.Printf("Num simulated particles = %i", P::m_iNumSimulatedParticles);
  text.Printf("Num not simulated particles = %i", P::m_iNumNotSimulatedParticles);
  text.Newline(1);
  text.Printf("Particle update time = %.1f", Ms(g_zParticleUpdate));
  text.Printf("Particle preprocess time = %.1f", Ms(g_zParticlePreprocess));
  text.Newline(1);
  // These two are cleared by ResetDebugFrameCounters, unlike the simulation counts above.
  text.Printf("Num drawn emitters = %i", P::m_iNumDrawnEmitters);
  text.Printf("Num not drawn emitters = %i", P::m_iNumNotDrawnEmitters);
  text.Printf("Particle render time = %.1f", Ms(g_zParticleRender));
  text.Printf("Billboard particles = %i", m_pParticleManager ? m_pParticleManager->GetActiveParticleCount() : 0);
  text.Printf("Point sprite particles = %i", m_pParticleManager ? m_pParticleManager->GetActivePointSpriteCount() : 0);
}

void GameApp::ShowDebugPathInfo(DisplayTextHelper& text) {
  text.SetPos(50, 45);
  DisplayText((unsigned)m_iTahomaFont, 330, 45, "FPS = %.1f", Rate(m_fRealDeltaTime));
  text.Printf("Path Info");
  text.Newline(1);
  EPathManager* pPaths = m_pPathManager;
  text.Printf("Unique Paths %i", pPaths ? pPaths->GetNumPaths() : 0);
  text.Printf("Path Users %i", pPaths ? pPaths->GetNumUses() : 0);
  text.Newline(1);
  // Lists the first 16 slots by index, in two groups of eight, whatever number of paths is in use.
  // GetRefCountAt is therefore asked for slots beyond that number too.
  for (int i = 0; i < 16; ++i) {
    if (i == 8) text.Newline(1);
    text.Printf("Path %i, Ref %i", i, pPaths ? pPaths->GetRefCountAt(i) : 0);
  }
}

void GameApp::ShowDebugPathAIInfo(DisplayTextHelper& text) {
  text.SetPos(50, 45);
  DisplayText((unsigned)m_iTahomaFont, 330, 45, "FPS = %.1f", Rate(m_fRealDeltaTime));
  text.Printf("Path AI Info");
  text.Newline(1);
  EPathAIManager* pAI = m_pPathAIManager;
  // Without a path AI manager the three counts read 0, the same as for a manager that has nothing
  // registered.
  text.Printf("AI Objects %i", pAI ? pAI->GetNumBoids() : 0);
  text.Printf("AI Obstacles %i", pAI ? pAI->GetNumObstacles() : 0);
  text.Printf("AI Fences %i", pAI ? pAI->GetNumFences() : 0);
  text.Newline(1);
}
