// The journal's pages on the sample's own data: every level's heading of
// the area page, upper-cased in the notebook font at the heading's size,
// fits across the page in every language the sample has, and so do a saved
// game's lines on the load and save pages; and the real game
// in each hall and back in the sample room counts the hall's stages as the
// area page's cards, with the HUD's card counter following the level; and
// the journal as the window shows it, opened and turned with the keys: the
// map page's camp map, and the camp page's heading clear of its pictures.
#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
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

// The journal's notebook font, as the sample's build stages it.
void LoadNotebookFont(EFont& font) {
  const std::string bytes = ReadFile(std::string(QUILLOMAR_SAMPLE_DIR) + "/data/sample-stage/fonts/ZolNotebook_lin.twf");
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(font.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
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
  EFont font;
  ASSERT_NO_FATAL_FAILURE(LoadNotebookFont(font));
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

// The goals sheet shows eleven lines and scrolls past them; each goal is
// word-wrapped at 370 of the journal's screen at scale 0.7. Every level's
// goals (the line codes its level script gives setJournal) fit the sheet
// whole, in every language, so that none is hidden below the last line
// (the on-foot hall's goals say what the mover and the trampoline look
// like, and take more than a line each).
TEST(SampleJournal, EveryLevelsGoalsFitTheGoalsSheetWithoutScrolling) {
  EFont font;
  ASSERT_NO_FATAL_FAILURE(LoadNotebookFont(font));
  const std::string scripts = std::string(QUILLOMAR_SOURCE_DIR) + "/data/sample/scripts/ca";
  std::map<std::string, std::vector<std::string>> goals;  // level script -> line codes
  static const std::regex kGOAL("\\{ *\"[^\"]*\", *\"/([A-Z0-9]+)/\" *\\}");
  if (DIR* d = opendir(scripts.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      const std::string text = ReadFile(scripts + "/" + name);
      const size_t at = text.find("setJournal({");
      if (at == std::string::npos) continue;
      const std::string call = text.substr(at, text.find("})", at) - at);
      for (std::sregex_iterator it(call.begin(), call.end(), kGOAL), end; it != end; ++it)
        goals[name].push_back((*it)[1]);
    }
    closedir(d);
  }
  ASSERT_GE(goals.size(), 4u) << "the four halls at least";
  ASSERT_EQ(4u, goals["CAFT.lua"].size());
  for (const std::string& language : Languages()) {
    const std::map<std::string, std::string> strings =
        StringTable(std::string(QUILLOMAR_SOURCE_DIR) + "/data/sample/Localization/" + language + "/CA_StringTable.lua");
    for (const auto& level : goals) {
      SCOPED_TRACE(language + ", " + level.first);
      int lines = 0;
      for (const std::string& code : level.second) {
        const auto text = strings.find(code);
        ASSERT_NE(strings.end(), text) << code;
        EArray<EString> wrapped;
        font.WordWrap(text->second.c_str(), 370.0f, wrapped, 0.7f);
        lines += wrapped.Num();
      }
      EXPECT_LE(lines, 11) << "the goals take " << lines << " lines";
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


// ---- The journal's pages as the window shows them ----

// The game's window at 800 by 600: the journal's 640 by 480 screen drawn
// 1.25 times as large.
const int kW = 800, kH = 600;

// Pixels that differ between two pictures of the window by more than a
// little in some channel.
int Changed(const Picture& a, const Picture& b) {
  if (a.rgb.size() != b.rgb.size()) return kW * kH;
  int n = 0;
  for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
    n += std::abs(a.rgb[i] - b.rgb[i]) > 24 || std::abs(a.rgb[i + 1] - b.rgb[i + 1]) > 24 ||
         std::abs(a.rgb[i + 2] - b.rgb[i + 2]) > 24;
  return n;
}

// Opens the journal in a level the way a player does (Escape, once the
// level's timer shows the game running) and turns its tabs with A and D
// taps, one at a time: each tap once the window has settled after the last
// (the page has turned: the picture changed and then stays nearly the
// same), and a picture of the window after each. The level's timer stops
// while the journal is open; that is how the driver sees it open.
struct JournalPages {
  std::string failure;
  std::vector<Picture> pictures;  // after the journal opened, then after each tap
  std::vector<std::string> dumps;  // the same as X window dumps
  SampleRun run;
};

class JournalDriver {
public:
  JournalDriver(const std::string& display, const std::string& level, const std::vector<std::string>& taps,
                JournalPages& out)
      : m_keys(display), m_display(display), m_level(level), m_taps(taps), m_out(out) {}

  bool operator()(const std::string& out) {
    const auto now = std::chrono::steady_clock::now();
    // The level's ticks: "pages: tick N in LEVEL".
    const std::string tick = "pages: tick ";
    const size_t at = out.rfind(tick), end = at == std::string::npos ? at : out.find('\n', at);
    if (end != std::string::npos && at != m_lastTick) {
      const std::string line = out.substr(at, end - at), in = " in " + m_level;
      if (line.size() > in.size() && line.compare(line.size() - in.size(), in.size(), in) == 0) {
        m_lastTick = at;
        m_tickAt = now;
        ++m_ticks;
      }
    }
    const double quiet = Seconds(m_tickAt, now);
    if (Seconds(m_start, now) > 300.0) return Fail("the journal's pages were not all seen");
    switch (m_phase) {
      case 0:  // the level runs: Escape while the ticks come, every few seconds
        if (m_ticks < 20) return true;
        if (m_escapes > 0 && quiet >= 2.0) {
          m_phase = 1;
          m_changedAt = now;
          return true;
        }
        if (quiet < 0.5 && Seconds(m_escapeAt, now) >= 4.0) {
          if (m_escapes >= 6) return Fail("the journal did not open");
          m_keys.Tap("Escape", 200);
          m_escapeAt = now;
          ++m_escapes;
        }
        return true;
      case 1: {  // the journal opens: wait for its window to settle
        Picture pic;
        if (!Look(pic)) return Fail("no picture of the window");
        const bool settled = !m_last.rgb.empty() && Changed(pic, m_last) < kW * kH / 200;
        m_last = pic;
        if (!settled) {
          if (Seconds(m_changedAt, now) > 60.0) return Fail("the journal's window never settled");
          return true;
        }
        m_out.pictures.push_back(pic);
        m_out.dumps.push_back(m_lastDump);
        if (m_next == m_taps.size()) return false;
        m_before = pic;
        m_keys.Tap(m_taps[m_next++], 200);
        m_changedAt = now;
        m_phase = 2;
        return true;
      }
      case 2: {  // a tab turns: wait for the page to change, then settle
        Picture pic;
        if (!Look(pic)) return Fail("no picture of the window");
        if (Changed(pic, m_before) > kW * kH / 20) {
          m_last = pic;
          m_phase = 1;
          m_changedAt = now;
        } else if (Seconds(m_changedAt, now) > 20.0) {
          return Fail("the tab " + m_taps[m_next - 1] + " turned no page");
        }
        return true;
      }
    }
    return true;
  }

private:
  static double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  }
  bool Fail(const std::string& why) {
    m_out.failure = why;
    return false;
  }
  bool Look(Picture& pic) {
    m_lastDump = XwdScreen(m_display);
    return XwdPicture(m_lastDump, kW, kH, pic);
  }
  XKeys m_keys;
  std::string m_display, m_level;
  std::vector<std::string> m_taps;
  JournalPages& m_out;
  int m_phase = 0, m_ticks = 0, m_escapes = 0;
  size_t m_next = 0, m_lastTick = std::string::npos;
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now(), m_tickAt = m_start,
                                        m_escapeAt = m_start - std::chrono::seconds(60), m_changedAt = m_start;
  Picture m_last, m_before;
  std::string m_lastDump;
};

// Boot lines that load the level and, once there, mark every tab's
// first-time tutorial as seen (so that none covers its page) and say a tick
// ten times a second.
std::string PagesTickLines(const std::string& level) {
  return "    Global.onTimerPages = function(self)\n"
         "      local level = strupper(GetCurrentLevelName() or '')\n"
         "      if level ~= '" + level + "' then\n"
         "        if not pages_asked then pages_asked = 1 LoadNewLevel('" + level + "') end\n"
         "        return\n"
         "      end\n"
         "      Global.saved.Global = Global.saved.Global or {}\n"
         "      for i = 0, 5 do Global.saved.Global['bSeenJournalPage' .. i] = 1 end\n"
         "      pages_ticks = (pages_ticks or 0) + 1\n"
         "      print(format('pages: tick %d in %s', pages_ticks, level))\n"
         "      flush()\n"
         "    end\n"
         "    CreateNamedTimer(Global, 0.1, 'Pages', 100)\n";
}

// The journal in the level (the sample room, or a hall the start-up asks
// for), turned by the taps; boot lines go before the level's ticks begin.
JournalPages OpenJournal(const std::string& level, const std::vector<std::string>& taps,
                         const std::string& lines = "") {
  JournalPages r;
  SampleFolder folder;
  folder.fullWindow = true;
  if (!folder.Make() || !MakeProfile(folder, "Tester")) {
    r.failure = "no folder";
    return r;
  }
  // Every tab's first-time tutorial marked as seen, so that none covers
  // its page.
  if (!AddStartupLines(folder, "pages",
                       lines + PagesTickLines(level))) {
    r.failure = "no boot script";
    return r;
  }
  PrivateDisplay display;
  if (!display.Start()) {
    r.failure = "Xvfb did not start";
    return r;
  }
  JournalDriver driver(display.display, level, taps, r);
  r.run = RunSampleGameDriven(folder, std::ref(driver), display.display, 600);
  if (const char* szKeep = getenv("QUILLOMAR_JOURNAL_PICTURES"))
    for (size_t i = 0; i < r.dumps.size(); ++i)
      WriteFile(std::string(szKeep) + "/" + level + "_" + std::to_string(i) + ".xwd", r.dumps[i]);
  return r;
}

// The map page's window: the window texture drawn at the page's corner
// (15, 30) plus (100, 100), 1.8 times its 256 pixels, in the journal's
// 640 by 480 screen; in the 800 by 600 window from (144, 162), 576 pixels
// on a side, cut by the window's bottom edge. The map camera centres it on
// the player.
const int kMAP_X0 = 144, kMAP_Y0 = 162, kMAP_X1 = 720, kMAP_Y1 = 600;
const int kMAP_CX = (kMAP_X0 + kMAP_X1) / 2, kMAP_CY = kMAP_Y0 + (kMAP_X1 - kMAP_X0) / 2;

bool Within(int r, int g, int b, int R, int G, int B, int d) {
  return std::abs(r - R) <= d && std::abs(g - G) <= d && std::abs(b - B) <= d;
}
// The camp map's colours (tools/mkart/mkmaps.py): its grass, a level's
// floor, and the player's marker drawn over the map.
bool Grass(int r, int g, int b) { return Within(r, g, b, 150, 180, 110, 12); }
bool Floor(int r, int g, int b) { return Within(r, g, b, 226, 204, 160, 10); }
bool Marker(int r, int g, int b) { return Within(r, g, b, 254, 108, 1, 16); }
bool MapWhite(int r, int g, int b) { return r >= 245 && g >= 245 && b >= 245; }
// The sample's no-map picture: a red cross.
bool Cross(int r, int g, int b) { return r >= 150 && g <= 90 && b <= 90; }

// The map page (the tab left of the game sheet) in the sample room shows the
// camp's map drawn by the map camera: the camp's grass over most of the
// window, and the sample room's floor under the player's marker at its
// middle (before, the window stayed white but for the marker: the map's
// meshes were filed with the scene's, and the map's pass drew none). A hall
// is no camp level: its page shows the picture that says there is no map,
// and its line says where the map is (it said "No map of this place yet."
// in every hall, and a player never learnt that one room has it).
TEST(SampleJournal, TheMapPageShowsTheCampWithTheSampleRoomUnderThePlayerAndAHallHasNoMap) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Case {
    const char* level;
    bool map;
  } cases[] = {{"CAKC", true}, {"CAFT", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // (the no-map page's line, as the game looks it up)
    const JournalPages p = OpenJournal(c.level, {"a"},
                                       "    Global.onTimerNoMap = function(self)\n"
                                       "      if nomap_said or strupper(GetCurrentLevelName() or '') ~= '" +
                                           std::string(c.level) + "' then return end\n"
                                       "      nomap_said = 1\n"
                                       "      print('no-map line: ' .. (GetLocalizedText('/GLZD552TO/') or '')) flush()\n"
                                       "    end\n"
                                       "    CreateNamedTimer(Global, 0.1, 'NoMap', 100)\n");
    if (!c.map) {
      const size_t line = p.run.output.find("no-map line: ");
      ASSERT_NE(std::string::npos, line) << p.run.output;
      EXPECT_NE(std::string::npos, p.run.output.substr(line, p.run.output.find('\n', line) - line).find("sample room"))
          << "the hall's map page names the room whose journal shows the map";
    }
    ASSERT_EQ("", p.failure) << p.run.output;
    ASSERT_EQ(2u, p.pictures.size());
    const Picture& pic = p.pictures[1];
    const int area = (kMAP_X1 - kMAP_X0) * (kMAP_Y1 - kMAP_Y0);
    const int grass = PixelsIn(pic, kMAP_X0, kMAP_Y0, kMAP_X1, kMAP_Y1, Grass);
    if (!c.map) {
      EXPECT_EQ(0, grass) << "no camp map in a hall";
      EXPECT_GT(PixelsIn(pic, kMAP_X0, kMAP_Y0, kMAP_X1, kMAP_Y1, Cross), 2000) << "the no-map picture's cross";
      continue;
    }
    EXPECT_GT(grass, area / 4) << "the camp's grass over the map window";
    EXPECT_LT(PixelsIn(pic, kMAP_X0, kMAP_Y0, kMAP_X1, kMAP_Y0 + 300, MapWhite), area / 20)
        << "the map window's upper part is not left white";
    // The marker's middle, and the sample room's floor round it.
    long sx = 0, sy = 0, n = 0;
    for (int y = kMAP_Y0; y < kMAP_Y1; ++y)
      for (int x = kMAP_X0; x < kMAP_X1; ++x) {
        const size_t i = ((size_t)(pic.height - 1 - y) * pic.width + x) * 3;
        if (Marker(pic.rgb[i + 2], pic.rgb[i + 1], pic.rgb[i])) sx += x, sy += y, ++n;
      }
    ASSERT_GT(n, 50) << "the player's marker";
    const int mx = (int)(sx / n), my = (int)(sy / n);
    EXPECT_LT(std::abs(mx - kMAP_CX), 40) << "the marker at the window's middle, across";
    EXPECT_LT(std::abs(my - kMAP_CY), 60) << "the marker at the window's middle, down";
    EXPECT_GT(PixelsIn(pic, mx - 50, my - 50, mx + 50, my + 50, Floor), 500) << "the sample room's floor round him";
  }
}

// The menus' pointer as the window shows it: its white arrow, 16 by 22
// pixels or so, hangs to the right of and below its tip.
bool PointerWhite(int r, int g, int b) { return r >= 250 && g >= 250 && b >= 250; }
int PointerPixelsAt(const Picture& pic, int x, int y) { return PixelsIn(pic, x - 1, y - 1, x + 20, y + 28, PointerWhite); }
// The middle of the player's marker on the map's window; false without one.
bool MarkerAt(const Picture& pic, int& mx, int& my) {
  long sx = 0, sy = 0, n = 0;
  for (int y = kMAP_Y0; y < kMAP_Y1; ++y)
    for (int x = kMAP_X0; x < kMAP_X1; ++x) {
      const size_t i = ((size_t)(pic.height - 1 - y) * pic.width + x) * 3;
      if (Marker(pic.rgb[i + 2], pic.rgb[i + 1], pic.rgb[i])) sx += x, sy += y, ++n;
    }
  if (n <= 50) return false;
  mx = (int)(sx / n);
  my = (int)(sy / n);
  return true;
}

// Drags the map with the mouse once the journal shows its map page: the
// window's pointer brought onto the map, the left button pressed there and
// held while the pointer moves along the drag in steps, each step once the
// window has drawn the menus' pointer where the mouse is (or given up on
// after a while), then a picture once the window has settled, and the button
// let go.
class MapDragDriver {
public:
  MapDragDriver(const std::string& display, JournalPages& pages, const std::vector<std::pair<int, int>>& path,
                Picture& dragged, std::string& failure)
      : m_journal(display, "CAKC", {"a"}, pages), m_display(display), m_pages(pages), m_path(path),
        m_dragged(dragged), m_failure(failure) {}
  ~MapDragDriver() {
    if (m_down) Mouse("mouseup 1");
  }

  bool operator()(const std::string& out) {
    if (!m_journalDone) {
      if (m_journal(out)) return true;
      m_journalDone = true;
      if (!m_pages.failure.empty() || m_pages.pictures.size() != 2) return false;
      m_stepAt = std::chrono::steady_clock::now();
    }
    const auto now = std::chrono::steady_clock::now();
    if (std::chrono::duration<double>(now - m_stepAt).count() > 300.0) return Fail("the drag was not seen through");
    Picture pic;
    const std::string dump = XwdScreen(m_display);
    if (!XwdPicture(dump, kW, kH, pic)) return Fail("no picture of the window");
    if (m_next < m_path.size()) {
      const std::pair<int, int>& at = m_path[m_next];
      if (!m_moved) {
        Mouse("mousemove --window %1 " + std::to_string(at.first) + " " + std::to_string(at.second));
        m_moved = true;
        m_movedAt = now;
        return true;
      }
      // The window has drawn the pointer at the mouse, or the pointer is
      // drawn elsewhere for long enough.
      const bool seen = PointerPixelsAt(pic, at.first, at.second) >= 20;
      if (!seen && std::chrono::duration<double>(now - m_movedAt).count() < 10.0) return true;
      if (m_next == 0) {
        Mouse("mousedown 1");
        m_down = true;
      }
      ++m_next;
      m_moved = false;
      return true;
    }
    // Settled: two looks nearly alike (the marker's pulse goes on).
    const bool settled = !m_last.rgb.empty() && Changed(pic, m_last) < kW * kH / 200;
    m_last = pic;
    if (!settled) return true;
    m_dragged = pic;
    m_pages.dumps.push_back(dump);
    Mouse("mouseup 1");
    m_down = false;
    return false;
  }

private:
  bool Fail(const std::string& why) {
    m_failure = why;
    return false;
  }
  void Mouse(const std::string& what) {
    const std::string cmd = "DISPLAY=" + m_display +
                            " xdotool search --onlyvisible --limit 1 --name '^Quillomar$' " + what + " >/dev/null 2>&1";
    if (system(cmd.c_str()) != 0) m_failure = "xdotool failed: " + cmd;
  }
  JournalDriver m_journal;
  std::string m_display;
  JournalPages& m_pages;
  std::vector<std::pair<int, int>> m_path;
  Picture& m_dragged;
  std::string& m_failure;
  bool m_journalDone = false, m_moved = false, m_down = false;
  size_t m_next = 0;
  std::chrono::steady_clock::time_point m_stepAt = std::chrono::steady_clock::now(), m_movedAt = m_stepAt;
  Picture m_last;
};

// A player drags the sample room's map with the mouse: the map moves with
// the mouse, the place under the pointer staying under it (the player's
// marker moves as far as the mouse did, either way), and the menus' pointer
// is drawn where the mouse is. (The map ran at its own pace, by the frame's
// time, and the pointer was thrown ahead of the mouse in the drag's
// direction by half as far again as the map moved.)
TEST(SampleJournal, DraggingTheMapLeavesThePointerUnderTheMouse) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  JournalPages pages;
  SampleFolder folder;
  folder.fullWindow = true;
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(MakeProfile(folder, "Tester"));
  ASSERT_TRUE(AddStartupLines(folder, "pages", PagesTickLines("CAKC")));
  // From the map's lower left toward its upper right, in steps of 15 by 10
  // pixels of the window.
  const int x0 = kMAP_CX - 110, y0 = kMAP_CY - 40, steps = 5;
  std::vector<std::pair<int, int>> path;
  for (int i = 0; i <= steps; ++i) path.emplace_back(x0 + 15 * i, y0 - 10 * i);
  const int dx = path.back().first - x0, dy = path.back().second - y0;
  Picture dragged;
  std::string failure;
  PrivateDisplay display;
  ASSERT_TRUE(display.Start());
  {
    MapDragDriver driver(display.display, pages, path, dragged, failure);
    pages.run = RunSampleGameDriven(folder, std::ref(driver), display.display, 600);
  }
  if (const char* szKeep = getenv("QUILLOMAR_JOURNAL_PICTURES")) {
    for (size_t i = 0; i < pages.dumps.size(); ++i)
      WriteFile(std::string(szKeep) + "/drag_" + std::to_string(i) + ".xwd", pages.dumps[i]);
  }
  ASSERT_EQ("", pages.failure) << pages.run.output;
  ASSERT_EQ("", failure) << pages.run.output;
  ASSERT_EQ(2u, pages.pictures.size());
  ASSERT_FALSE(dragged.rgb.empty()) << pages.run.output;
  int bx = 0, by = 0, ax = 0, ay = 0;
  ASSERT_TRUE(MarkerAt(pages.pictures[1], bx, by)) << "the marker before the drag";
  ASSERT_TRUE(MarkerAt(dragged, ax, ay)) << "the marker after the drag";
  EXPECT_NEAR(dx, ax - bx, 4) << "the map moved across with the mouse";
  EXPECT_NEAR(dy, ay - by, 4) << "the map moved up and down with the mouse";
  EXPECT_GE(PointerPixelsAt(dragged, path.back().first, path.back().second), 20) << "the pointer drawn at the mouse";
}

// The camp page (two tabs right of the game sheet) heads its right half
// with "The camp", centred over the scavenger hunt's picture, which the page
// draws black (the hunt is not known in the sample) 72 units wide from just
// under the heading's middle. The heading's letters stand clear of it: no
// black within two pixels of their box (before, the magnifying glass's rim
// ran through the bottoms of "camp").
TEST(SampleJournal, TheCampPagesHeadingStandsClearOfTheScavengerHuntsPicture) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  const JournalPages p = OpenJournal("CAKC", {"d", "d"});
  ASSERT_EQ("", p.failure) << p.run.output;
  ASSERT_EQ(3u, p.pictures.size());
  const Picture& pic = p.pictures[2];
  auto at = [&pic](int x, int y, int& r, int& g, int& b) {
    const size_t i = ((size_t)(pic.height - 1 - y) * pic.width + x) * 3;
    r = pic.rgb[i + 2], g = pic.rgb[i + 1], b = pic.rgb[i];
  };
  // The heading's ink, (9, 80, 66) and its blends with the paper, in the
  // page's upper right.
  int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
  for (int y = 100; y < 150; ++y)
    for (int x = 520; x < 720; ++x) {
      int r, g, b;
      at(x, y, r, g, b);
      if (g > 50 && g > r + 30 && r < 70 && b < 120)
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  ASSERT_GT(x1 - x0, 60) << "the heading \"The camp\"";
  ASSERT_LT(y1 - y0, 30) << "the heading on one line";
  const int black = PixelsIn(pic, x0 - 2, y0 - 2, x1 + 3, y1 + 3, [](int r, int g, int b) {
    return r < 50 && g < 50 && b < 50;
  });
  EXPECT_EQ(0, black) << "black pixels in the heading's box (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
                      << ")";
  EXPECT_GT(PixelsIn(pic, 600, 120, 720, 240, [](int r, int g, int b) { return r < 50 && g < 50 && b < 50; }), 800)
      << "the scavenger hunt's black picture beside it";
}

// The row of the journal's game sheet (0 Resume, 1 Options, 2 Load, 3 Save,
// 4 Quit, 5 Credits) that its flashing highlight box is round, in a picture
// of the 800 by 600 window; -1 when no box shows. The sheet draws its rows
// 46 pixels apart, the first box centred 162 pixels down, in a greenish cyan
// that neither the paper, the room nor the text has. The box is drawn by
// hand: its top and bottom are the lines with ten pixels of its colour.
int GameSheetRow(const Picture& p) {
  int top = -1, bottom = -1;
  for (int y = 100; y < 450; ++y) {
    const int count = PixelsIn(p, 300, y, 520, y + 1, [](int r, int g, int b) {
      return g > 100 && g > r + 80 && b > r + 50;
    });
    if (count < 10) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) return -1;
  return (int)std::lround(((top + bottom) / 2.0 - 162.0) / 46.0);
}
// The row that the first of the pictures showing the box shows.
int GameSheetRow(const std::vector<Picture>& shots) {
  for (const Picture& p : shots)
    if (GameSheetRow(p) >= 0) return GameSheetRow(p);
  return -1;
}

// A returning player in the sample room with the journal's tips all seen
// (but the one of the tab given): the start-up lines load the room and,
// once it runs, mark every tab's tip seen (the first visit of a tab shows
// one, which takes the keys).
bool PrepareJournalInTheRoom(SampleFolder& folder, int iTipUnseen = -1) {
  folder.fullWindow = true;  // the journal's rows are found at places of the default window
  return folder.Make() && MakeProfile(folder, "Tester") &&
         AddStartupLines(folder, "journal",
                         "    journal_ticks = 0\n"
                         "    Global.onTimerJournal = function(self)\n"
                         "      local level = strupper(GetCurrentLevelName() or '')\n"
                         "      journal_ticks = journal_ticks + 1\n"
                         "      if level ~= 'CAKC' then\n"
                         "        if journal_ticks == 2 then LoadNewLevel('CAKC') end\n"
                         "        return\n"
                         "      end\n"
                         "      if not Global.saved.Global then Global.saved.Global = {} end\n"
                         "      for i = 0, 5 do\n"
                         "        if i ~= " + std::to_string(iTipUnseen) + " then Global.saved.Global['bSeenJournalPage' .. i] = 1 end\n"
                         "      end\n"
                         "    end\n"
                         "    CreateNamedTimer(Global, 0.5, 'Journal', 100)\n");
}

// Drives the journal by hand: once the room's camera tour is over, Escape
// (again every few seconds until the game sheet shows its highlight), then
// each action in turn, a picture of the window taken a while after each.
// An action is a key held for a time (as xdotool holds it) or a function
// given the display.
struct HandAction {
  const char* key;  // null: run act
  int ms;
  std::function<void(const std::string& display)> act;
};
struct JournalByHand {
  // After each action, four pictures a third of a second apart (the
  // highlight box flashes, from bright to dark and back, in 0.7 s).
  std::vector<std::vector<Picture>> pictures;
  std::string failure;
  SampleRun run;
};
JournalByHand DriveTheJournal(SampleFolder& folder, const std::vector<HandAction>& actions) {
  JournalByHand r;
  PrivateDisplay display;
  if (!display.Start()) {
    r.failure = "Xvfb did not start";
    return r;
  }
  XKeys keys(display.display);
  size_t next = 0;
  bool open = false;
  int escapes = 0, looks = 0;
  auto last = std::chrono::steady_clock::now();
  auto since = [&last] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - last).count(); };
  auto look = [&display](Picture& pic) { return XwdPicture(XwdScreen(display.display), 800, 600, pic); };
  r.run = RunSampleGameDriven(
      folder,
      [&](const std::string& out) {
        if (out.find("camera path ended") == std::string::npos) return true;
        if (!open) {
          // Looked at four times over a flash of the box before Escape is
          // pressed again (a second press would close the journal).
          if (escapes > 0 && since() < 2.0 + 0.33 * looks) return true;
          Picture pic;
          if (escapes > 0 && look(pic) && GameSheetRow(pic) >= 0) {
            open = true;
            last = std::chrono::steady_clock::now();
            return true;
          }
          if (escapes > 0 && ++looks < 4) return true;
          looks = 0;
          if (escapes == 4) {
            r.failure = "the journal did not open";
            return false;
          }
          keys.Tap("Escape", 150);
          ++escapes;
          last = std::chrono::steady_clock::now();
          return true;
        }
        // A while for slow frames to see each press and draw what it did.
        if (next > 0 && r.pictures.size() < next) r.pictures.emplace_back();
        std::vector<Picture>* pShots = next > 0 ? &r.pictures.back() : nullptr;
        if (pShots && pShots->size() < 4) {
          if (since() < 2.0 + 0.33 * (double)pShots->size()) return true;
          pShots->emplace_back();
          if (!look(pShots->back())) r.failure = "no picture of the window";
          if (pShots->size() < 4 && r.failure.empty()) return true;
        }
        if (since() < 2.0) return true;
        if (next == actions.size() || !r.failure.empty()) return false;
        const HandAction& a = actions[next++];
        if (a.key) keys.Tap(a.key, a.ms);
        else a.act(display.display);
        last = std::chrono::steady_clock::now();
        return true;
      },
      display.display, 600);
  return r;
}

// The game sheet's rows by the keys a new player uses, each pressed once as
// a hand presses a key (a sixth to a third of a second): W and Up move the
// highlight one row up, S and Down one row down, onto every row (a press
// held past the stick's 150 ms repeat stepped two rows, so Load and Quit
// were stepped over, and a longer one ran on to Credits).
TEST(SampleJournal, EachPressOfAMovementKeyStepsTheGameSheetOneRow) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  struct Case {
    const char* key;
    int ms, row;
  } cases[] = {{"s", 250, 1},  {"Down", 300, 2}, {"s", 170, 3}, {"Down", 200, 4}, {"Down", 250, 5},
               {"w", 300, 4},  {"Up", 250, 3},   {"w", 200, 2}, {"Up", 170, 1},   {"w", 250, 0}};
  std::vector<HandAction> actions;
  for (const Case& c : cases) actions.push_back({c.key, c.ms, nullptr});
  SampleFolder folder;
  ASSERT_TRUE(PrepareJournalInTheRoom(folder));
  const JournalByHand r = DriveTheJournal(folder, actions);
  ASSERT_EQ("", r.failure) << r.run.output;
  ASSERT_EQ(actions.size(), r.pictures.size()) << r.run.output;
  for (size_t i = 0; i < actions.size(); ++i)
    EXPECT_EQ(cases[i].row, GameSheetRow(r.pictures[i]))
        << "after " << cases[i].key << " held " << cases[i].ms << " ms (press " << i + 1 << ")";
}

