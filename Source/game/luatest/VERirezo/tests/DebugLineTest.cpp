// Debug lines and triangles: queueing, culling, groups, shapes and batches.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Game/Camera.h"
#include "Game/PCGameApp.h"
#include "TWGraphics/Renderer.h"
#include "TWGraphics/tests/WindowedRenderer.h"
#include "VERirezo/DebugLine.h"

namespace {

// An application whose current and render camera stands at the origin
// looking down -Z on an 800 x 600 viewport.
class DebugLineFixture : public ::testing::Test {
protected:
  void SetUp() override {
    m_pApp = new PCGameApp();
    gGameApp = m_pApp;
    m_Camera.SetPosition(EVec3(0, 0, 0));
    m_Camera.SetRotation(EVec3(1, 0, 0), EVec3(0, 1, 0), EVec3(0, 0, -1));
    m_Camera.SetViewportWidth(800);
    m_Camera.SetViewportHeight(600);
    // Comes after position, rotation and viewport are set, so that the matrices are built from
    // these values and not from the camera's defaults.
    m_Camera.UpdateMatrices();
    // The application gets raw pointers to a camera that is a member of the fixture. It does not
    // own it, which is why TearDown takes both pointers back.
    m_pApp->m_aCameraChannels[0].m_pCamera = &m_Camera;
    m_pApp->SetRenderCamera(&m_Camera);
  }
  // Both camera pointers and the global are cleared before the application is deleted, so nothing
  // run by its destructor can reach the fixture's camera or a half-destroyed application through
  // gGameApp.
  void TearDown() override {
    m_pApp->m_aCameraChannels[0].m_pCamera = nullptr;
    m_pApp->SetRenderCamera(nullptr);
    gGameApp = nullptr;
    delete m_pApp;
  }
  // Sums both depth groups, so a test can count lines without caring which group the flags chose.
  int Queued(EDebugLineManager& m) { return m.GetLineCount(0) + m.GetLineCount(1); }

  PCGameApp* m_pApp = nullptr;
  ECamera m_Camera;
};

TEST_F(DebugLineFixture, LinesOutsideTheViewAreQueuedOnlyWithoutCulling) {
  EDebugLineManager lines;
  const EVec3 behindA(0, 0, 50), behindB(10, 0, 60);
  // Both ends have positive z while the camera looks down -Z, so the whole line lies behind the
  // viewer and is culled.
  lines.AddLine(behindA, behindB, nullptr, 0);
  EXPECT_EQ(0, Queued(lines));
  lines.AddLine(behindA, behindB, nullptr, kDEBUGLINE_NO_CULL);
  EXPECT_EQ(1, lines.GetLineCount(0));
  lines.AddLine(EVec3(0, 0, -100), EVec3(5, 0, -100), nullptr, kDEBUGLINE_NO_DEPTH);
  EXPECT_EQ(1, lines.GetLineCount(1)) << "flag 0x2 is group 1";
  const EVec4 red(1, 0, 0, 1);
  lines.AddLine(EVec3(0, 0, -100), EVec3(5, 0, -100), &red, 0);
  EXPECT_EQ(2, lines.GetLineCount(0));
  // The stored colours: white without a colour, the packed colour with one.
  EDataArray<EDebugLine>& pool = *lines.GetPool();
  // Pool slots follow the order of adding across both groups, and the culled first call took none.
  // Slot 0 is therefore the unculled white line, slot 1 the group 1 line and slot 2 the red one.
  EXPECT_EQ(0xFFFFFFFFu, pool[0].m_aVerts[0].m_dwColor);
  EXPECT_EQ(0xFFFF0000u, pool[2].m_aVerts[1].m_dwColor);
  EXPECT_EQ((uint32_t)kDEBUGLINE_NO_DEPTH, pool[1].m_dwFlags);
}

TEST_F(DebugLineFixture, EachLineKeepsTheColourItWasGiven) {
  // One colour variable changed between lines, and colours coming back.
  EDebugLineManager lines;
  const EVec3 a(0, 0, -100), b(1, 0, -100);
  const EVec4 red(1, 0, 0, 1);
  EVec4 colour(0, 0, 1, 1);
  lines.AddLine(a, b, &colour, 0);
  lines.AddLine(a, b, &colour, 0);
  // The same variable now holds another value. A packed colour remembered by the address of the
  // vector alone would wrongly give this line the old blue.
  colour = EVec4(0, 1, 0, 0.5f);
  lines.AddLine(a, b, &colour, 0);
  lines.AddLine(a, b, &red, 0);
  lines.AddLine(a, b, nullptr, 0);
  lines.AddLine(a, b, &colour, 0);
  // Packed as alpha, red, green, blue from the top byte down. An alpha of 0.5 is 127.5 of 255 and
  // is cut, not rounded, to 0x7F.
  const uint32_t expected[] = {0xFF0000FFu, 0xFF0000FFu, 0x7F00FF00u, 0xFFFF0000u, 0xFFFFFFFFu, 0x7F00FF00u};
  EDataArray<EDebugLine>& pool = *lines.GetPool();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(expected[i], pool[i].m_aVerts[0].m_dwColor) << "line " << i;
    EXPECT_EQ(expected[i], pool[i].m_aVerts[1].m_dwColor) << "line " << i;
  }
}

