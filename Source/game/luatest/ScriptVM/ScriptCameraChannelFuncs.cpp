// Camera natives: shakes, camera channels and their picture effects,
// visibility tests, screen projection, extra cameras and developer views.
#include <memory>
#include <vector>

#include "Game/AppCameras.h"
#include "Game/AppManagers.h"
#include "Game/AppRenderState.h"
#include "Game/AppWorld.h"
#include "Game/Camera.h"
#include "Game/CameraChannel.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptCameraUtil.h"
#include "TWMath/BoundingBox.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Scene.h"
#include "VERirezo/SceneSettings.h"
#include "VERirezo/TextureManager.h"

namespace scriptcamera {

// The channel of argument iArg, or null after the invalid-argument trace.
ECameraChannel* Channel(lua_State* L, int iArg, float fValue) {
  // Script numbers are floats and the fraction is cut off, so 2.9 means channel 2. Without the
  // application's cameras the result is null before the number is even tested.
  const int iChannel = Lua_TruncToInt(fValue);
  if (!AppCameras() || !ValidChannel(L, iChannel, iArg)) return nullptr;
  return &AppCameras()->GetCameraChannel(iChannel);
}

// The cameras scripts make: kept for the program's life.
std::vector<std::unique_ptr<ECamera>>& MadeCameras() {
  // Built on the first call. The vector holds pointers, so a camera keeps its address when the
  // vector grows, which matters because channels refer to cameras by pointer.
  static std::vector<std::unique_ptr<ECamera>> s_aCameras;
  return s_aCameras;
}

const char kMovieStaticTexture[] = "WorkResource\\Textures\\LevelTextures\\RU_DaduvAdizuvar\\BB_movie_static.dds";
const unsigned kMovieStaticLoadFlags = 0x50000;

}  // namespace scriptcamera

LUA_NATIVE(SetCameraShakeEnable) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  // The switch belongs to the class, not to one camera, so it can be set while no camera is
  // current.
  ECamera::SetShakeEnable(scriptcamera::Num(L, 1) != 0.0f);
  return 0;
}

LUA_NATIVE(GetCameraShakeEnable) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  lua_pushnumber(L, ECamera::GetShakeEnable() ? 1.0f : 0.0f);
  return 1;
}

// CameraStartShakeRandom(total, accel, decel, x, y, z)
LUA_NATIVE(CameraStartShakeRandom) {
  if (!_lh_checkArgs(L, 6, 6)) return 0;
  // Scripts give the times first and the amplitude last, while the camera wants the amplitude
  // first. CameraStartShakeRandom(2, 0.5, 0.5, 10, 0, 0) has a total of 2 and an amplitude of (10,
  // 0, 0).
  const EVec3 vAmplitude(lua_tonumber(L, 4), lua_tonumber(L, 5), lua_tonumber(L, 6));
  if (ECamera* pCamera = scriptcamera::Current())
    pCamera->StartShakeRandom(vAmplitude, lua_tonumber(L, 1), lua_tonumber(L, 2), lua_tonumber(L, 3));
  return 0;
}

// CameraStartShakePeriodic(total, accel, decel, x, y, z, rate)
LUA_NATIVE(CameraStartShakePeriodic) {
  if (!_lh_checkArgs(L, 7, 7)) return 0;
  // Here the rate comes last in the script call but second in the camera's, so argument 7 is
  // passed right after the amplitude.
  const EVec3 vAmplitude(lua_tonumber(L, 4), lua_tonumber(L, 5), lua_tonumber(L, 6));
  if (ECamera* pCamera = scriptcamera::Current())
    pCamera->StartShakePeriodic(vAmplitude, lua_tonumber(L, 7), lua_tonumber(L, 1), lua_tonumber(L, 2),
                                lua_tonumber(L, 3));
  return 0;
}

LUA_NATIVE(CameraStartShakeDriven) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (ECamera* pCamera = scriptcamera::Current()) pCamera->StartShakeDriven(lua_tonumber(L, 1));
  return 0;
}

LUA_NATIVE(CameraStopShake) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  // With no current camera the call does nothing and reports nothing, as in the other shake
  // natives.
  if (ECamera* pCamera = scriptcamera::Current()) pCamera->StopShake();
  return 0;
}

