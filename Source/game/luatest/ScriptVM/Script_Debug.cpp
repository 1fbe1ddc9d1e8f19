// Developer natives: the custom tab of the journal's debug page, debug
// shapes and 3D text for one frame, the debug switches by name, the dumps
// of the engine's managers, the error-report and bit-field self-tests,
// script host queries, mesh-fragment bisection and the script memory dump.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "DebugServer/TWConsole.h"
#include "Game/AppCameras.h"
#include "Game/AppLevel.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/DebugScreen.h"
#include "Game/UIIngameMenu/InGameDebugPage.h"
#include "Game/UIMenu.h"
#include "Lua/lstate.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptLuaMemoryDump.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWMath/Matrix.h"
#include "TWMath/Primitives.h"
#include "TWSound/SoundManager.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/AnimManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/EntityManager.h"
#include "VERirezo/EBlendAnimManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/Joint.h"
#include "VERirezo/LightManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/MeshManager.h"
#include "VERirezo/ParticleManager.h"
#include "VERirezo/Physics.h"
#include "VERirezo/Scene.h"
#include "VERirezo/Skeleton.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/TriCache.h"

// Keeps this family in a build that takes it from a library.
void LinkScript_Debug() {}

// Bounds of the mesh-fragment search that FragDebug_Reset starts and FragDebug_CanSee narrows. The
// value -1 means no search has been started, and FragDebug_CanSee refuses to work while either
// bound is negative.
int g_iMinFrag = -1;
int g_iMaxFrag = -1;
// The upper bound as it was before the last halving, so that a "not visible" answer can go back
// and take the other half. It is -1 when there is no halving to go back on.
int g_iSavedMaxFrag = -1;

