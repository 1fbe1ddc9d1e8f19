// The journal's scrapbook sheet: envelopes, one per person or place and
// named by a short prefix, of collected memory vaults, emotional-baggage
// items (concepts) and the prerendered movies seen, with the fixed table of
// those movies that gives each its title and each level group its slots.
#pragma once

#include "Game/UIIngameMenu/JournalPropSheet.h"
#include "TWUtil/Array.h"
#include "TWUtil/DataArray.h"

struct EScrapbookItem : public EDataElement {
  EScrapbookItem() : m_iValue(0) {
    m_id = 0;
    m_szLabel[0] = '\0';
    m_szMessage[0] = '\0';
  }
  char m_szLabel[255];    // a line code, shown localised
  char m_szMessage[255];  // the text handed to scripts
  int m_iValue;
};

struct EScrapbookMovie {
  EScrapbookMovie() {
    m_szLevel[0] = '\0';
    m_szTitle[0] = '\0';
    m_szFile[0] = '\0';
  }
  char m_szLevel[3];
  char m_szTitle[255];  // localised
  char m_szFile[255];   // the path as registered (the table: the bare name)
};

struct EScrapBookEnvelope {
  EScrapBookEnvelope();
  EScrapBookEnvelope(const EScrapBookEnvelope& o);
  EScrapBookEnvelope& operator=(const EScrapBookEnvelope&) = delete;
  char m_szPrefix[10];  // the envelope's key
  char m_szTitle[255];
  char m_szHead[255];   // the picture's name among the say-line heads
  EArray<EScrapbookItem> m_aVaults;
  EArray<EScrapbookItem> m_aConcepts;
  EArray<EScrapbookMovie> m_aMovies;
  int m_iMovieSlots;    // the prerendered movies of the envelope's level group
};

class EScrapBookSheet : public EJournalPropSheet {
public:
  enum { kNUM_GROUPS = 13 };
  EScrapBookSheet();
  ~EScrapBookSheet() { RemoveAllScrapbookItems(); }
  EScrapBookSheet(const EScrapBookSheet&) = delete;
  EScrapBookSheet& operator=(const EScrapBookSheet&) = delete;
  void Startup(EInGamePage* pPage) override;
  void RenderMenu() override;
  void IncrementMenuSelectionRow() override;
  void DecrementMenuSelectionRow() override;
  void ItemSelected() override;

  EArray<EScrapBookEnvelope*>& GetScrapbookEnvelopes() { return m_aEnvelopes; }
  // The first envelope with the prefix, whatever its case; one titled
  // "Temp" with the head "zol" is made when there is none.
  EScrapBookEnvelope* GetScrapbookEnvelopeFromPrefix(const char* szPrefix);

  // Adds an envelope, or replaces title and head of the one with exactly
  // this prefix. A title that is a line code shows its text.
  void RegisterEnvelope(const char* szTitle, const char* szHead, const char* szPrefix);
  // A vault for the envelope of the prefix; a null text is traced.
  void RegisterScrapbookItem(const char* szLabel, const char* szMessage, const char* szPrefix);
  // A concept for the envelope of the prefix; a null text is ignored.
  void RegisterEmoBagItem(const char* szLabel, const char* szMessage, const char* szPrefix);
  // The movie, when its name is in the prerendered table and its path not
  // yet in the envelope.
  void RegisterMovieToScrapbook(const char* szPath, const char* szPrefix);
  // The prerendered movies of the first level group whose letters occur in
  // the prefix; 0 for none.
  int getMovieCountFromPrefix(const char* szPrefix) const;
  // Empties every envelope, then the envelope array; the selection starts over.
  void RemoveAllScrapbookItems();

  const EArray<EScrapbookMovie>& GetPrerenders() const { return m_aPrerenders; }

  int m_iSelectedRow;
  int m_iShownCount;
  EInGamePage* m_pPage;
  // The envelope under the mouse, -1 for none.
  int m_iMouseOverIndex;
  int m_iArrowSelection;  // -1, or the scroll arrow under the mouse (0 up, 1 down)
  uint32_t m_hVaultIcon, m_hConceptIcon, m_hButtonA, m_hArrow, m_hProjectorIcon;
  int m_iTopRow;
  // The arrows' bobbing, shared by every sheet.
  static float s_fArrowTimer;  // ms
  int m_aiMovieCounts[kNUM_GROUPS];  // CA, BB, NI, SA, LL, LO, MM, TH, WW, BV, AS, MC, MI

private:
  void setupPrerenders();
  EScrapBookEnvelope* findExact(const char* szPrefix);

  EArray<EScrapbookMovie> m_aPrerenders;
  EArray<EScrapBookEnvelope*> m_aEnvelopes;
};
