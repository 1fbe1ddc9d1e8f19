// User-interface natives that put lines on the screen: say-line bubbles and
// printed messages (with their waits), production notes and the proximity
// hint, 2D and 3D script text, 2D lines, script sprites, and the dialogue
// choice bubble. Scripts give colours as 0-255 and times in seconds; the
// overlays take 0-1 and milliseconds (sprites keep seconds).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "DebugServer/TWConsole.h"
#include "DialogManager/DialogManager.h"
#include "Game/AppControls.h"
#include "Game/AppManagers.h"
#include "Game/AppText.h"
#include "Game/AppWorld.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/ScreenOverlays.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptSayLineSink.h"
#include "ScriptVM/ScriptVM.h"
#include "ScriptVM/ScriptWait.h"
#include "TWUtil/ErrorManager.h"
#include "VERirezo/Font.h"
#include "VERirezo/GameTexture.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/TextureManager.h"

EScriptLineSink* g_pScriptLineSink = nullptr;

namespace scriptui {

const float kINV255 = 1.0f / 255.0f;
const EVec2 kSAYLINE_POSITION(32.0f, 325.0f);

// The application's dialogue manager behind the sink interface.
class DialogManagerSink : public EScriptLineSink {
public:
  unsigned short SayDialogLine(const char* szText, EScriptObject* pSpeaker, int iFontId, const EVec4& vColor,
                               const EVec4& vShadeColor, const EVec2& vScale, const EVec2& vPosition,
                               const EVec4& vBubbleColor, float fMSPerWord, bool bChatter, int iSoundCue,
                               int iChatterPriority) override {
    return AppManagers() ? AppManagers()->GetDialogManager()->SayDialogLine(
                               szText, pSpeaker, iFontId, vColor, vShadeColor, vScale, vPosition, vBubbleColor,
                               fMSPerWord, bChatter, iSoundCue, iChatterPriority)
                         : 0xFFFF;
  }
  bool IsDialogLineDone(unsigned short uId) override {
    return !AppManagers() || AppManagers()->GetDialogManager()->IsDialogLineDone(uId);
  }
};

EScriptLineSink* Sink() {
  static DialogManagerSink s_Sink;
  return g_pScriptLineSink ? g_pScriptLineSink : &s_Sink;
}

ESayLineDisplayManager* SayLines() { return AppManagers() ? AppManagers()->m_pSayLineDisplayManager : nullptr; }
EScriptTextManager* Text() { return AppManagers() ? AppManagers()->m_pScriptTextManager : nullptr; }
EScriptSpriteManager* Sprites() { return AppManagers() ? AppManagers()->m_pScriptSpriteManager : nullptr; }
E2DLinesManager* Lines() { return AppManagers() ? AppManagers()->m_p2DLinesManager : nullptr; }
EDialogChoiceControlHandler* Choice() { return AppControls() ? AppControls()->m_pDialogChoiceControlHandler : nullptr; }

// Whether the call supplies the position with a value other than nil.
bool Given(lua_State* L, int i) { return lua_gettop(L) >= i && !lua_isnil(L, i); }
// A number that the call may leave out (or give as nil): the default then.
float OptNumber(lua_State* L, int i, float fDefault) {
  return Given(L, i) ? Lua_ToNumberStrict(L, i, true) : fDefault;
}
// A number whose absence gives the default and whose nil reads as 0.
float PresentNumber(lua_State* L, int i, float fDefault) {
  return lua_gettop(L) >= i ? Lua_ToNumberStrict(L, i, true) : fDefault;
}
int Trunc(float f) { return Lua_TruncToInt(f); }

EVec4 Rgb255(float r, float g, float b, float a = 255.0f) {
  return EVec4(r * kINV255, g * kINV255, b * kINV255, a * kINV255);
}
float Clamp01(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }
void ClampAbove(EVec4& c) {
  c.x = fminf(c.x, 1.0f);
  c.y = fminf(c.y, 1.0f);
  c.z = fminf(c.z, 1.0f);
  c.w = fminf(c.w, 1.0f);
}

// Font names: the say-line bubble, the two parameter setters and the
// printed message each read them their own way.
enum EFontColumn { kFONTS_SAYLINE, kFONTS_PARAMS, kFONTS_PRINT };
int FontByName(const char* szName, EFontColumn eColumn, int iDefault) {
  if (!AppText()) return iDefault;
  if (szName && !strcasecmp(szName, "Tahoma")) return AppText()->m_iTahomaFont;
  if (szName && !strcasecmp(szName, "Arial")) return AppText()->m_iArialFont;
  if (szName && !strcasecmp(szName, "Zol") && eColumn == kFONTS_SAYLINE) return AppText()->m_iZolFont;
  return eColumn == kFONTS_PARAMS ? AppText()->m_iMainFont : iDefault;
}

// Holds the calling script thread until the line is done. Outside a thread
// the yield is refused and the call goes on at once.
void WaitForLine(lua_State* L, unsigned short uId) {
  scriptwait::WaitWhile(L, [uId] { return !Sink()->IsDialogLineDone(uId); });
}

// The say-line and print-message parameter setters: 11 values from
// position 1. False (and nothing changed) when the font name is no string.
bool SetLineParams(lua_State* L, SPrintMessParam* p, const char* szError) {
  if (lua_type(L, 2) != LUA_TSTRING) {
    SingletonTWConsole::AddString(szError);
    return false;
  }
  if (!p) return false;
  p->m_bBlock = Lua_ToNumberStrict(L, 1, false) != 0.0f;
  p->m_iFontId = FontByName(lua_tostring(L, 2), kFONTS_PARAMS, p->m_iFontId);
  p->m_vColor = Rgb255(Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false),
                       Lua_ToNumberStrict(L, 5, false));
  p->m_vShadeColor = Rgb255(Lua_ToNumberStrict(L, 6, false), Lua_ToNumberStrict(L, 7, false),
                            Lua_ToNumberStrict(L, 8, false));
  p->m_vScale = EVec2(Lua_ToNumberStrict(L, 9, false), Lua_ToNumberStrict(L, 10, false));
  p->m_fTimePerWord = Lua_ToNumberStrict(L, 11, false);
  return true;
}


