// The shader refresh natives: each raises only its own request switch, which
// the next frame's drawing serves.
#include "Game/PCGameApp.h"
#include "ScriptVMTestUtil.h"

class ScriptShaderFuncsTest : public ScriptVMTest {};

TEST_F(ScriptShaderFuncsTest, EachRefreshSetsOnlyItsOwnRequest) {
  const struct {
    const char* call;
    bool vertex, pixel;
  } cases[] = {
      {"RefreshVertexShaders()", true, false},
      {"RefreshPixelShaders()", false, true},
      {"RefreshVertexShaders() RefreshPixelShaders()", true, true},
      {"RefreshVertexShaders(1)", false, false},  // a wrong count asks for nothing
  };
  EDebugHooks& hooks = m_HostApp.m_DebugHooks;
  for (const auto& c : cases) {
    hooks.RefreshVertexShadersRequested = hooks.RefreshPixelShadersRequested = false;
    ASSERT_TRUE(Run(c.call)) << c.call;
    EXPECT_EQ(c.vertex, hooks.RefreshVertexShadersRequested) << c.call;
    EXPECT_EQ(c.pixel, hooks.RefreshPixelShadersRequested) << c.call;
  }
  hooks.RefreshVertexShadersRequested = hooks.RefreshPixelShadersRequested = false;
}