// SetCameraShakeRandom(a): a long random shake of amplitude a; 0 stops
// every shake.
LUA_NATIVE(SetCameraShakeRandom) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float a = lua_tonumber(L, 1);
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  if (a != 0.0f)
    pCamera->StartShakeRandom(EVec3(a, a, a), 100000.0f, 0.0f, 0.0f);
  else
    pCamera->StopShake();
  return 0;
}

// The periodic twin of SetCameraShakeRandom, with a fixed rate of 3 and the same long total. A 0
// stops the shake whichever native started it.
LUA_NATIVE(SetCameraShakePeriodic) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const float a = lua_tonumber(L, 1);
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  if (a != 0.0f)
    pCamera->StartShakePeriodic(EVec3(a, a, a), 3.0f, 100000.0f, 0.0f, 0.0f);
  else
    pCamera->StopShake();
  return 0;
}

// AssignCameraToChannel(camera number, channel)
LUA_NATIVE(AssignCameraToChannel) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const int iCamera = Lua_TruncToInt(scriptcamera::Num(L, 1));
  const int iChannel = Lua_TruncToInt(lua_tonumber(L, 2));
  // Both numbers must pass before anything is assigned. The last argument of each test is the
  // position in the script call, so a trace can point at the wrong one.
  if (!AppCameras() || !scriptcamera::ValidCamera(L, iCamera, 1) || !scriptcamera::ValidChannel(L, iChannel, 2)) return 0;
  AppCameras()->AssignCameraToChannel(iCamera, iChannel);
  return 0;
}

LUA_NATIVE(SetCameraChannelFilter) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const int iFilter = Lua_TruncToInt(scriptcamera::Num(L, 2));
  if (ECameraChannel* pChannel = scriptcamera::Channel(L, 1, scriptcamera::Num(L, 1)))
    pChannel->m_eFilter = (unsigned)iFilter;
  return 0;
}

// Only the texture's id is stored in the channel; nothing is loaded or looked up here.
LUA_NATIVE(SetCameraChannelFixedTexture) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const unsigned id = (unsigned)lua_toid(L, 2);
  if (ECameraChannel* pChannel = scriptcamera::Channel(L, 1, scriptcamera::Num(L, 1))) pChannel->m_idFixedTexture = id;
  return 0;
}

LUA_NATIVE(SetCameraChannelMaskTexture) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const unsigned id = (unsigned)lua_toid(L, 2);
  if (ECameraChannel* pChannel = scriptcamera::Channel(L, 1, scriptcamera::Num(L, 1))) pChannel->m_idMaskTexture = id;
  return 0;
}

// SetCameraChannelMovieStatic(channel, minimum alpha, maximum alpha, scale)
LUA_NATIVE(SetCameraChannelMovieStatic) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  const float fMin = scriptcamera::Num(L, 2);
  const float fMax = scriptcamera::Num(L, 3);
  const float fScale = scriptcamera::Num(L, 4);
  ECameraChannel* pChannel = scriptcamera::Channel(L, 1, scriptcamera::Num(L, 1));
  if (!pChannel) return 0;
  pChannel->m_fStaticMinAlpha = PIN(fMin, 0.0f, 1.0f);
  // The lower limit is the minimum just stored, so the range can't turn round: a minimum of 0.8
  // with a maximum of 0.3 gives 0.8 for both. The minimum therefore has to be set first.
  pChannel->m_fStaticMaxAlpha = PIN(fMax, pChannel->m_fStaticMinAlpha, 1.0f);
  // Scales below 1 are raised to 1, so 0.5 has the same effect as 1.
  pChannel->m_fStaticScale = fScale < 1.0f ? 1.0f : fScale;
  ESceneManager* pScenes = AppManagers()->GetSceneManager();
  EScene* pScene = pScenes ? pScenes->GetCurrentScene() : nullptr;
  EGameTextureManager* pTextures = AppManagers()->GetGameTextureManager();
  // The texture handle lives in the scene's settings, so the first call in a scene loads it and
  // later calls, for whatever channel, find it there. Without a scene the channel still keeps its
  // new values and a later call can load the texture.
  if (pScene && pTextures && !pScene->GetSettings().m_hMovieStaticTexture)
    pScene->GetSettings().m_hMovieStaticTexture =
        pTextures->AddTexture(scriptcamera::kMovieStaticTexture, scriptcamera::kMovieStaticLoadFlags, nullptr);
  return 0;
}