TEST_F(DebugLineFixture, AFrameHoldsAtMost16384LinesAndTheNextStartsAtZero) {
  EDebugLineManager lines;
  const EVec3 a(0, 0, -100), b(1, 0, -100);
  // Odd lines go to group 1 and even ones to group 0, so each group holds half of the maximum.
  // This shows that the limit applies to the sum of the groups and not to each one.
  for (int i = 0; i < kMAX_DEBUG_LINES; ++i) lines.AddLine(a, b, nullptr, i & 1 ? kDEBUGLINE_NO_DEPTH : 0);
  EXPECT_EQ(kMAX_DEBUG_LINES, Queued(lines));
  // One more line for each group: both must be dropped without disturbing the counts or the pool.
  lines.AddLine(a, b, nullptr, 0);
  lines.AddLine(a, b, nullptr, kDEBUGLINE_NO_DEPTH);
  EXPECT_EQ(kMAX_DEBUG_LINES, Queued(lines));
  EXPECT_EQ(kMAX_DEBUG_LINES, lines.GetPool()->GetNumUsed());
  // Empties both groups and the pool, but leaves the pool's memory allocated for the next frame.
  // Giving the memory back is a separate step, RestoreSize, which returns it to 1024 entries.
  lines.ResetFrame();
  EXPECT_EQ(0, Queued(lines));
  EXPECT_EQ(0, lines.GetPool()->GetNumUsed());
  lines.AddLine(a, b, nullptr, 0);
  EXPECT_EQ(1, Queued(lines));
  EXPECT_GT(lines.GetPool()->GetAllocCount(), 1024) << "the pool keeps its grown size";
  lines.RestoreSize();
  EXPECT_EQ(1024, lines.GetPool()->GetAllocCount());
}

TEST_F(DebugLineFixture, ShapesQueueTheirLines) {
  // The lambdas capture nothing, so they convert to plain function pointers. Each shape lies about
  // 100 units in front of the camera, well inside the view, because a culled line would lower the
  // count. The transformed sphere's 84 lines are three times the circle's 28.
  struct Case {
    const char* name;
    int lines;
    void (*add)(EDebugLineManager&);
  } cases[] = {
      {"arrow", 3, [](EDebugLineManager& m) { m.AddArrow(EVec3(0, 0, -100), EVec3(30, 0, -100), nullptr, 0); }},
      {"box", 12,
       [](EDebugLineManager& m) { m.AddBox(EBox3(EVec3(-1, -1, -101), EVec3(1, 1, -99)), nullptr, nullptr, 0); }},
      {"circle", 28, [](EDebugLineManager& m) { m.AddCircle(MatrixTranslate(0, 0, -100), 5, nullptr, 0); }},
      {"cylinder", 62,
       [](EDebugLineManager& m) { m.AddCylinder(MatrixTranslate(0, 0, -100), 10, 5, 3, nullptr, 0); }},
      {"transformed sphere", 84,
       [](EDebugLineManager& m) { m.AddTransformedSphere(MatrixTranslate(0, 0, -100), 5, nullptr); }},
  };
  for (const Case& c : cases) {
    // A new manager for each case, or the counts would add up from shape to shape.
    EDebugLineManager lines;
    c.add(lines);
    EXPECT_EQ(c.lines, Queued(lines)) << c.name;
  }
}

TEST_F(DebugLineFixture, BoxEdgesInTheirOrder) {
  EDebugLineManager lines;
  // The box differs in its extent along each axis end, so every corner has a distinct position and
  // a swapped edge or a reversed end shows up.
  lines.AddBox(EBox3(EVec3(0, 0, -101), EVec3(1, 1, -100)), nullptr, nullptr, 0);
  EDataArray<EDebugLine>& pool = *lines.GetPool();
  // c0-c1 first (min x, min y, min z to max z), c6-c2 last.
  EXPECT_EQ(EVec3(0, 0, -101), pool[0].m_aVerts[0].m_vPosition);
  EXPECT_EQ(EVec3(0, 0, -100), pool[0].m_aVerts[1].m_vPosition);
  EXPECT_EQ(EVec3(1, 1, -101), pool[11].m_aVerts[0].m_vPosition);
  EXPECT_EQ(EVec3(0, 1, -101), pool[11].m_aVerts[1].m_vPosition);
}