// ---------------------------------------------------------------------------
// Say-lines and printed messages.

// SayLine(speaker, text [, block [, bubble r, g, b [, font [, alpha, r, g, b
// [, shade r, g, b [, scale x [, scale y [, ms per word [, chatter [, cue
// [, skip distance [, priority chatter [, x [, y]]]]]]]]]]]]]): a bubble
// over the speaker; with block the thread waits until the line is done.
LUA_NATIVE_BARE(SayLine) {
  const int n = lua_gettop(L);
  if (n < 2 || n > 23) {
    g_ErrorManager.TraceMessagef(
        "ScriptVM: Wrong SayLine call: Usage SayLine(lua_obj,\"Text\",[bBlock],[bubbleRed],[bubbleGreen],"
        "[bubbleBlue],[\"font\"], [fAlpha],[Red],[green],[blue],[shadeRed],[shadeBlue],[shadeGreen],[fScalex], "
        "[fscaley],[fSecsPerWord],[bOverrideDistCheck],[bPriorityChatter]);");
    return 0;
  }
  if (!AppManagers()) return 0;
  const SPrintMessParam& params = *AppManagers()->GetDialogManager()->GetPrintMeshMessParams();
  bool bBlock = params.m_bBlock;
  if (lua_type(L, 1) != LUA_TTABLE) {
    SingletonTWConsole::AddString(
        "ScriptVM: SayLine ERROR: nil entity passed Usage: SayLine(obj, \"Text to say\",0 / 1);");
    return 0;
  }
  if (!lua_isstring(L, 2)) {
    SingletonTWConsole::AddString(
        "ScriptVM: SayLine ERROR: arg2 must be a string. Usage: SayLine(obj, \"Text to say\",0 / 1);");
    return 0;
  }
  const char* szText = lua_tostring(L, 2);
  if (!szText || !*szText) return 0;
  if (n >= 3) bBlock = Lua_ToNumberStrict(L, 3, true) != 0.0f;
  EScriptObject* pSpeaker = APIFastFindScript(L, lua_topointer(L, 1));
  if (!pSpeaker) {
    g_ErrorManager.TraceMessagef("Sayline Error: Script object is NULL");
    return 0;
  }
  // A speaker without a mesh entity counts as awake and within reach.
  EMeshEntity* pMesh = pSpeaker->GetMeshEntity();
  if (pMesh && pMesh->DomainIsSleeping()) return 0;

  char text[500];
  snprintf(text, sizeof(text), "%s", szText);
  int iFont = params.m_iFontId;
  EVec4 vColor = params.m_vColor, vShade = params.m_vShadeColor;
  EVec2 vScale = params.m_vScale;
  EVec4 vBubble(0.0f, 1.0f, 0.0f, 0.5f);
  EVec2 vPosition = kSAYLINE_POSITION;
  float fMSPerWord = 700.0f;
  bool bChatter = false, bCheckDistance = true, bPriorityChatter = false;
  int iSoundCue = 0;
  if (n >= 6) {
    vBubble = Rgb255(Lua_ToNumberStrict(L, 4, true), Lua_ToNumberStrict(L, 5, true), Lua_ToNumberStrict(L, 6, true));
    if (n >= 7 && lua_type(L, 7) == LUA_TSTRING) iFont = FontByName(lua_tostring(L, 7), kFONTS_SAYLINE, iFont);
    if (n >= 11)
      vColor = Rgb255(Lua_ToNumberStrict(L, 9, true), Lua_ToNumberStrict(L, 10, true),
                      Lua_ToNumberStrict(L, 11, true), Lua_ToNumberStrict(L, 8, true));
    if (n >= 14) {
      vShade = Rgb255(Lua_ToNumberStrict(L, 12, true), Lua_ToNumberStrict(L, 13, true),
                      Lua_ToNumberStrict(L, 14, true));
      vShade.w = vColor.w;
    }
    if (n >= 15) vScale.x = Lua_ToNumberStrict(L, 15, true);
    if (n >= 16) vScale.y = Lua_ToNumberStrict(L, 16, true);
    if (n >= 17) fMSPerWord = Lua_ToNumberStrict(L, 17, true);
    if (n >= 18) bChatter = Lua_ToNumberStrict(L, 18, true) == 1.0f;
    if (n >= 19) iSoundCue = (int)(uint32_t)lua_toid(L, 19);
    if (n >= 20) bCheckDistance = Lua_ToNumberStrict(L, 20, true) != 1.0f;
    if (n >= 21) bPriorityChatter = Lua_ToNumberStrict(L, 21, true) == 1.0f;
    if (n >= 22) vPosition.x = Lua_ToNumberStrict(L, 22, true);
    if (n == 23) vPosition.y = Lua_ToNumberStrict(L, 23, true);
  }
  const int iChatterPriority = bChatter && bPriorityChatter ? 1 : 0;

  if (bChatter && bCheckDistance) {
    EEntity* pPlayer = AppWorld()->GetPlayer();
    int iMaxChatter = 0;
    if (pMesh && pPlayer && pSpeaker->GetTableValue("iMaxChatter", iMaxChatter) &&
        (pPlayer->GetPosition() - pMesh->GetPosition()).Length() > (float)iMaxChatter)
      return 0;
  }
  if (bChatter) {
    ESayLineDisplayManager* pSay = SayLines();
    if (pSay && pSay->IsCurrentDialogChatter()) {
      if (pSay->GetCurrentChatterPriority() > iChatterPriority) return 0;
    } else if (pSay && pSay->IsActive()) {
      return 0;
    }
  }
  ClampAbove(vBubble);
  ClampAbove(vColor);
  ClampAbove(vShade);
  if (vPosition.x == 0.0f && vPosition.y == 0.0f) vPosition = kSAYLINE_POSITION;

  const unsigned short uId = Sink()->SayDialogLine(text, pSpeaker, iFont, vColor, vShade, vScale, vPosition, vBubble,
                                                   fMSPerWord, bChatter, iSoundCue, iChatterPriority);
  if (bBlock) WaitForLine(L, uId);
  return 0;
}

