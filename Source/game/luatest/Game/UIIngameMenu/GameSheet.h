// The journal's game sheet with the custom entry scripts may add. It keeps
// no entry yet; the journal page has none until it builds one.
#pragma once

class EGameSheet {
public:
  virtual ~EGameSheet() {}
  // Replaces the custom entry with the label and its selection text.
  virtual void AddCustomMenu(const char* szLabel, const char* szText) {
    (void)szLabel;
    (void)szText;
  }
  virtual void ClearCustomMenu() {}
};