namespace scriptdebug {

// Can be null, so callers test it before use; most of them then do nothing, and DebugHookVars
// gives no result.
EDebugHooks* Hooks() { return AppDebugHooks(); }

// Gives null while the managers, the UI menu or the page are missing, and the custom tab natives
// then quietly do nothing. The cast is unchecked, so the menu registered as "DebugPage" has to be
// an EInGameDebugPage.
EInGameDebugPage* DebugPage() {
  EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr;
  return pMenu ? static_cast<EInGameDebugPage*>(pMenu->FindMenu("DebugPage")) : nullptr;
}

// The default applies when the stack is shorter than i. An argument passed as nil counts as given
// and goes through Lua_ToNumberStrict instead, so leaving an argument out and passing nil need not
// mean the same.
int IntArg(lua_State* L, int i, int iDefault) {
  return lua_gettop(L) >= i ? Lua_TruncToInt(Lua_ToNumberStrict(L, i, true)) : iDefault;
}
// A missing argument is false without being read, and any non-zero number, negative ones included,
// is true.
bool FlagArg(lua_State* L, int i) { return lua_gettop(L) >= i && Lua_ToNumberStrict(L, i, true) != 0.0f; }

// A number argument that must be given: nil is traced as well.
bool NotNil(lua_State* L, int i) {
  // The stack height is tested first because lua_isnil is meant for a position that exists.
  // Natives call this where a nil must not pass for a real number such as mode 0 or channel 0.
  if (lua_gettop(L) >= i && !lua_isnil(L, i)) return true;
  // The number is dropped; the call is made for the strict conversion's own handling of a missing
  // argument.
  Lua_ToNumberStrict(L, i, false);
  g_ErrorManager.TraceMessagef("%s: invalid argument %d", Lua_GetFrameInfo(L), i);
  return false;
}

// The rotation about X, then Y, then Z, then the move to the centre.
EMat4 ShapeMatrix(const EVec3& vCentre, const EVec3& vAngles) {
  // The move comes last so that the centre itself is not turned. With a centre of (100, 0, 0) and
  // a quarter turn about Z the shape stays centred there; moved first, it would swing round the
  // origin onto the Y axis.
  EMat4 m = cg_mIdentity;
  m.RotateX(vAngles.x);
  m.RotateY(vAngles.y);
  m.RotateZ(vAngles.z);
  m.Translate(vCentre);
  return m;
}

// Prints a stub's notice the first time it runs.
void Stub(bool& bShown, const char* szName, int iLine) {
  // Each stub passes its own flag, so one stub's notice does not silence another's. The flag is
  // set before the notice is printed and is not cleared again here, which gives one notice per run
  // of the program.
  if (bShown) return;
  bShown = true;
  StubNotice("need this?", szName, __FILE__, iLine);
}

// ---- DebugHookVars ----

#define DEBUG_SWITCH_ROW(name) {#name, &EDebugHooks::name}
// Pairs the name a script passes with a pointer to the bool member it stands for, so one loop in
// DebugHookVars can serve all the rows. The row macro spells the name from the member itself, so
// renaming a member also renames the switch for scripts.
struct SwitchName {
  const char* name;
  bool EDebugHooks::*member;
};
// DebugHookVars searches this table first, ignoring case, and stops at the first match. Names must
// therefore differ in more than case, and a row named like a screen or like one of the special
// names further down would hide it.
const SwitchName kSWITCHES[] = {
    DEBUG_SWITCH_ROW(ShowCollisionTree), DEBUG_SWITCH_ROW(ShowCollisionSpheres), DEBUG_SWITCH_ROW(invulnerable),
    DEBUG_SWITCH_ROW(ShowTargets), DEBUG_SWITCH_ROW(ShowHealthText), DEBUG_SWITCH_ROW(ShowWireframe),
    DEBUG_SWITCH_ROW(ShowCollisionWireframe), DEBUG_SWITCH_ROW(ShowSkeletons), DEBUG_SWITCH_ROW(ShowNormals),
    DEBUG_SWITCH_ROW(ShowBases), DEBUG_SWITCH_ROW(ShowLightVectors), DEBUG_SWITCH_ROW(ShowDomains),
    DEBUG_SWITCH_ROW(ShowScene), DEBUG_SWITCH_ROW(ShowLights), DEBUG_SWITCH_ROW(ShowAmbientLight),
    DEBUG_SWITCH_ROW(ShowDiffuseLight), DEBUG_SWITCH_ROW(ShowSpecularLight), DEBUG_SWITCH_ROW(ShowDynamicLights),
    DEBUG_SWITCH_ROW(ShowReflections), DEBUG_SWITCH_ROW(ShowLightmaps), DEBUG_SWITCH_ROW(ShowBumpmaps),
    DEBUG_SWITCH_ROW(ShowGlossmaps), DEBUG_SWITCH_ROW(ShowParticles), DEBUG_SWITCH_ROW(ShowDistributions),
    DEBUG_SWITCH_ROW(ShowParticleAffectors), DEBUG_SWITCH_ROW(ShowSprites), DEBUG_SWITCH_ROW(ShowSkyBox),
    DEBUG_SWITCH_ROW(ShowTriggerVolumes), DEBUG_SWITCH_ROW(ShowFocusNode), DEBUG_SWITCH_ROW(ShowCameraPaths),
    DEBUG_SWITCH_ROW(ShowHalos), DEBUG_SWITCH_ROW(ShowGlare), DEBUG_SWITCH_ROW(ShowAuroras),
    DEBUG_SWITCH_ROW(ShowShadows), DEBUG_SWITCH_ROW(ShowFresnel), DEBUG_SWITCH_ROW(ShowDecals),
    DEBUG_SWITCH_ROW(ShowDynamicDecals), DEBUG_SWITCH_ROW(ShowBinaryAlpha), DEBUG_SWITCH_ROW(ShowMonitors),
    DEBUG_SWITCH_ROW(ShowVisibilityTree), DEBUG_SWITCH_ROW(ShowWater), DEBUG_SWITCH_ROW(ShowAuras),
    DEBUG_SWITCH_ROW(ShowDetailMaps), DEBUG_SWITCH_ROW(ShowRenderSplines), DEBUG_SWITCH_ROW(ShowCharacters),
    DEBUG_SWITCH_ROW(ShowLineCollision), DEBUG_SWITCH_ROW(ShowDistortion), DEBUG_SWITCH_ROW(ShowTransparent),
    DEBUG_SWITCH_ROW(ShowBlendShapes), DEBUG_SWITCH_ROW(ShowPerPixelLighting), DEBUG_SWITCH_ROW(ShowRenderPatches),
    DEBUG_SWITCH_ROW(ShowDistantGeometry), DEBUG_SWITCH_ROW(DebugLights), DEBUG_SWITCH_ROW(DebugDynamicLights),
    DEBUG_SWITCH_ROW(DebugBaseTextures), DEBUG_SWITCH_ROW(DebugLayerTextures), DEBUG_SWITCH_ROW(DebugBlendTextures),
    DEBUG_SWITCH_ROW(DebugBumpmaps), DEBUG_SWITCH_ROW(DebugBlendShapes), DEBUG_SWITCH_ROW(DebugSwitchLights),
    DEBUG_SWITCH_ROW(DebugGlossmaps), DEBUG_SWITCH_ROW(DebugGlare), DEBUG_SWITCH_ROW(DebugGlareMasks),
    DEBUG_SWITCH_ROW(DebugDecals), DEBUG_SWITCH_ROW(DebugShadows), DEBUG_SWITCH_ROW(DebugShadowReceivers),
    DEBUG_SWITCH_ROW(DebugReflections), DEBUG_SWITCH_ROW(DebugFresnel), DEBUG_SWITCH_ROW(DebugMeshFrags),
    DEBUG_SWITCH_ROW(DebugMeshTextures), DEBUG_SWITCH_ROW(DebugTristrips), DEBUG_SWITCH_ROW(DebugDuplicates),
    DEBUG_SWITCH_ROW(DebugNavPath), DEBUG_SWITCH_ROW(DebugTK), DEBUG_SWITCH_ROW(DebugDetailMaps),
    DEBUG_SWITCH_ROW(DebugTextureDensity), DEBUG_SWITCH_ROW(DebugSurfaceGradient), DEBUG_SWITCH_ROW(DebugDistortion),
    DEBUG_SWITCH_ROW(DebugCameraAlpha), DEBUG_SWITCH_ROW(DebugLightRange), DEBUG_SWITCH_ROW(DebugInfluences),
    DEBUG_SWITCH_ROW(DebugDetailCulling), DEBUG_SWITCH_ROW(DebugLightVisibility), DEBUG_SWITCH_ROW(DebugLightBlocks),
    DEBUG_SWITCH_ROW(DebugAlphaBlend), DEBUG_SWITCH_ROW(DebugAdditiveBlend), DEBUG_SWITCH_ROW(DebugEdgeAlpha),
    DEBUG_SWITCH_ROW(DebugAuras), DEBUG_SWITCH_ROW(DebugLightTrails), DEBUG_SWITCH_ROW(DebugNormals),
    DEBUG_SWITCH_ROW(DebugBases), DEBUG_SWITCH_ROW(DebugTextureReduction), DEBUG_SWITCH_ROW(DebugPathAI),
    DEBUG_SWITCH_ROW(DebugDistantGeometry), DEBUG_SWITCH_ROW(HideMissingLightmaps),
    DEBUG_SWITCH_ROW(AutoSurfaceGradient), DEBUG_SWITCH_ROW(VisibilityTesting), DEBUG_SWITCH_ROW(VisibilityTree),
    DEBUG_SWITCH_ROW(PrecomputedLighting), DEBUG_SWITCH_ROW(LightCaching), DEBUG_SWITCH_ROW(LightDistanceCulling),
    DEBUG_SWITCH_ROW(LitReflections), DEBUG_SWITCH_ROW(DetailCulling), DEBUG_SWITCH_ROW(ScissorsRegions),
    DEBUG_SWITCH_ROW(CameraPositionSpring), DEBUG_SWITCH_ROW(CameraRotationSpring),
    DEBUG_SWITCH_ROW(CameraGroundSpring), DEBUG_SWITCH_ROW(CameraAlternateSpring),
    DEBUG_SWITCH_ROW(CameraInvertRotateX), DEBUG_SWITCH_ROW(CameraInvertRotateY), DEBUG_SWITCH_ROW(CameraCollisions),
    DEBUG_SWITCH_ROW(CameraLineOfSight), DEBUG_SWITCH_ROW(CameraScriptMods), DEBUG_SWITCH_ROW(CameraHighResSim),
    DEBUG_SWITCH_ROW(CameraTargetBox), DEBUG_SWITCH_ROW(CameraSurfaceGradient), DEBUG_SWITCH_ROW(CameraAlpha),
    DEBUG_SWITCH_ROW(NPCDebug), DEBUG_SWITCH_ROW(ShowBuildText), DEBUG_SWITCH_ROW(SyncFrameRate),
    DEBUG_SWITCH_ROW(FullSceneAntialias), DEBUG_SWITCH_ROW(TripleBuffering), DEBUG_SWITCH_ROW(DirectOverlays),
    DEBUG_SWITCH_ROW(AnisotropicFiltering), DEBUG_SWITCH_ROW(FreezeBillboardMatrices),
    DEBUG_SWITCH_ROW(UseAnimatedBoundingBoxes), DEBUG_SWITCH_ROW(ABBUsePrimaryBoneOnly),
    DEBUG_SWITCH_ROW(ShowMeshBoundingBoxes), DEBUG_SWITCH_ROW(HideEntities), DEBUG_SWITCH_ROW(TraceLookTargets),
    DEBUG_SWITCH_ROW(LazyUpdateParticles), DEBUG_SWITCH_ROW(CameraZLock), DEBUG_SWITCH_ROW(SoftwareVerts),
    DEBUG_SWITCH_ROW(CompressAnimQuats), DEBUG_SWITCH_ROW(CompressAnimKeys), DEBUG_SWITCH_ROW(SparseDebug),
    DEBUG_SWITCH_ROW(HideContentWarnings), DEBUG_SWITCH_ROW(PlayerOnly), DEBUG_SWITCH_ROW(DumpActiveAffectors),
    DEBUG_SWITCH_ROW(DumpActiveColliders), DEBUG_SWITCH_ROW(DebugLuaDeadRef), DEBUG_SWITCH_ROW(MakingPackfiles),
    DEBUG_SWITCH_ROW(FirstHalfDemo), DEBUG_SWITCH_ROW(ReplaceButtonWithAction),
    DEBUG_SWITCH_ROW(ShowPrimaryBindingOnly),
};
#undef DEBUG_SWITCH_ROW
// Adding or removing a row stops the build until this count is changed along with it.
static_assert(sizeof(kSWITCHES) / sizeof(kSWITCHES[0]) == 145, "the switch table names 145 switches");

// Maps a name to the DebugDisplay value that shows that screen. Two names share screen 3, so once
// either is switched on, a read of the other also gives 1.
const struct {
  const char* name;
  int screen;
} kSCREENS[] = {{"performanceinfo", 1}, {"memoryinfo", 3}, {"memoryinfodeltas", 3}, {"playerinfo", 7},
                {"physicsinfo", 6},     {"camerainfo", 8}, {"scriptinfo", 16}};

// The frame rate of a frame time in milliseconds.
float FpsOf(float fMS) { return fMS > 0.0f ? 1000.0f / fMS : 0.0f; }
// The inverse of FpsOf: 60 gives about 16.67 ms. A rate of 0 or less has no frame time, so it
// becomes 100,000,000 ms, long enough to act as no limit, and the division by zero is avoided.
float FrameTimeOf(float fFps) { return fFps > 0.0f ? 1000.0f / fFps : 100000.0f * 1000.0f; }


// ---------------------------------------------------------------------------
// The debug page's custom tab.

LUA_NATIVE(DbgMenuReset) {
  // A wrong argument count ends the native here with no results, before the stack is read.
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EInGameDebugPage* p = DebugPage()) p->ClearCustomTab();
  return 0;
}