// PreloadSaylineHead(name): keeps the speaker's head picture in memory.
LUA_NATIVE(PreloadSaylineHead) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szName = Lua_ToStringStrict(L, 1, false);
  EGameTextureManager* pTextures = AppManagers() ? AppManagers()->GetGameTextureManager() : nullptr;
  if (!szName || !pTextures) return 0;
  char szHead[255];
  snprintf(szHead, sizeof(szHead), "%s", szName);
  if (char* pDot = strchr(szHead, '.')) *pDot = '\0';
  // Room for the folder, the longest head name and the extension.
  char szPath[sizeof(szHead) + 64];
  snprintf(szPath, sizeof(szPath), "workresource\\Textures\\UI\\Sayline Heads\\%s.dds", szHead);
  pTextures->AddTexture(szPath, 1, nullptr);
  return 0;
}

// SetSaylinePosition(x, y): nil keeps 32 and 325.
LUA_NATIVE(SetSaylinePosition) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const float x = OptNumber(L, 1, kSAYLINE_POSITION.x), y = OptNumber(L, 2, kSAYLINE_POSITION.y);
  if (ESayLineDisplayManager* pSay = SayLines()) pSay->SetPosition(EVec2(x, y));
  return 0;
}

LUA_NATIVE(ResetSaylinePosition) {
  if (!_lh_checkArgs(L, 0, 0)) return 0;
  if (ESayLineDisplayManager* pSay = SayLines()) pSay->ResetPosition();
  return 0;
}

// IsSaylineDone(speaker): 1 while the speaker has no unfinished bubble.
LUA_NATIVE(IsSaylineDone) {
  if (lua_gettop(L) != 1) {
    g_ErrorManager.TraceMessagef("ScriptVM: Wrong IsSaylineDone call: Usage IsSaylineDone(lua_obj);");
    return 0;
  }
  EScriptObject* pSpeaker = Lua_LSOToScriptObject(L, LuaArg(1), true, false);
  ESayLineDisplayManager* pSay = SayLines();
  lua_pushint(L, pSpeaker && (!pSay || pSay->IsDialogDone(pSpeaker)) ? 1 : 0);
  return 1;
}

LUA_NATIVE(SetMeshSayLineParams) {
  if (lua_gettop(L) != 11) {
    g_ErrorManager.TraceMessagef(
        "ScriptVM: Wrong SetMeshSayLineParams call: Usage SetMeshSayLineParams( bBlock , \"font\" , red , green, "
        "blue , shadeRed, shadeGreen, shadeBlue, fScalex, fscaley);");
    return 0;
  }
  SetLineParams(L, AppManagers() ? AppManagers()->GetDialogManager()->GetPrintMeshMessParams() : nullptr,
                "ScriptVM: PrintMessage ERROR: arg2 must be a string. Usage: "
                "SetPrintMessageParams(bBlock,\"Tahoma\",0 / 1);");
  return 0;
}

// RemoveSayline([all]): chatter stays unless all (the default).
LUA_NATIVE(RemoveSayline) {
  if (!_lh_checkArgs(L, 0, 1)) return 0;
  const bool bAll = lua_gettop(L) < 1 || Lua_ToNumberStrict(L, 1, true) != 0.0f;
  if (ESayLineDisplayManager* pSay = SayLines()) pSay->DeleteAllDialog(bAll);
  return 0;
}

// IsLSOShowingDialog(object): 1 when it speaks the current bubble.
LUA_NATIVE(IsLSOShowingDialog) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EScriptObject* pObject = Lua_LSOToScriptObject(L, LuaArg(1), false, false);
  if (!pObject) return 0;
  ESayLineDisplayManager* pSay = SayLines();
  lua_pushnumber(L, pSay && pSay->GetCurrentSaylineScriptObject() == pObject ? 1.0f : 0.0f);
  return 1;
}

LUA_NATIVE(SetPrintMessageParams) {
  if (lua_gettop(L) != 13) {
    g_ErrorManager.TraceMessagef(
        "ScriptVM: Wrong SetPrintMessageParams call: Usage SetPrintMessageParams([bBlock],[\"font\"],[red] , "
        "[green], [blue] , [shadeRed], [shadeGreen], [shadeBlue], [fScalex], [fscaley],[fSecsPerWord]);");
    return 0;
  }
  SPrintMessParam* p = AppManagers() ? AppManagers()->GetDialogManager()->GetPrintMessParams() : nullptr;
  if (SetLineParams(L, p,
                    "ScriptVM: PrintMessage ERROR: arg2 must be a string. Usage: "
                    "SetPrintMessageParams(self,\"Tahoma\",0 / 1);"))
    p->m_vPosition = EVec2(0.0f, 0.0f);
  return 0;
}

LUA_NATIVE(DeletePrintMessages) {
  if (lua_gettop(L) != 0) {
    g_ErrorManager.TraceMessagef("ScriptVM: Wrong DeletePrintMessages call: Usage DeletePrintMessages();");
    return 0;
  }
  if (AppManagers()) AppManagers()->GetDialogManager()->OverrideCurrentDialog();
  return 0;
}

