/*
 * Hands menu input and drawing to the sub-page shown in this page's place, and steps back through
 * such pages.
 */
#include "Game/UIForwardingPage.h"

// Without the test against this, op would call itself endlessly while the page itself is shown.
#define FORWARD(op)                                                    \
  void EForwardingPage::op() {                                         \
    if (m_pVisiblePage && m_pVisiblePage != this) m_pVisiblePage->op(); \
  }
FORWARD(IncrementMenuSelectionRow)
FORWARD(DecrementMenuSelectionRow)
FORWARD(IncrementTabSelectionColumn)
FORWARD(DecrementTabSelectionColumn)
FORWARD(IncrementMenuSelectionColumn)
FORWARD(DecrementMenuSelectionColumn)
FORWARD(ItemSelected)
FORWARD(RenderMenu)
#undef FORWARD

bool EForwardingPage::SubPageGoBack() {
  if (!m_pVisiblePage || m_pVisiblePage == this) return false;
  EMenuPage* pNext = m_pVisiblePage->GoBack();
  m_pVisiblePage = pNext ? pNext : this;
  return true;
}