// DbgMenuAppend(label, command [, description])
LUA_NATIVE(DbgMenuAppend) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  const char* szLabel = Lua_ToStringStrict(L, 1, false);
  const char* szCommand = Lua_ToStringStrict(L, 2, false);
  const char* szDesc = lua_gettop(L) >= 3 ? Lua_ToStringStrict(L, 3, true) : nullptr;
  // The page takes the description before the command, while the script passes the command second
  // and the description last. The description is null when it was left out.
  if (EInGameDebugPage* p = DebugPage()) p->AdddCustomTabItem(szLabel, szDesc, szCommand);
  return 0;
}

// DBGMenuSetCheck(label, checked): the item is named by its label, not by a position, and any
// non-zero number checks it.
LUA_NATIVE(DBGMenuSetCheck) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const char* szLabel = Lua_ToStringStrict(L, 1, false);
  const bool bChecked = Lua_ToNumberStrict(L, 2, false) != 0.0f;
  if (EInGameDebugPage* p = DebugPage()) p->SetCustomTabChecked(szLabel, bChecked);
  return 0;
}

LUA_NATIVE(DBGMenuSelect) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szLabel = Lua_ToStringStrict(L, 1, false);
  if (EInGameDebugPage* p = DebugPage()) p->SelectItem(szLabel);
  return 0;
}

// ---------------------------------------------------------------------------
// Shapes and text for one frame.

// DrawLine(x0, y0, z0, x1, y1, z1 [, r, g, b, a [, unused]])
LUA_NATIVE(DrawLine) {
  // Six coordinates, four colour parts and one spare make the upper limit of 11. The spare is
  // accepted so that calls passing it still run, but it is not read.
  if (!_lh_checkArgs(L, 6, 11)) return 0;
  const EVec3 a(Lua_ToNumberStrict(L, 1, false), Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false));
  const EVec3 b(Lua_ToNumberStrict(L, 4, false), Lua_ToNumberStrict(L, 5, false), Lua_ToNumberStrict(L, 6, false));
  // One colour argument is enough to have the colour read from position 7; with none the line is
  // opaque white.
  const EVec4 vColor = lua_gettop(L) >= 7 ? Lua_ToColor(L, 7, true) : EVec4(1.0f, 1.0f, 1.0f, 1.0f);
  // The arguments have been converted by now, so a bad one is handled the same way whether or not
  // there is a line manager to draw with.
  if (AppManagers() && AppManagers()->m_pDebugLineManager)
    AppManagers()->m_pDebugLineManager->AddLine(a, b, &vColor, 0);
  return 0;
}

// DrawSphere(x, y, z, radius [, r, g, b, a])
LUA_NATIVE(DrawSphere) {
  if (!_lh_checkArgs(L, 4, 8)) return 0;
  const EVec3 c(Lua_ToNumberStrict(L, 1, false), Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false));
  const float fRadius = Lua_ToNumberStrict(L, 4, false);
  // As in DrawLine, the colour is optional as a group starting at its first position, here 5, and
  // is opaque white otherwise.
  const EVec4 vColor = lua_gettop(L) >= 5 ? Lua_ToColor(L, 5, true) : EVec4(1.0f, 1.0f, 1.0f, 1.0f);
  if (AppManagers() && AppManagers()->m_pDebugLineManager)
    AppManagers()->m_pDebugLineManager->AddSphere(c, fRadius, &vColor);
  return 0;
}

// DrawText(x, y, z, text [, scale])
LUA_NATIVE(DrawText) {
  if (!_lh_checkArgs(L, 4, 5)) return 0;
  const EVec3 p(Lua_ToNumberStrict(L, 1, false), Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false));
  const char* szText = Lua_ToStringStrict(L, 4, false);
  const float fScale = lua_gettop(L) >= 5 ? Lua_ToNumberStrict(L, 5, true) : 1.0f;
  EFont* pFont = AppText() ? AppText()->GetFont(3) : nullptr;
  // Without the font or without a text nothing is drawn. The colour is fixed to opaque white; the
  // script can change the scale alone, which is 1 when not given.
  if (pFont && szText)
    pFont->Display3dText(p, szText, fScale, 6000.0f, EVec4(1.0f, 1.0f, 1.0f, 1.0f), EVec2(0.0f, 0.0f), 1);
  return 0;
}

// DrawCircle(x, y, z, ax, ay, az, radius, r, g, b, a, unused)
LUA_NATIVE(DrawCircle) {
  // Unlike DrawLine and DrawSphere this takes an exact count, so the colour and the unused last
  // number must always be passed.
  if (!_lh_checkArgs(L, 12, 12)) return 0;
  const EVec3 c(Lua_ToNumberStrict(L, 1, false), Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false));
  const EVec3 a(Lua_ToNumberStrict(L, 4, false), Lua_ToNumberStrict(L, 5, false), Lua_ToNumberStrict(L, 6, false));
  const float fRadius = Lua_ToNumberStrict(L, 7, false);
  const EVec4 vColor = Lua_ToColor(L, 8, false);
  // Converted for the strict check and then dropped; the value has no effect on the circle.
  Lua_ToNumberStrict(L, 12, false);
  if (AppManagers() && AppManagers()->m_pDebugLineManager)
    AppManagers()->m_pDebugLineManager->AddCircle(ShapeMatrix(c, a), fRadius, &vColor, 0);
  return 0;
}

// DrawCylinder(x, y, z, ax, ay, az, height, bottom, top, r, g, b, a, unused)
LUA_NATIVE(DrawCylinder) {
  // The exact count is three for the centre, three angles, the height, two more sizes, four colour
  // parts and one unused number, 14 in all.
  if (!_lh_checkArgs(L, 14, 14)) return 0;
  const EVec3 c(Lua_ToNumberStrict(L, 1, false), Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false));
  const EVec3 a(Lua_ToNumberStrict(L, 4, false), Lua_ToNumberStrict(L, 5, false), Lua_ToNumberStrict(L, 6, false));
  const float fHeight = Lua_ToNumberStrict(L, 7, false);
  const float fBottom = Lua_ToNumberStrict(L, 8, false), fTop = Lua_ToNumberStrict(L, 9, false);
  const EVec4 vColor = Lua_ToColor(L, 10, false);
  // Checked like the other numbers but not used.
  Lua_ToNumberStrict(L, 14, false);
  if (AppManagers() && AppManagers()->m_pDebugLineManager)
    AppManagers()->m_pDebugLineManager->AddCylinder(ShapeMatrix(c, a), fHeight, fBottom, fTop, &vColor, 0);
  return 0;
}

