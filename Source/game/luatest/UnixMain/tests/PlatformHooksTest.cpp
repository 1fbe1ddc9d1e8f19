// The program's answers to the platform layers are in place before main and
// answer from the program's state at the time they are asked.
#include <gtest/gtest.h>

#include "Game/GameApp.h"
#include "TWUtil/PlatformHooks.h"
#include "UnixMain/UnixMain.h"

namespace {

TEST(PlatformHooks, AreInstalledBeforeMainAndAnswerFromTheProgram) {
  ASSERT_NE(nullptr, g_PlatformHooks.pfnIsWindowActive);
  ASSERT_NE(nullptr, g_PlatformHooks.pfnGetWindowCaption);
  ASSERT_NE(nullptr, g_PlatformHooks.pfnStartupFailure);
  ASSERT_NE(nullptr, g_PlatformHooks.pfnReadInputBinding);

  // The game window always counts as active on this platform.
  EXPECT_TRUE(g_PlatformHooks.pfnIsWindowActive());

  // The captions are the ones the program holds when the window opens.
  const char* const aSaved[2] = {g_mainWindowCaption, g_mainWindowCaptionSmall};
  g_mainWindowCaption = "Title now";
  g_mainWindowCaptionSmall = "icon now";
  const char* szTitle = nullptr;
  const char* szIconTitle = nullptr;
  g_PlatformHooks.pfnGetWindowCaption(&szTitle, &szIconTitle);
  g_mainWindowCaption = aSaved[0];
  g_mainWindowCaptionSmall = aSaved[1];
  EXPECT_STREQ("Title now", szTitle);
  EXPECT_STREQ("icon now", szIconTitle);

  // Without an application there is no profile: no binding, the value stays.
  ASSERT_EQ(nullptr, gGameApp);
  for (bool bAlternate : {false, true}) {
    int iInput = 7;
    EXPECT_FALSE(g_PlatformHooks.pfnReadInputBinding("Jump", iInput, bAlternate));
    EXPECT_EQ(7, iInput);
  }
}

}  // namespace
