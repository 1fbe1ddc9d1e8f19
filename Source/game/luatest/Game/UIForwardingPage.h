// A root page whose sub-pages are shown in its place: row, tab, accept and
// drawing go to the page shown while that is another page.
#pragma once

#include "Game/UIMenuPage.h"

class EForwardingPage : public EMenuPage {
public:
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void IncrementTabSelectionColumn() override;
  void DecrementTabSelectionColumn() override;
  void IncrementMenuSelectionColumn() override;
  void DecrementMenuSelectionColumn() override;
  void ItemSelected() override;
  void RenderMenu() override;

protected:
  // A sub-page shown: back goes to it, and the page it answers is shown
  // (this page when it answers none). False with this page itself shown.
  bool SubPageGoBack();
};