// ---------------------------------------------------------------------------
// Debug screens, channels, speed and the camera.

LUA_NATIVE(ShowTimingInfo) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // A nil is turned away here, since read as a number it could pass for mode 0 and change the
  // display.
  if (!NotNil(L, 1) || !Hooks()) return 0;
  const int iMode = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false));
  // Zero and above select the timing display and leave the flag alone. Negative modes leave the
  // display alone and set the flag instead: -1 turns it on, and any other, such as -2, turns it
  // off.
  if (iMode >= 0)
    Hooks()->TimingDisplay = iMode;
  else
    Hooks()->TimingFlag = iMode == -1;
  return 0;
}

// Writes the speed without touching SavedGameSpeed, unlike the "relativegamespeed" name of
// DebugHookVars, which first keeps the old speed.
LUA_NATIVE(DebugSetGameSpeed) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float fSpeed = Lua_ToNumberStrict(L, 1, false);
  if (Hooks()) Hooks()->GameSpeed = fSpeed;
  return 0;
}

LUA_NATIVE(DebugCycleCollisionDisplay) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (Hooks()) Hooks()->CycleCollisionDisplay();
  return 0;
}

// ShowDebugInfo(screen): -1 steps to the next screen; the screen shown
// already turns the display off.
LUA_NATIVE(ShowDebugInfo) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (!NotNil(L, 1) || !Hooks()) return 0;
  const int iScreen = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false));
  // The -1 is taken out first so that it is not stored as a screen number. With screen 7 shown,
  // asking for 7 gives 0 and asking for 3 gives 3; asking for 0 ends at 0 either way.
  if (iScreen == -1)
    Hooks()->CycleDebugDisplay();
  else
    Hooks()->DebugDisplay = Hooks()->DebugDisplay == iScreen ? 0 : iScreen;
  return 0;
}

// The result of the conversion is stored even when it is null, so a call that yields no entity
// clears the display entity instead of keeping the last one.
LUA_NATIVE(SetAnimDisplayEntity) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), true);
  if (Hooks()) Hooks()->AnimDisplayEntity = pEntity;
  return 0;
}

LUA_NATIVE(TraceSetEnabled) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  // The channel has to be given, as a nil read as a number could switch channel 0. The flag after
  // it is read leniently.
  if (!NotNil(L, 1)) return 0;
  const int iChannel = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false));
  const bool bOn = Lua_ToNumberStrict(L, 2, true) != 0.0f;
  // A number that names no channel changes nothing.
  if (iChannel >= 0 && iChannel < TT_NumTraceTypes) g_ErrorManager.SetEnabled((TRACETYPE)iChannel, bOn);
  return 0;
}

// Gives 1 when the current camera is a fly camera and also has free rotation. A fly camera without
// it, another camera type or no camera at all gives 0, so the script gets a number in each of
// these cases.
LUA_NATIVE(DebugIs3dFlyCamera) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  ECamera* pCamera = AppCameras() ? AppCameras()->GetCurrentCamera() : nullptr;
  lua_pushint(L, pCamera && pCamera->GetType() == kCAMERA_FLY && pCamera->GetFreeRotation() ? 1 : 0);
  return 1;
}

LUA_NATIVE(DebugToggleInGameMenu) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EUIMenu* pMenu = AppManagers() ? AppManagers()->GetUIMenu() : nullptr) pMenu->ToggleInGameMenu();
  return 0;
}

// DebugTogglePrimaryTarget([mode]): toggles the camera's primary target;
// a mode of 0 or more toggles only from that state (1 has a target).
LUA_NATIVE(DebugTogglePrimaryTarget) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  // The default of -1 is below the range of modes and so means "toggle whatever the state is".
  const int iMode = IntArg(L, 1, -1);
  ECamera* pCamera = AppCameras() ? AppCameras()->GetCurrentCamera() : nullptr;
  if (!pCamera) return 0;
  const int iState = pCamera->GetPrimaryTarget() ? 1 : 0;
  // With a target set the state is 1: mode 1 goes on and clears it, while mode 0 leaves here. Mode
  // 0 is thus the way to ask for a target without losing one that is there, and a mode of 2 or
  // more matches neither state.
  if (iMode >= 0 && iState != iMode) return 0;
  EEntity* pPlayer = AppWorld()->GetPlayer();
  // The camera takes a mesh entity, and the IsMeshEntity test is what makes the static_cast valid.
  // A player of another kind leaves this null, so switching on then sets no target.
  EMeshEntity* pTarget = pPlayer && pPlayer->IsMeshEntity() ? static_cast<EMeshEntity*>(pPlayer) : nullptr;
  pCamera->SetPrimaryTarget(iState ? nullptr : pTarget, false);
  return 0;
}

LUA_NATIVE(DebugCycleHighlightedSurface) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  // Without an argument the step is 1; any given number, a negative one included, is passed on as
  // it is.
  const int iStep = IntArg(L, 1, 1);
  if (Hooks()) Hooks()->CycleHighlightedSurface(iStep);
  return 0;
}

LUA_NATIVE(DebugCycleHighlightedSurface2) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (Hooks()) Hooks()->CycleHighlightedSurface2();
  return 0;
}

// DebugResetZol(): the player 280 in front of the camera, 80 below its up.
LUA_NATIVE(DebugResetZol) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  ECamera* pCamera = AppCameras() ? AppCameras()->GetCurrentCamera() : nullptr;
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  EPhysics* pPhysics = pPlayer ? pPlayer->GetPhysics() : nullptr;
  if (!pCamera || !pPhysics) return 0;
  // The offset down follows the up vector of the player's physics, not the camera's. With the
  // camera at the origin, a unit view vector along X and up along Z, the player lands at (280, 0,
  // -80).
  pPhysics->SafeSetAbsPosition(pCamera->GetPosition() + pCamera->GetViewVector() * 280.0f - pPhysics->GetUp() * 80.0f,
                               3, false);
  return 0;
}