TEST_F(DebugLineFixture, SphereSegmentsFollowItsSizeOnScreen) {
  struct Case {
    float distance, radius;
    int perCircle;
  } cases[] = {{40000, 1, 8}, {30, 25, 96}};
  // The segment count depends on radius against distance: 1 at 40000 is a speck and gets 8
  // segments a circle, 24 lines in all, while 25 at 30 nearly fills the view and gets 96, or 288
  // lines.
  for (const Case& c : cases) {
    EDebugLineManager lines;
    lines.AddSphere(EVec3(0, 0, -c.distance), c.radius, nullptr);
    EXPECT_EQ(3 * c.perCircle, lines.GetLineCount(0)) << c.distance;
  }
  EDebugLineManager lines;
  // Even the nearest point of this sphere, at z 490, is behind the camera.
  lines.AddSphere(EVec3(0, 0, 500), 10, nullptr);
  EXPECT_EQ(0, Queued(lines)) << "a sphere behind the camera is culled whole";
}

TEST_F(DebugLineFixture, ADeferredSphereIsQueuedOnce) {
  EDebugLineManager lines;
  lines.AddDeferredSphere(ESphere(EVec3(0, 0, -100), 5));
  // Same centre and radius as the one before, so it is not stored again. The next one differs in
  // radius alone and counts as a new sphere.
  lines.AddDeferredSphere(ESphere(EVec3(0, 0, -100), 5));
  lines.AddDeferredSphere(ESphere(EVec3(0, 0, -100), 6));
  EXPECT_EQ(2, lines.GetDeferredSphereCount());
  // Deferred spheres stay in their own list and produce no lines until DrawAll.
  EXPECT_EQ(0, Queued(lines));
}

TEST_F(DebugLineFixture, BackFacingTrianglesAreDroppedOrTurnedRound) {
  EDebugTriManager tris;
  // Facing the camera (normal towards +Z in this winding) and facing away.
  const ETri3 facing(EVec3(0, 0, -100), EVec3(0, 10, -100), EVec3(10, 0, -100));
  const ETri3 away(EVec3(0, 0, -100), EVec3(10, 0, -100), EVec3(0, 10, -100));
  // Guards the test's own data. The cross product of p1 - p0 and p2 - p0 points towards -Z here,
  // so GetFaceNormal must take the edges in the opposite order for this to hold. If that
  // convention changed, the two triangles would trade roles.
  ASSERT_GT((EVec3(0, 0, 0) - facing.p0).Dot(facing.GetFaceNormal()), 0.0f);
  const EVec4 colours[3] = {EVec4(1, 0, 0, 1), EVec4(0, 1, 0, 1), EVec4(0, 0, 1, 1)};
  tris.AddTri(away, colours, 0);
  EXPECT_EQ(0, tris.GetTriCount(0));
  tris.AddTri(facing, colours, 0);
  // Instead of being dropped, the triangle has its corners 0 and 1 exchanged, which reverses the
  // winding and makes it face the camera.
  tris.AddTri(away, colours, kDEBUGTRI_TWO_SIDED);
  ASSERT_EQ(2, tris.GetTriCount(0));
  const EDebugTri& kept = (*tris.GetPool())[0];
  EXPECT_EQ(facing.p1, kept.m_aVerts[1].m_vPosition);
  EXPECT_EQ(0xFF00FF00u, kept.m_aVerts[1].m_dwColor);
  // Slot 1, since the triangle dropped at the start used no slot.
  const EDebugTri& turned = (*tris.GetPool())[1];
  EXPECT_EQ(away.p1, turned.m_aVerts[0].m_vPosition);
  EXPECT_EQ(away.p0, turned.m_aVerts[1].m_vPosition);
  EXPECT_EQ(away.p2, turned.m_aVerts[2].m_vPosition);
  // Corner p1 was green and now sits in slot 0, so green must have moved along with the position.
  EXPECT_EQ(0xFF00FF00u, turned.m_aVerts[0].m_dwColor) << "each corner keeps its own colour";
  EXPECT_EQ(0xFFFF0000u, turned.m_aVerts[1].m_dwColor);
  EXPECT_EQ(0xFF0000FFu, turned.m_aVerts[2].m_dwColor);
}

