// The say-line, print-message, script text, 2D line, sprite and dialogue
// choice natives through the interpreter, on the control bench with its
// real modes, four fonts, the screen overlays and a line sink that records
// what the natives hand the dialogue manager and finishes lines when told.
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <set>

#include "ControlHarness.h"
#include "DebugServer/TWConsole.h"
#include "DialogManager/DialogManager.h"
#include "Game/DialogChoiceControlHandler.h"
#include "Game/ScreenOverlays.h"
#include "NativeTable.h"
#include "OverlayRecorder.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptSayLineSink.h"
#include "ScriptVM/ScriptVM.h"
#include "Entity/PlayerEntity.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/TextureManager.h"
#include "VERirezo/tests/FontTestSupport.h"

using nativetable::Outcome;
using nativetable::Runner;
using nativetable::NameOf;

namespace {

// What a native handed on: the say-line's values.
struct Said {
  // The text is copied into a std::string, so a record stays readable after the interpreter has
  // let go of the string it passed; the speaker is kept as a bare pointer and is only compared.
  std::string text;
  EScriptObject* speaker;
  int font;
  // All three colours hold 0 to 1 channels with alpha in w, in the order text, shade, bubble.
  // SayDialogLine takes the bubble after scale and position, so the initialiser that fills this
  // struct has to reorder them.
  EVec4 colour, shade, bubble;
  EVec2 scale, position;
  float msPerWord;
  bool chatter;
  int cue, priority;
};

// Records every line, hands it on to the real dialogue manager (so that the
// say-line display shows it) and answers "done" once a line has been asked
// about m_iChecksToFinish times.
class RecordingSink : public EScriptLineSink {
public:
  // The record is taken first and the same values then go to the real manager, whose line id is
  // returned. A test can therefore check both the exact values handed over and what the display
  // does with them.
  unsigned short SayDialogLine(const char* szText, EScriptObject* pSpeaker, int iFontId, const EVec4& vColor,
                               const EVec4& vShadeColor, const EVec2& vScale, const EVec2& vPosition,
                               const EVec4& vBubbleColor, float fMSPerWord, bool bChatter, int iSoundCue,
                               int iChatterPriority) override {
    m_Said.push_back(Said{szText, pSpeaker, iFontId, vColor, vShadeColor, vBubbleColor, vScale, vPosition, fMSPerWord,
                          bChatter, iSoundCue, iChatterPriority});
    // Each new line starts its own count, so a line said earlier in a test does not use up the
    // checks of the next one.
    m_iChecks = 0;
    return gGameApp->GetDialogManager()->SayDialogLine(szText, pSpeaker, iFontId, vColor, vShadeColor, vScale,
                                                       vPosition, vBubbleColor, fMSPerWord, bChatter, iSoundCue,
                                                       iChatterPriority);
  }
  // The count goes up before the comparison, so 0 means done at the first check and 3 means three
  // refusals and then done at the fourth. The line id is ignored: there is one count, that of the
  // latest line.
  bool IsDialogLineDone(unsigned short) override { return ++m_iChecks > m_iChecksToFinish; }

  std::vector<Said> m_Said;
  int m_iChecks = 0;
  // Tests set this to steer blocking calls: 0 lets them end at the first check, and 1000000 keeps
  // a line open for longer than a test runs.
  int m_iChecksToFinish = 0;
};

// The trace lines without the localiser's complaints about plain texts
// where it wants line codes (each with its call stack).
std::vector<std::string> MeaningfulLines(const std::vector<std::string>& lines) {
  // Works on a copy, so callers can still print the unfiltered lines when an expectation fails.
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    // A stack entry is recognised by two things together, a leading digit and a ": " somewhere in
    // it. The empty check must come before l[0] is looked at, and the cast keeps isdigit within
    // its valid range for characters above 127.
    if (l.find("Raw string passed instead of Line Code") != std::string::npos || l == "* Stack Trace" ||
        (!l.empty() && isdigit((unsigned char)l[0]) && l.find(": ") != std::string::npos))
      continue;
    out.push_back(l);
  }
  return out;
}

bool Same(const EVec4& a, const EVec4& b) {
  // Channels come from divisions such as 51 / 255, which need not equal the literal 0.2f bit for
  // bit, hence the small tolerance in place of ==.
  return fabsf(a.x - b.x) < 1e-5f && fabsf(a.y - b.y) < 1e-5f && fabsf(a.z - b.z) < 1e-5f && fabsf(a.w - b.w) < 1e-5f;
}

// The parent that the Talker script builds on through CreateObject('Base'). Both spellings of the
// state setter are the same function, which passes the state on to APISetState.
const char kUIOverlayFuncsBase[] =
    "function Base()\n"
    "  local o = CreateObject(nil)\n"
    "  o.setState = function(self, s) APISetState(self, s) end\n"
    "  o.SetState = o.setState\n"
    "  return o\n"
    "end\n";

}  // namespace

class UIOverlayNatives : public ::testing::Test {
protected:
  // Builds the bench in dependency order: font files before they are loaded, the managers before
  // any native can reach them, the script files before the objects made from them, and the runner
  // last, once the interpreter and its objects stand.
  void SetUp() override {
    App().m_iMainFont = 1;
    ASSERT_TRUE(fonttest::WriteStartUpFonts(m_H.Folder()));
    // The load order matches the ids given to the app's font fields: Bagel 1 (the main font),
    // Arial 2, Tahoma 3, ZolNotebook 4. The expected font numbers in the tests depend on it, so a
    // font added here belongs at the end.
    for (const char* name : {"Bagel", "Arial", "Tahoma", "ZolNotebook"})
      App().LoadFont((std::string("fonts\\") + name + ".twf").c_str());
    App().m_iArialFont = 2;
    App().m_iTahomaFont = 3;
    App().m_iZolFont = 4;
    m_H.InitRealModes();
    App().m_pGameTextureManager = &m_Textures;
    App().m_pSayLineDisplayManager = new ESayLineDisplayManager();
    App().m_pScriptTextManager = new EScriptTextManager();
    App().m_pScriptTextManager->Startup();
    App().m_pScriptSpriteManager = new EScriptSpriteManager();
    App().m_p2DLinesManager = new E2DLinesManager();
    App().m_p2DLinesManager->StartUp();
    // The say-line tests need subtitles on: with them off the display shows nothing, as the end of
    // the blocking test demonstrates.
    App().m_DebugHooks.Subtitles = true;
    App().GetDialogManager()->Init(nullptr);
    // The console is a singleton that may exist already. It is made here only when there is none,
    // and the flag lets TearDown shut down just the one this fixture made.
    m_bOwnConsole = !SingletonTWConsole::Exists();
    if (m_bOwnConsole) SingletonTWConsole::CreateConsole(nullptr, 0);
    Write("scripts/Base.lua", kUIOverlayFuncsBase);
    // The talker is a script whose state loop polls the global gTalk once per turn. It clears
    // gTalk before calling it, so a call runs once, and sets gTalkDone only after the call has
    // returned. While a native holds the thread, gTalkDone therefore stays nil.
    Write("scripts/test/Talker.lua",
          "function Talker()\n"
          "  local o = CreateObject('Base')\n"
          "  o.initialState = function(self)\n"
          "    while 1 do\n"
          "      if gTalk then local f = gTalk gTalk = nil gTalkR = f() gTalkDone = 1 end\n"
          "      Yield()\n"
          "    end\n"
          "  end\n"
          "  return o\n"
          "end\n");
    m_pSpeakerEntity = EMeshEntity::Create(App().m_pMainDomain, "Speaker");
    m_pSpeaker =
        VM().CreateScriptObject("HarnessLogger", "Speaker", m_pSpeakerEntity, nullptr, false, true, false, false);
    ASSERT_NE(nullptr, m_pSpeaker);
    ASSERT_EQ(m_pSpeakerEntity, m_pSpeaker->GetMeshEntity());
    m_pTalker = VM().CreateScriptObject("test.Talker", "Talker", nullptr, nullptr, false, false, true, false);
    ASSERT_NE(nullptr, m_pTalker);
    // The global points at a member of this fixture, so TearDown has to clear it before the
    // fixture goes away.
    g_pScriptLineSink = &m_Sink;
    m_pRunner.reset(new Runner(VM(), m_H.Folder(), m_H.m_Traces));
  }
  // Takes things down roughly in reverse: first the runner, which was built on the interpreter and
  // the trace list, then the sink pointer, an open choice bubble and the dialogue manager, and
  // only then the display managers.
  void TearDown() override {
    m_pRunner.reset();
    g_pScriptLineSink = nullptr;
    // The handler may be missing, for instance when SetUp stopped early at a failed assertion, so
    // it is tested before use.
    if (EDialogChoiceControlHandler* p = App().m_pDialogChoiceControlHandler) p->ResetDialogBubble();
    App().GetDialogManager()->Shutdown();
    delete App().m_pSayLineDisplayManager;
    delete App().m_pScriptTextManager;
    delete App().m_pScriptSpriteManager;
    delete App().m_p2DLinesManager;
    // The harness m_H outlives this function, so the app's pointers are cleared to keep its own
    // shutdown from meeting deleted managers.
    App().m_pSayLineDisplayManager = nullptr;
    App().m_pScriptTextManager = nullptr;
    App().m_pScriptSpriteManager = nullptr;
    App().m_p2DLinesManager = nullptr;
    // m_Textures is declared after m_H and so is destroyed before it; without this line the app
    // would hold a pointer to a dead texture manager during the harness's destruction.
    App().m_pGameTextureManager = nullptr;
    App().DeleteFonts();
    if (m_bOwnConsole) SingletonTWConsole::ShutdownConsole();
  }