// DebugHookVars(mode, name [, value]): mode 1 sets, 2 toggles, anything
// else reads; gives the switch's value, or -1 for an unknown name.
LUA_NATIVE(DebugHookVars) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  const int iMode = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, true));
  // In Lua a number also passes lua_isstring, so a numeric name is not rejected here; it is
  // searched for like any other name and ends as unknown.
  const char* szName = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
  float fValue = lua_gettop(L) >= 3 ? Lua_ToNumberStrict(L, 3, true) : 0.0f;
  EDebugHooks* h = Hooks();
  // A missing name is traced and gives -1, the same result as an unknown one, so a script can test
  // for both at once.
  if (!szName) {
    g_ErrorManager.TraceMessagef("%s: invalid argument %d", Lua_GetFrameInfo(L), 2);
    lua_pushint(L, -1);
    return 1;
  }
  // Without the hooks there is no result at all, which differs from the -1 of an unknown name.
  if (!h) return 0;
  const bool bSet = iMode == 1, bToggle = iMode == 2;
  // The lookup goes through the switch table, then the screens, then the special names. The first
  // match handles the mode, pushes its value and returns.
  for (const SwitchName& s : kSWITCHES) {
    if (strcasecmp(s.name, szName)) continue;
    // A reference to the member inside the hooks, so the writes below change the live switch and
    // not a copy.
    bool& b = h->*s.member;
    if (bToggle)
      b = !b;
    else if (bSet)
      b = fValue > 0.0f;
    // Read after the change, so set and toggle give the new state. Setting without a third
    // argument uses 0 and turns the switch off, as does any negative value.
    lua_pushint(L, b ? 1 : 0);
    return 1;
  }
  for (const auto& s : kSCREENS) {
    if (strcasecmp(s.name, szName)) continue;
    // Toggling looks at whether any screen is up, not whether this one is. With screen 7 shown,
    // toggling "memoryinfo" gives 0 and closes the display; a second toggle then opens screen 3.
    if (bToggle) fValue = h->DebugDisplay == 0 ? 1.0f : 0.0f;
    // Setting a name to 0 closes the display even if a different screen was the one shown.
    if (bSet || bToggle) h->DebugDisplay = fValue > 0.0f ? s.screen : 0;
    lua_pushint(L, h->DebugDisplay == s.screen ? 1 : 0);
    return 1;
  }
  // The mode is not looked at for this name: a plain read switches all three on as well and gives
  // 1.
  if (!strcasecmp(szName, "enabledebug")) {
    // The debug display, the quick debug buttons and the debug input.
    h->AllowDebugDisplay = h->SimpleDebugCombo = h->DebugInput = true;
    lua_pushint(L, 1);
  } else if (!strcasecmp(szName, "showcollision")) {
    // CollisionDisplay can hold more than on and off, since DebugCycleCollisionDisplay steps it
    // too. Any non-zero value toggles to 0, but only 1 reads back as 1; a value of 2 reads as 0.
    if (bToggle) fValue = h->CollisionDisplay == 0 ? 1.0f : 0.0f;
    if (bSet || bToggle) h->CollisionDisplay = fValue > 0.0f ? 1 : 0;
    lua_pushint(L, h->CollisionDisplay == 1 ? 1 : 0);
  } else if (!strcasecmp(szName, "relativegamespeed")) {
    if (bSet) {
      // The old speed has to be saved before it is overwritten. Just one speed is kept: going from
      // 1 to 0.5 saves 1, and then going to 0.25 saves 0.5. Toggle does nothing here but read.
      h->SavedGameSpeed = h->GameSpeed;
      h->GameSpeed = fValue;
    }
    lua_pushnumber(L, h->GameSpeed);
  } else if (!strcasecmp(szName, "onetick")) {
    // Every mode but set recomputes the tick from the longest frame time, so even a read replaces
    // a value set earlier. The factor turns milliseconds into seconds: 100 ms gives 0.1.
    h->OneTick = bSet ? fValue : h->MaxFrameTimeMS * 0.001f;
    lua_pushnumber(L, h->OneTick);
  } else if (!strcasecmp(szName, "maxscripttime")) {
    // For this and the other plain numbers below, a toggle has no meaning and acts as a read.
    if (bSet) h->MaxScriptTime = fValue;
    lua_pushnumber(L, h->MaxScriptTime);
  } else if (!strcasecmp(szName, "scriptdisplaytime")) {
    if (bSet) h->ScriptDisplayTime = fValue;
    lua_pushnumber(L, h->ScriptDisplayTime);
  } else if (!strcasecmp(szName, "dartspeedratio")) {
    EEntity* pPlayer = AppWorld()->GetPlayer();
    EMesh* pMesh = pPlayer && pPlayer->IsMeshEntity() ? static_cast<EMeshEntity*>(pPlayer)->GetMesh() : nullptr;
    // Works on the animation speed of the player's own mesh. Without a player mesh nothing is set
    // and the result is 0.
    if (bSet && pMesh) pMesh->SetAnimSpeedScale(fValue);
    lua_pushnumber(L, pMesh ? pMesh->GetAnimSpeedScale() : 0.0f);
  } else if (!strcasecmp(szName, "debuglogging")) {
    if (bSet) {
      // Any non-zero value starts the log, a negative one included, unlike the switches above,
      // which need a value over 0.
      if (fValue != 0.0f)
        SingletonTWConsole::StartLogFile();
      else
        SingletonTWConsole::StopLogFile();
      // Echoes the script's number and does not tell whether a log was opened; a later read, which
      // asks the console, does.
      lua_pushnumber(L, fValue);
    } else {
      lua_pushint(L, SingletonTWConsole::IsLogOpen() ? 1 : 0);
    }
  } else if (!strcasecmp(szName, "maxfps")) {
    // The highest rate is kept as the shortest frame time, and capping it at MaxFrameTimeMS keeps
    // the two limits in order. With a longest time of 100 ms, a rate of 60 stores 16.67 ms and
    // gives 60 back, but a rate of 5 asks for 200 ms, is held at 100 and gives 10.
    if (bSet) h->MinFrameTimeMS = fminf(FrameTimeOf(fValue), h->MaxFrameTimeMS);
    lua_pushnumber(L, FpsOf(h->MinFrameTimeMS));
  } else if (!strcasecmp(szName, "minfps")) {
    // The mirror of "maxfps": the longest frame time may not fall below the shortest. With a
    // shortest time of 16.67 ms, asking for 100 is held there and gives 60. To move both limits to
    // higher rates, set "maxfps" first, or "minfps" is held back by the old limit.
    if (bSet) h->MaxFrameTimeMS = fmaxf(FrameTimeOf(fValue), h->MinFrameTimeMS);
    lua_pushnumber(L, FpsOf(h->MaxFrameTimeMS));
  } else if (!strcasecmp(szName, "lightvisibility")) {
    // A query changes nothing; set and toggle invalidate what the lights
    // cached.
    const bool bWas = h->LightVisibility;
    if (bToggle) h->LightVisibility = !bWas;
    if (bSet) h->LightVisibility = fValue > 0.0f;
    // Compared with the value from before, so setting what is already set keeps the cached data.
    if (h->LightVisibility != bWas) AppLevel()->InvalidateCachedData();
    lua_pushint(L, h->LightVisibility ? 1 : 0);
  } else if (!strcasecmp(szName, "rotkeyserrorlevel")) {
    if (bSet) h->RotKeysErrorLevel = fValue;
    lua_pushnumber(L, h->RotKeysErrorLevel);
  } else if (!strcasecmp(szName, "poskeyserrorlevel")) {
    if (bSet) h->PosKeysErrorLevel = fValue;
    lua_pushnumber(L, h->PosKeysErrorLevel);
  } else if (!strcasecmp(szName, "locksimulationposition")) {
    bool bLock = AppWorld()->m_bLockSimulationPosition;
    if (bToggle) bLock = !bLock;
    if (bSet) bLock = fValue > 0.0f;
    // The camera position is taken only when going from unlocked to locked. Locking again keeps
    // the first position, and without a camera the position stored before stays in use.
    if (bLock && !AppWorld()->m_bLockSimulationPosition) {
      ECamera* pCamera = AppCameras()->GetCurrentCamera();
      if (pCamera) AppWorld()->m_vLockedSimulationPosition = h->LockedSimPosition = pCamera->GetPosition();
    }
    // The world and the hooks each hold a copy of the flag, and this writes both to keep them in
    // step. A plain read passes through here too and copies the world's flag into the hooks.
    AppWorld()->m_bLockSimulationPosition = h->LockSimPosition = bLock;
    lua_pushint(L, bLock ? 1 : 0);
  } else {
    lua_pushint(L, -1);
  }
  return 1;
}

