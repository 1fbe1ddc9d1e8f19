// The end credits shown inside the game.
#pragma once

#include "TWUtil/Array.h"
#include "TWUtil/String.h"

class EIngameCreditsInterface {
public:
  // One row of the roll.
  struct ERow {
    EString sHeading;
    EString sNames;
  };

  // Whether the credits run; until they come nothing shows them.
  static bool IsShowing() { return false; }
  // Their pictures, loaded by the application's asset step while they run.
  static void SetupAssets() {}
  static void EndCredits() {}
  // Draws the roll while it shows.
  void Render() {}
  // Appends a row: an empty text becomes " ", a heading beginning with "/"
  // is a line code.
  void AddCredits(const char* szHeading, const char* szNames);
  // Starts the roll (as the game's ending with bAsEnding).
  void Init(bool bAsEnding) {
    (void)bAsEnding;
    m_bDone = false;
  }
  bool IsDone() const { return m_bDone; }
  const EArray<ERow>& GetRows() const { return m_aRows; }

private:
  EArray<ERow> m_aRows;
  bool m_bDone = false;
};