  HarnessApp& App() { return m_H.App(); }
  EScriptVM& VM() { return *App().GetScriptVM(); }
  void Write(const std::string& rel, const std::string& text) {
    const std::string path = m_H.Folder() + "/" + rel;
    // Makes each parent folder in turn, starting just behind the bench folder:
    // "scripts/test/Talker.lua" gives "scripts" and then "scripts/test". The result of mkdir is
    // ignored because a folder may be there already.
    for (size_t i = m_H.Folder().size() + 1; i < path.size(); ++i)
      if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be loaded straight after.
    std::ofstream(path, std::ios::binary) << text;
  }
  // Goes through the runner and gives back results, trace lines and console lines of this one
  // call. Run below only executes code, and its traces collect in m_H.m_Traces.
  Outcome Call(const std::string& call, nativetable::EWhere where = nativetable::kCHUNK) {
    return m_pRunner->Call(call, where);
  }
  bool Run(const std::string& code) { return m_H.Run(nullptr, code); }
  // Passes the value through Lua's tostring, so nil comes back as "nil" and the number 1 as "1".
  // The global gStr is the bridge between the script and the C++ side.
  std::string Str(const std::string& expr) {
    Run("gStr = tostring(" + expr + ")");
    lua_State* L = VM().GetGlobalState();
    lua_getglobal(L, "gStr");
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return s;
  }
  // Starts the call in the talker's state function; it runs at the next
  // script turn. Turns() runs that many turns.
  void Talk(const std::string& call) {
    // The result starts as the string 'none', so a call that gave nil can be told from one that
    // has not returned. The text is placed behind "return", so it has to be a single expression.
    Run("gTalkDone = nil gTalkR = 'none' gTalk = function() return " + call + " end");
  }
  void Turns(int n) {
    for (int i = 0; i < n; ++i) VM().RunAllScripts();
  }
  // The id value the expression gives, as its 32 bits.
  uint32_t Id(const std::string& expr) {
    // The value also stays behind in the global gId, and several tests copy it from there to pass
    // the very same handle back to a native.
    Run("gId = " + expr);
    lua_State* L = VM().GetGlobalState();
    lua_getglobal(L, "gId");
    // Handles travel as the bit pattern of a 32-bit float, so they are read with lua_toid. An
    // ordinary number conversion would turn the tiny value behind handle 1 into 0.
    const uint32_t u = (uint32_t)lua_toid(L, -1);
    lua_pop(L, 1);
    return u;
  }
  bool TalkDone() { return Str("gTalkDone") == "1"; }
  int Traces(const std::string& text) { return m_H.CountTraces(text); }
  // Looks at messages still queued for the player's script, so it has to be asked before the turn
  // that delivers them. rfind with position 0 is a prefix test.
  int Choices() {
    int n = 0;
    for (const std::string& m : m_H.Queued(m_H.PlayerScript())) n += m.rfind("DialogBubbleChosen(", 0) == 0;
    return n;
  }

  // Declared first and so destroyed last: the members below are used by, or were created inside,
  // this bench.
  ControlHarness m_H;
  EGameTextureManager m_Textures;
  RecordingSink m_Sink;
  EMeshEntity* m_pSpeakerEntity = nullptr;
  EScriptObject* m_pSpeaker = nullptr;
  EScriptObject* m_pTalker = nullptr;
  bool m_bOwnConsole = false;
  std::unique_ptr<Runner> m_pRunner;
};

