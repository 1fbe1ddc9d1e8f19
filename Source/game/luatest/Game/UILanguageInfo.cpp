// The per-language layout values. French and German often share a value,
// and Nonsense (the test language) lays out as English.
#include "Game/AppLevel.h"
#include "Game/AppText.h"
#include "Game/UIMenu.h"

namespace {

// Holds layout numbers for menus and screens in three variants and returns the one for the current
// language. Apart from the scrapbook font, a getter hands its English, French and German values,
// in that order, to Pick, which asks Lang for the language and returns a copy of the match.
// Nothing is cached, so a change of language takes effect at the next call. While AppLevel() is
// null Lang gives 0, and with it the English layout.
int Lang() { return AppLevel() ? (int)AppLevel()->GetLanguage() : 0; }

// The order of the arguments is the whole contract: a swapped pair still compiles and only shows
// on the screen in that language. T is deduced from all three, so they must have the same type;
// 10.0f beside a plain 0 would not compile. The result is returned by value because the arguments
// are temporaries that end with the caller's expression.
template <typename T>
T Pick(const T& english, const T& french, const T& german) {
  // A number without a case of its own, 3 for example, takes the English value. A new language
  // therefore works at once, but needs a case here and one more value in the getters to get its
  // own layout.
  switch (Lang()) {
    case 1:
      return french;
    case 2:
      return german;
    default:
      return english;
  }
}

}  // namespace

float ELanguageInfo::GetFigmentViewerBorderPos() { return Pick(-28.0f, -33.0f, -33.0f); }
// The three figment prompts stand on one line: y is 450 in English and 440 in French and German
// here, in GetFigmentAbuttonTextPos and in GetFigmentExitButtonTextPos, so change it in all three
// together.
EVec2 ELanguageInfo::GetFigmentJoystickTextPos() { return Pick(EVec2(70.0f, 450.0f), EVec2(50.0f, 440.0f), EVec2(20.0f, 440.0f)); }
EVec2 ELanguageInfo::GetFigmentJoystickTextScale() { return Pick(EVec2(0.85f, 0.85f), EVec2(0.8f, 0.8f), EVec2(0.8f, 0.8f)); }
EVec2 ELanguageInfo::GetFigmentAbuttonTextPos() { return Pick(EVec2(270.0f, 450.0f), EVec2(285.0f, 440.0f), EVec2(260.0f, 440.0f)); }
EVec2 ELanguageInfo::GetFigmentAbuttonTextScale() { return Pick(EVec2(0.8f, 0.8f), EVec2(0.8f, 0.8f), EVec2(0.75f, 0.75f)); }
EVec2 ELanguageInfo::GetFigmentExitButtonTextPos() { return Pick(EVec2(460.0f, 450.0f), EVec2(445.0f, 440.0f), EVec2(470.0f, 440.0f)); }
EVec2 ELanguageInfo::GetFigmentExitButtonTextScale() { return Pick(EVec2(0.8f, 0.8f), EVec2(0.8f, 0.8f), EVec2(0.75f, 0.75f)); }
float ELanguageInfo::GetProfileHandlerCreateBunkTitleMaxWordWrap() { return Pick(200.0f, 280.0f, 280.0f); }
EVec2 ELanguageInfo::GetSlideshowTitleScale() { return Pick(EVec2(1.3f, 1.3f), EVec2(1.25f, 1.25f), EVec2(1.25f, 1.25f)); }
EVec2 ELanguageInfo::GetSlideshowTitlePos() { return Pick(EVec2(325.0f, 370.0f), EVec2(325.0f, 360.0f), EVec2(325.0f, 360.0f)); }
float ELanguageInfo::GetDialogBubbleMaxWordWrap() { return Pick(270.0f, 240.0f, 240.0f); }
float ELanguageInfo::GetUICollectibleTextAdjustment() { return Pick(2.0f, 3.5f, 3.5f); }
EVec2 ELanguageInfo::GetTutorialBoxScale() { return Pick(EVec2(0.87f, 0.87f), EVec2(0.87f, 0.87f), EVec2(0.84f, 0.84f)); }
// The adjustment can be zero or negative, as with the -2 for German, so a caller has to add it
// with its sign.
float ELanguageInfo::GetTutorialBoxExtraWordWrap() { return Pick(10.0f, 0.0f, -2.0f); }
float ELanguageInfo::GetTutorialBoxResizeExtraWordWrap() { return Pick(0.0f, -2.0f, -2.0f); }
EVec2 ELanguageInfo::GetInGameMenuStatItemScale() { return Pick(EVec2(0.6f, 0.6f), EVec2(0.58f, 0.58f), EVec2(0.58f, 0.58f)); }
EVec2 ELanguageInfo::GetCampMenuRankOffset() { return Pick(EVec2(32.0f, 7.0f), EVec2(18.0f, 48.0f), EVec2(18.0f, 48.0f)); }
EVec2 ELanguageInfo::GetCampMenuVaultOffset() { return Pick(EVec2(84.0f, 0.0f), EVec2(89.0f, 10.0f), EVec2(89.0f, 10.0f)); }
EVec2 ELanguageInfo::GetCampMenuArrowheadsOffset() { return Pick(EVec2(173.0f, 32.0f), EVec2(184.0f, 40.0f), EVec2(184.0f, 40.0f)); }
// The one camp menu offset where French and German part: x is 279 against 270.
EVec2 ELanguageInfo::GetCampMenuEmoBagOffset() { return Pick(EVec2(262.0f, 15.0f), EVec2(279.0f, 9.0f), EVec2(270.0f, 9.0f)); }
EVec2 ELanguageInfo::GetCampMenuScavHuntOffset() { return Pick(EVec2(357.0f, 25.0f), EVec2(362.0f, 29.0f), EVec2(362.0f, 29.0f)); }
EVec2 ELanguageInfo::GetCampMenuZadeTextOffset() { return Pick(EVec2(0.0f, 175.0f), EVec2(0.0f, 173.0f), EVec2(0.0f, 173.0f)); }
EVec2 ELanguageInfo::GetCampMenuCobwebsOffset() { return Pick(EVec2(125.0f, 190.0f), EVec2(130.0f, 180.0f), EVec2(130.0f, 180.0f)); }
EVec2 ELanguageInfo::GetCampMenuPSICoreOffset() { return Pick(EVec2(230.0f, 190.0f), EVec2(248.0f, 190.0f), EVec2(248.0f, 190.0f)); }
// Tests the language itself, so a new language has to be handled here as well as in Pick. Both
// font numbers are read from the text object, so its absence is tested first and gives 0. Language
// 2 gives m_iZolFont, language 0 gives m_iTahomaFont.
int ELanguageInfo::GetScrapbookMenuFont() {
  if (!AppText()) return 0;
  return Lang() == 1 || Lang() == 2 ? AppText()->m_iZolFont : AppText()->m_iTahomaFont;
}