// SetCameraChannelDeeLiteTexture(channel, on [, texture id [, entity]])
LUA_NATIVE(SetCameraChannelDeeLiteTexture) {
  if (!_lh_checkArgs(L, 2, 4)) return 0;
  const bool bOn = scriptcamera::Num(L, 2) != 0.0f;
  // A missing id counts as 0, which is replaced further down when the effect is switched on.
  unsigned id = lua_gettop(L) >= 3 ? (unsigned)lua_toid(L, 3) : 0u;
  EMeshEntity* pEntity = lua_gettop(L) >= 4 ? Lua_LSOToMeshEntity(L, LuaArg(4), true) : nullptr;
  ECameraChannel* pChannel = scriptcamera::Channel(L, 1, scriptcamera::Num(L, 1));
  if (!pChannel) return 0;
  if (bOn) {
    // An id of 0 falls back to the render state's exponent texture, so scripts can switch the
    // effect on with two arguments.
    if (!id) id = AppRenderState()->m_idExponentTexture;
    pChannel->m_dwFlags |= kCHANNELFLAG_DEELITE;
    pChannel->m_idDeeLiteTexture = id;
    pChannel->m_pDeeLiteEntity = pEntity;
  } else {
    // Switching off also forgets the texture and the entity, so the channel holds no pointer to an
    // entity it no longer uses.
    pChannel->m_dwFlags &= ~(unsigned)kCHANNELFLAG_DEELITE;
    pChannel->m_idDeeLiteTexture = 0;
    pChannel->m_pDeeLiteEntity = nullptr;
  }
  return 0;
}

// SetMonitorChannel(entity, channel): the mesh shows the channel (0: none).
LUA_NATIVE(SetMonitorChannel) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  EMesh* pMesh = Lua_LSOToMesh(L, LuaArg(1), false);
  const int iChannel = Lua_TruncToInt(scriptcamera::Num(L, 2));
  if (!pMesh || !scriptcamera::ValidChannel(L, iChannel, 2)) return 0;
  // Channel 0 is handed on as -1 to switch the monitor off, while 5 stays 5. The range test comes
  // earlier and sees the script's own number.
  pMesh->SetMonitorChannel(iChannel == 0 ? -1 : iChannel, 0);
  return 0;
}

// BeginVisibilityQuery(channel, entity): the renderer measures the
// entity's visible share on a later frame.
LUA_NATIVE(BeginVisibilityQuery) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const float fChannel = scriptcamera::Num(L, 1);
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(2), false);
  if (!pEntity) return 0;
  ECameraChannel* pChannel = scriptcamera::Channel(L, 1, fChannel);
  if (!pChannel) return 0;
  // The flag, the entity and the ratio belong together. The -1 overwrites the last result, so an
  // old share can't be taken for the new one, and a second query on the same channel replaces the
  // first.
  pChannel->m_dwFlags |= kCHANNELFLAG_QUERY_WANTED;
  pChannel->m_pQueryEntity = pEntity;
  pChannel->m_fVisibleRatio = -1.0f;
  return 0;
}

LUA_NATIVE(GetVisibilityQueryResult) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ECameraChannel* pChannel = scriptcamera::Channel(L, 1, scriptcamera::Num(L, 1));
  if (!pChannel) return 0;
  // Reads without clearing, so a script can poll it. It gets -1 until the measurement started by
  // BeginVisibilityQuery is in.
  lua_pushnumber(L, pChannel->m_fVisibleRatio);
  return 1;
}

// WorldCoordsToScreen(x, y, z [, virtual screen]): with three arguments a y
// other than 0 picks the 640 x 480 virtual screen (scripts rely on it); a
// fourth argument chooses the screen itself.
LUA_NATIVE(WorldCoordsToScreen) {
  if (!_lh_checkArgs(L, 3, 4)) return 0;
  const EVec3 v = scriptcamera::Vec(L, 1);
  // So (10, 0, 5) picks the real screen and (10, 3, 5) the virtual one. A caller that needs one of
  // them for certain has to pass the fourth argument.
  const bool bVirtual = lua_gettop(L) >= 4 ? scriptcamera::OptFlag(L, 4, false) : v.y != 0.0f;
  // Projects through the render camera, not the current camera that the visibility tests below
  // use.
  ECamera* pCamera = AppCameras() ? AppCameras()->GetRenderCamera() : nullptr;
  if (!pCamera) return 0;
  const EVec3 s = pCamera->WorldCoordsToScreen(v, bVirtual);
  lua_pushnumber(L, s.x);
  lua_pushnumber(L, s.y);
  return 2;
}