LUA_NATIVE(IsPrintMessageDone) {
  if (lua_gettop(L) != 0) {
    g_ErrorManager.TraceMessagef("ScriptVM: Wrong IsPrintMessageDone call: Usage IsPrintMessageDone();");
    return 0;
  }
  lua_pushint(L, !AppManagers() || AppManagers()->GetDialogManager()->IsPrintMessageDone() ? 1 : 0);
  return 1;
}

// PrintMessage(text [, block [, ms per word [, font [, r, g, b [, shade r,
// g, b [, scale x [, scale y]]]]]]]): a line in the dialogue box; a block of
// 0 never waits, anything else keeps the print parameters' block.
LUA_NATIVE_BARE(PrintMessage) {
  const int n = lua_gettop(L);
  if (n < 1 || n > 12) {
    g_ErrorManager.TraceMessagef(
        "ScriptVM: Wrong PrintMessage call: Usage PrintMessage(\"Text\", [bBlock],[fSecsPerWord], [\"font\"], "
        "[Red],[green],[blue],[shadeRed],[shadeBlue],[shadeGreen],[fScalex], [fscaley]);");
    return 0;
  }
  if (!AppManagers()) return 0;
  const SPrintMessParam& params = *AppManagers()->GetDialogManager()->GetPrintMessParams();
  bool bBlock = params.m_bBlock;
  if (!lua_isstring(L, 1)) {
    SingletonTWConsole::AddString(
        "ScriptVM: PrintMessage ERROR: arg2 must be a string. Usage: PrintMessage(self,\"Text to say\",0 / 1);");
    return 0;
  }
  if (Given(L, 2) && Lua_ToNumberStrict(L, 2, true) == 0.0f) bBlock = false;
  char text[300];
  snprintf(text, sizeof(text), "%s", lua_tostring(L, 1));
  int iFont = params.m_iFontId;
  EVec4 vColor = params.m_vColor, vShade = params.m_vShadeColor;
  EVec2 vScale = params.m_vScale;
  float fMSPerWord = params.m_fTimePerWord;
  if (n >= 3) {
    if (Given(L, 3)) fMSPerWord = Lua_ToNumberStrict(L, 3, true);
    if (Given(L, 4) && lua_type(L, 4) == LUA_TSTRING) iFont = FontByName(lua_tostring(L, 4), kFONTS_PRINT, iFont);
    if (n >= 7) {
      if (Given(L, 5)) vColor.x = Lua_ToNumberStrict(L, 5, true) * kINV255;
      if (Given(L, 6)) vColor.y = Lua_ToNumberStrict(L, 6, true) * kINV255;
      if (Given(L, 7)) vColor.z = Lua_ToNumberStrict(L, 7, true) * kINV255;
    }
    if (n >= 10) {
      if (Given(L, 8)) vShade.x = Lua_ToNumberStrict(L, 8, true) * kINV255;
      if (Given(L, 9)) vShade.y = Lua_ToNumberStrict(L, 9, true) * kINV255;
      if (Given(L, 10)) vShade.z = Lua_ToNumberStrict(L, 10, true) * kINV255;
    }
    if (n >= 11 && Given(L, 11)) vScale.x = Lua_ToNumberStrict(L, 11, true);
    if (n == 12 && Given(L, 12)) vScale.y = Lua_ToNumberStrict(L, 12, true);
  }
  const unsigned short uId = Sink()->SayDialogLine(text, nullptr, iFont, vColor, vShade, vScale, params.m_vPosition,
                                                   vColor, fMSPerWord, false, 0, 0);
  if (bBlock) WaitForLine(L, uId);
  return 0;
}

// PrintNote(text): a production note; anything but a text or a number is
// dropped.
LUA_NATIVE(PrintNote) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (AppManagers() && lua_isstring(L, 1)) AppManagers()->GetDialogManager()->PrintProductionNote(lua_tostring(L, 1));
  return 0;
}

// SetProximityHint([text [, always]]): no text clears the hint.
LUA_NATIVE(SetProximityHint) {
  if (!_lh_checkArgs(L, 0, 2)) return 0;
  const char* szText = lua_gettop(L) >= 1 ? Lua_ToStringStrict(L, 1, true) : nullptr;
  const bool bAlways = lua_gettop(L) >= 2 && Lua_ToNumberStrict(L, 2, true) != 0.0f;
  if (AppManagers()) AppManagers()->GetDialogManager()->SetProximityHint(szText, bAlways);
  return 0;
}