// The scale goes with the font: GetScrapbookMenuFont gives French and German another font, and
// 0.635 applies to that one. Changing one without the other changes the size of the text.
EVec2 ELanguageInfo::GetScrapbookMenuFontScale() { return Pick(EVec2(0.85f, 0.85f), EVec2(0.635f, 0.635f), EVec2(0.635f, 0.635f)); }
float ELanguageInfo::GetScrapbookTextOffset() { return Pick(100.0f, 94.0f, 94.0f); }
float ELanguageInfo::GetScrapbookIconOffset() { return Pick(220.0f, 235.0f, 235.0f); }
float ELanguageInfo::GetScrapbookIconWidth() { return Pick(240.0f, 260.0f, 260.0f); }
float ELanguageInfo::GetScrapbookFlashingBoxOffset() { return Pick(35.0f, 30.0f, 30.0f); }
// From here down to GetGameSheetOarsmanWordWrap French repeats the English value and only German
// departs from it.
EVec2 ELanguageInfo::GetGameSheetStartPos() { return Pick(EVec2(270.0f, 115.0f), EVec2(270.0f, 115.0f), EVec2(270.0f, 138.0f)); }
EVec2 ELanguageInfo::GetGameSheetTextScale() { return Pick(EVec2(1.15f, 1.15f), EVec2(1.15f, 1.15f), EVec2(0.92f, 0.92f)); }
float ELanguageInfo::GetGameSheetHeightOffset() { return Pick(45.0f, 45.0f, 43.0f); }
EVec2 ELanguageInfo::GetGameSheetBBSpritePos() { return Pick(EVec2(138.0f, 0.0f), EVec2(138.0f, 0.0f), EVec2(163.0f, 0.0f)); }
EVec2 ELanguageInfo::GetGameSheetBBTextPos() { return Pick(EVec2(70.0f, 0.0f), EVec2(70.0f, 0.0f), EVec2(100.0f, 0.0f)); }
// English and French use x 138 for both the BB and the MM sprite, but German has 163 and 173, so
// the two getters cannot share one value.
EVec2 ELanguageInfo::GetGameSheetMMSpritePos() { return Pick(EVec2(138.0f, 0.0f), EVec2(138.0f, 0.0f), EVec2(173.0f, 0.0f)); }
EVec2 ELanguageInfo::GetGameSheetMMTextPos() { return Pick(EVec2(170.0f, 0.0f), EVec2(170.0f, 0.0f), EVec2(208.0f, 0.0f)); }
float ELanguageInfo::GetGameSheetOarsmanWordWrap() { return Pick(90.0f, 90.0f, 110.0f); }
EVec2 ELanguageInfo::GetMapSheetScale() { return Pick(EVec2(0.8f, 0.8f), EVec2(0.7f, 0.7f), EVec2(0.7f, 0.7f)); }
// Here French sides with German again, 108 and 105 against 325 in English.
EVec2 ELanguageInfo::GetGameSheetOffset() { return Pick(EVec2(325.0f, 390.0f), EVec2(108.0f, 390.0f), EVec2(105.0f, 390.0f)); }
EVec2 ELanguageInfo::GetScavengerHuntTitleScale() { return Pick(EVec2(0.9f, 0.9f), EVec2(0.9f, 0.9f), EVec2(0.75f, 0.75f)); }
EVec2 ELanguageInfo::GetScavengerHuntOffset() { return Pick(EVec2(0.0f, 105.0f), EVec2(0.0f, 118.0f), EVec2(0.0f, 122.0f)); }
// Only the second component varies, 0.4 against 0.6; the first stays at 2.
EVec2 ELanguageInfo::GetScavengerHuntBGScale() { return Pick(EVec2(2.0f, 0.4f), EVec2(2.0f, 0.6f), EVec2(2.0f, 0.6f)); }
float ELanguageInfo::GetScavengerHuntWordWrap() { return Pick(427.0f, 420.0f, 420.0f); }
EVec2 ELanguageInfo::GetScavengerHuntSummaryPos() { return Pick(EVec2(373.0f, 0.0f), EVec2(368.0f, 0.0f), EVec2(368.0f, 0.0f)); }
EVec2 ELanguageInfo::GetScavengerHuntExitTextPos() { return Pick(EVec2(490.0f, 436.0f), EVec2(476.0f, 436.0f), EVec2(470.0f, 436.0f)); }
EVec2 ELanguageInfo::GetScavengerHuntExitTextScale() { return Pick(EVec2(0.8f, 0.8f), EVec2(0.7f, 0.7f), EVec2(0.7f, 0.7f)); }
EVec2 ELanguageInfo::GetGoalSheetTitleTextScale() { return Pick(EVec2(0.7f, 0.7f), EVec2(0.7f, 0.7f), EVec2(0.65f, 0.65f)); }
EVec2 ELanguageInfo::GetGoalSheetTitleTextOffset() { return Pick(EVec2(0.0f, 0.0f), EVec2(0.0f, 0.0f), EVec2(20.0f, 5.0f)); }
EVec2 ELanguageInfo::GetKidPageOffset() { return Pick(EVec2(0.0f, 105.0f), EVec2(0.0f, 126.0f), EVec2(0.0f, 126.0f)); }
// The sign depends on the language, 20 in English and -10 in the other two, so the face can move
// to either side.
EVec2 ELanguageInfo::GetKidPageFaceTextureOffset() { return Pick(EVec2(20.0f, 0.0f), EVec2(-10.0f, 0.0f), EVec2(-10.0f, 0.0f)); }
EVec2 ELanguageInfo::GetKidPageFaceBGTextureOffset() { return Pick(EVec2(5.0f, 0.0f), EVec2(-20.0f, 0.0f), EVec2(-20.0f, 0.0f)); }
EVec2 ELanguageInfo::GetKidPageFaceTextOffset() { return Pick(EVec2(320.0f, 0.0f), EVec2(300.0f, 0.0f), EVec2(300.0f, 0.0f)); }
EVec2 ELanguageInfo::GetKidPageExitTextPos() { return Pick(EVec2(490.0f, 434.0f), EVec2(450.0f, 434.0f), EVec2(450.0f, 434.0f)); }
EVec2 ELanguageInfo::GetKeypadIconScale() { return Pick(EVec2(0.85f, 0.85f), EVec2(0.6f, 0.6f), EVec2(0.6f, 0.6f)); }
EVec2 ELanguageInfo::GetKeypadExitTextPos() { return Pick(EVec2(400.0f, 445.0f), EVec2(470.0f, 410.0f), EVec2(450.0f, 410.0f)); }
EVec2 ELanguageInfo::GetKeypadScale() { return Pick(EVec2(2.0f, 2.0f), EVec2(1.5f, 1.5f), EVec2(1.5f, 1.5f)); }
float ELanguageInfo::GetMainMenuHandlerMinScale() { return Pick(0.9f, 0.8f, 0.8f); }
EVec2 ELanguageInfo::GetMainMenuHandlerTitlePos() { return Pick(EVec2(0.0f, 430.0f), EVec2(0.0f, 390.0f), EVec2(0.0f, 390.0f)); }
EVec2 ELanguageInfo::GetLoadMenuBGSize() { return Pick(EVec2(570.0f, 500.0f), EVec2(590.0f, 500.0f), EVec2(590.0f, 500.0f)); }
// French and German start 10 further left, half of the 20 by which GetLoadMenuBGSize widens their
// background from 570 to 590. Keep the two in step.
EVec2 ELanguageInfo::GetLoadMenuStartPos() { return Pick(EVec2(95.0f, 85.0f), EVec2(85.0f, 85.0f), EVec2(85.0f, 85.0f)); }
float ELanguageInfo::GetLoadMenuWordWrapLength() { return Pick(425.0f, 455.0f, 455.0f); }
EVec2 ELanguageInfo::GetLoadMenuTextScale() { return Pick(EVec2(0.68f, 0.68f), EVec2(0.625f, 0.625f), EVec2(0.625f, 0.625f)); }
// y is 0 in all languages, as in the save menu's button getters, so only the x is of use to a
// caller.
EVec2 ELanguageInfo::GetLoadMenuAButtonPos() { return Pick(EVec2(170.0f, 0.0f), EVec2(100.0f, 0.0f), EVec2(100.0f, 0.0f)); }
EVec2 ELanguageInfo::GetSaveMenuBGSize() { return Pick(EVec2(550.0f, 450.0f), EVec2(590.0f, 450.0f), EVec2(590.0f, 450.0f)); }
EVec2 ELanguageInfo::GetSaveMenuStartPos() { return Pick(EVec2(110.0f, 92.0f), EVec2(80.0f, 92.0f), EVec2(80.0f, 92.0f)); }
// French and German use 455 and a text scale of 0.625 in both the load and the save menu; the
// English pairs differ, 425 with 0.68 there and 450 with 0.7 here.
float ELanguageInfo::GetSaveMenuWordWrapLength() { return Pick(450.0f, 455.0f, 455.0f); }
EVec2 ELanguageInfo::GetSaveMenuTextScale() { return Pick(EVec2(0.7f, 0.7f), EVec2(0.625f, 0.625f), EVec2(0.625f, 0.625f)); }
EVec2 ELanguageInfo::GetSaveMenuAButtonPos() { return Pick(EVec2(170.0f, 0.0f), EVec2(75.0f, 0.0f), EVec2(75.0f, 0.0f)); }
EVec2 ELanguageInfo::GetSaveMenuBButtonPos() { return Pick(EVec2(400.0f, 0.0f), EVec2(405.0f, 0.0f), EVec2(405.0f, 0.0f)); }
// All languages share 32; another height for one of them can be set here without touching the
// callers.
float ELanguageInfo::GetSaylineHeightOffset() { return Pick(32.0f, 32.0f, 32.0f); }