// The game sheet's tip, shown at the journal's first opening, closes with
// the keys a player tries, Space (Jump) or Enter as well as X: it puts the
// pointer on its close text ("X Back"), and Jump there closes it as a click
// does; the arrows then move the sheet's rows. (Only X closed it: Space and
// Enter did nothing and the tip took every key.)
TEST(SampleJournal, SpaceOrEnterClosesTheFirstTipAndTheArrowsThenMoveTheRows) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  for (const char* szKey : {"space", "Return"}) {
    SCOPED_TRACE(szKey);
    SampleFolder folder;
    ASSERT_TRUE(PrepareJournalInTheRoom(folder, 0));
    const std::vector<HandAction> actions = {{szKey, 150, nullptr}, {"Down", 200, nullptr}};
    const JournalByHand r = DriveTheJournal(folder, actions);
    ASSERT_EQ("", r.failure) << r.run.output;
    ASSERT_EQ(actions.size(), r.pictures.size()) << r.run.output;
    EXPECT_EQ(1, GameSheetRow(r.pictures[1])) << "after " << szKey << ", then Down";
  }
}

}  // namespace

namespace {

// The journal's flashing selection frame: its colour runs between a dark
// olive (52, 83, 0) and a pale one (229, 253, 179), green above red by a
// little and above blue by much; neither the paper, the texts nor the
// message box's blue has that.
bool FlashingFrame(int r, int g, int b) { return g >= 75 && g - r >= 12 && g - r <= 45 && g - b >= 50 && g - b <= 100; }
// The letters of the load page's slots (teals and greens) and of a
// question's choices (a light green); not the menus' grey pointer.
bool Letters(int r, int g, int b) { return g - r >= 50 && g - b >= -20; }

// The flashing frame in the picture frames whole letters: some inside, and
// none on its four edges (a frame through a word cuts it). The frame is
// looked for inside the journal's page.
void ExpectFramedWhole(const Picture& pic, const std::string& what) {
  // The frame's edges are the rows and columns with many of its pixels
  // (the letters' edges blended into the paper come near its colour too,
  // a few pixels each).
  int x0 = 10000, y0 = 10000, x1 = -1, y1 = -1;
  for (int y = 90; y < 540; ++y)
    if (PixelsIn(pic, 80, y, 720, y + 1, FlashingFrame) >= 12) y0 = std::min(y0, y), y1 = std::max(y1, y);
  for (int x = 80; x < 720; ++x)
    if (PixelsIn(pic, x, 90, x + 1, 540, FlashingFrame) >= 12) x0 = std::min(x0, x), x1 = std::max(x1, x);
  ASSERT_GE(x1 - x0, 20) << what << ": no flashing frame";
  ASSERT_GE(y1 - y0, 10) << what << ": no flashing frame";
  const std::string box = " of the frame (" + std::to_string(x0) + ", " + std::to_string(y0) + ") to (" +
                          std::to_string(x1) + ", " + std::to_string(y1) + ")";
  EXPECT_GT(PixelsIn(pic, x0 + 4, y0 + 4, x1 - 3, y1 - 3, Letters), 40) << what << ": no letters inside" << box;
  EXPECT_LE(PixelsIn(pic, x0, y0 - 1, x1 + 1, y0 + 3, Letters), 3) << what << ": letters on the top edge" << box;
  EXPECT_LE(PixelsIn(pic, x0, y1 - 2, x1 + 1, y1 + 2, Letters), 3) << what << ": letters on the bottom edge" << box;
  EXPECT_LE(PixelsIn(pic, x0 - 1, y0, x0 + 3, y1 + 1, Letters), 3) << what << ": letters on the left edge" << box;
  EXPECT_LE(PixelsIn(pic, x1 - 2, y0, x1 + 2, y1 + 1, Letters), 3) << what << ": letters on the right edge" << box;
}

// The game sheet's flashing frame at its bright end (it runs between a
// dark teal (4, 59, 51) and a bright one (18, 239, 185)), and the sheet's
// dark teal letters (9, 80, 66) blended into the paper: nothing of the
// page, the badges or the room has either in the sheet's column.
bool BrightSheetFrame(int r, int g, int b) { return g > 150 && g > r + 100 && b > r + 80; }
bool SheetLetters(int r, int g, int b) { return r < 70 && g >= 45 && g <= 130 && g - r >= 30 && g - b >= 0 && g - b <= 40; }

// The game sheet's frame in a picture where it shows bright: round the
// letters of one row, none of them or of the rows above and below on its
// four edges. False when the frame is not bright enough in this picture to
// be found.
bool ExpectSheetFrameRoundOneRow(const Picture& pic, const std::string& what) {
  int x0 = 10000, y0 = 10000, x1 = -1, y1 = -1;
  for (int y = 100; y < 450; ++y)
    if (PixelsIn(pic, 250, y, 560, y + 1, BrightSheetFrame) >= 10) y0 = std::min(y0, y), y1 = std::max(y1, y);
  if (y1 - y0 < 10) return false;
  for (int x = 250; x < 560; ++x)
    if (PixelsIn(pic, x, y0, x + 1, y1 + 1, BrightSheetFrame) >= 6) x0 = std::min(x0, x), x1 = std::max(x1, x);
  if (x1 - x0 < 20) return false;
  const std::string box = " of the frame (" + std::to_string(x0) + ", " + std::to_string(y0) + ") to (" +
                          std::to_string(x1) + ", " + std::to_string(y1) + ")";
  EXPECT_GT(PixelsIn(pic, x0 + 4, y0 + 4, x1 - 3, y1 - 3, SheetLetters), 40) << what << ": no letters inside" << box;
  EXPECT_LE(PixelsIn(pic, x0, y0 - 2, x1 + 1, y0 + 4, SheetLetters), 3) << what << ": letters on the top edge" << box;
  EXPECT_LE(PixelsIn(pic, x0, y1 - 3, x1 + 1, y1 + 3, SheetLetters), 3) << what << ": letters on the bottom edge" << box;
  EXPECT_LE(PixelsIn(pic, x0 - 2, y0, x0 + 4, y1 + 1, SheetLetters), 3) << what << ": letters on the left edge" << box;
  EXPECT_LE(PixelsIn(pic, x1 - 3, y0, x1 + 3, y1 + 1, SheetLetters), 3) << what << ": letters on the right edge" << box;
  return true;
}

// The flashing frame round the chosen slot of the load page and round the
// chosen answer of a question stands clear of their letters, whatever the
// font's measures: on the load page an empty slot's "1:Empty", in the quit
// question "Yes" (the frame was placed at fixed offsets from where the text
// began, and cut through the letters).
TEST(SampleJournal, TheFlashingFrameStandsRoundTheWholeChosenSlotAndAnswer) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  // To Load, opened; the next slot; back, down to Quit, asked.
  const std::vector<HandAction> actions = {{"s", 250, nullptr},      {"s", 250, nullptr},   {"Return", 150, nullptr},
                                           {"Down", 250, nullptr},   {"Escape", 150, nullptr}, {"s", 250, nullptr},
                                           {"s", 250, nullptr},      {"Return", 150, nullptr}};
  SampleFolder folder;
  ASSERT_TRUE(PrepareJournalInTheRoom(folder));
  const JournalByHand r = DriveTheJournal(folder, actions);
  ASSERT_EQ("", r.failure) << r.run.output;
  ASSERT_EQ(actions.size(), r.pictures.size()) << r.run.output;
  const struct {
    size_t action;
    const char* what;
  } looks[] = {{3, "the load page's slot 1"}, {7, "the quit question's Yes"}};
  for (const auto& look : looks)
    for (size_t i = 0; i < r.pictures[look.action].size(); ++i)
      ExpectFramedWhole(r.pictures[look.action][i], std::string(look.what) + ", look " + std::to_string(i + 1));
  // The game sheet with Options chosen (the first press down from Resume):
  // its frame round OPTIONS only, clear of RESUME above and LOAD below (it
  // stood half a row high, its top line through RESUME's letters).
  int bright = 0;
  for (size_t i = 0; i < r.pictures[0].size(); ++i) {
    const Picture& pic = r.pictures[0][i];
    if (const char* keep = getenv("QUILLOMAR_KEEP_SCREENSHOTS")) {
      std::string ppm = "P6\n" + std::to_string(pic.width) + " " + std::to_string(pic.height) + "\n255\n";
      ppm.append(pic.rgb.begin(), pic.rgb.end());
      WriteFile(std::string(keep) + "/game_sheet_options_" + std::to_string(i + 1) + ".ppm", ppm);
    }
    bright += ExpectSheetFrameRoundOneRow(pic, "the game sheet's Options, look " + std::to_string(i + 1));
  }
  EXPECT_GT(bright, 0) << "the game sheet's frame never showed bright";
}

}  // namespace

#endif