// DialogChoiceAddOatmealTextures(names): the choice bubble's pictures,
// from index 0 to the table's count.
LUA_NATIVE(DialogChoiceAddOatmealTextures) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (!lua_istable(L, 1)) {
    g_ErrorManager.TraceMessagef(
        "ScriptVM: DialogChoiceAddOatmealTextures Error: DialogChoiceAddOatmealTextures arg is not a table");
    lua_pushnil(L);
    return 1;
  }
  EDialogChoiceControlHandler* pChoice = Choice();
  if (!pChoice) return 0;
  pChoice->ClearScreenShotTextures();
  const int top = lua_gettop(L);
  const int count = lua_getn(L, 1);
  for (int i = 0; i <= count; ++i) {
    lua_rawgeti(L, 1, i);
    if (!lua_isnil(L, -1) && lua_isstring(L, -1)) pChoice->AddDisplayTexture(lua_tostring(L, -1));
    lua_settop(L, top);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Script text. 2D handles are slot numbers 0..19 (-1: none made); 3D handles
// the lines' data ids (all bits: the pool was full; 0: no text).

int Slot2D(lua_State* L, int i) { return (int)(int32_t)(uint32_t)lua_toid(L, i); }
bool ValidSlot(int iSlot) { return iSlot >= 0 && iSlot < EScriptTextManager::kMAX_LINES; }
EScriptTextLine3D* Line3(lua_State* L, int i) {
  EScriptTextManager* pText = Text();
  return pText ? pText->GetLine3((int)(uint32_t)lua_toid(L, i)) : nullptr;
}

// Text3DAttachToBone(line, mesh entity, bone): the line follows the bone.
LUA_NATIVE(Text3DAttachToBone) {
  if (!_lh_checkArgs(L, 3, 3)) return 0;
  const int iId = (int)(uint32_t)lua_toid(L, 1);
  EMeshEntity* pEntity = Lua_LSOToMeshEntity(L, LuaArg(2), true);
  const char* szBone = Lua_ToStringStrict(L, 3, true);
  EScriptTextManager* pText = Text();
  if (pText && pEntity && szBone && pText->GetLine3(iId)) pText->AttachToEntityBone(iId, pEntity, szBone);
  return 0;
}

// DisplayText3(text, x, y, z [, pitch, yaw, roll [, scale x, y [, font [, r,
// g, b [, shade r, g, b [, localise [, face camera]]]]]]]): a 3D line.
LUA_NATIVE(DisplayText3) {
  if (!_lh_checkArgs(L, 4, 18)) return 0;
  const char* szText = Lua_ToStringStrict(L, 1, true);
  const EVec3 vPosition(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false),
                        Lua_ToNumberStrict(L, 4, false));
  const EEuler eRotation(OptNumber(L, 5, 0.0f), OptNumber(L, 6, 0.0f), OptNumber(L, 7, 0.0f));
  const EVec3 vScale(OptNumber(L, 8, 1.0f), OptNumber(L, 9, 1.0f), 1.0f);
  const int iFont = Trunc(OptNumber(L, 10, 1.0f));
  const EVec4 vColor = Rgb255(OptNumber(L, 11, 255.0f), OptNumber(L, 12, 255.0f), OptNumber(L, 13, 255.0f));
  const EVec4 vShade = Rgb255(OptNumber(L, 14, 0.0f), OptNumber(L, 15, 0.0f), OptNumber(L, 16, 0.0f));
  const bool bLocalize = OptNumber(L, 17, 1.0f) != 0.0f;
  const bool bFaceCamera = OptNumber(L, 18, 0.0f) != 0.0f;
  if (!szText) {
    lua_pushid(L, 0);
    return 1;
  }
  EScriptTextManager* pText = Text();
  const int iId =
      pText ? pText->AddLine3(szText, vPosition, vScale, vColor, vShade, iFont, eRotation, bLocalize, bFaceCamera) : -1;
  lua_pushid(L, (lua_Id)(uint32_t)iId);
  return 1;
}

LUA_NATIVE(AdjustColor3) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  const EVec4 vColor = Rgb255(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false),
                              Lua_ToNumberStrict(L, 4, false), Lua_ToNumberStrict(L, 5, false));
  if (EScriptTextLine3D* p = Line3(L, 1)) p->m_vFontColor = vColor;
  return 0;
}

LUA_NATIVE(AdjustPos3) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  const EVec3 v(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false));
  if (EScriptTextLine3D* p = Line3(L, 1)) p->m_vPosition = v;
  return 0;
}

LUA_NATIVE(AdjustScale3) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  const EVec3 v(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false));
  if (EScriptTextLine3D* p = Line3(L, 1)) p->m_vScale = v;
  return 0;
}

LUA_NATIVE(RemoveText3) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  EScriptTextManager* pText = Text();
  const int iId = (int)(uint32_t)lua_toid(L, 1);
  if (pText && pText->GetLine3(iId)) pText->RemoveLine3(iId);
  return 0;
}

// GetLocalizedText(code): the text in the current language.
LUA_NATIVE(GetLocalizedText) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const char* szCode = Lua_ToStringStrict(L, 1, false);
  const char* szText = szCode && AppText() ? AppText()->LookupLocalizedString(szCode) : nullptr;
  if (szText)
    lua_pushstring(L, szText);
  else
    lua_pushnil(L);
  return 1;
}

// DrawStringWorldSpace(x, y, z, text [, farthest [, size [, localise]]]):
// the text at the point's screen position, this frame only.
LUA_NATIVE(DrawStringWorldSpace) {
  if (!_lh_checkArgs(L, 4, 7)) return 0;
  const EVec3 vPoint(Lua_ToNumberStrict(L, 1, false), Lua_ToNumberStrict(L, 2, false),
                     Lua_ToNumberStrict(L, 3, false));
  const char* szText = Lua_ToStringStrict(L, 4, false);
  const float fFarthest = OptNumber(L, 5, 2000.0f);
  const float fSize = OptNumber(L, 6, 0.0f);
  const bool bLocalize = OptNumber(L, 7, 0.0f) != 0.0f;
  if (!szText || !AppText()) return 0;
  if (bLocalize) szText = AppText()->LookupLocalizedString(szText);
  EFont* pFont = AppText()->GetFont(3);
  if (pFont && szText)
    pFont->Display3dText(vPoint, szText, fSize, fFarthest, EVec4(1.0f, 1.0f, 1.0f, 1.0f), EVec2(0.0f, 0.0f), 1);
  return 0;
}