TEST_F(DebugLineFixture, TriangleGroupsAndColours) {
  const ETri3 facing(EVec3(0, 0, -100), EVec3(0, 10, -100), EVec3(10, 0, -100));
  // Only the first corner has an alpha below 1, and that is enough to move the whole triangle to
  // group 1.
  const EVec4 translucent[3] = {EVec4(1, 1, 1, 0.5f), EVec4(1, 1, 1, 1), EVec4(1, 1, 1, 1)};
  const EVec4 red(1, 0, 0, 1);
  // Wireframe takes precedence over translucency: the same translucent colours go to group 1
  // without the flag and to group 2 with it. A null colour pointer counts as opaque.
  struct Case {
    const EVec4* colours;
    uint32_t flags;
    int group;
  } cases[] = {
      {nullptr, 0, 0},
      {translucent, 0, 1},
      {translucent, kDEBUGTRI_WIREFRAME, 2},
      {nullptr, kDEBUGTRI_WIREFRAME, 2},
      {&red, kDEBUGTRI_ONE_COLOR, 0},
  };
  for (const Case& c : cases) {
    EDebugTriManager tris;
    tris.AddTri(facing, c.colours, c.flags);
    EXPECT_EQ(1, tris.GetTriCount(c.group)) << c.flags;
  }
  EDebugTriManager tris;
  // The pointer leads to a single colour here, not to an array of three. The flag is what keeps
  // AddTri from reading past it, and the one colour goes to each corner.
  tris.AddTri(facing, &red, kDEBUGTRI_ONE_COLOR);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(0xFFFF0000u, (*tris.GetPool())[0].m_aVerts[k].m_dwColor);
  tris.ResetFrame();
  EXPECT_EQ(0, tris.GetTriCount(0));
  // This triangle also faces away from the camera, so the two-sided flag is needed to rule out the
  // facing test as the reason for the drop.
  tris.AddTri(ETri3(EVec3(0, 0, 100), EVec3(0, 10, 100), EVec3(10, 0, 100)), nullptr, kDEBUGTRI_TWO_SIDED);
  EXPECT_EQ(0, tris.GetTriCount(0)) << "a triangle behind the camera is culled";
}

// Drawing needs a renderer.
class DebugLineDraw : public DebugLineFixture {
protected:
  void SetUp() override {
    // Skipping returns before the base SetUp runs, so m_pApp and m_pRenderer are still null when
    // TearDown is called.
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
    DebugLineFixture::SetUp();
    m_pRenderer = gfxtest::StartWindowedRenderer(64, 48);
    ASSERT_NE(nullptr, m_pRenderer);
    m_pRenderer->BeginRender();
  }
  void TearDown() override {
    // Shader passes are released while the renderer still exists, and the application goes last.
    // The null checks below cover a skipped test and a renderer that failed to start.
    GameApp::ReleaseShaderPasses();
    if (m_pRenderer) {
      m_pRenderer->EndRender();
      m_pRenderer->Shutdown();
      delete m_pRenderer;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (m_pApp) DebugLineFixture::TearDown();
  }
  ERenderer* m_pRenderer = nullptr;
};

TEST_F(DebugLineDraw, LinesGoOutInBatchesOf510Vertices) {
  // The batch counts follow lines / 255 + 1 in whole numbers. 254 lines make one batch, while 255
  // lines fill 510 vertices exactly and already count as two.
  struct Case {
    int lines;
    int batches;
  } cases[] = {{1, 1}, {254, 1}, {255, 2}, {256, 2}, {510, 3}};
  for (const Case& c : cases) {
    EDebugLineManager lines;
    for (int i = 0; i < c.lines; ++i) lines.AddLine(EVec3(0, 0, -100), EVec3(1, 0, -100), nullptr, 0);
    lines.DrawAll();
    EXPECT_EQ(c.batches, lines.GetLastPushBatches()) << c.lines;
    // 32 bytes a line are two vertices of 16. The extra batch counted after an exact fill adds no
    // bytes.
    EXPECT_EQ(32u * c.lines, lines.GetLastPushBytes()) << c.lines;
    EXPECT_EQ(c.lines, lines.GetLinesDrawn());
  }
  // Both groups drawn; the deferred spheres join in and are then gone.
  EDebugLineManager lines;
  lines.AddLine(EVec3(0, 0, -100), EVec3(1, 0, -100), nullptr, 0);
  lines.AddLine(EVec3(0, 0, -100), EVec3(1, 0, -100), nullptr, kDEBUGLINE_NO_DEPTH);
  // At this distance and radius a sphere has 8 segments a circle, so its three circles add the 24
  // lines expected below to the two already queued.
  lines.AddDeferredSphere(ESphere(EVec3(0, 0, -40000), 1));
  lines.DrawAll();
  EXPECT_EQ(2 + 24, lines.GetLinesDrawn());
  EXPECT_EQ(0, lines.GetDeferredSphereCount());
}

}  // namespace