// SetPCDisplayOptions(width, height [, antialias [, full screen]]): the
// display mode from the default preset; the renderer is reset only when the
// mode changes.
LUA_NATIVE(SetPCDisplayOptions) {
  if (!_lh_checkArgs(L, 2, 4)) return 0;
  const int iWidth = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false));
  const int iHeight = Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false));
  // Both flags are false when left out, so a call with just a size asks for a window without
  // antialiasing.
  const bool bAntialias = FlagArg(L, 3);
  const bool bFullScreen = FlagArg(L, 4);
  // Stored ahead of the tests below, so it takes effect in the hooks even when there is no
  // renderer or the mode is unchanged. It is not part of the comparison that decides on a reset.
  if (Hooks()) Hooks()->FullSceneAntialias = bAntialias;
  ERenderer* pRenderer = AppManagers() ? AppManagers()->m_pRenderer : nullptr;
  if (!pRenderer) return 0;
  // A reference to the renderer's own options, not a copy, so whatever is needed from the old mode
  // has to be read before they are overwritten.
  const EDisplayOptions& now = pRenderer->m_DisplayOptions;
  // Fields the script cannot pass keep their defaults. The refresh rate is one of them and is
  // compared below, so a current rate other than the default counts as a change of mode.
  EDisplayOptions want;
  want.m_dwWidth = (unsigned)iWidth;
  want.m_dwHeight = (unsigned)iHeight;
  want.m_bFullScreen = bFullScreen;
  // The gamma is the player's setting, not part of the mode.
  want.m_fGamma = now.m_fGamma;
  if (want.m_dwWidth == now.m_dwWidth && want.m_dwHeight == now.m_dwHeight &&
      want.m_dwRefreshRate == now.m_dwRefreshRate && want.m_bFullScreen == now.m_bFullScreen)
    return 0;
  // Reset receives just the flags, so the new size has to be in the renderer's options before the
  // call.
  pRenderer->m_DisplayOptions = want;
  pRenderer->Reset(pRenderer->GetFlags());
  return 0;
}

LUA_NATIVE(Debug_SetProductionLoading) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  if (!AppLevel()) return 0;
  // The old setting is pushed before it is overwritten, so a script can keep the result and pass
  // it back later to restore it. Without a level there is no result.
  lua_pushint(L, AppLevel()->GetPrefs().m_bProductionLoading ? 1 : 0);
  AppLevel()->GetPrefs().m_bProductionLoading = bOn;
  return 1;
}

// ---------------------------------------------------------------------------
// Dumps.

LUA_NATIVE(DebugDumpCollisionMem) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EMeshManager* pMeshes = EMeshManager::GetMeshManager()) pMeshes->DebugDumpCollisionMem();
  return 0;
}

LUA_NATIVE(DumpTextureInfo) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bFlag = FlagArg(L, 1);
  if (EGameTextureManager* p = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr)
    p->DumpTextureInfo(bFlag);
  return 0;
}

LUA_NATIVE(DumpLightInfo) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (ELightManager* p = AppManagers() ? AppManagers()->GetLightManager() : nullptr) p->DumpLightInfo();
  return 0;
}

LUA_NATIVE(DumpMeshManagerInfo) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EMeshManager* p = EMeshManager::GetMeshManager()) p->DumpDebugInfo();
  return 0;
}

// Traces a joint, then its descendants, then its next sibling, and gives the number of joints
// seen. Siblings are handled by the loop and children by recursion, so the call depth grows with
// the depth of the skeleton and not its width. A root with two childless joints gives 1 + (1 + 1)
// = 3. A null joint gives 0 and ends the recursion.
int DumpJoints(EJoint* pJoint) {
  int n = 0;
  for (EJoint* j = pJoint; j; j = j->GetSibling()) {
    EJoint* pParent = j->GetParent();
    if (pParent)
      g_ErrorManager.TraceMessagef("%s<-%s\n", j->GetName(), pParent->GetName());
    else
      g_ErrorManager.TraceMessagef("%s\n", j->GetName());
    n += 1 + DumpJoints(j->GetChild());
  }
  return n;
}

// DumpSkeletonInfo(mesh entity): every skeleton's joints, root first.
LUA_NATIVE(DumpSkeletonInfo) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  if (!pMesh) return 0;
  int n = 0;
  for (int i = 0; i < pMesh->GetNumSkeletons(); ++i) {
    EJoint* pRoot = pMesh->GetSkeleton(i) ? pMesh->GetSkeleton(i)->GetRootJoint() : nullptr;
    // An empty skeleton slot or one without a root is passed over; it adds nothing to the total.
    if (!pRoot) continue;
    g_ErrorManager.TraceMessagef("Root Joint: %s\n", pRoot->GetName());
    n += DumpJoints(pRoot);
  }
  g_ErrorManager.TraceMessagef("Analyzed %d bones\n", n);
  return 0;
}

LUA_NATIVE(DumpEntityInfo) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (AppWorld()) AppWorld()->DumpEntityInfo();
  return 0;
}

LUA_NATIVE(DebugSetAnimCacheSize) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iSize = Lua_TruncToInt(Lua_ToNumberStrict(L, 1, false));
  // IsCreated is asked first so that the size goes to a manager that already exists. Sizes of 0 or
  // less are ignored, which also keeps a negative number from becoming a huge unsigned one.
  if (iSize > 0 && EAnimManager::IsCreated()) EAnimManager::Get()->SetCacheSize((unsigned)iSize);
  return 0;
}

// TestBitfields(): six checks of the bit fields of the player's script table.
LUA_NATIVE(TestBitfields) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EEntity* pPlayer = AppWorld() ? AppWorld()->GetPlayer() : nullptr;
  EScriptObject* pObject = pPlayer ? pPlayer->GetScriptObject() : nullptr;
  EScriptVM* pVM = AppManagers() ? AppManagers()->GetScriptVM() : nullptr;
  if (!pObject || !pVM) return 0;
  const char* kPATH = "saved.bitfieldtest";
  // The table has to be there before the first bit is written. It belongs to the player's script
  // object, so the test writes to live data: bits 0 and 27 are left set when it ends.
  pVM->CheckOrCreateTable(pObject, kPATH);
  struct Step {
    unsigned bit;
    int set;  // 1 set, 0 clear, -1 only check
    bool expect;
  } const steps[] = {{0, 1, true}, {27, 1, true}, {107, 1, true}, {107, 0, false}, {87, -1, false}, {908, -1, false}};
  int iTest = 1;
  for (const Step& s : steps) {
    // The write comes before the read, and a step with -1 skips it. Bit 107 is set in the third
    // step and cleared in the fourth to show that clearing works; 87 and 908 are just read and
    // pass as long as nothing else has set them.
    if (s.set >= 0) pVM->SetScriptTableBitfield(pObject, kPATH, s.bit, s.set == 1);
    const bool bPassed = pVM->GetScriptTableBitfield(pObject, kPATH, s.bit) == s.expect;
    char szLine[32];
    snprintf(szLine, sizeof(szLine), "Test %d %s!", iTest++, bPassed ? "Passed" : "Failed");
    SingletonTWConsole::AddString(szLine);
  }
  SingletonTWConsole::AddString("All Bitfield tests complete!");
  return 0;
}

LUA_NATIVE(StackTrace) {
  if (!_lh_checkArgs(L, 0, 2)) return 0;
  // Levels count from 0: a negative one is the first.
  const int iFirst = IntArg(L, 1, 0), iCount = IntArg(L, 2, 0);
  // Negative numbers become 0, so (-3, 5) dumps as (0, 5). A call without arguments passes 0 for
  // both.
  Lua_DoCallStackDump(L, iFirst > 0 ? iFirst : 0, iCount > 0 ? iCount : 0);
  return 0;
}