// DisplayText(text, x, y [, scale x, y [, font [, fade in [, fade out [, r,
// g, b [, shade r, g, b [, kept [, high priority [, text box [, wrap
// [, centred]]]]]]]]]]]): a 2D line; its slot, or -1.
LUA_NATIVE(DisplayText) {
  if (!_lh_checkArgs(L, 3, 19)) return 0;
  const char* szText = Lua_ToStringStrict(L, 1, false);
  const EVec2 vPosition(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false));
  const EVec2 vScale(OptNumber(L, 4, 1.0f), OptNumber(L, 5, 1.0f));
  const int iFont = Trunc(OptNumber(L, 6, 1.0f));
  const float fFadeIn = OptNumber(L, 7, 0.0f) * 1000.0f, fFadeOut = OptNumber(L, 8, 0.0f) * 1000.0f;
  const EVec4 vColor = Rgb255(OptNumber(L, 9, 255.0f), OptNumber(L, 10, 255.0f), OptNumber(L, 11, 255.0f));
  const EVec4 vShade = Rgb255(OptNumber(L, 12, 0.0f), OptNumber(L, 13, 0.0f), OptNumber(L, 14, 0.0f));
  const bool bKept = OptNumber(L, 15, 0.0f) != 0.0f;
  const bool bHighPriority = OptNumber(L, 16, 1.0f) != 0.0f;
  const bool bTextBox = OptNumber(L, 17, 0.0f) != 0.0f;
  const float fWrap = OptNumber(L, 18, 400.0f);
  const uint32_t uFlags = Given(L, 19) && Trunc(Lua_ToNumberStrict(L, 19, true)) == 1 ? 8u : 0u;
  EScriptTextManager* pText = Text();
  const int iSlot = pText ? pText->AddLine2(szText, vPosition, vScale, vColor, vShade, fFadeIn, fFadeOut, iFont,
                                            bHighPriority, bKept, bTextBox, fWrap, uFlags)
                          : -1;
  lua_pushid(L, (lua_Id)(uint32_t)iSlot);
  return 1;
}

LUA_NATIVE(TextFadeOnHUD) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const int iSlot = Slot2D(L, 1);
  const bool bFollow = Lua_ToNumberStrict(L, 2, false) != 0.0f;
  if (EScriptTextManager* pText = Text())
    if (ValidSlot(iSlot)) pText->SetTextEnableFadeForHUD2(iSlot, bFollow);
  return 0;
}

LUA_NATIVE(SetTextPriority) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const int iSlot = Slot2D(L, 1);
  const int iPriority = Trunc(Lua_ToNumberStrict(L, 2, false));
  if (EScriptTextManager* pText = Text())
    if (ValidSlot(iSlot)) pText->SetDrawPriority(iSlot, (uint32_t)iPriority);
  return 0;
}

LUA_NATIVE(RemoveText) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iSlot = Slot2D(L, 1);
  if (EScriptTextManager* pText = Text())
    if (ValidSlot(iSlot)) pText->RemoveLine2(iSlot);
  return 0;
}

// AdjustTextLine(line [, x, y [, scale x, y [, r, g, b [, shade r, g, b
// [, text]]]]]): a part left out, nil or negative keeps its value.
LUA_NATIVE(AdjustTextLine) {
  if (!_lh_checkArgs(L, 1, 12)) return 0;
  const int iSlot = Slot2D(L, 1);
  float v[10];
  for (int i = 0; i < 10; ++i) v[i] = OptNumber(L, i + 2, -1.0f);
  const char* szText = Given(L, 12) ? Lua_ToStringStrict(L, 12, true) : nullptr;
  EScriptTextManager* pText = Text();
  if (!pText || !ValidSlot(iSlot)) return 0;
  pText->AdjustLine2(iSlot, EVec2(v[0], v[1]), EVec2(v[2], v[3]), Rgb255(v[4], v[5], v[6]), Rgb255(v[7], v[8], v[9]),
                     szText);
  return 0;
}

// ---------------------------------------------------------------------------
// 2D lines and script sprites.

// Add2DLine(x0, y0, x1, y1, r, g, b, fade [, width [, priority]]): a line
// that stays until removed; its slot 0..99, or -1.
LUA_NATIVE(Add2DLine) {
  if (!_lh_checkArgs(L, 8, 10)) return 0;
  E2DLine line;
  line.m_vStart = EVec2(Lua_ToNumberStrict(L, 1, false), Lua_ToNumberStrict(L, 2, false));
  line.m_vEnd = EVec2(Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false));
  line.m_vColor = Rgb255(Lua_ToNumberStrict(L, 5, false), Lua_ToNumberStrict(L, 6, false),
                         Lua_ToNumberStrict(L, 7, false));
  line.m_fFadeTimeMS = Lua_ToNumberStrict(L, 8, false) * 1000.0f;
  line.m_fWidth = OptNumber(L, 9, 1.0f);
  line.m_uLayer = (uint32_t)Trunc(OptNumber(L, 10, 20.0f));
  E2DLinesManager* pLines = Lines();
  const int iSlot = pLines ? pLines->AddLine(&line) : -1;
  lua_pushid(L, (lua_Id)(uint32_t)iSlot);
  return 1;
}

LUA_NATIVE(Remove2DLine) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iSlot = (int)(int32_t)(uint32_t)lua_toid(L, 1);
  E2DLinesManager* pLines = Lines();
  if (pLines && iSlot >= 0 && iSlot < E2DLinesManager::kMAX_LINES && pLines->GetLine(iSlot)) pLines->RemoveLine(iSlot);
  return 0;
}

// Draw2DLine(x0, y0, x1, y1, r, g, b [, width [, alpha]]): this frame only.
LUA_NATIVE(Draw2DLine) {
  if (!_lh_checkArgs(L, 7, 9)) return 0;
  const EVec2 vFrom(Lua_ToNumberStrict(L, 1, false), Lua_ToNumberStrict(L, 2, false));
  const EVec2 vTo(Lua_ToNumberStrict(L, 3, false), Lua_ToNumberStrict(L, 4, false));
  const EVec4 vColor = Rgb255(Lua_ToNumberStrict(L, 5, false), Lua_ToNumberStrict(L, 6, false),
                              Lua_ToNumberStrict(L, 7, false), OptNumber(L, 9, 255.0f));
  const float fWidth = OptNumber(L, 8, 1.0f);
  if (E2DLinesManager* pLines = Lines()) pLines->DrawLine(vFrom, vTo, fWidth, vColor, 20);
  return 0;
}

