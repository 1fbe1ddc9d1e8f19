// The base of the journal's tab sheets: the journal page starts each with
// itself, draws the current tab's and forwards rows, columns and select.
#pragma once

class EInGamePage;

class EJournalPropSheet {
public:
  virtual void RenderMenu() {}
  virtual void IncrementMenuSelectionRow() {}
  virtual void DecrementMenuSelectionRow() {}
  virtual void IncrementMenuSelectionColumn() {}
  virtual void DecrementMenuSelectionColumn() {}
  virtual void Startup(EInGamePage*) {}
  virtual void Shutdown() {}
  virtual void ItemSelected() {}
  virtual void ReInit() {}

protected:
  // Sheets are destroyed through their own class.
  ~EJournalPropSheet() {}
};
