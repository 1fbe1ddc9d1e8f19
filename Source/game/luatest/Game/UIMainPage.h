// The title page: the root of the front end while no level is loaded. Its
// sub-pages are shown in its place; row, tab, accept and back go to the one
// shown.
#pragma once

#include "Game/UIForwardingPage.h"

class EMainPage : public EForwardingPage {
public:
  EMainPage() { SetPageName("MainMenu"); }

  void StartUp(EMenuPage* pParent) override;
  EMenuPage* GoBack() override;
  // Back to the title page itself with every sub-page closed.
  void ReInit() override { SetVisiblePage(this, false); }

  // Shows the page of the name in the title page's place; its own name
  // shows the title page itself.
  void SetCurrentPage(const char* szName);
  // The title page takes the player's choices once started.
  bool IsStarted() const { return m_bStarted; }
  void SetStarted(bool bStarted) { m_bStarted = bStarted; }
  bool IsLogoDone() const { return m_bLogoDone; }
  // Ends the logo intro at once.
  void CancelLogoIntro() { m_bLogoDone = true; }
  bool m_bLevelMenuEnabled = true;

private:
  bool m_bStarted = false;
  bool m_bLogoDone = false;
};
