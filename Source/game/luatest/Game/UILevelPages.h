// The two level lists of the front end: the official levels that the
// scripts declare, in titled groups with descriptions, and the directory of
// the level files on disk, grouped by their first two letters below the
// last three levels loaded ("LastPlayedLevels.txt").
#pragma once

#include "Game/UIMenuPage.h"
#include "TWUtil/Array.h"
#include "TWUtil/String.h"
#include "TWUtil/List.h"

// One titled group of the official list.
struct EOfficialLevels {
  EString m_sTitle;  // localised
  EArray<EString> m_aLevelCodes;
  EArray<EString> m_aDescriptions;  // localised, one per level code
  bool m_bExpanded = false;
};

class EOfficialLevelsPage : public EMenuPage {
public:
  enum { kVISIBLE_ROWS = 8, kCODE_SIZE = 255 };
  EOfficialLevelsPage();
  ~EOfficialLevelsPage() override;

  void DrawMenu() override;
  void StartUp(EMenuPage* pParent) override;
  void Shutdown() override;
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void ItemSelected() override;
  void ReInit() override;
  void RenderMenu() override { DrawMenu(); }
  EMenuPage* GoBack() override { return this; }
  void ResetMenuSelection() override;

  // The index of the group of the title (made when new).
  int AddLevelSeparator(const char* szTitleCode);
  // Adds a level with its description to a group; an index outside the
  // groups or a code the group has already is ignored.
  void AddLevelsToSeparator(int iGroup, const char* szLevelCode, const char* szDescriptionCode);
  // The title of the group that holds the level code (case ignored), or its
  // description; false, the buffer untouched, when no group holds it.
  bool GetMainLevelTitle(const char* szLevelCode, char* szOut, int iSize) const;
  bool GetDescriptionFromLevel(const char* szLevelCode, char* szOut, int iSize) const;
  // Opens or closes the selected group.
  void ExpandMenu();

  int GetNumGroups() const { return m_aGroups.Num(); }
  EOfficialLevels* GetGroup(int i) const { return m_aGroups[i]; }
  const char* GetSelectedLevelCode() const { return m_szSelectedLevelCode; }
  EOfficialLevels* GetSelectedGroup() const { return m_pSelectedGroup; }
  int GetScrollOffset() const { return m_iScrollOffset; }

  EArray<EOfficialLevels*> m_aGroups;
  float m_fScrollArrowTime;  // ms
  int m_iScrollOffset;
  EOfficialLevels* m_pStartHere;
  EOfficialLevels* m_pSelectedGroup;
  char m_szSelectedLevelCode[kCODE_SIZE];
  unsigned m_hArrowTexture;
};

// One level of the level directory.
struct ELevelDisplay {
  ELevelDisplay() : m_bOld(false) { m_szName[0] = '\0'; }
  char m_szName[255];
  bool m_bOld;  // the age of a file is not measured here: always false
};

// The levels whose names start with the same two letters.
struct ELevelSeparator {
  ELevelSeparator() : m_bExpanded(false) { m_szCode[0] = '\0'; }
  ~ELevelSeparator();
  ELevelSeparator(const ELevelSeparator&) = delete;
  ELevelSeparator& operator=(const ELevelSeparator&) = delete;
  bool m_bExpanded;
  char m_szCode[3];
  EList<ELevelDisplay*> m_Levels;  // owned, in name order
};

class ELevelPage : public EMenuPage {
public:
  enum { kVISIBLE_ROWS = 10, kMAX_RECENT = 3, kNAME_SIZE = 255 };
  static const char* const kRECENT_FILE;

  ELevelPage();
  ~ELevelPage() override;

  void DrawMenu() override;
  void StartUp(EMenuPage* pParent) override;
  void Shutdown() override;
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void ItemSelected() override;
  void ReInit() override;
  void RenderMenu() override { DrawMenu(); }
  EMenuPage* GoBack() override;
  void ResetMenuSelection() override;

  // Lists "Levels" again with the application's level filter and reads the
  // recent levels.
  void RefreshLevelMenu();
  // Puts the level (its name without extension) at the head of
  // "LastPlayedLevels.txt", keeping the two newest others.
  static void AddLevelToPreferences(const char* szLevelName);
  // Reads the recent levels from "LastPlayedLevels.txt".
  void setupLastPlayedLevelPrefs();

  int GetNumRecent() const { return m_aRecentLevels.Num(); }
  const ELevelDisplay& GetRecent(int i) const { return m_aRecentLevels[i]; }
  int GetNumGroups() const { return m_Groups.GetCount(); }
  ELevelSeparator* GetGroup(int i) const;
  const char* GetSelectedName() const { return m_szSelectedName; }
  int GetScrollOffset() const { return m_iScrollOffset; }

  int m_iScrollOffset;
  EArray<EString> m_aLevelNames;
  EArray<ELevelDisplay> m_aRecentLevels;
  float m_fArrowBobTime;     // ms, simulated
  float m_fScrollArrowTime;  // ms, real
  unsigned m_hArrowTexture;
  ELevelSeparator* m_pSelectedGroup;
  char m_szSelectedName[kNAME_SIZE];
  ETypedPtrList<false, ELevelSeparator*> m_Groups;

private:
  void freeGroups();
  void sortMenuItemsToLevelSeparator();
  void addSpecifiedLevelsToList(ELevelSeparator* pGroup, int& iName);
};