// SetTriCache(entity, x, y, z, radius): gives the mesh entity's physics a
// triangle cache (when it has none) and fills it around the sphere.
LUA_NATIVE(SetTriCache) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  const ESphere sphere(EVec3(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false),
                             Lua_ToNumberStrict(L, 4, false)),
                       Lua_ToNumberStrict(L, 5, false));
  EPhysics* pPhysics = pEntity ? pEntity->GetPhysics() : nullptr;
  // The true asks for a cache to be made when the physics has none, which ReportTriCache avoids by
  // passing false.
  ETriCache* pCache = pPhysics ? pPhysics->GetTriCache(true) : nullptr;
  if (pCache) pCache->Fill(sphere);
  return 0;
}

LUA_NATIVE(ReportTriCache) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(1), false);
  if (EPhysics* pPhysics = pEntity ? pEntity->GetPhysics() : nullptr) pPhysics->GetTriCache(false);
  return 0;
}

LUA_NATIVE(DebugDumpSounds) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bFlag = FlagArg(L, 1);
  if (AppManagers() && AppManagers()->m_pSoundManager) AppManagers()->m_pSoundManager->DebugDumpSounds(bFlag);
  return 0;
}

LUA_NATIVE(dcs) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  // The optional number is converted but has no effect on the dump.
  if (lua_gettop(L) >= 1) Lua_ToNumberStrict(L, 1, true);
  if (AppManagers() && AppManagers()->m_pSoundManager) AppManagers()->m_pSoundManager->DumpConcurrency();
  return 0;
}

LUA_NATIVE(DebugDumpBlendShapes) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EBlendAnimManager* p = AppManagers() ? AppManagers()->GetBlendAnimManager() : nullptr;
  if (!p) return 0;
  // The total is traced ahead of the list, in units of 1024 bytes: 1536 bytes print as 1.50 KB.
  g_ErrorManager.TraceMessagef("Blendanim mem: %.2f KB\n", (double)p->GetMemUsage() / 1024.0);
  p->DebugDumpBlendAnims();
  return 0;
}

LUA_NATIVE(DebugDumpMemory) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (AppLevel()) AppLevel()->ShowDebugMemory();
  return 0;
}

LUA_NATIVE(DebugDumpParticles) {
  if (!_lh_checkArgs(L, 0, 2)) return 0;
  EParticleManager::DebugDumpParticles(FlagArg(L, 1), FlagArg(L, 2));
  return 0;
}

LUA_NATIVE(DebugDumpBlendshape) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  Lua_LSOToMesh(L, LuaArg(1), false);
  return 0;
}

LUA_NATIVE(DumpDoFileArray) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  if (AppManagers()) AppManagers()->GetScriptVM()->DumpDoFileArray(FlagArg(L, 1));
  return 0;
}

LUA_NATIVE(DebugDumpBaseClassHash) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (AppManagers()) AppManagers()->GetScriptVM()->DebugDumpBaseClassHash();
  return 0;
}

LUA_NATIVE(DebugGetSharedBase) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szClass = Lua_ToStringStrict(L, 1, false);
  if (!szClass || !AppManagers()) return 0;
  // A zero reference means the class was not found, and the native then gives no result.
  const int iRef = AppManagers()->GetScriptVM()->GetBaseClass(szClass, "<reload>", true);
  if (!iRef) return 0;
  // Pushes the referenced value itself, so a table changed by the script is changed for everyone
  // else who holds it. The reference is not released here.
  lua_getref(L, iRef);
  return 1;
}

// Registered bare: loading a class runs its file.
LUA_NATIVE_BARE(DebugReloadClassConstructor) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szClass = Lua_ToStringStrict(L, 1, false);
  if (!szClass || !AppManagers()) return 0;
  // Starts empty, so a class that loads without writing a text gives an empty string, while a
  // failed load gives no result. lua_pushstring copies the text, so the buffer may go when the
  // native returns.
  char szText[256] = "";
  if (!AppManagers()->GetScriptVM()->LoadLuaClass(szClass, szText, (int)sizeof(szText), "<reload>")) return 0;
  lua_pushstring(L, szText);
  return 1;
}

// One flag for each stub below, kept for the life of the program, so that a script calling a stub
// every frame prints its notice once.
bool s_bStartGlobalTimerShown = false, s_bEndGlobalTimerShown = false, s_bTestSegFaultShown = false,
     s_bGetXboxMemShown = false;

// Reports itself and does nothing else. Like the other stubs it does not check its arguments, so
// old calls with any number of them still run.
LUA_NATIVE(StartGlobalTimer) {
  Stub(s_bStartGlobalTimerShown, "Lua_StartGlobalTimer", __LINE__);
  return 0;
}

LUA_NATIVE(EndGlobalTimer) {
  Stub(s_bEndGlobalTimerShown, "Lua_EndGlobalTimer", __LINE__);
  return 0;
}

LUA_NATIVE(TestSegFault) {
  Stub(s_bTestSegFaultShown, "Lua_TestSegFault", __LINE__);
  return 0;
}

// Sends a fixed assertion text straight to the error manager, without testing any condition, so
// the report can be tried out on demand. The last argument is what separates it from
// TestAssertWarn, which passes true.
LUA_NATIVE(TestAssert) {
  g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "i>=0", false);
  return 0;
}

LUA_NATIVE(TestAssertf) {
  // The position has to be reported first, because ErrorMessagef carries just the text and has no
  // file or line of its own.
  g_ErrorManager.ErrorReportFileLine(__FILE__, __LINE__, false);
  g_ErrorManager.ErrorMessagef("Assertf: Bad i = %d\n", -1);
  return 0;
}

LUA_NATIVE(TestAssertWarn) {
  g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "i>=0", true);
  return 0;
}

LUA_NATIVE(TestAssertfWarn) {
  // The same pair of calls as in TestAssertf, with true marking it as the warning kind.
  g_ErrorManager.ErrorReportFileLine(__FILE__, __LINE__, true);
  g_ErrorManager.ErrorMessagef("Assertf_Warn: Bad i = %d\n", -1);
  return 0;
}

LUA_NATIVE(Halt) {
  g_ErrorManager.ErrorMessage(__FILE__, __LINE__, "Testing halt\n", false);
  return 0;
}

LUA_NATIVE(GetXboxMem) {
  Stub(s_bGetXboxMemShown, "Lua_GetXboxMem", __LINE__);
  // A fixed number, the same on every machine; nothing is measured.
  lua_pushint(L, 524288);
  return 1;
}

LUA_NATIVE(GetLuaMem) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  // Divided by 1024, so a count of 2048 gives 2. Without the managers the result is 0 and not nil,
  // so scripts can do sums with it.
  lua_pushnumber(L, AppManagers() ? (float)AppManagers()->GetScriptVM()->GetVMMem() / 1024.0f : 0.0f);
  return 1;
}

LUA_NATIVE(WriteAllTexturesToPackFile) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const bool bCommon = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  // Narrowed to 16 bits when passed on, so 65537 would arrive as 1; versions should stay within 0
  // to 65535.
  const int iVersion = Lua_TruncToInt(Lua_ToNumberStrict(L, 2, false));
  if (EGameTextureManager* p = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr)
    p->WriteAllTexturesToPackFile(bCommon, (unsigned short)iVersion);
  return 0;
}

LUA_NATIVE(DebugDumpLSODupes) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (AppManagers()) AppManagers()->GetScriptVM()->DebugDumpDupeLSOs();
  return 0;
}

