// The scrapbook's registry: envelopes by prefix, their movie slots from the
// prerendered table, vaults, concepts and movies, and the emptying.
#include "JournalBench.h"

#include "Game/UIIngameMenu/ScrapBookSheet.h"

namespace {

using journaltest::JournalBench;

// Gives the tests the sheet and its envelope array. They count envelopes from nothing, so each
// needs a bench whose registry starts empty.
class ScrapbookRegistry : public JournalBench {
protected:
  EScrapBookSheet& Sheet() { return *Journal().GetScrapbookSheet(); }
  EArray<EScrapBookEnvelope*>& Envelopes() { return Sheet().GetScrapbookEnvelopes(); }
};

TEST_F(ScrapbookRegistry, MovieSlotsFollowTheFirstLevelGroupInThePrefix) {
  EXPECT_EQ(52, Sheet().GetPrerenders().Num());
  // The level is looked for inside the prefix, not just at its start: XCAB gets the same 10 slots
  // as CAKC. A prefix that names no known level, such as ZZ, gets 0.
  struct Case {
    const char* prefix;
    int slots;
  } cases[] = {{"NIBL", 7}, {"CAKC", 10}, {"XCAB", 10}, {"MCBV", 2}, {"BVMC", 2}, {"ASLL", 3},
               {"ZZ", 0},   {"WWTH", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(c.slots, Sheet().getMovieCountFromPrefix(c.prefix));
    Sheet().RegisterEnvelope("title", "head", c.prefix);
    // A new envelope goes to the end of the array, so the last one is the one just registered.
    EScrapBookEnvelope* p = Envelopes()[Envelopes().Num() - 1];
    EXPECT_STREQ(c.prefix, p->m_szPrefix);
    EXPECT_EQ(c.slots, p->m_iMovieSlots);
  }
}

TEST_F(ScrapbookRegistry, EnvelopesByPrefixAndItemsFindingThem) {
  Sheet().RegisterEnvelope("First", "zol", "CAKC");
  // Registering the same prefix again replaces the title and the head of the existing envelope.
  // The title is looked up at that moment, so the envelope holds the localised text and not the
  // code.
  Sheet().RegisterEnvelope("/GLZD443TO/", "coach", "CAKC");
  ASSERT_EQ(1, Envelopes().Num()) << "one envelope per exact prefix";
  EXPECT_STREQ(App().LookupLocalizedString("/GLZD443TO/"), Envelopes()[0]->m_szTitle);
  EXPECT_STREQ("coach", Envelopes()[0]->m_szHead);
  Sheet().RegisterEnvelope("Other", "x", "cakc");
  ASSERT_EQ(2, Envelopes().Num()) << "a prefix differing in case is another envelope";

  // Envelope 1 is spelled exactly cakc, yet both items must land in envelope 0: items ignore case
  // and stop at the first match, while RegisterEnvelope compares exactly.
  Sheet().RegisterScrapbookItem("/GLZD101TO/", "vault1", "cakc");
  Sheet().RegisterEmoBagItem("/GLZD102TO/", "bag1", "Cakc");
  ASSERT_EQ(1, Envelopes()[0]->m_aVaults.Num()) << "items find the first envelope whatever the case";
  // Unlike an envelope's title, an item's label is stored as the code it was given.
  EXPECT_STREQ("/GLZD101TO/", Envelopes()[0]->m_aVaults[0].m_szLabel);
  EXPECT_STREQ("vault1", Envelopes()[0]->m_aVaults[0].m_szMessage);
  ASSERT_EQ(1, Envelopes()[0]->m_aConcepts.Num());
  EXPECT_EQ(0, Envelopes()[1]->m_aVaults.Num());

  // An item whose prefix has no envelope is not lost: an envelope with a stand-by title and head
  // is made for it, its movie slots counted from the prefix as usual.
  Sheet().RegisterScrapbookItem("label", "message", "NIBL");
  ASSERT_EQ(3, Envelopes().Num());
  EXPECT_STREQ("Temp", Envelopes()[2]->m_szTitle);
  EXPECT_STREQ("zol", Envelopes()[2]->m_szHead);
  EXPECT_EQ(7, Envelopes()[2]->m_iMovieSlots);
  EXPECT_EQ(1, Envelopes()[2]->m_aVaults.Num());

  // Long texts are cut, and so is the prefix.
  const std::string longText(300, 't');
  Sheet().RegisterEnvelope(longText.c_str(), longText.c_str(), "ABCDEFGHIJKL");
  EXPECT_EQ(254u, strlen(Envelopes()[3]->m_szTitle));
  EXPECT_EQ(254u, strlen(Envelopes()[3]->m_szHead));
  EXPECT_STREQ("ABCDEFGHI", Envelopes()[3]->m_szPrefix);
  // The item names the prefix as it was cut to nine characters, because that is what the envelope
  // now holds.
  Sheet().RegisterScrapbookItem(longText.c_str(), longText.c_str(), "ABCDEFGHI");
  EXPECT_EQ(254u, strlen(Envelopes()[3]->m_aVaults[0].m_szLabel));
}

TEST_F(ScrapbookRegistry, NullTextsAndPrefixesAreIgnored) {
  // Traces left from setting up are dropped so that the counts below are exact.
  m_pH->m_Traces.clear();
  Sheet().RegisterScrapbookItem(nullptr, "message", "CAKC");
  Sheet().RegisterScrapbookItem("label", nullptr, "CAKC");
  EXPECT_EQ(2, m_pH->CountTraces("RegisterScrapbookItem ERROR: label or message is == 0"));
  Sheet().RegisterEmoBagItem(nullptr, "message", "CAKC");
  EXPECT_EQ(2, m_pH->CountTraces("RegisterScrapbookItem ERROR")) << "concepts are ignored without a word";
  Sheet().RegisterEnvelope("t", "h", nullptr);
  Sheet().RegisterScrapbookItem("label", "message", nullptr);
  Sheet().RegisterEmoBagItem("label", "message", nullptr);
  Sheet().RegisterMovieToScrapbook("movies/CABV.zoe", nullptr);
  // Zero also shows that the calls with a null text but a good prefix made no envelope for CAKC on
  // their way out.
  EXPECT_EQ(0, Envelopes().Num());
}

TEST_F(ScrapbookRegistry, MoviesComeFromThePrerenderedTableOnce) {
  // The cases run in order on one registry, so the counts build up: CA goes 1, 1, 2, 3, 3. A null
  // title marks a call that must add nothing, such as a repeat in other case or an unknown name.
  // Folders with either slash, or none, and a missing extension do not hinder the match.
  struct Case {
    const char* path;
    const char* prefix;
    int movies;  // in the prefix's envelope afterwards
    const char* title;
  } cases[] = {
      {"movies/CABV.zoe", "CA", 1, "/GLZD443TO/"},     {"MOVIES/cabv.ZOE", "CA", 1, nullptr},
      {"movies\\CASR.zoe", "CA", 2, "/GLZD444TO/"},    {"CALU.zoe", "CA", 3, "/GLZD445TO/"},
      {"movies/Unknown.zoe", "CA", 3, nullptr},        {"movies/NIBL", "NIBL", 1, "/GLZD460TO/"},
      {"SAIN_1.x.zoe", "SA", 1, "/GLZD463TO/"},       {"a/b\\SAIN_2.zoe", "SA", 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Sheet().RegisterMovieToScrapbook(c.path, c.prefix);
    EScrapBookEnvelope* p = Sheet().GetScrapbookEnvelopeFromPrefix(c.prefix);
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(c.movies, p->m_aMovies.Num());
    if (!c.title) continue;
    // Movies are appended, so the one just added sits at index movies - 1.
    const EScrapbookMovie& m = p->m_aMovies[c.movies - 1];
    // The path is kept exactly as passed, while the level is the first two letters of the prefix,
    // NI for NIBL.
    EXPECT_STREQ(c.path, m.m_szFile);
    EXPECT_STREQ(App().LookupLocalizedString(c.title), m.m_szTitle);
    EXPECT_EQ(std::string(c.prefix).substr(0, 2), m.m_szLevel);
  }
}

TEST_F(ScrapbookRegistry, EmptyingForgetsEnvelopesAndTheSelection) {
  for (const char* prefix : {"CA", "NI", "SA"}) Sheet().RegisterEnvelope("t", "h", prefix);
  // The three values are set by hand to something other than zero, as otherwise the checks below
  // would pass without any resetting.
  Sheet().m_iSelectedRow = 2;
  Sheet().m_iTopRow = 1;
  Sheet().m_iShownCount = 3;
  Sheet().RemoveAllScrapbookItems();
  EXPECT_EQ(0, Envelopes().Num());
  EXPECT_EQ(0, Sheet().m_iSelectedRow);
  EXPECT_EQ(0, Sheet().m_iTopRow);
  EXPECT_EQ(0, Sheet().m_iShownCount);
}

}  // namespace