namespace {
// One native per row: a call that works with its expected results, then a call with a wrong
// argument count and a piece of the trace it must leave. An empty result string means no value
// came back, which differs from "nil".
struct OverlayRow {
  const char* worked;
  const char* results;
  const char* wrong;  // null: the native takes any count
  const char* line;   // the trace of the wrong count
};
// The rows share one fixture and run from top to bottom, so their order counts. IsSaylineDone
// gives 0 because the first row left a line up, RemoveSayline clears it before IsLSOShowingDialog,
// and DialogChoiceBubble opens the bubble that the rows below it work on. Handle 1 prints as
// 1.4013e-45, the smallest positive 32-bit float, and handle 2 as twice that.
const OverlayRow kOverlayRows[] = {
    {"SayLine(gLSO.Speaker, 'Hello there')", "", "SayLine(gLSO.Speaker)", "ScriptVM: Wrong SayLine call: Usage"},
    {"PreloadSaylineHead('Raz.tga')", "", "PreloadSaylineHead()", "need 1"},
    {"SetSaylinePosition(10, 20)", "", "SetSaylinePosition(10)", "need 2"},
    {"ResetSaylinePosition()", "", "ResetSaylinePosition(1)", "need 0"},
    {"IsSaylineDone(gLSO.Speaker)", "0", "IsSaylineDone()", "ScriptVM: Wrong IsSaylineDone call"},
    {"SetMeshSayLineParams(0, 'Arial', 1, 2, 3, 4, 5, 6, 1, 1, 800)", "", "SetMeshSayLineParams(0, 'Arial')",
     "ScriptVM: Wrong SetMeshSayLineParams call"},
    {"RemoveSayline()", "", "RemoveSayline(1, 2)", "need 0-1"},
    {"IsLSOShowingDialog(gLSO.Speaker)", "0", "IsLSOShowingDialog()", "need 1"},
    {"SetPrintMessageParams(0, 'Arial', 1, 2, 3, 4, 5, 6, 1, 1, 950, 0, 0)", "",
     "SetPrintMessageParams(0, 'Arial', 1, 2, 3, 4, 5, 6, 1, 1, 950)", "ScriptVM: Wrong SetPrintMessageParams call"},
    {"DeletePrintMessages()", "", "DeletePrintMessages(1)", "ScriptVM: Wrong DeletePrintMessages call"},
    {"IsPrintMessageDone()", "1", "IsPrintMessageDone(1)", "ScriptVM: Wrong IsPrintMessageDone call"},
    {"PrintMessage('Hello', 0)", "", "PrintMessage()", "ScriptVM: Wrong PrintMessage call"},
    {"PrintNote('A note')", "", "PrintNote()", "need 1"},
    {"SetProximityHint('Press')", "", "SetProximityHint(1, 2, 3)", "need 0-2"},
    {"DialogChoiceAddOatmealTextures({})", "", "DialogChoiceAddOatmealTextures()", "need 1"},
    {"Text3DAttachToBone(1, gLSO.Speaker, 'Head')", "", "Text3DAttachToBone(1)", "need 3"},
    {"DisplayText3(nil, 1, 2, 3)", "0", "DisplayText3('t')", "need 4-18"},
    {"AdjustColor3(1, 255, 255, 255, 255)", "", "AdjustColor3(1)", "need 5"},
    {"AdjustPos3(1, 1, 2, 3)", "", "AdjustPos3(1)", "need 4"},
    {"AdjustScale3(1, 1, 2, 3)", "", "AdjustScale3(1)", "need 4"},
    {"RemoveText3(1)", "", "RemoveText3()", "need 1"},
    {"GetLocalizedText('plain')", "'plain'", "GetLocalizedText()", "need 1"},
    {"DrawStringWorldSpace(0, 0, -10, 'here')", "", "DrawStringWorldSpace(0, 0, 0)", "need 4-7"},
    {"DisplayText('t', 10, 20)", "0", "DisplayText('t', 10)", "need 3-19"},
    {"TextFadeOnHUD(0, 1)", "", "TextFadeOnHUD(0)", "need 2"},
    {"SetTextPriority(0, 1)", "", "SetTextPriority(0)", "need 2"},
    {"RemoveText(0)", "", "RemoveText()", "need 1"},
    {"AdjustTextLine(0, 5)", "", "AdjustTextLine()", "need 1-12"},
    {"Add2DLine(0, 0, 10, 10, 255, 255, 255, 0)", "0", "Add2DLine(0, 0, 10, 10)", "need 8-10"},
    {"Remove2DLine(0)", "", "Remove2DLine()", "need 1"},
    {"Draw2DLine(0, 0, 10, 10, 255, 255, 255)", "", "Draw2DLine(0, 0)", "need 7-9"},
    // Handles are id values: numbers whose 32 bits are the handle.
    {"AddSprite('pic.tga', 10, 20)", "1.4013e-45", "AddSprite('pic.tga')", "need 3-7"},
    {"AddSpriteHandle('pic.tga', 10, 20)", "2.8026e-45", "AddSpriteHandle('pic.tga')", "need 3-14"},
    {"SpriteAdjust(1, 5)", "", "SpriteAdjust()", "need 1-12"},
    {"SpriteColor(1, 255, 255, 255, 255)", "", "SpriteColor(1)", "need 5"},
    {"SpriteFadeOnHUD(1, 1)", "", "SpriteFadeOnHUD(1)", "need 2-3"},
    {"RemoveSprite(1)", "", "RemoveSprite()", "need 1"},
    {"DialogChoiceBubble({'a', 'b'}, 0)", "nil", "DialogChoiceBubble({})", "need 2-4"},
    {"DialogChoiceSetLineColor(1, 255, 0, 0)", "", "DialogChoiceSetLineColor(1)", "need 4"},
    {"SetDialogBubbleCurSelection(1)", "", "SetDialogBubbleCurSelection()", "need 1"},
    {"ExitDialogChoiceBubble()", "", nullptr, nullptr},
    {"SetDialogBubbleFont(1)", "", "SetDialogBubbleFont()", "need 1"},
    {"SetDialogBubbleFontColors(255, 255, 255)", "", "SetDialogBubbleFontColors(1)", "need 3-6"},
    {"SetDialogBubbleFontScale(1, 0.8)", "", "SetDialogBubbleFontScale(1)", "need 2"},
};
}  // namespace

TEST_F(UIOverlayNatives, EveryNativeHasItsWorkedCallAndWrongCount) {
  // The two sprite rows expect the handles 1 and 2, which needs a texture of this name; an unknown
  // picture gives handle 0.
  m_Textures.CreateEmptyTexture("pic.tga", 0);
  std::set<std::string> names;
  for (const OverlayRow& r : kOverlayRows) {
    SCOPED_TRACE(r.worked);
    names.insert(NameOf(r.worked));
    Outcome o = Call(r.worked);
    ASSERT_TRUE(o.bRan);
    EXPECT_EQ(r.results, o.Results());
    // The worked calls pass plain texts, which the localiser complains about, so the lines are
    // filtered here. A wrong count is checked against the raw list and must leave exactly one
    // line.
    EXPECT_TRUE(MeaningfulLines(o.lines).empty()) << ::testing::PrintToString(o.lines);
    EXPECT_TRUE(o.console.empty()) << ::testing::PrintToString(o.console);
    if (!r.wrong) continue;
    o = Call(r.wrong);
    EXPECT_EQ("", o.Results());
    ASSERT_EQ(1u, o.lines.size()) << ::testing::PrintToString(o.lines);
    EXPECT_NE(std::string::npos, o.lines[0].find(r.line)) << o.lines[0];
  }
  // Counts distinct names, so a second row for the same native does not raise it. A native added
  // to the table needs this number changed too.
  EXPECT_EQ(44u, names.size());
  std::vector<std::string> natives(names.begin(), names.end());
  EXPECT_TRUE(m_pRunner->Sweep(natives, "-2").empty());

  // The three that wait return at once from a message handler (no thread
  // to hold), with the host's refusal traced.
  Run("SetMeshSayLineParams(1, 'Arial', 1, 2, 3, 4, 5, 6, 1, 1, 800)");
  Run("SetPrintMessageParams(1, 'Arial', 1, 2, 3, 4, 5, 6, 1, 1, 950, 0, 0)");
  m_Sink.m_iChecksToFinish = 1000000;
  for (const char* call : {"SayLine(gLSO.Speaker, 'Wait for me')", "PrintMessage('Wait for me')",
                           "DialogChoiceBubble({'a', 'b'}, 1)"}) {
    SCOPED_TRACE(call);
    // Cleared for each call, so that the single refusal counted below belongs to this one.
    m_H.m_Traces.clear();
    const Outcome o = Call(call, nativetable::kHANDLER);
    ASSERT_TRUE(o.bRan);
    // Of the three only the choice bubble has a result to give, and without an answer that result
    // is nil; the other two return no value at all.
    EXPECT_EQ(std::string(NameOf(call)) == "DialogChoiceBubble" ? "nil" : "", o.Results());
    EXPECT_EQ(1, Traces("Yield not allowed without a thread"));
  }
}

