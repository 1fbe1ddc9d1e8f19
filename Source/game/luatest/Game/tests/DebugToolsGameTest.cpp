// Developer tools inside a running game: the debug text writers on a real
// font and sprite manager, the frame's debug drawing, the file logger's
// numbered files, records of real entities, the "STAT" record of the frame,
// and the game's records captured by tools/gpllisten.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Game/Camera.h"
#include "Game/CameraPath.h"
#include "Game/DebugTextHelper.h"
#include "Game/GameRenderResources.h"
#include "Game/GameplayLogger.h"
#include "OverlayRecorder.h"
#include "ScriptVM/ScriptVM.h"
#include "TWGraphics/Color.h"
#include "TWMath/BoundingBox.h"
#include "TWMath/Matrix.h"
#include "TWUtil/EFileManager.h"
#include "VERirezo/DebugLine.h"
#include "VERirezo/Font.h"
#include "VERirezo/MeshEntity.h"
#include "VERirezo/Physics.h"
#include "VERirezo/tests/FontTestSupport.h"
#include "VERirezo/tests/SpriteTestSupport.h"
#include "Entity/PlayerEntity.h"
#include "harness/ControlHarness.h"

// Drives the game's debug output and checks what comes out of it. The screen tests draw with a
// live application and read the texts and sprites back from an overlay recorder. The record tests
// swap the global logger pointer for one that keeps records in memory, step simulated time in
// fixed frames and decode the bytes by offset. The last tests write real capture files, one of
// them through a child process, and compare the converter's text. The logger pointer, debug line
// manager, write path and discovery destination are process-wide, so a test that changes one puts
// it back before its own objects go.
extern char** environ;

