// The end credits: rows of a heading and a block of names scrolling up over
// a black screen. As the game's ending the music loops, pictures of the
// levels come between the rows, a group picture closes the roll and its end
// returns to the start menu.
#pragma once

#include "TWUtil/Array.h"
#include "TWUtil/String.h"

class Input;

class EIngameCreditsInterface {
public:
  // One picture of the roll; the holder owns the loaded texture, and a copy
  // takes it over.
  class AsyncTextureLoad {
  public:
    explicit AsyncTextureLoad(const char* szPath);
    AsyncTextureLoad(const AsyncTextureLoad& other) : m_id(0) { swap(other); }
    AsyncTextureLoad& operator=(const AsyncTextureLoad&) = delete;
    ~AsyncTextureLoad();
    void swap(const AsyncTextureLoad& other) {
      const unsigned id = other.m_id;
      other.m_id = m_id;
      m_id = id;
    }
    unsigned GetDataID() const { return m_id; }
    void Load() {}
    void Unload() {}
    bool IsQueued() const { return false; }
    bool IsReady() const { return false; }
    bool IsStillLoading() const { return false; }

  private:
    mutable unsigned m_id;
  };

  EIngameCreditsInterface();
  ~EIngameCreditsInterface();
  EIngameCreditsInterface(const EIngameCreditsInterface&) = delete;
  EIngameCreditsInterface& operator=(const EIngameCreditsInterface&) = delete;

  // Builds the rows and starts the roll; bEnding for the game's ending.
  void Init(bool bEnding);
  void AddCredits(const char* szHeading, const char* szNames);
  // Loads the ending's pictures at the asset swap after Init.
  void SetupAssets();
  void HandleControls(Input& in);
  void Render();
  void EndCredits();
  void UnloadLevel();
  bool IsShowing() const { return m_bShowing; }
  bool IsDone() const { return m_bDone; }
  int GetNumRows() const { return m_aHeadings.Num(); }
  // A porter's block of ten rows; nothing asks for it.
  void _AddPortCredits();

  bool m_bAssetsPending;
  float m_fScrollSpeed;  // pixels this frame
  bool m_bShowing;
  EArray<EString> m_aHeadings;
  EArray<EString> m_aNames;
  float m_fScrollY;
  bool m_bDone;
  bool m_bEnding;
  bool m_bKeepBlack;
  EArray<AsyncTextureLoad> m_aPictures;
  int m_iSpareCounter;
  unsigned m_uCreditsCue;
  float m_fEndTimer;    // ms
  float m_fStartDelay;  // ms
  int m_iPictureCounter;
  bool m_bSoundsStopped;
};