// The game texture an argument names, 0 for none.
uint32_t TextureId(lua_State* L, int i) {
  EGameTexture* p = FindTexture(L, i);
  return p ? p->m_id : 0;
}

// AddSprite(texture, x, y [, fade [, scale x, y [, rotation]]]): a sprite
// that fades in over the fade time (0.5 s); its id, 0 when none was made.
LUA_NATIVE(AddSprite) {
  if (!_lh_checkArgs(L, 3, 7)) return 0;
  const uint32_t uTexture = TextureId(L, 1);
  const EVec2 vPosition(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false));
  const float fFade = PresentNumber(L, 4, 0.5f);
  const float fScaleX = PresentNumber(L, 5, 1.0f), fScaleY = PresentNumber(L, 6, 1.0f);
  const float fRotation = PresentNumber(L, 7, 0.0f);
  EScriptSpriteManager* pSprites = Sprites();
  const uint32_t uId = pSprites && uTexture ? pSprites->AddSprite(uTexture, vPosition, fScaleX, fScaleY, fFade,
                                                                  fRotation, 1.0f, 1.0f, false, 1,
                                                                  EVec4(1.0f, 1.0f, 1.0f, 1.0f))
                                            : 0;
  lua_pushid(L, (lua_Id)uId);
  return 1;
}

// AddSpriteHandle(texture, x, y [, alpha [, scale x, y [, rotation
// [, cutscenes [, priority [, crop x, y [, r, g, b]]]]]]]): a sprite shown
// at once, without fades.
LUA_NATIVE(AddSpriteHandle) {
  if (!_lh_checkArgs(L, 3, 14)) return 0;
  const uint32_t uTexture = TextureId(L, 1);
  const EVec2 vPosition(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false));
  const float fAlpha = PresentNumber(L, 4, 1.0f);
  const float fScaleX = PresentNumber(L, 5, 1.0f), fScaleY = PresentNumber(L, 6, 1.0f);
  const float fRotation = PresentNumber(L, 7, 0.0f);
  const bool bCutscene = PresentNumber(L, 8, 0.0f) != 0.0f;
  const int iPriority = Trunc(PresentNumber(L, 9, 1.0f));
  const float fCropX = PresentNumber(L, 10, 1.0f), fCropY = PresentNumber(L, 11, 1.0f);
  const EVec4 vColor(Clamp01(PresentNumber(L, 12, 255.0f) * kINV255), Clamp01(PresentNumber(L, 13, 255.0f) * kINV255),
                     Clamp01(PresentNumber(L, 14, 255.0f) * kINV255), Clamp01(fAlpha));
  EScriptSpriteManager* pSprites = Sprites();
  const uint32_t uId = pSprites && uTexture ? pSprites->AddSprite(uTexture, vPosition, fScaleX, fScaleY, -1.0f,
                                                                  fRotation, fCropX, fCropY, bCutscene,
                                                                  (uint32_t)iPriority, vColor)
                                            : 0;
  lua_pushid(L, (lua_Id)uId);
  return 1;
}

// SpriteAdjust(sprite [, x, y [, alpha [, scale x, y [, rotation [, crop x,
// y [, r, g, b]]]]]]): nil keeps a part; an alpha above 1 is out of 255.
LUA_NATIVE(SpriteAdjust) {
  if (!_lh_checkArgs(L, 1, 12)) return 0;
  EScriptSpriteManager* pSprites = Sprites();
  SScriptSprite* p = pSprites ? pSprites->GetSprite((uint32_t)lua_toid(L, 1)) : nullptr;
  if (!p) return 0;
  if (Given(L, 2)) p->m_vPosition.x = Lua_ToNumberStrict(L, 2, true);
  if (Given(L, 3)) p->m_vPosition.y = Lua_ToNumberStrict(L, 3, true);
  if (Given(L, 4)) {
    const float a = Lua_ToNumberStrict(L, 4, true);
    p->m_vColor.w = a > 1.0f ? a * kINV255 : a;
  }
  if (Given(L, 5)) p->m_vScale.x = Lua_ToNumberStrict(L, 5, true);
  if (Given(L, 6)) p->m_vScale.y = Lua_ToNumberStrict(L, 6, true);
  if (Given(L, 7)) p->m_fRotation = Lua_ToNumberStrict(L, 7, true);
  if (Given(L, 8)) p->m_vFill.x = Lua_ToNumberStrict(L, 8, true);
  if (Given(L, 9)) p->m_vFill.y = Lua_ToNumberStrict(L, 9, true);
  if (Given(L, 10)) p->m_vColor.x = Clamp01(Lua_ToNumberStrict(L, 10, true) * kINV255);
  if (Given(L, 11)) p->m_vColor.y = Clamp01(Lua_ToNumberStrict(L, 11, true) * kINV255);
  if (Given(L, 12)) p->m_vColor.z = Clamp01(Lua_ToNumberStrict(L, 12, true) * kINV255);
  return 0;
}

LUA_NATIVE(SpriteColor) {
  if (!_lh_checkArgs(L, 5, 5)) return 0;
  const EVec4 vColor = Lua_ToColor(L, 2, false);
  if (EScriptSpriteManager* pSprites = Sprites()) pSprites->ColorSprite((uint32_t)lua_toid(L, 1), vColor);
  return 0;
}

LUA_NATIVE(SpriteFadeOnHUD) {
  if (!_lh_checkArgs(L, 2, 3)) return 0;
  const bool bFollow = Lua_ToNumberStrict(L, 2, false) != 0.0f;
  const int iKind = Trunc(PresentNumber(L, 3, 0.0f));
  if (EScriptSpriteManager* pSprites = Sprites())
    pSprites->SetSpriteEnableFadeForHUD((uint32_t)lua_toid(L, 1), bFollow, iKind);
  return 0;
}