namespace {

// Exact comparison with no tolerance, so an expected colour has to be computed with the same float
// steps as the drawn one.
bool SameToolColour(const EVec4& a, const EVec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
std::string DebugToolsGameText(const EVec4& v) {
  char sz[96];
  snprintf(sz, sizeof(sz), "(%g, %g, %g, %g)", v.x, v.y, v.z, v.w);
  return sz;
}

// Keeps every record the game emits.
class RecordingLogger : public EGameplayLoggerBase {
public:
  void Close() override {}
  void EmitMessage() override {
    // BuildRecord fills the buffer and returns the byte count, which gives the end of the range.
    // The vector copies the bytes, so the stack buffer may go.
    uint8_t record[kMAX_RECORD];
    records.emplace_back(record, record + BuildRecord(record));
  }
  std::vector<std::vector<uint8_t>> records;
};

// Little-endian, low byte first. The step through uint16_t brings the sign back: FD FF gives
// 0xFFFD, which is -3.
int16_t S16(const std::vector<uint8_t>& r, size_t at) { return (int16_t)(uint16_t)(r[at] | (r[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& r, size_t at) {
  // Each byte is widened before its shift; a top byte of 0x80 or more, shifted by 24 as an int,
  // would run into the sign bit.
  return (uint32_t)r[at] | ((uint32_t)r[at + 1] << 8) | ((uint32_t)r[at + 2] << 16) | ((uint32_t)r[at + 3] << 24);
}
float F32(const std::vector<uint8_t>& r, size_t at) {
  const uint32_t bits = U32(r, at);
  float f;
  // Copies the bit pattern; a cast of the value would convert the number, and a cast of the
  // pointer would break the aliasing rules.
  memcpy(&f, &bits, 4);
  return f;
}

std::string MakeTempDir() {
  // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
  // literal. Failure gives an empty string, which callers assert against.
  char pattern[] = "/tmp/gplXXXXXX";
  return mkdtemp(pattern) ? pattern : "";
}

std::string ReadAll(const std::string& path) {
  // Binary mode keeps byte counts exact. A file that can't be opened reads as an empty string, so
  // the caller's comparison fails.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---------------------------------------------------------------------------
// On screen: a renderer, the sprite manager and the start-up fonts.

class DebugScreenText : public spritetest::SpriteFixture {
protected:
  void SetUp() override {
    spritetest::SpriteFixture::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // tested here before m_pApp is used.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(fonttest::WriteStartUpFonts(m_Dir));
    m_pApp->m_iMainFont = (int)m_pApp->LoadFont("fonts\\Bagel.twf");
    m_pApp->m_iArialFont = (int)m_pApp->LoadFont("fonts\\Arial.twf");
    m_pApp->m_iTahomaFont = (int)m_pApp->LoadFont("fonts\\Tahoma.twf");
    // Font handles follow the order of loading, and Tahoma() below asks for 3 outright. Another
    // font loaded earlier would shift it, and this check stops the test then.
    ASSERT_EQ(3, m_pApp->m_iTahomaFont);
    m_pApp->m_hWhiteTexture = CreateLuminTexture(m_pRenderer, 1.0f);
    ASSERT_NE(0u, m_pApp->m_hWhiteTexture);
    // Created last, so m_pRec is still null when SetUp stops early, and deleting it in TearDown
    // does nothing.
    m_pRec = new OverlayRecorder();
  }
  void TearDown() override {
    delete m_pRec;
    // TearDown also runs after a skipped or failed SetUp, when there may be no application.
    if (m_pApp) {
      delete m_pApp->m_pCameraPaths;
      m_pApp->m_pCameraPaths = nullptr;
      m_pApp->m_aCameraChannels[0].m_pCamera = nullptr;
    }
    spritetest::SpriteFixture::TearDown();
  }
  EFont* Tahoma() { return m_pApp->GetFont(3); }
  // Matches positions with exact float equality, so callers must form the coordinates just as the
  // drawing code does.
  std::vector<OverlayRecorder::Text> TextsAt(float x, float y) const {
    std::vector<OverlayRecorder::Text> out;
    for (const auto& t : m_pRec->m_Texts)
      if (t.x == x && t.y == y) out.push_back(t);
    return out;
  }
  OverlayRecorder* m_pRec = nullptr;
};

TEST_F(DebugScreenText, FullColumnsDrawAtDepthThreeClippedAndAdvanceByTheirWidth) {
  // The helper starts at x 50, y 45, and columns are offsets from that x: column 10 lands at 60.
  DisplayTextHelper w(m_pApp, (unsigned)m_pApp->m_iTahomaFont, 50, 45, 15);
  ASSERT_EQ(Tahoma(), w.m_pFont);
  const EVec4 colour(0.2f, 0.4f, 0.6f, 1.0f), shadow(0.0f, 0.0f, 0.1f, 1.0f);
  int column = 10;
  // Long enough to meet both limits, the 256-byte buffer and the 70-pixel column.
  const std::string longText(400, 'W');
  w.Printf_full(column, 70, &colour, &shadow, "%s", longText.c_str());
  // The column variable is advanced by the call: 10 + 70 = 80, the full width and not the width of
  // the text drawn.
  EXPECT_EQ(80, column);
  ASSERT_EQ(1u, m_pRec->m_Texts.size());
  const OverlayRecorder::Text& t = m_pRec->m_Texts[0];
  EXPECT_EQ(60.0f, t.x);
  EXPECT_EQ(45.0f, t.y);
  EXPECT_EQ(255u, t.text.size()) << "cut to the 256-byte buffer";
  EXPECT_EQ(3u, t.layer);
  EXPECT_TRUE(t.flags & kFONTSTYLE_SHADOW);
  EXPECT_TRUE(SameToolColour(colour, t.colour)) << DebugToolsGameText(t.colour);
  EXPECT_TRUE(SameToolColour(shadow, t.shadow)) << DebugToolsGameText(t.shadow);
  // The pen stops once it passes 65 pixels: the glyphs drawn (two sprites
  // each with the shadow) all start at or before that point.
  ASSERT_FALSE(m_pRec->m_Sprites.empty());
  EXPECT_LT(m_pRec->m_Sprites.size(), 2 * longText.size());
  // 60 is the text's left edge, 65 the clip width and 1.5 some slack, so no sprite may start
  // beyond 126.5.
  for (const auto& s : m_pRec->m_Sprites) EXPECT_LE(s.x, 60.0f + 65.0f + 1.5f);

  // Without a shadow colour: no shadow; the column moves whatever the text.
  m_pRec->Clear();
  // An empty text still counts as a text and still moves the column, 80 + 30 = 110.
  w.Printf_full(column, 30, &colour, nullptr, "%s", "");
  EXPECT_EQ(110, column);
  w.Printf_full(column, 30, &colour, nullptr, "ab");
  EXPECT_EQ(140, column);
  ASSERT_EQ(2u, m_pRec->m_Texts.size());
  EXPECT_FALSE(m_pRec->m_Texts[1].flags & kFONTSTYLE_SHADOW);
  // Three columns later the line is unchanged: full columns move across, not down.
  EXPECT_EQ(45, w.m_Y);
}

TEST_F(DebugScreenText, ABoxIsOneLuminanceSpriteCoveringIt) {
  DisplayTextHelper w(m_pApp, (unsigned)m_pApp->m_iTahomaFont, 50, 45, 15);
  const EVec4 colour(1.0f, 0.5f, 0.25f, 0.75f);
  w.DrawBox(EVec2(10.0f, 20.0f), EVec2(110.0f, 70.0f), colour, 4);
  ASSERT_EQ(1u, m_pRec->m_Sprites.size());
  const OverlayRecorder::Sprite& s = m_pRec->m_Sprites[0];
  EXPECT_EQ(m_pApp->m_hWhiteTexture, s.hTexture);
  EXPECT_EQ(10.0f, s.x);
  EXPECT_EQ(20.0f, s.y);
  EXPECT_EQ(4u, s.layer);
  EXPECT_TRUE(SameToolColour(colour, s.colour)) << DebugToolsGameText(s.colour);
  // The scale is five times the box because only the middle fifth of the texture is sampled, 0.4
  // to 0.6 as checked below: 500 * 0.2 = 100 wide and 250 * 0.2 = 50 high.
  EXPECT_FLOAT_EQ(500.0f, s.scale.x);
  EXPECT_FLOAT_EQ(250.0f, s.scale.y);

  // The sorted list and the vertices are read after this pass, which works on the sprite queued by
  // DrawBox.
  m_pSprites->PreprocessAll();
  ASSERT_EQ(1, m_pSprites->GetSortedCount());
  const ESprite* p = Sorted(0);
  EXPECT_FLOAT_EQ(0.4f, p->m_TexBox.vMin.x);
  EXPECT_FLOAT_EQ(0.4f, p->m_TexBox.vMin.y);
  EXPECT_FLOAT_EQ(0.6f, p->m_TexBox.vMax.x);
  EXPECT_FLOAT_EQ(0.6f, p->m_TexBox.vMax.y);
  // Drawn, it covers exactly the box.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  const std::vector<spritetest::Vertex> v = Vertices();
  // Two triangles of three corners make the one quad.
  ASSERT_EQ(6u, v.size());
  for (const spritetest::Vertex& c : v) {
    // Gathers the extent of all corners, so the check doesn't depend on their order. The 0.6
    // tolerance below leaves room for a half-pixel offset.
    x0 = std::min(x0, c.x), y0 = std::min(y0, c.y), x1 = std::max(x1, c.x), y1 = std::max(y1, c.y);
  }
  EXPECT_NEAR(10.0f, x0, 0.6f);
  EXPECT_NEAR(20.0f, y0, 0.6f);
  EXPECT_NEAR(110.0f, x1, 0.6f);
  EXPECT_NEAR(70.0f, y1, 0.6f);
}

// The build text sits right-aligned at 600 in a colour that tells the
// simulated step, with the memory bar beside it.
TEST_F(DebugScreenText, BuildTextColourFollowsTheStep) {
  m_pApp->m_sBuildString = "P0602";
  // Measured with the same font, so the expected left edge is 600 less this width.
  const float width = (float)Tahoma()->TextLength("P0602");
  // The steps sit on both sides of two limits: white still holds at 0.034333 and yellow has begun
  // by 0.04; yellow still holds at 0.051 and red has begun by 0.056.
  const struct {
    float step;
    EVec4 colour;
  } cases[] = {{0.016f, EVec4(1.0f, 1.0f, 1.0f, 0.5f)},
               {0.034333f, EVec4(1.0f, 1.0f, 1.0f, 0.5f)},
               {0.04f, cg_vYellow},
               {0.051f, cg_vYellow},
               {0.056f, EVec4(1.0f, 0.2f, 0.2f, 1.0f)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // The recorder accumulates, and the counts of one below hold for a single drawing.
    m_pRec->Clear();
    m_pApp->m_fSimDeltaTime = c.step;
    m_pApp->requestRenderDebugDrawing();
    const auto texts = TextsAt(600.0f - width, 45.0f);
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("P0602", texts[0].text);
    EXPECT_TRUE(SameToolColour(c.colour, texts[0].colour)) << DebugToolsGameText(texts[0].colour);
    // Glyphs are sprites too; picking by the white texture leaves only the bar.
    const auto bar = m_pRec->SpritesOf(m_pApp->m_hWhiteTexture);
    ASSERT_EQ(1u, bar.size());
    EXPECT_EQ(540.0f, bar[0].x);
    EXPECT_EQ(50.0f, bar[0].y);
  }
  EXPECT_TRUE(SameToolColour(EVec4(1.0f, 1.0f, 1.0f, 1.0f), m_pApp->m_vTextColor)) << "the application's colour comes back";

  // Not on page 3, not with the switch off, nothing without the master switch.
  for (int off = 0; off < 3; ++off) {
    // Each pass sets all three switches but turns just one the wrong way, so an empty screen is
    // due to that one alone.
    EDebugHooks& h = m_pApp->m_DebugHooks;
    h.DebugDisplay = off == 0 ? 3 : 0;
    h.ShowBuildText = off != 1;
    h.AllowDebugDisplay = off != 2;
    m_pRec->Clear();
    m_pApp->requestRenderDebugDrawing();
    EXPECT_TRUE(m_pRec->m_Texts.empty()) << off;
    EXPECT_TRUE(m_pRec->m_Sprites.empty()) << off;
  }
}

TEST_F(DebugScreenText, MessageLogNoticeShowsFor500FramesFadingOverTheLast30) {
  // With the build text off, the recorder holds nothing but the notice and its lines can be
  // indexed directly.
  m_pApp->m_DebugHooks.ShowBuildText = false;
  m_pApp->m_DebugHooks.ShowCheckMessageLogMessage();
  m_pApp->m_DebugHooks.SetLastImportantMessage("Missing texture rock.tga");
  const ERect x = Tahoma()->GetCharRects('X');
  // The line pitch is 1.2 times the height of an 'X', cut to whole pixels; line i is expected at
  // 80 + pitch * i.
  const int line = (int)(1.2f * (float)(x.bottom - x.top));
  ASSERT_GT(line, 0);
  // The empty sixth entry is drawn as a text of its own, so it counts towards the size and takes
  // up a row.
  const std::vector<std::string> lines = {"Attention: There were one or more important",
                                          "but non-fatal problems.",
                                          "Please see the message log for complete details.",
                                          "---",
                                          "The most recent message was:",
                                          "",
                                          "Missing texture rock.tga"};
  for (int frame = 1; frame <= 501; ++frame) {
    m_pRec->Clear();
    m_pApp->requestRenderDebugDrawing();
    if (frame == 501) {
      EXPECT_TRUE(m_pRec->m_Texts.empty());
      break;
    }
    ASSERT_EQ(lines.size(), m_pRec->m_Texts.size()) << frame;
    // Frame 471 gives 30/30 and is still opaque, frame 472 gives 29/30, and frame 500, the last
    // one shown, gives 1/30.
    const float alpha = std::min(1.0f, (float)(501 - frame) / 30.0f);
    for (size_t i = 0; i < lines.size(); ++i) {
      const OverlayRecorder::Text& t = m_pRec->m_Texts[i];
      // The number of lines is checked on every frame, their content only on the first and around
      // the fade.
      if (frame == 1 || frame >= 470) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(lines[i], t.text);
        EXPECT_EQ(40.0f, t.x);
        EXPECT_EQ(80.0f + (float)(line * (int)i), t.y);
        EXPECT_TRUE(SameToolColour(EVec4(1.0f, 0.6f, 0.2f, alpha), t.colour)) << DebugToolsGameText(t.colour);
      }
    }
  }
  // The 501st drawing leaves the countdown at zero and doesn't take it below.
  EXPECT_EQ(0, m_pApp->m_DebugHooks.CheckMessageLogCountdown);
}

// The current camera's paths are drawn under their switch or collision
// display 2, never in a screenshot without overlays.
TEST_F(DebugScreenText, CameraPathsFollowTheirSwitches) {
  m_pApp->m_DebugHooks.ShowBuildText = false;
  m_pApp->m_pCameraPaths = CreateCameraPathPool();
  const uint32_t id = m_pApp->m_pCameraPaths->ElementNew();
  // calloc leaves the first waypoint at the origin, so with the second at x = 100 the path has a
  // length to draw.
  ECameraWaypoint* w = static_cast<ECameraWaypoint*>(calloc(2, sizeof(ECameraWaypoint)));
  w[1].m_vPosition = EVec3(100.0f, 0.0f, 0.0f);
  w[0].m_fFieldOfView = w[1].m_fFieldOfView = 60.0f;
  ASSERT_TRUE(m_pApp->m_pCameraPaths->ElementGet(id)->Init(w, 2, 1.0f, 0.0f, 0.0f));
  ECamera camera;
  camera.SetScriptCameraPath(id, nullptr);
  // The channel now points at a local object, so it is cleared before the test returns.
  m_pApp->m_aCameraChannels[0].m_pCamera = &camera;

  const struct {
    bool paths;
    int collision;
    bool allow, screenshot;
    bool drawn;
  } cases[] = {{false, 0, true, false, false}, {true, 0, true, false, true},  {false, 2, true, false, true},
               {false, 1, true, false, false}, {true, 0, false, false, false}, {true, 0, true, true, false}};
  for (const auto& c : cases) {
    EDebugHooks& h = m_pApp->m_DebugHooks;
    h.ShowCameraPaths = c.paths;
    h.CollisionDisplay = c.collision;
    h.AllowDebugDisplay = c.allow;
    // Both flags together make the screenshot that carries no overlays.
    h.ScreenShotRequested = h.ScreenShotHighRes = c.screenshot;
    // A new manager for each case starts with no lines, so none carry over. The global has to be
    // restored before this one goes out of scope.
    EDebugLineManager lines;
    EDebugLineManager* pSaved = gDebugLine;
    gDebugLine = &lines;
    m_pApp->requestRenderDebugDrawing();
    gDebugLine = pSaved;
    EXPECT_EQ(c.drawn, lines.GetLineCount(0) + lines.GetLineCount(1) > 0)
        << c.paths << " " << c.collision << " " << c.allow << " " << c.screenshot;
  }
  m_pApp->m_aCameraChannels[0].m_pCamera = nullptr;
}

// ---------------------------------------------------------------------------
// Records in a test game.

class GameplayRecords : public ::testing::Test {
protected:
  void SetUp() override {
    m_H.App().GetPrefs().m_bGameplayLogging = true;  // as "gameplay_log 1" sets it
    m_pSaved = g_pGameplayLogger;
    // m_Log is destroyed before m_H, so TearDown must put the old pointer back or the harness
    // would be torn down with a dangling logger.
    g_pGameplayLogger = &m_Log;
  }
  void TearDown() override { g_pGameplayLogger = m_pSaved; }
  void PlaceAt(const EVec3& v) { m_H.Player()->GetPhysics()->SetPosition(v); }
  // Frames of 125 ms simulated time.
  void Frames(int n) {
    // 0.125 is exact in binary, so eight frames add up to one second with no rounding error.
    for (int i = 0; i < n; ++i) m_H.Frame(Input(), 0.125f);
  }

  ControlHarness m_H;
  RecordingLogger m_Log;
  EGameplayLoggerBase* m_pSaved = nullptr;
};

TEST_F(GameplayRecords, AnEntityIsItsNameAndWholeClampedCoordinates) {
  EPhysics* pPhysics = m_H.Player()->GetPhysics();
  ASSERT_NE(nullptr, pPhysics);
  pPhysics->SetRelRotation(MatrixRotateEuler(EEuler(0.0f, 45.7f, 0.0f)), true);
  // Fractions are dropped toward zero, so -3.7 gives -3. The 1e12 case doesn't fit a 32-bit
  // integer either, so clamping has to come before any conversion to one.
  const struct {
    EVec3 at;
    int16_t x, y, z;
  } cases[] = {{EVec3(-3.7f, 3.7f, 0.0f), -3, 3, 0},
               {EVec3(40000.0f, -40000.0f, 32767.9f), 32767, -32768, 32767},
               {EVec3(1e12f, -1e12f, -32768.5f), 32767, -32768, -32768}};
  for (const auto& c : cases) {
    PlaceAt(c.at);
    m_Log.Logf(0x41424344u, "e", (EEntity*)m_H.Player());
  }
  ASSERT_EQ(3u, m_Log.records.size());
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<uint8_t>& r = m_Log.records[i];
    // An 8-byte header, then the entity: 12 bytes of name, three 16-bit coordinates from offset 20
    // and three 16-bit angles from 26, which puts yaw at 28.
    ASSERT_EQ(8u + 24, r.size());
    // A short name is padded with NULs to the full twelve bytes.
    EXPECT_EQ(0, memcmp(r.data() + 8, "Ruzi\0\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(cases[i].x, S16(r, 20)) << i;
    EXPECT_EQ(cases[i].y, S16(r, 22)) << i;
    EXPECT_EQ(cases[i].z, S16(r, 24)) << i;
    const float yaw = pPhysics->GetAbsTrans().ToEuler().y;
    // Confirms that the angle really is about 45.7, so the 45 below shows truncation; rounding
    // would give 46.
    ASSERT_NEAR(45.7f, yaw, 0.05f);
    EXPECT_EQ(45, S16(r, 28)) << "whole degrees";
  }

  // A name of twelve or more characters fills the field with no NUL.
  EMeshEntity* pLong = EMeshEntity::Create(m_H.App().m_pMainDomain, "Asylum_Gate_Lever");
  ASSERT_NE(nullptr, pLong);
  m_Log.Logf(0x41424344u, "e", (EEntity*)pLong);
  EXPECT_EQ(0, memcmp(m_Log.records.back().data() + 8, "Asylum_Gate_", 12));
  m_H.App().DelayedDelete(pLong);
  // No frame follows in this test, so the cleanup is run by hand after the deferred delete.
  m_H.App().CleanupDestroyedEntities(false);
}

TEST_F(GameplayRecords, StatusGoesOncePerSimulatedSecondAfterTheyMoved) {
  PlaceAt(EVec3(0.0f, 0.0f, 0.0f));
  Frames(9);  // 1125 ms: the player is still where the log starts
  EXPECT_TRUE(m_Log.records.empty());

  PlaceAt(EVec3(10.0f, 0.0f, 0.0f));
  // Sixteen frames make 2000 ms in all and the next makes 2125: a second has to be passed, not
  // just reached.
  Frames(7);  // 1000 ms since the last second: not over it yet
  EXPECT_TRUE(m_Log.records.empty());
  Frames(1);
  ASSERT_EQ(1u, m_Log.records.size());
  const std::vector<uint8_t>& r = m_Log.records[0];
  // Header 8, entity 24, float 4, dword 4, so the time is at offset 32 and the flags at 36.
  ASSERT_EQ(8u + 24 + 4 + 4, r.size());
  EXPECT_EQ(0, memcmp(r.data(), "STATefd\0", 8));
  EXPECT_EQ(0, memcmp(r.data() + 8, "Ruzi", 4));
  EXPECT_EQ(10, S16(r, 20));
  EXPECT_EQ((float)m_H.App().GetRealElapsedTime(), F32(r, 32));
  EXPECT_EQ(2u, U32(r, 36));

  // From (10, 0, 0) the move is (4, 3, 0), exactly 5 long. The eight frames below do pass a
  // second, so it is distance alone that holds the record back.
  PlaceAt(EVec3(14.0f, 3.0f, 0.0f));  // 5 units from the last record: not more
  Frames(8);
  EXPECT_EQ(1u, m_Log.records.size());
  // Still measured from the last record at (10, 0, 0), not from the previous place: the root of 25
  // + 9 is 5.83.
  PlaceAt(EVec3(15.0f, 3.0f, 0.0f));  // 5.83 units
  Frames(7);
  EXPECT_EQ(1u, m_Log.records.size()) << "at most one a second";
  Frames(1);
  EXPECT_EQ(2u, m_Log.records.size());
}

TEST_F(GameplayRecords, StatusFlagsTellCutscenesClairvoyanceAndTheBall) {
  m_H.InitRealModes();
  m_H.InstallStub(kCONTROL_BALL, "ball");
  // Normal play is 2 and a cutscene puts 1 in its place; clairvoyance adds 4 and the ball 8. All
  // three together make 1 + 4 + 8 = 13.
  const struct {
    bool cutscene, clairvoyance, ball;
    uint32_t flags;
  } cases[] = {{false, false, false, 2}, {true, false, false, 1},  {false, true, false, 6},
               {false, false, true, 10}, {true, true, true, 13}};
  float x = 0.0f;
  // Eight frames alone would only reach 1000 ms. With this one they end at 1125, then 2125, and so
  // on, one record per case.
  Frames(1);  // each case's eight frames then pass the second
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    if (c.cutscene) m_H.App().GetScriptVM()->RegisterCutscene(m_H.PlayerScript());
    m_H.App().m_bClairvoyanceActive = c.clairvoyance;
    // The ball cases come last: the ball stays on.
    if (c.ball && !m_H.App().InControlHandler(kCONTROL_BALL)) {
      ASSERT_TRUE(m_H.App().SetControlHandler(kCONTROL_BALL, nullptr));
    }
    // Ten units a case is more than the five a status record needs.
    x += 10.0f;
    PlaceAt(EVec3(x, 0.0f, 0.0f));
    m_Log.records.clear();
    Frames(8);
    ASSERT_EQ(1u, m_Log.records.size());
    EXPECT_EQ(c.flags, U32(m_Log.records[0], 36));
    // Undone before the next case, whose flags would otherwise still show the cutscene.
    if (c.cutscene) m_H.App().GetScriptVM()->UnregisterCutscene(m_H.PlayerScript());
    m_H.App().m_bClairvoyanceActive = false;
  }
}

// ---------------------------------------------------------------------------
// The file logger's numbered files, read back as text.

class FileLogger : public ::testing::Test {
protected:
  void SetUp() override {
    m_Dir = MakeTempDir();
    ASSERT_FALSE(m_Dir.empty());
    // The path may be null, which a std::string can't be built from; an empty string stands in for
    // it.
    m_SavedWritePath = gFile->GetWritePath() ? gFile->GetWritePath() : "";
    gFile->SetWritePath(m_Dir.c_str());
  }
  void TearDown() override {
    gFile->SetWritePath(m_SavedWritePath.c_str());
    system(("rm -rf " + m_Dir).c_str());
  }
  std::string m_Dir, m_SavedWritePath;
};

TEST_F(FileLogger, EachLoggerTakesTheNextFreeNameAndReadsBackAsText) {
  const char* const names[] = {"Gameplaylog.gpl", "Gameplaylog1.gpl", "Gameplaylog2.gpl"};
  for (unsigned i = 0; i < 3; ++i) {
    // The logger lives for one pass, so its file is complete before it is read below, and the file
    // left behind makes the next logger take the next number.
    EGameplayLoggerFile log;
    EXPECT_STREQ(names[i], log.GetFilename());
    log.Logf(0x4C4F4144u, "S", "levels/Asylum_Courtyard");
    log.Logf(0x41422020u, "dfs", i, 0.5, "hi");
  }
  for (const char* name : names) {
    const std::string bytes = ReadAll(m_Dir + "/" + name);
    // The first record is 8 + 12 = 20 bytes; the second has a header of 8, a dword, a float and a
    // 12-byte string. That makes 48.
    EXPECT_EQ(20u + 8 + 4 + 4 + 12, bytes.size()) << name;
  }
  const std::string in = m_Dir + "/Gameplaylog2.gpl", out = m_Dir + "/log.txt";
  EGameplayLoggerFile::ReadLogToReadableFile(in.c_str(), out.c_str());
  // "S" keeps the last twelve characters, so levels/Asylum_Courtyard comes back as um_Courtyard.
  // The dword is 2 because the third pass wrote this file.
  EXPECT_EQ(
      "Type: LOAD\nstring: um_Courtyard\n"
      "Type: AB  \nDword: 2\nfloat: 0.500000\nstring: hi\n",
      ReadAll(out));
}

// ---------------------------------------------------------------------------
// End to end: the game's records through tools/gpllisten into a file.

#ifdef QUILLOMAR_GPLLISTEN
// The listener as a child process; its standard output comes through a pipe
// a line at a time.
class Listener {
public:
  // Any failure on the way leaves m_uPort at 0, which the caller checks.
  explicit Listener(const std::string& file) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the write end of the pipe, and the read end, of no use
    // there, is closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string tool = QUILLOMAR_GPLLISTEN;
    char* argv[] = {&tool[0], const_cast<char*>("0"), const_cast<char*>(file.c_str()), nullptr};
    if (posix_spawn(&m_Pid, tool.c_str(), &actions, nullptr, argv, environ) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or reading would never see the end of the pipe once
    // the child has gone.
    close(fds[1]);
    m_pOut = fdopen(fds[0], "r");
    // Blocks until the child has announced its port, so nothing is sent before it listens.
    const std::string first = Line();
    unsigned port = 0;
    if (sscanf(first.c_str(), "gpllisten: listening on port %u", &port) == 1) m_uPort = (uint16_t)port;
  }
  ~Listener() { Stop(); }
  // The next line, without its newline; empty at the end.
  std::string Line() {
    char buf[256];
    if (!m_pOut || !fgets(buf, sizeof(buf), m_pOut)) return "";
    std::string s = buf;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Returns the raw wait status, where 0 means that the child caught SIGTERM and exited with code
  // 0; death by the signal itself would not be 0. A second call finds no process and returns -1,
  // so the destructor may follow an explicit Stop.
  int Stop() {
    int status = -1;
    if (m_Pid > 0) {
      kill(m_Pid, SIGTERM);
      waitpid(m_Pid, &status, 0);
      m_Pid = -1;
    }
    if (m_pOut) fclose(m_pOut);
    m_pOut = nullptr;
    return status;
  }
  uint16_t m_uPort = 0;

private:
  pid_t m_Pid = -1;
  FILE* m_pOut = nullptr;
};

TEST(GplListen, CapturesTheGamesRecordsForTheConverter) {
  const std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  const std::string file = dir + "/capture.gpl";
  ControlHarness h;
  h.App().GetPrefs().m_bGameplayLogging = true;  // as "gameplay_log 1" sets it
  EGameplayLoggerBase* pSaved = g_pGameplayLogger;

  // The game's logger as start-up makes it, pointed at the listener. The
  // answer must come within 100 ms; on a busy machine a late one is tried
  // again with a fresh listener.
  std::unique_ptr<Listener> listener;
  for (int attempt = 0; attempt < 5 && !h.App().m_pGameplayLogger; ++attempt) {
    listener.reset(new Listener(file));
    ASSERT_NE(0, listener->m_uPort);
    // Set before the logger is constructed, because IsConnected is asked straight after
    // construction.
    EGameplayLoggerUDP::SetDiscoveryDestination("127.0.0.1", listener->m_uPort);
    EGameplayLoggerUDP* pLog = new EGameplayLoggerUDP();
    if (pLog->IsConnected()) {
      h.App().m_pGameplayLogger = pLog;
    } else {
      delete pLog;
      // Stopped here and not left to reset(), which starts the new listener before destroying the
      // old one; two would then share the capture file.
      listener->Stop();
    }
  }
  // The destination is static and would otherwise still point at this test's listener afterwards.
  EGameplayLoggerUDP::SetDiscoveryDestination("255.255.255.255", 40005);
  ASSERT_NE(nullptr, h.App().m_pGameplayLogger);
  // This line comes ahead of the records, so it has to be consumed before the "Type:" lines are
  // read.
  EXPECT_EQ(0u, listener->Line().find("gpllisten: answered "));
  g_pGameplayLogger = h.App().m_pGameplayLogger;

  // A level load, a second of play after a move, a script record, the unload.
  g_pGameplayLogger->Logf(0x4C4F4144u, "S", "levels/Asylum_Courtyard");
  h.Player()->GetPhysics()->SetPosition(EVec3(-20.0f, 7.5f, 300.0f));
  // Nine frames make 1125 ms, enough for a single status record after the move.
  for (int i = 0; i < 9; ++i) h.Frame(Input(), 0.125f);
  const float fRealTime = (float)h.App().GetRealElapsedTime();
  g_pGameplayLogger->Logf(0x48495420u, "sfd", "door", 2.0, 7u);  // 'HIT '
  g_pGameplayLogger->Logf(0x554E4C44u, "S", "levels/Asylum_Courtyard");
  // Each read waits for its line, so all four records have reached the listener before it is
  // stopped.
  for (const char* type : {"LOAD", "STAT", "HIT ", "UNLD"}) {
    const std::string line = listener->Line();
    EXPECT_EQ(0u, line.find(std::string("Type: ") + type)) << line;
  }
  EXPECT_EQ(0, listener->Stop());
  g_pGameplayLogger = pSaved;

  // A capture cut in the middle of a record's last field.
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    // Fourteen bytes: type, format "dd" ended by its NUL, one whole dword of 1 and two bytes of
    // the next. The converter is expected to print the first dword and drop the partial one.
    out.write("CUT dd\0 \x01\0\0\0\x02\0", 14);
  }
  const std::string text = dir + "/capture.txt";
  EGameplayLoggerFile::ReadLogToReadableFile(file.c_str(), text.c_str());
  char real[32];
  // Formatted from the float widened to double, since the record holds only a float and the digits
  // must agree.
  snprintf(real, sizeof(real), "%f", (double)fRealTime);
  // The height of 7.5 comes back as 7 because entities are stored in whole units.
  EXPECT_EQ(std::string("Type: LOAD\nstring: um_Courtyard\n"
                        "Type: STAT\nEntity: Ruzi\nEntity Pos: -20.000000 7.000000 300.000000\n"
                        "Entity Rot: 0.000000 0.000000 0.000000\n"
                        "float: ") +
                real +
                "\nDword: 2\n"
                "Type: HIT \nstring: door\nfloat: 2.000000\nDword: 7\n"
                "Type: UNLD\nstring: um_Courtyard\n"
                "Type: CUT \nDword: 1\n",
            ReadAll(text));
  system(("rm -rf " + dir).c_str());
}
#endif

}  // namespace
