// The journal's pages on the sample's own data: every level's heading of
// the area page, upper-cased in the notebook font at the heading's size,
// fits across the page in every language the sample has, and so do a saved
// game's lines on the load and save pages; and the real game
// in each hall and back in the sample room counts the hall's stages as the
// area page's cards, with the HUD's card counter following the level.
#include <dirent.h>

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "SampleRunner.h"
#include "VERirezo/Font.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

// The languages of the sample: its Localization folders.
std::vector<std::string> Languages() {
  std::vector<std::string> out;
  const std::string root = std::string(QUILLOMAR_SOURCE_DIR) + "/data/sample/Localization";
  if (DIR* d = opendir(root.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// The texts of a string table's source, by line code ("t.CODE = \"...\"").
std::map<std::string, std::string> StringTable(const std::string& path) {
  std::map<std::string, std::string> out;
  const std::string text = ReadFile(path);
  static const std::regex kLINE("t\\.([A-Z0-9]+) = \"((?:[^\"\\\\]|\\\\.)*)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), kLINE), end; it != end; ++it) out[(*it)[1]] = (*it)[2];
  return out;
}

// The official level list of the sample's boot script: each level's code
// and the line codes of its title and of its description, which heads the
// level's area page.
struct ListedLevel {
  std::string code, title, description;
};
std::vector<ListedLevel> LevelDescriptions() {
  std::vector<ListedLevel> out;
  const std::string boot = ReadFile(std::string(QUILLOMAR_SOURCE_DIR) + "/data/sample/Loose/scripts/boot.lua");
  static const std::regex kENTRY("\\{ \"([A-Z]+)\", \"/([A-Z0-9]+)/\", \"/([A-Z0-9]+)/\" \\}");
  for (std::sregex_iterator it(boot.begin(), boot.end(), kENTRY), end; it != end; ++it)
    out.push_back(ListedLevel{(*it)[1], (*it)[2], (*it)[3]});
  return out;
}

// The area page draws the heading from x = 155 of the 640-wide journal
// screen (the page's corner 15, then 110 and 30 in), at scale 0.6, on one
// line; the half page's paper ends 493 of its 512 columns across, drawn
// 1.2 times as wide from x = 15: at x 606. A saved game is listed as its
// level's title, then its description and the time played, split after
// the first "-" ("title - description hh:mm:ss"), word-wrapped at the
// page's length and scale (the load page's and the save page's): a slot
// keeps two lines, so the time has to end the second.
TEST(SampleJournal, EveryLevelsHeadingAndSavedGameLinesFitTheirPagesInEveryLanguage) {
  const std::string fontBytes =
      ReadFile(std::string(QUILLOMAR_SAMPLE_DIR) + "/data/sample-stage/fonts/ZolNotebook_lin.twf");
  ASSERT_FALSE(fontBytes.empty());
  EFont font;
  ASSERT_TRUE(font.LoadFromMemory(reinterpret_cast<const uint8_t*>(fontBytes.data()), fontBytes.size()));
  const std::vector<ListedLevel> levels = LevelDescriptions();
  ASSERT_EQ(5u, levels.size()) << "the sample room and its four halls";
  const std::vector<std::string> languages = Languages();
  ASSERT_FALSE(languages.empty());
  const float kSTART = 155.0f, kPAPER_END = 15.0f + 493.0f * 1.2f;
  struct SavePage {
    const char* page;
    float wrap, scale;
  } pages[] = {{"load", 425.0f, 0.68f}, {"save", 450.0f, 0.7f}};
  for (const std::string& language : languages) {
    const std::map<std::string, std::string> strings = StringTable(
        std::string(QUILLOMAR_SOURCE_DIR) + "/data/sample/Localization/" + language + "/GLOBAL_StringTable.lua");
    for (const ListedLevel& level : levels) {
      SCOPED_TRACE(language + ", " + level.code);
      const auto title = strings.find(level.title), description = strings.find(level.description);
      ASSERT_NE(strings.end(), title) << level.title;
      ASSERT_NE(strings.end(), description) << level.description;
      std::string heading = description->second;
      for (char& c : heading) c = (char)toupper((unsigned char)c);
      const float width = (float)font.TextLength(heading.c_str()) * 0.6f;
      EXPECT_LE(kSTART + width, kPAPER_END) << "\"" << heading << "\" is " << width << " wide";

      const std::string line = title->second + " - " + description->second + " 12:34:56";
      const size_t dash = line.find('-');
      const std::string shown = line.substr(0, dash) + "\n" + line.substr(dash + 1);
      for (const SavePage& page : pages) {
        EArray<EString> lines;
        font.WordWrap(shown.c_str(), page.wrap, lines, page.scale);
        ASSERT_GE(lines.Num(), 1);
        EXPECT_LE(lines.Num(), 2) << page.page << " page: \"" << line << "\" takes " << lines.Num() << " lines";
        EXPECT_NE(std::string::npos, std::string(*lines[lines.Num() - 1]).find("12:34:56"))
            << page.page << " page: \"" << line << "\" keeps its time on the last line it shows";
        std::string first = *lines[0];
        while (!first.empty() && first.back() == ' ') first.pop_back();
        EXPECT_EQ(title->second, first) << page.page << " page: the title alone on its line";
      }
    }
  }
}

// Each hall's level script counts its stages as the area page's cards:
// as many in the level as the hall has stages, the ones done (the start,
// reached as the level begins) collected, and the HUD's card counter on
// the same count; the sample room has no stages, and the HUD's counter
// drops the last hall's count there.
TEST(SampleJournal, EveryLevelCountsItsStagesAsTheAreaPagesCardsAndTheHUDFollows) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Case {
    const char* level;
    int cards, collected;
  } cases[] = {{"CAFT", 14, 1}, {"CACO", 19, 1}, {"CAPO", 18, 1}, {"CAWB", 10, 1}, {"CAKC", 0, 0}};
  std::string order;
  for (const Case& c : cases) order += std::string(order.empty() ? "" : ", ") + "'" + c.level + "'";
  SampleFolder folder;
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(MakeProfile(folder, "Tester"));
  // Every level's load runs the start-up hook again: the first start asks
  // for the first level, each level says its counts once its stages have
  // begun and asks for the next.
  ASSERT_TRUE(AddStartupLines(folder, "cards",
                              "    cards_levels = { " + order +
                                  " }\n"
                                  "    cards_ticks = 0\n"
                                  "    Global.onTimerCards = function(self)\n"
                                  "      local level = strupper(GetCurrentLevelName() or '')\n"
                                  "      cards_ticks = cards_ticks + 1\n"
                                  "      local at = nil\n"
                                  "      for i = 1, getn(cards_levels) do if cards_levels[i] == level then at = i end end\n"
                                  "      if not at then\n"
                                  "        if cards_ticks == 2 then LoadNewLevel(cards_levels[1]) end\n"
                                  "      elseif cards_ticks == 6 then\n"
                                  "        local stats = Global.player.stats\n"
                                  "        local ls = Global.levelScript or {}\n"
                                  "        print(format('cards: %s %s of %s, hud %s', level, tostring(stats.PSIChallengeCards),\n"
                                  "                     tostring(ls.numCardsInLevel), tostring(stats.cardsInInv)))\n"
                                  "        flush()\n"
                                  "        if cards_levels[at + 1] then LoadNewLevel(cards_levels[at + 1]) end\n"
                                  "      end\n"
                                  "    end\n"
                                  "    CreateNamedTimer(Global, 0.5, 'Cards', 100)\n"));
  const std::string last = std::string("cards: ") + cases[4].level;
  SampleRun run = RunSampleGame(folder, last, {}, 600);
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  for (const Case& c : cases) {
    const std::string want = std::string("cards: ") + c.level + " " + std::to_string(c.collected) + " of " +
                             std::to_string(c.cards) + ", hud " + std::to_string(c.collected);
    EXPECT_NE(std::string::npos, out.find(want)) << want << "\n" << out;
  }
}

}  // namespace

#endif
