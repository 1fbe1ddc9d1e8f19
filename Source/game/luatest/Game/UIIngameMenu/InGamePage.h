// The in-game menu (the journal) page.
#pragma once

#include "Game/UIIngameMenu/MapSheet.h"
#include "Game/UIIngameMenu/ScrapBookSheet.h"

class EInGamePage {
public:
  EInGamePage() {}
  // The journal shows its debug page.
  bool IsDebugMenuActive() const { return false; }
  void Frame() {}
  // Removes every journal goal of the goals sheet (no goals are kept yet).
  void JournalClearAllGoals() {}
  EScrapBookSheet* GetScrapbookSheet() { return &m_ScrapbookSheet; }
  EMapSheet* GetMapSheet() { return &m_MapSheet; }
  // The next opening of the in-game menu shows the journal.
  void SetForceJournal(bool bForce) { m_bForceJournal = bForce; }
  bool GetForceJournal() const { return m_bForceJournal; }
  // The picture of the level's figments; 0 when none is loaded.
  void SetFigmentTexture(unsigned hTexture) { m_hFigmentTexture = hTexture; }
  unsigned GetFigmentTexture() const { return m_hFigmentTexture; }

private:
  bool m_bForceJournal = false;
  unsigned m_hFigmentTexture = 0;
  EScrapBookSheet m_ScrapbookSheet;
  EMapSheet m_MapSheet;
};