LUA_NATIVE(SetCameraIR) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = scriptcamera::Num(L, 1) != 0.0f;
  if (ECamera* pCamera = scriptcamera::Current()) pCamera->SetInfraredEnable(bOn);
  return 0;
}

LUA_NATIVE(PointVisibleFromCamera) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const EVec3 v = scriptcamera::Vec(L, 1);
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  // A box whose two corners are the same point turns the box test into a point test. The null
  // stands where EntityVisibleFromCamera passes a mesh's visibility cache.
  lua_pushnumber(L, pCamera->BoxVisible(EBox3(v, v), nullptr, false) ? 1.0f : 0.0f);
  return 1;
}

LUA_NATIVE(EntityVisibleFromCamera) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  ECamera* pCamera = scriptcamera::Current();
  bool bVisible = false;
  // A nil entity is an accepted question with the answer 0; only other values without a usable
  // mesh are traced as errors.
  if (!lua_isnil(L, 1)) {
    EEntity* pEntity = Lua_LSOToEntity(L, LuaArg(1), false);
    // Filled inside the second condition below. There the class test has to come before the cast,
    // and the mesh is fetched only when that test passes.
    EMesh* pMesh = nullptr;
    if (!pEntity) {
      g_ErrorManager.TraceMessagef(TT_None,
                                   "ScriptVM: EntityVisibleFromCamera Error. LSO passed in does not have an entity");
    } else if (!pEntity->IsA(EMeshEntity::StaticClass()) || !(pMesh = static_cast<EMeshEntity*>(pEntity)->GetMesh())) {
      g_ErrorManager.TraceMessagef(TT_None,
                                   "ScriptVM: EntityVisibleFromCamera Error. LSO passed in does not have a mesh entity");
    } else if (pCamera) {
      bVisible = pCamera->BoxVisible(pMesh->GetTransformedBoundingBox(), &pMesh->GetVisibilityCache(), false);
    }
  }
  // Reached on every path past the argument check, so the script always gets a number here, even
  // with no current camera. PointVisibleFromCamera returns nothing in that case.
  lua_pushnumber(L, bVisible ? 1.0f : 0.0f);
  return 1;
}

LUA_NATIVE(TestSphereInScene) {
  if (!_lh_checkArgs(L, 3, 4)) return 0;
  const EVec3 v = scriptcamera::Vec(L, 1);
  // Without a radius the sphere shrinks to its centre point.
  const float fRadius = scriptcamera::OptNum(L, 4, 0.0f);
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera) return 0;
  lua_pushnumber(L, pCamera->TestSphereInScene(v, fRadius) ? 1.0f : 0.0f);
  return 1;
}

// CreateNewCamera([assign]): a new script camera's id (numbered on from the
// application's nine) and, when assigned, the first free channel of 8..11.
LUA_NATIVE(CreateNewCamera) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bAssign = scriptcamera::OptFlag(L, 1, false);
  if (!AppCameras()) return 0;
  std::vector<std::unique_ptr<ECamera>>& aMade = scriptcamera::MadeCameras();
  aMade.emplace_back(new ECamera());
  ECamera* pCamera = aMade.back().get();
  pCamera->Init(kCAMERA_SCRIPT);
  pCamera->SetFieldOfView(104.0f);
  // The new camera is already in the list, hence the minus one: with nine application cameras the
  // first script camera gets 9 + 1 - 1 = 9 and the next one 10. The id is pushed before the
  // channel, which makes it the first result.
  lua_pushid(L, (lua_Id)(EAppCameras::kNUM_CAMERAS + aMade.size() - 1));
  if (!bAssign) return 1;
  for (int iChannel = 8; iChannel < EAppCameras::kNUM_CAMERA_CHANNELS; ++iChannel) {
    ECameraChannel& channel = AppCameras()->GetCameraChannel(iChannel);
    // A channel that has a camera is left alone, so an assignment here never takes one away from
    // another user.
    if (channel.m_pCamera) continue;
    AppCameras()->AssignCameraToChannel(pCamera, iChannel);
    channel.m_dwFlags |= kCHANNELFLAG_SCRIPT_CAMERA;
    lua_pushnumber(L, (float)iChannel);
    return 2;
  }
  // All the script channels are taken: the camera exists and its id is returned, but the second
  // result is missing and reads as nil in the script.
  return 1;
}