LUA_NATIVE(RemoveSprite) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  if (EScriptSpriteManager* pSprites = Sprites()) pSprites->RemoveSprite((uint32_t)lua_toid(L, 1));
  return 0;
}

// ---------------------------------------------------------------------------
// The dialogue choice bubble.

// DialogChoiceBubble(choices, wait [, flag [, reset]]): opens the bubble on
// the table's texts (keys 0..n). With wait the thread is held until a line
// is chosen and the call gives its number; without, nil at once and the
// choice arrives as "DialogBubbleChosen".
LUA_NATIVE_BARE(DialogChoiceBubble) {
  if (!_lh_checkArgs(L, 2, 4)) return 0;
  if (lua_type(L, 1) != LUA_TTABLE) {
    g_ErrorManager.TraceMessagef("ScriptVM: DialogChoiceBubble Error: DialogChoice arg is not a table");
    lua_pushnil(L);
    return 1;
  }
  const int iWait = Trunc(Lua_ToNumberStrict(L, 2, false));
  const int iFlag = Trunc(PresentNumber(L, 3, 0.0f));
  const int iReset = Trunc(PresentNumber(L, 4, 0.0f));
  const int top = lua_gettop(L);
  EDialogChoiceControlHandler* pChoice = Choice();
  if (lua_type(L, top) != LUA_TNUMBER || !pChoice) {
    lua_pushnil(L);
    return 1;
  }
  pChoice->InitDialogBubble(iWait != 1, iFlag > 0, iReset == 1);
  const unsigned uOpening = pChoice->GetOpenCount();
  const int count = lua_getn(L, 1);
  for (int i = 0; i <= count; ++i) {
    lua_rawgeti(L, 1, i);
    if (!lua_isnil(L, -1) && lua_isstring(L, -1)) pChoice->AddDialogLine(lua_tostring(L, -1));
    lua_settop(L, top);
  }
  if (iReset != 1) pChoice->RecalculateSelection();
  if (iWait == 0) {
    lua_pushnil(L);
    return 1;
  }
  // The handler is found again at each turn; a later bubble that replaced
  // this one ends the wait without an answer.
  auto mine = [uOpening] {
    EDialogChoiceControlHandler* p = Choice();
    return p && p->GetOpenCount() == uOpening;
  };
  const scriptwait::EWaitEnd end =
      scriptwait::WaitWhile(L, [&mine] { return mine() && !Choice()->IsSelected(); });
  if (end == scriptwait::kWAIT_YIELD_FAILED || !mine()) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushint(L, Choice()->GetCurrentSelection());
  return 1;
}

// DialogChoiceSetLineColor(line, r, g, b): the line's own colour; 0 and
// below name the first line.
LUA_NATIVE(DialogChoiceSetLineColor) {
  if (!_lh_checkArgs(L, 4, 4)) return 0;
  const int iLine = Trunc(Lua_ToNumberStrict(L, 1, false));
  const EVec4 vColor = Rgb255(Lua_ToNumberStrict(L, 2, false), Lua_ToNumberStrict(L, 3, false),
                              Lua_ToNumberStrict(L, 4, false));
  EDialogChoiceControlHandler* pChoice = Choice();
  const int iIndex = iLine > 0 ? iLine - 1 : 0;
  if (pChoice && iIndex < pChoice->GetNumOptions()) pChoice->SetLineColor(iIndex, vColor);
  return 0;
}

LUA_NATIVE(SetDialogBubbleCurSelection) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iLine = Trunc(Lua_ToNumberStrict(L, 1, false));
  if (EDialogChoiceControlHandler* pChoice = Choice()) pChoice->SetCurrentSelection(iLine);
  return 0;
}

// ExitDialogChoiceBubble(...): closes an open bubble on its last line.
LUA_NATIVE(ExitDialogChoiceBubble) {
  if (EDialogChoiceControlHandler* pChoice = Choice()) pChoice->DialogSelected(-1);
  return 0;
}

LUA_NATIVE(SetDialogBubbleFont) {
  if (!_lh_checkArgs(L, 1, 1)) return 0;
  const int iFont = Trunc(Lua_ToNumberStrict(L, 1, false));
  if (EDialogChoiceControlHandler* pChoice = Choice()) pChoice->SetDialogFont(iFont);
  return 0;
}

// SetDialogBubbleFontColors(r, g, b [, other r, g, b]): the chosen line's
// colour and the others' (178, 226, 71 unless given).
LUA_NATIVE(SetDialogBubbleFontColors) {
  if (!_lh_checkArgs(L, 3, 6)) return 0;
  const EVec4 vChosen = Rgb255(Lua_ToNumberStrict(L, 1, false), Lua_ToNumberStrict(L, 2, false),
                               Lua_ToNumberStrict(L, 3, false));
  const EVec4 vOthers = Rgb255(PresentNumber(L, 4, 178.0f), PresentNumber(L, 5, 226.0f), PresentNumber(L, 6, 71.0f));
  if (EDialogChoiceControlHandler* pChoice = Choice()) pChoice->SetDialogColor(vChosen, vOthers);
  return 0;
}

// SetDialogBubbleFontScale(chosen, others).
LUA_NATIVE(SetDialogBubbleFontScale) {
  if (!_lh_checkArgs(L, 2, 2)) return 0;
  const float fChosen = Lua_ToNumberStrict(L, 1, false), fOthers = Lua_ToNumberStrict(L, 2, false);
  if (EDialogChoiceControlHandler* pChoice = Choice())
    pChoice->SetDialogScale(EVec2(fOthers, fOthers), EVec2(fChosen, fChosen));
  return 0;
}

}  // namespace scriptui