// Each case lengthens the argument list by a group: 3 block, 4-6 bubble colour, 7 font, 8-11 text
// colour with alpha first, 12-14 shade, 15-16 scale, 17 time per word, 22-23 position. A group
// that is cut short leaves its stored or built-in value standing.
TEST_F(UIOverlayNatives, SayLineHandsTheDefaultsAndReadsOnlyTheGroupsItIsGiven) {
  // These become the fallbacks for font, text colour, shade and scale. The 999 does not reach
  // SayLine: cases without a time of their own expect 700.
  Run("SetMeshSayLineParams(0, 'Tahoma', 255, 0, 0, 0, 0, 255, 2, 3, 999)");
  // Red and blue are the text and shade colours set just above, while the half-transparent green
  // is the bubble colour a call gets when it names none.
  const EVec4 red(1, 0, 0, 1), blue(0, 0, 1, 1), green(0, 1, 0, 0.5f);
  // The expected values follow from dividing by 255. With 51, 0, 255, 0 the alpha is 51 / 255 =
  // 0.2 and the colour is pure green, giving (0, 1, 0, 0.2). A font name that is not known keeps
  // Tahoma, font 3, and a position of 0, 0 keeps (32, 325).
  struct Case {
    const char* args;  // after the speaker and the text
    int font;
    EVec4 colour, shade, bubble;
    EVec2 scale, position;
    float msPerWord;
  } const cases[] = {
      {"", 3, red, blue, green, EVec2(2, 3), EVec2(32, 325), 700},
      {", 0, 255, 255", 3, red, blue, green, EVec2(2, 3), EVec2(32, 325), 700},  // 3-5: block only
      {", 0, 0, 0, 255", 3, red, blue, EVec4(0, 0, 1, 1), EVec2(2, 3), EVec2(32, 325), 700},
      {", 0, 0, 0, 255, 'zOl'", 4, red, blue, EVec4(0, 0, 1, 1), EVec2(2, 3), EVec2(32, 325), 700},
      {", 0, 0, 0, 255, 'other'", 3, red, blue, EVec4(0, 0, 1, 1), EVec2(2, 3), EVec2(32, 325), 700},
      {", 0, 0, 0, 255, 'arial', 51, 0, 255, 0", 2, EVec4(0, 1, 0, 0.2f), blue, EVec4(0, 0, 1, 1), EVec2(2, 3),
       EVec2(32, 325), 700},
      // 13 arguments leave the shade; 14 set it with the text's alpha.
      {", 0, 0, 0, 255, 'x', 51, 0, 255, 0, 255, 255", 3, EVec4(0, 1, 0, 0.2f), blue, EVec4(0, 0, 1, 1),
       EVec2(2, 3), EVec2(32, 325), 700},
      {", 0, 0, 0, 255, 'x', 51, 0, 255, 0, 255, 255, 0", 3, EVec4(0, 1, 0, 0.2f), EVec4(1, 1, 0, 0.2f),
       EVec4(0, 0, 1, 1), EVec2(2, 3), EVec2(32, 325), 700},
      // Above 255 is 1; below 0 passes.
      {", 0, 510, -255, 0", 3, red, blue, EVec4(1, -1, 0, 1), EVec2(2, 3), EVec2(32, 325), 700},
      {", 0, 0, 0, 255, 'x', 255, 255, 255, 255, 0, 0, 0, 4, 5, 100", 3, EVec4(1, 1, 1, 1), EVec4(0, 0, 0, 1),
       EVec4(0, 0, 1, 1), EVec2(4, 5), EVec2(32, 325), 100},
      {", 0, 0, 0, 255, 'x', 255, 255, 255, 255, 0, 0, 0, 1, 1, 100, 0, 0, 0, 0, 0, 0", 3, EVec4(1, 1, 1, 1),
       EVec4(0, 0, 0, 1), EVec4(0, 0, 1, 1), EVec2(1, 1), EVec2(32, 325), 100},
      {", 0, 0, 0, 255, 'x', 255, 255, 255, 255, 0, 0, 0, 1, 1, 100, 0, 0, 0, 0, 70, 80", 3, EVec4(1, 1, 1, 1),
       EVec4(0, 0, 0, 1), EVec4(0, 0, 1, 1), EVec2(1, 1), EVec2(70, 80), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    m_Sink.m_Said.clear();
    m_H.m_Traces.clear();
    ASSERT_TRUE(Run(std::string("SayLine(gLSO.Speaker, 'Hi there'") + c.args + ")"));
    // An assertion and not an expectation, because the next line indexes the first record.
    ASSERT_EQ(1u, m_Sink.m_Said.size()) << ::testing::PrintToString(m_H.m_Traces);
    const Said& s = m_Sink.m_Said[0];
    EXPECT_EQ("Hi there", s.text);
    EXPECT_EQ(m_pSpeaker, s.speaker);
    EXPECT_EQ(c.font, s.font);
    EXPECT_TRUE(Same(c.colour, s.colour));
    EXPECT_TRUE(Same(c.shade, s.shade));
    EXPECT_TRUE(Same(c.bubble, s.bubble));
    EXPECT_EQ(c.scale.x, s.scale.x);
    EXPECT_EQ(c.scale.y, s.scale.y);
    EXPECT_EQ(c.position.x, s.position.x);
    EXPECT_EQ(c.position.y, s.position.y);
    EXPECT_EQ(c.msPerWord, s.msPerWord);
    // Argument 18 is what makes a line chatter, and it is absent or 0 in each case here.
    EXPECT_FALSE(s.chatter);
    EXPECT_TRUE(MeaningfulLines(m_H.m_Traces).empty()) << ::testing::PrintToString(m_H.m_Traces);
  }
}

// Separates three ways of showing nothing: silently for an empty text or a sleeping speaker, with
// a console usage message for an argument of the wrong type, and with a trace for a table that is
// no script object.
TEST_F(UIOverlayNatives, SayLineRefusesQuietlyOrWithItsMessages) {
  // An object with a script object but no mesh entity counts as awake.
  EScriptObject* pBare = VM().CreateScriptObject("HarnessLogger", "Bare", nullptr, nullptr, false, true, false, false);
  ASSERT_NE(nullptr, pBare);
  // A number as text is accepted like a string, while a table as text is not. The console column
  // holds only the start of the expected message, so a shorter piece also fits.
  struct Case {
    const char* call;
    bool shows;
    const char* console;  // null: none
    const char* trace;    // null: none
  } const cases[] = {
      {"SayLine(gLSO.Speaker, '')", false, nullptr, nullptr},
      {"SayLine(gLSO.Bare, 'Hi')", true, nullptr, nullptr},
      {"SayLine(gLSO.Speaker, 12)", true, nullptr, nullptr},
      {"SayLine(nil, 'Hi')", false,
       "ScriptVM: SayLine ERROR: nil entity passed Usage: SayLine(obj, \"Text to say\",0 / 1);", nullptr},
      {"SayLine('Speaker', 'Hi')", false, "ScriptVM: SayLine ERROR: nil entity passed", nullptr},
      {"SayLine(gLSO.Speaker, {})", false,
       "ScriptVM: SayLine ERROR: arg2 must be a string. Usage: SayLine(obj, \"Text to say\",0 / 1);", nullptr},
      {"SayLine({}, 'Hi')", false, nullptr, "Sayline Error: Script object is NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    m_Sink.m_Said.clear();
    const Outcome o = Call(c.call);
    EXPECT_EQ(c.shows ? 1u : 0u, m_Sink.m_Said.size());
    if (c.console) {
      ASSERT_EQ(1u, o.console.size());
      // Position 0 means the message must begin with the expected text, not merely contain it.
      EXPECT_EQ(0u, o.console[0].find(c.console)) << o.console[0];
    } else {
      EXPECT_TRUE(o.console.empty()) << ::testing::PrintToString(o.console);
    }
    const std::vector<std::string> lines = MeaningfulLines(o.lines);
    EXPECT_EQ(c.trace ? 1u : 0u, lines.size()) << ::testing::PrintToString(o.lines);
    if (c.trace && !lines.empty()) {
      EXPECT_NE(std::string::npos, lines[0].find(c.trace));
    }
  }

  // A speaker whose domain sleeps shows nothing and says nothing.
  m_pSpeakerEntity->SetDomainIsSleeping(true);
  m_Sink.m_Said.clear();
  const Outcome o = Call("SayLine(gLSO.Speaker, 'Hi')");
  EXPECT_TRUE(m_Sink.m_Said.empty());
  EXPECT_TRUE(MeaningfulLines(o.lines).empty());
  m_pSpeakerEntity->SetDomainIsSleeping(false);
  VM().RemoveScript(pBare, false);
}

TEST_F(UIOverlayNatives, ChatterGivesWayToLinesAndToHigherPriorityChatter) {
  // Chat(obj, text, priority [, skip distance]): a chatter line.
  Run("function Chat(o, t, p, skip)\n"
      "  SayLine(o, t, 0, 0, 255, 0, 'x', 255, 255, 255, 255, 0, 0, 0, 1, 1, 700, 1, 0, skip or 1, p)\n"
      "end");
  ESayLineDisplayManager* pSay = App().m_pSayLineDisplayManager;
  // The steps build on one another, since each meets the line the previous ones left on display:
  // 'two' meets 'one', 'three' replaces it, the plain line replaces 'three', and 'four' fails
  // against the plain line.
  struct Step {
    const char* call;
    bool shown;
    int priority;  // of the line shown
  } const steps[] = {
      {"Chat(gLSO.Speaker, 'one', 1)", true, 1},
      {"Chat(gLSO.Speaker, 'two', 0)", false, 0},  // lower priority chatter is dropped
      {"Chat(gLSO.Speaker, 'three', 1)", true, 1},  // same priority replaces
      {"SayLine(gLSO.Speaker, 'plain')", true, 0},
      {"Chat(gLSO.Speaker, 'four', 1)", false, 0},  // never over a plain line
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.call);
    m_Sink.m_Said.clear();
    ASSERT_TRUE(Run(s.call));
    ASSERT_EQ(s.shown ? 1u : 0u, m_Sink.m_Said.size());
    if (s.shown) {
      EXPECT_EQ(s.priority, m_Sink.m_Said[0].priority);
      // This shortcut holds because the chatter lines that get shown here have priority 1 and the
      // plain line has 0. A shown chatter step with priority 0 would need a column of its own.
      EXPECT_EQ(s.priority == 1, m_Sink.m_Said[0].chatter);
    }
  }
  // Empties the display, since the plain line still up would refuse the chatter of the distance
  // cases whatever the distance.
  pSay->DeleteAllDialog(true);

  // Beyond "iMaxChatter" of the speaker the line is dropped, unless the
  // call skips the distance check.
  m_H.Player()->GetPhysics()->SetPosition(EVec3(0, 0, 0));
  // The speaker stands 300 units from the player, which is beyond a limit of 200 and within one of
  // 400, the two values tried below.
  m_pSpeakerEntity->GetPhysics()->SetPosition(EVec3(300, 0, 0));
  m_H.Run(m_pSpeaker, "self.iMaxChatter = 200");
  m_Sink.m_Said.clear();
  // The last argument 0 asks for the distance check. Lua counts 0 as true, so "skip or 1" in Chat
  // passes the 0 on and falls back to 1 only when the argument is left out.
  Run("Chat(gLSO.Speaker, 'far', 0, 0)");
  EXPECT_TRUE(m_Sink.m_Said.empty());
  Run("Chat(gLSO.Speaker, 'far', 0, 1)");
  EXPECT_EQ(1u, m_Sink.m_Said.size());
  pSay->DeleteAllDialog(true);
  m_H.Run(m_pSpeaker, "self.iMaxChatter = 400");
  m_Sink.m_Said.clear();
  Run("Chat(gLSO.Speaker, 'near', 0, 0)");
  EXPECT_EQ(1u, m_Sink.m_Said.size());
}

// Runs calls on the talker's thread, where waiting is possible, and tells a held thread from a
// finished one by gTalkDone after each script turn.
TEST_F(UIOverlayNatives, BlockingLinesHoldTheirThreadUntilTheLineIsDone) {
  // A blocking say-line in a state function resumes once the line is done.
  m_Sink.m_iChecksToFinish = 3;
  Talk("SayLine(gLSO.Speaker, 'Wait for it', 1)");
  Turns(1);
  ASSERT_EQ(1u, m_Sink.m_Said.size());
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(TalkDone()) << i;
    Turns(1);
  }
  EXPECT_FALSE(TalkDone());
  Turns(1);
  EXPECT_TRUE(TalkDone());

  // PrintMessage(t, 1) keeps the print parameters' block (off), and 0 never
  // blocks even with it on.
  m_Sink.m_iChecksToFinish = 1000000;
  Talk("PrintMessage('Go on', 1)");
  Turns(1);
  EXPECT_TRUE(TalkDone());
  Run("SetPrintMessageParams(1, 'Arial', 1, 2, 3, 4, 5, 6, 1, 1, 950, 0, 0)");
  Talk("PrintMessage('Go on', 0)");
  Turns(1);
  EXPECT_TRUE(TalkDone());
  Talk("PrintMessage('Hold on')");
  Turns(3);
  EXPECT_FALSE(TalkDone());
  // Lowering the limit finishes the open message: its check count is already above 0, so the next
  // check answers done.
  m_Sink.m_iChecksToFinish = 0;
  Turns(1);
  EXPECT_TRUE(TalkDone());

  // With the subtitles off the display shows nothing and the real dialogue
  // manager counts the line done at the first check.
  g_pScriptLineSink = nullptr;
  App().m_pSayLineDisplayManager->DeleteAllDialog(true);
  App().m_DebugHooks.Subtitles = false;
  Talk("SayLine(gLSO.Speaker, 'Nobody hears', 1)");
  Turns(1);
  EXPECT_TRUE(TalkDone());
  EXPECT_FALSE(App().m_pSayLineDisplayManager->IsActive());
}