// FreezePVS([freeze]): camera 0 keeps the visibility where it is while
// camera 1 flies from there.
LUA_NATIVE(FreezePVS) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bFreeze = scriptcamera::OptFlag(L, 1, true);
  ECamera* pCurrent = scriptcamera::Current();
  ECamera* pCamera0 = AppCameras() ? AppCameras()->GetCamera(0) : nullptr;
  ECamera* pCamera1 = AppCameras() ? AppCameras()->GetCamera(1) : nullptr;
  if (!pCurrent || !pCamera0 || !pCamera1) return 0;
  if (bFreeze) {
    // Copied before the loop because the current camera may be camera 0 or 1 itself, and the loop
    // changes the type and pose of both.
    const EVec3 vPosition = pCurrent->GetPosition();
    const EQuat qRotation = pCurrent->GetRotationQuat();
    for (ECamera* pCamera : {pCamera0, pCamera1}) {
      AppCameras()->SetCameraType(pCamera, kCAMERA_FLY);
      pCamera->SetPosition(vPosition);
      pCamera->SetRotationQuat(qRotation);
    }
    // Visibility stays tied to camera 0 while channel 0 shows camera 1, so flying about shows what
    // was culled from the frozen viewpoint.
    ECamera::SetLockedVisCamera(pCamera0);
    AppCameras()->AssignCameraToChannel(1, 0);
  } else {
    // Releases the lock and gives channel 0 back to camera 0.
    ECamera::SetLockedVisCamera(nullptr);
    AppCameras()->AssignCameraToChannel(0, 0);
  }
  return 0;
}

// DebugCurrentCamera([detach]): camera 1 looks at camera 0 from 500 units
// behind it.
LUA_NATIVE(DebugCurrentCamera) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bDetach = scriptcamera::OptFlag(L, 1, true);
  ECamera* pCamera0 = AppCameras() ? AppCameras()->GetCamera(0) : nullptr;
  ECamera* pCamera1 = AppCameras() ? AppCameras()->GetCamera(1) : nullptr;
  if (!pCamera0 || !pCamera1) return 0;
  if (bDetach) {
    AppCameras()->SetCameraType(pCamera1, kCAMERA_FLY);
    // Steps back along the view vector: from the origin, looking along x, camera 1 lands at (-500,
    // 0, 0). With the same rotation it has camera 0 straight ahead.
    pCamera1->SetPosition(pCamera0->GetPosition() - pCamera0->GetViewVector() * 500.0f);
    pCamera1->SetRotationQuat(pCamera0->GetRotationQuat());
    AppCameras()->AssignCameraToChannel(1, 0);
  } else {
    AppCameras()->AssignCameraToChannel(0, 0);
  }
  return 0;
}

// DebugBossCamera(on): the chase camera frames the player's look target.
LUA_NATIVE(DebugBossCamera) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const bool bOn = scriptcamera::Num(L, 1) != 0.0f;
  ECamera* pCamera = scriptcamera::Current();
  if (!pCamera || !scriptcamera::Allowed()) return 0;
  if (!scriptcamera::IsType(pCamera, kCAMERA_CHASE)) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: DebugBossCamera Error. The current camera is not a chase camera.");
    return 0;
  }
  if (!bOn) {
    // A null secondary target takes the boss framing off again.
    pCamera->SetSecondaryTarget(nullptr, 1, true);
    return 0;
  }
  EEntity* pPlayer = AppWorld()->GetPlayer();
  // The class test guards the cast. A missing player leaves pLook null and so ends in the same
  // error line as a player who looks at nothing.
  EEntity* pLook = pPlayer && pPlayer->IsA(EMeshEntity::StaticClass())
                       ? static_cast<EMeshEntity*>(pPlayer)->GetLookTarget()
                       : nullptr;
  if (!pLook || !pLook->IsA(EMeshEntity::StaticClass())) {
    g_ErrorManager.TraceMessagef(TT_None, "ScriptVM: DebugBossCamera Error. Zol needs a valid look target.");
    return 0;
  }
  pCamera->SetSecondaryTarget(static_cast<EMeshEntity*>(pLook), 1, true);
  return 0;
}