LUA_NATIVE(DebugClearGlobals) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  // The globals are swapped for a new empty table, not emptied one by one. Code that looks names
  // up there afterwards finds nothing, the natives included, while values from the old table live
  // on as long as something else refers to them.
  lua_newtable(L);
  lua_setglobals(L);
  return 0;
}

// The script object of an entity argument; false when the entity does not
// resolve (no result at all).
bool EntityScript(lua_State* L, EScriptObject*& pObject) {
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return false;
  // Can be null for an entity without a script. That still counts as resolved, and the callers
  // then push nil, so a script can tell it from an entity that was not found, which gives no
  // result.
  pObject = pEntity->GetScriptObject();
  return true;
}

// Gives the average at index 0 of the object's run time history; DebugGetAverageScriptTime differs
// just in asking for index 1.
LUA_NATIVE(DebugGetScriptTime) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EScriptObject* pObject = nullptr;
  if (!EntityScript(L, pObject)) return 0;
  if (pObject)
    lua_pushnumber(L, pObject->GetRunTimeHistory().GetAvg(0));
  else
    lua_pushnil(L);
  return 1;
}

LUA_NATIVE(DebugGetAverageScriptTime) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EScriptObject* pObject = nullptr;
  if (!EntityScript(L, pObject)) return 0;
  if (pObject)
    lua_pushnumber(L, pObject->GetRunTimeHistory().GetAvg(1));
  else
    lua_pushnil(L);
  return 1;
}

// DebugGetTableSize(table): node count x 8; a negative count as it is.
LUA_NATIVE(DebugGetTableSize) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int n = lua_gettablesize(L, 1);
  // A count of 100 gives 800. A negative count is kept apart because the unsigned product would
  // turn -1 into 4294967288 and hide it.
  lua_pushnumber(L, n < 0 ? (float)n : (float)((unsigned)n * 8u));
  return 1;
}

LUA_NATIVE(DebugDumpNonGarbage) { return 0; }

LUA_NATIVE(Debug_GetEntityName) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  if (!pEntity) return 0;
  lua_pushstring(L, pEntity->GetName());
  return 1;
}

LUA_NATIVE(Debug_GetEntityType) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
  // The name comes from the engine's runtime class. It is not the "Type" value of the script table
  // that DebugShowEmptyMeshEntities prints.
  if (!pEntity || !pEntity->DynamicClass()) return 0;
  lua_pushstring(L, pEntity->DynamicClass()->m_szName);
  return 1;
}

// Opens the range to every index from 0 to the largest int, with no halving to go back on. It has
// to run before FragDebug_CanSee, which it takes out of the -1 state.
LUA_NATIVE(FragDebug_Reset) {
  g_iMinFrag = 0;
  g_iMaxFrag = 2147483647;
  g_iSavedMaxFrag = -1;
  return 0;
}

// FragDebug_CanSee(visible): halves the range of fragment indices.
LUA_NATIVE(FragDebug_CanSee) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bVisible = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  // The bounds start at -1, and halving from there would give a meaningless range.
  if (g_iMinFrag < 0 || g_iMaxFrag < 0) {
    g_ErrorManager.TraceMessagef("Call FragDebug_Reset() first");
    return 0;
  }
  // Says which bound the midpoint replaces: the upper one to keep the lower half, or the lower one
  // to keep the upper half. For a range of 0 to 8, "visible" gives 0 to 4; "not visible" then
  // restores 8 and gives 4 to 8; two more "visible" give 4 to 6 and 4 to 5, and the next one
  // reports index 4.
  int* pBound = &g_iMaxFrag;
  if (!bVisible) {
    // Nothing has been halved yet, so there is no other half to try, and the search starts over
    // with the full range.
    if (g_iSavedMaxFrag < 0) {
      g_iMinFrag = 0;
      g_iMaxFrag = 2147483647;
      g_iSavedMaxFrag = -1;
      return 0;
    }
    // The upper bound goes back to where it was before the last halving, since what is looked for
    // must lie between the midpoint and that bound. The lower bound is then moved up to the same
    // midpoint below.
    g_iMaxFrag = g_iSavedMaxFrag;
    g_iSavedMaxFrag = -1;
    pBound = &g_iMinFrag;
  }
  // A width of 1 leaves a single index, the lower bound. Halving it would put the midpoint on that
  // bound and make the range empty.
  if (g_iMaxFrag - g_iMinFrag < 2) {
    g_ErrorManager.TraceMessagef("Cannot reduce range any more.  Visible index: %#x", g_iMinFrag);
    return 0;
  }
  // Has to be saved before the next line, which may overwrite the upper bound. The midpoint is
  // formed from the width because adding the two bounds could overflow an int near its limit.
  g_iSavedMaxFrag = g_iMaxFrag;
  *pBound = g_iMinFrag + (g_iMaxFrag - g_iMinFrag) / 2;
  return 0;
}

// Ends the whole program and does not return to the script. Exit handlers and static destructors
// run, but objects on the current call stack are not destroyed.
LUA_NATIVE(TestExit) { exit(-1); }

LUA_NATIVE(DebugShowUnusedMeshes) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EMeshManager* p = EMeshManager::GetMeshManager()) p->Debug_ShowUnusedMeshes();
  return 0;
}

LUA_NATIVE(DebugShowEmptyMeshEntities) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  // Until a level has finished loading nothing is listed.
  if (!AppLevel() || !AppLevel()->LevelLoaded()) return 0;
  EDomain* pDomain = AppManagers()->GetSceneManager() ? AppManagers()->GetSceneManager()->GetActiveDomain() : nullptr;
  if (!pDomain) return 0;
  for (EEntityIter it(pDomain, true); it; ++it) {
    EEntity* e = *it;
    if (!e->IsMeshEntity()) continue;
    EMesh* pMesh = static_cast<EMeshEntity*>(e)->GetMesh();
    // An entity is listed if it has no mesh or if its mesh has no fragments; the walk covers the
    // domains below the active one too.
    if (pMesh && pMesh->GetNumMeshFrags() > 0) continue;
    // Stays null when the script table has no "Type". The line then shows empty brackets, while an
    // entity without any script object shows "Engine".
    const char* szType = nullptr;
    if (e->GetScriptObject()) e->GetScriptObject()->GetTableValue("Type", szType);
    g_ErrorManager.TraceMessagef("%s (%s)", e->GetName(), e->GetScriptObject() ? (szType ? szType : "") : "Engine");
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The script memory.

LUA_NATIVE(DebugDumpEntireLuaMemoryState) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  EScriptVM* pVM = AppManagers() ? AppManagers()->GetScriptVM() : nullptr;
  // The global state is needed here and not in DebugShowSizeSummary, which runs the summary alone.
  if (!pVM || !pVM->GetGlobalState()) return 0;
  std::string doc;
  // Room for 16 MB (16 x 1024 x 1024) is taken at once, so a large dump is not copied again and
  // again as it grows. It is not a limit; a longer document still fits.
  doc.reserve(16777216);
  luamemory::WriteDocument(*pVM, doc);
  // The document is complete before the first piece is traced, and the summary comes last, so it
  // ends up below the long dump.
  luamemory::TraceInPieces(doc);
  luamemory::SummarizeRawLuaMemoryUsage(*pVM);
  return 0;
}

LUA_NATIVE(DebugShowSizeSummary) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (EScriptVM* pVM = AppManagers() ? AppManagers()->GetScriptVM() : nullptr)
    luamemory::SummarizeRawLuaMemoryUsage(*pVM);
  return 0;
}

}  // namespace scriptdebug