TEST_F(UIOverlayNatives, TheParameterSettersAndPrintMessageValues) {
  // References to the manager's live parameters, so each expectation sees what the setter before
  // it did without fetching them again.
  SPrintMessParam& print = *App().GetDialogManager()->GetPrintMessParams();
  SPrintMessParam& say = *App().GetDialogManager()->GetPrintMeshMessParams();
  // A wrong count or a font that is no string changes nothing.
  print.m_vPosition = EVec2(5, 6);
  Outcome o = Call("SetPrintMessageParams(1, 'Arial', 1, 2, 3, 4, 5, 6, 1, 1, 950)");
  EXPECT_FALSE(print.m_bBlock);
  o = Call("SetPrintMessageParams(1, 3, 1, 2, 3, 4, 5, 6, 1, 1, 950, 0, 0)");
  EXPECT_FALSE(print.m_bBlock);
  ASSERT_EQ(1u, o.console.size());
  EXPECT_EQ("ScriptVM: PrintMessage ERROR: arg2 must be a string. Usage: SetPrintMessageParams(self,\"Tahoma\",0 / 1);",
            o.console[0]);
  o = Call("SetMeshSayLineParams(1, nil, 1, 2, 3, 4, 5, 6, 1, 1, 950)");
  EXPECT_FALSE(say.m_bBlock);
  ASSERT_EQ(1u, o.console.size());

  // Thirteen arguments: block, font, three text channels, three shade channels, scale, time per
  // word and position. The colours have no alpha argument and get alpha 1.
  Call("SetPrintMessageParams(1, 'zol', 255, 0, 0, 0, 255, 0, 2, 3, 500, 0, 0)");
  EXPECT_TRUE(print.m_bBlock);
  EXPECT_EQ(1, print.m_iFontId);  // "Zol" is the main font for the setters
  EXPECT_TRUE(Same(EVec4(1, 0, 0, 1), print.m_vColor));
  EXPECT_TRUE(Same(EVec4(0, 1, 0, 1), print.m_vShadeColor));
  EXPECT_EQ(2.0f, print.m_vScale.x);
  EXPECT_EQ(3.0f, print.m_vScale.y);
  EXPECT_EQ(500.0f, print.m_fTimePerWord);
  EXPECT_EQ(0.0f, print.m_vPosition.x);
  Call("SetMeshSayLineParams(0, 'TAHOMA', 0, 0, 255, 0, 0, 0, 1, 1, 800)");
  // Font names are matched without regard to case, here as well as for 'zol' above.
  EXPECT_EQ(3, say.m_iFontId);

  // PrintMessage takes the parameters and what the call gives; its bubble
  // colour is the text colour. Numbers show as text.
  print.m_bBlock = false;
  // The arguments are text, block, time per word, font, three text channels, three shade channels
  // and scale. Nil keeps the stored value for that one place: 0, 255, nil over stored red (1, 0,
  // 0) gives (0, 1, 0), the blue channel staying 0.
  const struct {
    const char* call;
    int font;
    EVec4 colour, shade;
    EVec2 scale;
    float ms;
  } cases[] = {
      {"PrintMessage(42)", 1, EVec4(1, 0, 0, 1), EVec4(0, 1, 0, 1), EVec2(2, 3), 500},
      {"PrintMessage('t', 1, 90, 'arial')", 2, EVec4(1, 0, 0, 1), EVec4(0, 1, 0, 1), EVec2(2, 3), 90},
      {"PrintMessage('t', 1, nil, 'zol', 0, 255, nil)", 1, EVec4(0, 1, 0, 1), EVec4(0, 1, 0, 1), EVec2(2, 3), 500},
      {"PrintMessage('t', 1, nil, nil, nil, nil, nil, 255, 0, 255, 7, 8)", 1, EVec4(1, 0, 0, 1), EVec4(1, 0, 1, 1),
       EVec2(7, 8), 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    m_Sink.m_Said.clear();
    Call(c.call);
    ASSERT_EQ(1u, m_Sink.m_Said.size());
    const Said& s = m_Sink.m_Said[0];
    // "PrintMessage(" is 13 characters long, so index 13 is the first character of the argument: a
    // 4 for the number 42 and a quote for the others.
    EXPECT_EQ(c.call[13] == '4' ? "42" : "t", s.text);
    EXPECT_EQ(nullptr, s.speaker);
    EXPECT_EQ(c.font, s.font);
    EXPECT_TRUE(Same(c.colour, s.colour));
    EXPECT_TRUE(Same(c.colour, s.bubble));
    EXPECT_TRUE(Same(c.shade, s.shade));
    EXPECT_EQ(c.scale.x, s.scale.x);
    EXPECT_EQ(c.scale.y, s.scale.y);
    EXPECT_EQ(c.ms, s.msPerWord);
    EXPECT_EQ(0.0f, s.position.x);
  }
}

TEST_F(UIOverlayNatives, LinesNotesAndPicturesOfTheDialogueDisplay) {
  // IsLSOShowingDialog: 1 for the speaker of the bubble; nothing for a name
  // that finds no object.
  Run("SayLine(gLSO.Speaker, 'Hi')");
  EXPECT_EQ("1", Call("IsLSOShowingDialog(gLSO.Speaker)").Results());
  EXPECT_EQ("0", Call("IsLSOShowingDialog(gLSO.Ruzi)").Results());
  EXPECT_EQ("", Call("IsLSOShowingDialog('NoSuchThing')").Results());
  // The recording sink would call the line done at its first check here, so the 0 shows that the
  // answer follows the line on display.
  EXPECT_EQ("0", Call("IsSaylineDone(gLSO.Speaker)").Results());
  EXPECT_EQ("0", Call("IsSaylineDone(nil)").Results());

  // RemoveSayline(0) keeps chatter; the default removes it.
  Call("RemoveSayline()");
  // The 1 in place 18 makes this a chatter line and the 1 in place 20 skips the distance check, so
  // it shows wherever the player stands.
  Run("SayLine(gLSO.Speaker, 'chat', 0, 0, 255, 0, 'x', 255, 255, 255, 255, 0, 0, 0, 1, 1, 700, 1, 0, 1, 0)");
  ASSERT_TRUE(App().m_pSayLineDisplayManager->IsCurrentDialogChatter());
  Call("RemoveSayline(0)");
  EXPECT_TRUE(App().m_pSayLineDisplayManager->IsActive());
  Call("RemoveSayline()");
  EXPECT_FALSE(App().m_pSayLineDisplayManager->IsActive());
  EXPECT_EQ("1", Call("IsSaylineDone(gLSO.Speaker)").Results());

  // Printed messages and their removal.
  Call("PrintMessage('Queued', 0)");
  EXPECT_EQ("0", Call("IsPrintMessageDone()").Results());
  Call("DeletePrintMessages()");
  EXPECT_EQ("1", Call("IsPrintMessageDone()").Results());

  // The position setters.
  Call("SetSaylinePosition(nil, 40)");
  EXPECT_EQ(32.0f, App().m_pSayLineDisplayManager->m_vPosition.x);
  EXPECT_EQ(40.0f, App().m_pSayLineDisplayManager->m_vPosition.y);

  // The choice bubble's pictures: keys 0..n, nil and tables skipped; an
  // empty table empties the list; a non-table is refused.
  EDialogChoiceControlHandler* pChoice = App().m_pDialogChoiceControlHandler;
  // The keys are 0 'a.tga', 1 'b.tga', 2 a table and 3 'c.tga'. Three pictures remain, so the
  // skipped entry does not end the walk through the list.
  Call("DialogChoiceAddOatmealTextures({[0] = 'a.tga'; 'b.tga', {}, 'c.tga'})");
  EXPECT_EQ(3, pChoice->GetNumScreenshots());
  Outcome o = Call("DialogChoiceAddOatmealTextures('a.tga')");
  EXPECT_EQ("nil", o.Results());
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_NE(std::string::npos,
            o.lines[0].find("ScriptVM: DialogChoiceAddOatmealTextures Error: DialogChoiceAddOatmealTextures arg is "
                            "not a table"));
  EXPECT_EQ(3, pChoice->GetNumScreenshots());
  Call("DialogChoiceAddOatmealTextures({})");
  EXPECT_EQ(0, pChoice->GetNumScreenshots());
}

// Follows the handles through the text natives: 2D lines are numbered from 0 up to 19, and a
// script has to give back the exact value it got, since the bits of that value are the index.
TEST_F(UIOverlayNatives, ScriptTextLines) {
  EScriptTextManager& text = *App().m_pScriptTextManager;
  // The defaults: white, unshaded, font 1, high priority, wrapped at 400.
  ASSERT_EQ("0", Call("DisplayText('t', 10, 20)").Results());
  const EScriptTextLine2D* p = text.GetLine2(0);
  ASSERT_NE(nullptr, p);
  EXPECT_STREQ("t", p->m_szText);
  EXPECT_EQ(10.0f, p->m_vPosition.x);
  EXPECT_EQ(20.0f, p->m_vPosition.y);
  EXPECT_EQ(1, p->m_iFont);
  EXPECT_TRUE(Same(EVec4(1, 1, 1, 1), p->m_vFontColor));
  EXPECT_TRUE(Same(EVec4(0, 0, 0, 1), p->m_vFontShadeColor));
  EXPECT_EQ(2u, p->m_uLayer);
  EXPECT_EQ(400.0f, p->m_fWrapWidth);
  EXPECT_EQ(0.0f, p->m_fFadeInMS);
  EXPECT_EQ(0u, p->m_uTextFlags);
  EXPECT_FALSE(p->m_bTextBox);

  // Given values; 16 = 0 is priority 1; 19 = 1 centres.
  ASSERT_EQ("1.4013e-45", Call("DisplayText('u', 1, 2, 2, 3, 4, 0.5, 1.5, 255, 0, 0, 0, 255, 0, 1, 0, 1, 300, 1)").Results());
  p = text.GetLine2(1);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(4, p->m_iFont);
  EXPECT_EQ(500.0f, p->m_fFadeInMS);
  EXPECT_EQ(1500.0f, p->m_fFadeOutMS);
  EXPECT_TRUE(Same(EVec4(1, 0, 0, 1), p->m_vFontColor));
  EXPECT_TRUE(Same(EVec4(0, 1, 0, 1), p->m_vFontShadeColor));
  EXPECT_EQ(1u, p->m_uLayer);
  EXPECT_TRUE(p->m_bTextBox);
  EXPECT_EQ(300.0f, p->m_fWrapWidth);
  EXPECT_EQ(8u, p->m_uTextFlags);

  // AdjustTextLine: -5 and nil keep; the alpha stays.
  Call("AdjustTextLine(0, -5, 40, nil, nil, 0, 128)");
  p = text.GetLine2(0);
  EXPECT_EQ(10.0f, p->m_vPosition.x);
  EXPECT_EQ(40.0f, p->m_vPosition.y);
  EXPECT_TRUE(Same(EVec4(0, 128.0f / 255.0f, 1, 1), p->m_vFontColor));
  Call("AdjustTextLine(0, nil, nil, nil, nil, nil, nil, nil, nil, nil, nil, 'new')");
  EXPECT_STREQ("new", p->m_szText);
  // The priority is cut to a whole number and not rounded, so 7.9 is stored as layer 7.
  Call("SetTextPriority(0, 7.9)");
  EXPECT_EQ(7u, p->m_uLayer);
  Call("TextFadeOnHUD(0, 0)");
  EXPECT_FALSE(p->m_bFadeWithHUD);

  // The 21st live line gives -1; RemoveText(-1) does nothing.
  for (int i = 2; i < 20; ++i) EXPECT_EQ(i, (int)Id("DisplayText('x', 0, 0)"));
  Run("gNineteen = gId");
  Run("gLast = DisplayText('x', 0, 0)");
  // The refusal is -1 as an integer, all 32 bits set. Read as a float that pattern is no number,
  // so the bits are compared and not the printed value.
  EXPECT_EQ(0xFFFFFFFFu, Id("gLast"));
  Run("RemoveText(gLast)");
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(text.GetLine2(i)->m_bFadingOut) << i;
  Run("RemoveText(gNineteen)");
  EXPECT_TRUE(text.GetLine2(19)->m_bFadingOut) << "the handle the script was given";
  Run("RemoveText(3)");
  EXPECT_FALSE(text.GetLine2(3)->m_bFadingOut) << "a plain number is no handle";

  // 3D lines: nil text gives 0; the defaults; the adjusters.
  EXPECT_EQ("0", Call("DisplayText3(nil, 1, 2, 3)").Results());
  // The arguments are text, position, rotation, scale in x and y, font, text colour and shade
  // colour, with the last one turning the text to the camera. Depth scale is not among them and
  // stays 1.
  Run("g3 = DisplayText3('three', 1, 2, 3, 10, 20, 30, 2, 3, 2, 0, 255, 0, 255, 0, 0, 0, 1)");
  lua_State* L = VM().GetGlobalState();
  lua_getglobal(L, "g3");
  const int id3 = (int)(uint32_t)lua_toid(L, -1);
  lua_pop(L, 1);
  EScriptTextLine3D* q = text.GetLine3(id3);
  ASSERT_NE(nullptr, q);
  EXPECT_STREQ("three", q->m_szText);
  EXPECT_EQ(2.0f, q->m_vPosition.y);
  EXPECT_EQ(20.0f, q->m_eRotation.y);
  EXPECT_EQ(3.0f, q->m_vScale.y);
  EXPECT_EQ(1.0f, q->m_vScale.z);
  EXPECT_EQ(2, q->m_iFont);
  EXPECT_TRUE(Same(EVec4(0, 1, 0, 1), q->m_vFontColor));
  EXPECT_TRUE(Same(EVec4(1, 0, 0, 1), q->m_vFontShadeColor));
  EXPECT_TRUE(q->m_bFaceCamera);
  Run("AdjustColor3(g3, 0, 0, 255, 0) AdjustPos3(g3, 7, 8, 9) AdjustScale3(g3, 4, 5, 6)");
  EXPECT_TRUE(Same(EVec4(0, 0, 1, 0), q->m_vFontColor));
  EXPECT_EQ(9.0f, q->m_vPosition.z);
  EXPECT_EQ(6.0f, q->m_vScale.z);
  Run("Text3DAttachToBone(g3, gLSO.Speaker, 'Head')");
  EXPECT_EQ(m_pSpeakerEntity, q->m_pAttachEntity);
  EXPECT_STREQ("Head", q->m_szBoneName);
  Run("RemoveText3(g3)");
  // A removed 3D line is gone at once, unlike the 2D line above that was still there and fading
  // out. The pointer q must not be used from here on.
  EXPECT_EQ(nullptr, text.GetLine3(id3));
}

TEST_F(UIOverlayNatives, TwoDLinesAndSprites) {
  // 100 lines fill the ring; the next is refused with the trace.
  for (int i = 0; i < 100; ++i)
  {
    // The arguments are the two end points, the colour, the fade time in seconds, the width and
    // the layer. 0.5 seconds is stored as 500 milliseconds.
    ASSERT_EQ((uint32_t)i, Id("Add2DLine(0, 0, 10, 10, 255, 0, 0, 0.5, 2, 7)")) << i;
    if (i == 5) Run("gLineFive = gId");
  }
  const E2DLine* pLine = App().m_p2DLinesManager->GetLine(0);
  ASSERT_NE(nullptr, pLine);
  EXPECT_EQ(500.0f, pLine->m_fFadeTimeMS);
  EXPECT_EQ(2.0f, pLine->m_fWidth);
  EXPECT_EQ(7u, pLine->m_uLayer);
  EXPECT_TRUE(Same(EVec4(1, 0, 0, 1), pLine->m_vColor));
  m_H.m_Traces.clear();
  // Like a refused text line, a refused 2D line gives the value with all bits set; 0 could not
  // serve, as it is the handle of the first line.
  EXPECT_EQ(0xFFFFFFFFu, Id("Add2DLine(0, 0, 10, 10, 255, 0, 0, 0)"));
  EXPECT_EQ(1, Traces("2D lines are over the allocated amount"));
  Run("Remove2DLine(gLineFive)");
  EXPECT_TRUE(App().m_p2DLinesManager->GetLine(5)->m_bFadingOut);

  // Sprites: alpha rules and the fade-out of a sprite removed while it
  // fades in.
  m_Textures.CreateEmptyTexture("pic.tga", 0);
  EScriptSpriteManager& sprites = *App().m_pScriptSpriteManager;
  // Sprite handles start at 1, which leaves 0 free to report a picture that was not found, as the
  // last line of this test shows.
  ASSERT_EQ(1u, Id("AddSpriteHandle('pic.tga', 0, 0, 2)"));
  Run("gS1 = gId");
  EXPECT_EQ(1.0f, sprites.GetSprite(1)->m_vColor.w);
  EXPECT_EQ(-1.0f, sprites.GetSprite(1)->m_fFadeTime);
  // An alpha above 1 counts as 0 to 255 and is divided, while values up to 1 are taken as they
  // are. So 128 gives about 0.502, 0.5 stays 0.5, and the 1 further down is fully opaque and not 1
  // / 255.
  Run("SpriteAdjust(gS1, nil, nil, 128)");
  EXPECT_FLOAT_EQ(128.0f / 255.0f, sprites.GetSprite(1)->m_vColor.w);
  // After the handle come x, y, alpha, scale, rotation, fill and the colour channels; nil keeps a
  // value. Green 510 would be 2 after the division and is held at 1.
  Run("SpriteAdjust(gS1, 7, nil, 0.5, 2, nil, 45, 0.5, nil, 0, 510)");
  SScriptSprite* s = sprites.GetSprite(1);
  EXPECT_EQ(0.5f, s->m_vColor.w);
  EXPECT_EQ(7.0f, s->m_vPosition.x);
  EXPECT_EQ(2.0f, s->m_vScale.x);
  EXPECT_EQ(45.0f, s->m_fRotation);
  EXPECT_EQ(0.5f, s->m_vFill.x);
  EXPECT_EQ(0.0f, s->m_vColor.x);
  EXPECT_EQ(1.0f, s->m_vColor.y);
  Run("SpriteColor(gS1, 255, 0, 0, 0)");
  EXPECT_EQ(0.0f, s->m_vColor.w);
  // Fades advance with the simulation time of each render request, so a fixed step of 0.1 seconds
  // makes the alphas below predictable.
  App().m_fSimDeltaTime = 0.1f;
  sprites.RequestRenderAll();
  ASSERT_NE(nullptr, sprites.GetSprite(1)) << "a sprite without fades is hidden at alpha 0, not deleted";
  Run("SpriteAdjust(gS1, nil, nil, 1)");
  EXPECT_EQ(1.0f, sprites.GetSprite(1)->m_vColor.w);

  // The fourth argument is a fade-in of one second. Three render requests of 0.1 seconds each
  // bring the alpha to 0.3.
  ASSERT_EQ(2u, Id("AddSprite('pic.tga', 10, 20, 1)"));
  Run("gS2 = gId");
  sprites.RequestRenderAll();
  sprites.RequestRenderAll();
  sprites.RequestRenderAll();
  EXPECT_NEAR(0.3f, sprites.GetSprite(2)->m_vColor.w, 1e-5f);
  Run("RemoveSprite(gS2)");
  sprites.RequestRenderAll();
  // One step of 0.1 down from 0.3. Had the fade-out started at full alpha, this would read 0.9.
  EXPECT_NEAR(0.2f, sprites.GetSprite(2)->m_vColor.w, 1e-5f) << "fades out from the alpha it had";
  Run("SpriteFadeOnHUD(gS2, 0, 2)");
  EXPECT_FALSE(sprites.GetSprite(2)->m_bFadeWithHUD);
  EXPECT_EQ(2, sprites.GetSprite(2)->m_iHUDFadeMode);
  EXPECT_EQ(0u, Id("AddSprite('missing.tga', 10, 20)"));
}

// Covers the two ways a choice reaches a script, as the result of a call that waits or as a
// DialogBubbleChosen message, and the ways a waiting call ends without a confirmed line.
TEST_F(UIOverlayNatives, DialogueChoiceBubble) {
  EDialogChoiceControlHandler* pChoice = App().m_pDialogChoiceControlHandler;
  // A waiting call in a state function gives the confirmed line's number.
  Talk("DialogChoiceBubble({'a', 'b', 'c'}, 1)");
  Turns(1);
  ASSERT_TRUE(pChoice->IsShowing());
  EXPECT_EQ(3, pChoice->GetNumOptions());
  Turns(2);
  EXPECT_FALSE(TalkDone());
  pChoice->SetCurrentSelection(2);
  pChoice->DialogSelected(1);
  // The choice is confirmed first and the bubble closed after it; the talker picks up the answer
  // only when its thread runs in the next turn.
  pChoice->ResetDialogBubble();
  Turns(1);
  EXPECT_TRUE(TalkDone());
  EXPECT_EQ("2", Str("gTalkR"));
  EXPECT_EQ(0, Choices()) << "wait 1 answers only through the call";

  // Wait 0: nil at once, the choice arrives later as a message.
  Outcome o = Call("DialogChoiceBubble({[0] = 'zero'; 'one', {}, 7}, 0)");
  EXPECT_EQ("nil", o.Results());
  ASSERT_EQ(3, pChoice->GetNumOptions());
  EXPECT_EQ("zero", std::string(*pChoice->GetOption(0).m_aLines[0]));
  EXPECT_EQ("7", std::string(*pChoice->GetOption(2).m_aLines[0]));
  pChoice->SetCurrentSelection(2);
  m_H.Listen(m_H.PlayerScript(), "DialogBubbleChosen");
  // Empties the log, so that the comparison after the turn sees just the entry made by this
  // choice.
  m_H.TakeLog();
  pChoice->DialogSelected(1);
  // The message is only queued at this point, which is when Choices can count it; the turn below
  // delivers it to the script.
  EXPECT_EQ(1, Choices());
  m_H.Turn();
  EXPECT_EQ(std::vector<std::string>{"DialogBubbleChosen(1) from nil"}, m_H.TakeLog());
  pChoice->ResetDialogBubble();

  // Not a table: traced, nothing opens.
  o = Call("DialogChoiceBubble('x', 1)");
  EXPECT_EQ("nil", o.Results());
  EXPECT_FALSE(pChoice->IsShowing());
  ASSERT_EQ(1u, o.lines.size());
  EXPECT_NE(std::string::npos, o.lines[0].find("ScriptVM: DialogChoiceBubble Error: DialogChoice arg is not a table"));
  // A last argument that is no number opens nothing either.
  EXPECT_EQ("nil", Call("DialogChoiceBubble({'a'}, 1, 0, 'x')").Results());
  EXPECT_FALSE(pChoice->IsShowing());

  // ExitDialogChoiceBubble makes a waiting call give the line count.
  Talk("DialogChoiceBubble({'a', 'b', 'c', 'd'}, 2)");
  Turns(2);
  EXPECT_FALSE(TalkDone());
  // The open bubble has four lines, so 5 is out of range and is traced, and the waiting call is
  // not disturbed.
  Call("SetDialogBubbleCurSelection(5)");
  EXPECT_EQ(1, Traces("SetDialogBubbleCurSelection ERROR: 5 is greater than the maximum selection"));
  Call("DialogChoiceSetLineColor(0, 255, 0, 0)");
  EXPECT_TRUE(pChoice->GetOption(0).m_bOwnColor);
  Call("DialogChoiceSetLineColor(9, 255, 0, 0)");
  // This native takes any number of arguments, so the two extra ones are accepted without a trace.
  Call("ExitDialogChoiceBubble(1, 2)");
  Turns(1);
  EXPECT_TRUE(TalkDone());
  EXPECT_EQ("4", Str("gTalkR"));
  EXPECT_EQ(0, Choices()) << "the exit sends nothing";

  // A waiting call whose bubble a later one replaced gives nil.
  Talk("DialogChoiceBubble({'a', 'b'}, 1)");
  Turns(1);
  ASSERT_TRUE(pChoice->IsShowing());
  // The new bubble is opened with wait 0 and returns at once, while the talker's thread is still
  // held by the call for the first one.
  Call("DialogChoiceBubble({'x', 'y', 'z'}, 0)");
  pChoice->DialogSelected(-1);
  Turns(1);
  EXPECT_TRUE(TalkDone());
  // Talk set the result to 'none' beforehand, so "nil" proves that the replaced call returned and
  // gave nil.
  EXPECT_EQ("nil", Str("gTalkR"));
}

// The bench's camera stands at the origin looking down -z.
TEST_F(UIOverlayNatives, DrawStringWorldSpaceDrawsOnlyInFrontAndWithinItsReach) {
  // Captures the texts drawn on the screen overlay, so the test can read place, colour and scale
  // without a picture.
  OverlayRecorder rec;
  // Without a reach argument the text at 2500 is dropped, and a reach of 3000 lets it through at
  // full size and alpha. A nil text draws nothing.
  const struct {
    const char* call;
    bool drawn;
    float alpha, scale;
  } cases[] = {
      {"DrawStringWorldSpace(0, 0, -100, 'here')", true, 1.0f, 1.0f},
      {"DrawStringWorldSpace(0, 0, 100, 'behind')", false, 0, 0},
      {"DrawStringWorldSpace(0, 0, -2500, 'far')", false, 0, 0},
      {"DrawStringWorldSpace(0, 0, -2500, 'far', 3000)", true, 1.0f, 1.0f},
      // A reference size scales by size x 1000 / depth and fades with the
      // depth (the camera's screen depth; alpha -1 and scale 0 ask for the
      // relation of the two).
      {"DrawStringWorldSpace(0, 0, -100, 'sized', 2000, 1)", true, -1.0f, 0.0f},
      {"DrawStringWorldSpace(0, 0, -100, nil)", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    rec.Clear();
    Run(c.call);
    ASSERT_EQ(c.drawn ? 1u : 0u, rec.m_Texts.size());
    if (!c.drawn) continue;
    const OverlayRecorder::Text& t = rec.m_Texts[0];
    // The points drawn lie straight ahead of the camera, so they land in the middle of the screen,
    // at x 320.
    EXPECT_NEAR(320.0f, t.x, 0.5f);
    if (c.alpha >= 0.0f) {
      EXPECT_NEAR(c.alpha, t.colour.w, 1e-3f);
      EXPECT_NEAR(c.scale, t.scale.x, 1e-2f);
    } else {
      // With a size of 1 the scale is 1000 / depth, so the depth the native used can be worked
      // back from the recorded scale. A scale of 10 stands for a depth of 100.
      const float depth = 1000.0f / t.scale.x;
      EXPECT_GT(depth, 50.0f);
      EXPECT_LT(depth, 100.5f);
      // The alpha runs from 1 at the camera down to 0.2 at the reach, here 2000. At a depth of 100
      // that is 0.2 + 0.8 x 0.95 = 0.96.
      EXPECT_NEAR(0.2f + 0.8f * (1.0f - depth / 2000.0f), t.colour.w, 1e-3f);
    }
    EXPECT_EQ(1u, t.layer);
  }
}
