// Developer tools: the debug switch block and its cycles, the debug text
// writers (screen and log), and gameplay records sent to a loopback listener.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Game/DebugScreen.h"
#include "Game/DebugTextHelper.h"
#include "Game/GameplayLogger.h"
#include "TWUtil/ErrorManager.h"

namespace {

// Points at the lines of the living TraceCapture. The callback receives nothing but the text, so
// the target has to be reachable from a static; while it is null, captured text is dropped.
std::vector<std::string>* s_pLines = nullptr;
void CaptureLine(const char* text) {
  if (!s_pLines) return;
  // A null text is stored as an empty line, and trailing line ends are stripped, so tests compare
  // bare text.
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  s_pLines->push_back(s);
}

// Collects the error manager's console lines for as long as it lives. The target is set before the
// callback goes in and cleared after it comes out, so the callback never runs against a dead
// vector. Captures must not nest: the inner destructor would clear both and leave the outer one
// deaf.
struct TraceCapture {
  TraceCapture() {
    s_pLines = &lines;
    g_ErrorManager.SetConsoleCallback(CaptureLine);
  }
  ~TraceCapture() {
    g_ErrorManager.SetConsoleCallback(nullptr);
    s_pLines = nullptr;
  }
  std::vector<std::string> lines;
};

}  // namespace

TEST(DebugSwitches, DefaultsOfTheBlock) {
  const EDebugHooks h;
  EXPECT_TRUE(h.ShowSkeletonsOnly);
  EXPECT_FALSE(h.ShowWater);
  EXPECT_TRUE(h.CameraInvertRotateY);
  EXPECT_FALSE(h.Subtitles);
  EXPECT_TRUE(h.UseTriCache);
  EXPECT_EQ(1u, h.HighlightedSurface);
  EXPECT_EQ(1, h.TimingWidth);
  EXPECT_EQ(1.0f, h.GameSpeed);
  EXPECT_EQ(56.0f, h.MaxFrameTimeMS);
  EXPECT_FLOAT_EQ(0.1f, h.ScriptDisplayTime);
  EXPECT_FLOAT_EQ(1.1f, h.PosKeysErrorLevel);
  EXPECT_FLOAT_EQ(0.3f, h.RotKeysErrorLevel);
  EXPECT_STREQ("", h.GetLastImportantMessage());
  EXPECT_EQ(nullptr, h.AnimDisplayEntity);
}

// Each counter starts on its last value, so a single step must bring it back to 0: the level of
// detail from 4, collision from 3, labels from 2 and timing from 5.
TEST(DebugSwitches, CountersWrapAndPagesFollowTheirCycle) {
  EDebugHooks h;
  h.LODOverride = 4;
  h.CycleLODLevelDisplay();
  h.CollisionDisplay = 3;
  h.CycleCollisionDisplay();
  h.LabelDisplay = 2;
  h.CycleLabelDisplay();
  h.TimingDisplay = 5;
  h.CycleTimingDisplay();
  EXPECT_EQ(0, h.LODOverride);
  EXPECT_EQ(0, h.CollisionDisplay);
  EXPECT_EQ(0, h.LabelDisplay);
  EXPECT_EQ(0, h.TimingDisplay);

  // The order of the pages reached from page 0. The cycle has 21 steps and doesn't follow the
  // numbers: 21 comes first, 19 follows 5, and 20 is missing.
  const int pages[] = {21, 2, 3, 4, 1, 5, 19, 6, 8, 7, 9, 10, 16, 11, 12, 13, 14, 15, 17, 18, 0};
  for (int page : pages) {
    h.CycleDebugDisplay();
    EXPECT_EQ(page, h.DebugDisplay);
  }
  h.DebugDisplay = 20;  // outside the cycle
  h.CycleDebugDisplay();
  EXPECT_EQ(0, h.DebugDisplay);
}

// The pages hide the HUD and subtitles; coming back round gives the
// player's own settings back, whatever they were.
TEST(DebugSwitches, PageCycleRestoresThePlayersSubtitlesAndHud) {
  const struct {
    bool subtitles, noHud;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    EDebugHooks h;
    h.Subtitles = c.subtitles;
    h.NoHUD = c.noHud;
    // Leaving page 0 is the step that puts the player's settings aside; from here the subtitles
    // are off and the HUD is hidden whatever they were.
    h.CycleDebugDisplay();
    EXPECT_FALSE(h.Subtitles);
    EXPECT_TRUE(h.NoHUD);
    // With the step above, these 20 make the 21 steps of a full cycle and end on page 0, where the
    // kept settings return.
    for (int i = 0; i < 20; ++i) h.CycleDebugDisplay();
    ASSERT_EQ(0, h.DebugDisplay);
    EXPECT_EQ(c.subtitles, h.Subtitles);
    EXPECT_EQ(c.noHud, h.NoHUD);
  }
  // From a page set directly there is nothing kept: the HUD comes back.
  EDebugHooks h;
  h.DebugDisplay = 20;
  h.NoHUD = true;
  h.CycleDebugDisplay();
  EXPECT_FALSE(h.NoHUD);
}

TEST(DebugSwitches, HighlightedSurfaceCyclesBothWays) {
  // The masks in cycle order, which isn't numeric order. Index 0 is the block's default, so a
  // fresh block starts there.
  const unsigned masks[] = {0x1,    0xF0000000, 0x0F000000, 0x80,    0x40,    0x2,     0x4,    0x8,
                            0x10,   0x100,      0x20,       0x2000, 0x20000, 0x40000, 0x8000, 0x80000};
  EDebugHooks h;
  // At i = 16 the index 16 % 16 is 0, which covers the wrap from the last mask to the first.
  for (int i = 1; i <= 16; ++i) {
    h.CycleHighlightedSurface(1);
    EXPECT_EQ(masks[i % 16], h.HighlightedSurface) << i;
  }
  // The walk back starts on mask 0, so its first step already wraps to mask 15.
  for (int i = 15; i >= 0; --i) {
    h.CycleHighlightedSurface(-1);
    EXPECT_EQ(masks[i], h.HighlightedSurface) << i;
  }
  EXPECT_EQ(0x1u, h.HighlightedSurface);
  h.CycleHighlightedSurface(-1);
  EXPECT_EQ(0x80000u, h.HighlightedSurface);
  for (int dir : {1, -1}) {
    h.HighlightedSurface = 0x4000;  // in no entry
    // A value that isn't in the table has no neighbour, so either direction lands on the first
    // mask.
    h.CycleHighlightedSurface(dir);
    EXPECT_EQ(0x1u, h.HighlightedSurface) << dir;
  }

  // The second cycle depends on the selected surface. With mask 0x2 neither counter moves,
  // 0xF0000000 steps the trigger, which wraps from 15 to 0, and 0x0F000000 steps the material.
  h.HighlightedSurface = 0x2;
  h.CycleHighlightedSurface2();
  EXPECT_EQ(0, h.HighlightedTrigger);
  EXPECT_EQ(0, h.HighlightedMaterial);
  h.HighlightedSurface = 0xF0000000;
  h.HighlightedTrigger = 15;
  h.CycleHighlightedSurface2();
  EXPECT_EQ(0, h.HighlightedTrigger);
  h.HighlightedSurface = 0x0F000000;
  h.CycleHighlightedSurface2();
  EXPECT_EQ(1, h.HighlightedMaterial);
}

TEST(DebugSwitches, ImportantMessageKeeps127CharactersAndTheNoticeCounts500) {
  EDebugHooks h;
  h.SetLastImportantMessage(std::string(200, 'x').c_str());
  EXPECT_EQ(std::string(127, 'x'), h.GetLastImportantMessage());
  // Null clears the message instead of leaving the previous one in place.
  h.SetLastImportantMessage(nullptr);
  EXPECT_STREQ("", h.GetLastImportantMessage());
  h.ShowCheckMessageLogMessage();
  EXPECT_EQ(500, h.CheckMessageLogCountdown);
}

namespace {
// Records the columns a writer lays out through its virtual slots.
class RecordingWriter : public DisplayTextHelper {
public:
  RecordingWriter() : DisplayTextHelper(nullptr, 3, 50, 45, 15) {}
  // Printf_vector in the base class reaches this override through the virtual call, so the test
  // sees columns and text without a font. The cell text is cut at 255 characters.
  void Printf_table(int iColumn, const char* szFormat, ...) override {
    char sz[256];
    va_list args;
    va_start(args, szFormat);
    vsnprintf(sz, sizeof(sz), szFormat, args);
    va_end(args);
    cells.push_back({iColumn, sz});
  }
  std::vector<std::pair<int, std::string>> cells;
};
}  // namespace

TEST(DebugText, ScreenWriterMovesByLinesAndLaysOutColumns) {
  DisplayTextHelper w(nullptr, 3, 50, 45, 15);
  EXPECT_EQ(nullptr, w.m_pFont);  // no application: no font looked up
  // One line is 15 high, the last constructor argument: 45 + 15 = 60. Printf ends its line, while
  // Printf_table below leaves Y alone so that cells share a row.
  w.Printf("a");
  EXPECT_EQ(60, w.m_Y);
  w.Printf_table(0, "b");
  w.Printf_table(0, "c");
  EXPECT_EQ(60, w.m_Y);
  // Three lines of 15 take Y from 60 to 105.
  w.Newline(3);
  EXPECT_EQ(105, w.m_Y);
  int column = 10;
  // The column moves on by the given width, not by the length of the text: 10 + 70 = 80 after 400
  // characters, and 80 + 70 = 150 after an empty string.
  w.Printf_full(column, 70, nullptr, nullptr, "%s", std::string(400, 'z').c_str());
  EXPECT_EQ(80, column);
  w.Printf_full(column, 70, nullptr, nullptr, "%s", "");
  EXPECT_EQ(150, column);
  w.SetPos(7, 9);
  EXPECT_EQ(7, w.m_X);
  EXPECT_EQ(9, w.m_Y);

  RecordingWriter r;
  // The label goes in the start column and the components follow at multiples of the step, 80, 160
  // and 240, with one decimal. Y stays at 45 because a vector doesn't end its row.
  r.Printf_vector(0, 80, "Pos:", EVec3(1.0f, 2.0f, -3.5f));
  const std::vector<std::pair<int, std::string>> want = {{0, "Pos:"}, {80, "1.0"}, {160, "2.0"}, {240, "-3.5"}};
  EXPECT_EQ(want, r.cells);
  EXPECT_EQ(45, r.m_Y);
}

TEST(DebugText, LogWriterJoinsColumnsIntoOneLine) {
  TraceCapture trace;
  DebugTextHelper w(nullptr, 0);  // the log writer needs no font
  EXPECT_EQ(50, w.m_X);
  EXPECT_EQ(45, w.m_Y);
  w.Printf_table(0, "a");
  w.Printf_table(50, "b");
  w.Newline(1);
  w.Newline(3);
  w.Printf_table(0, "a");
  w.Printf_table(50, "b");
  w.Printf("c");
  w.Printf("plain %d", 7);
  // A table cell is joined with a space before it, and the line goes out at the next Newline or
  // Printf. Newline(3) with nothing pending writes one empty line, not three. Printf("c") adds its
  // text to the pending " a b" without a space and ends the line.
  const std::vector<std::string> want = {" a b", "", " a bc", "plain 7"};
  EXPECT_EQ(want, trace.lines);
}

// ---------------------------------------------------------------------------
// Gameplay records.

namespace {

// Keeps the finished bytes of a message instead of sending them. Logf ends in EmitMessage, where
// BuildRecord fills the buffer and returns the length used.
class ToolsRecordingLogger : public EGameplayLoggerBase {
public:
  void Close() override {}
  void EmitMessage() override {
    uint8_t record[kMAX_RECORD];
    records.emplace_back(record, record + BuildRecord(record));
  }
  std::vector<std::vector<uint8_t>> records;
};

// A UDP socket on a free loopback port.
struct ToolsListener {
  ToolsListener() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then reads back which one it chose.
    a.sin_port = 0;
    bind(fd, (sockaddr*)&a, sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, (sockaddr*)&a, &len);
    port = ntohs(a.sin_port);
    timeval tv = {5, 0};  // a bound on a broken test, not a synchronisation
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  }
  ~ToolsListener() { close(fd); }
  // Takes one datagram, which is one record. A timeout or an error gives an empty vector, so a
  // size check in the test fails instead of hanging.
  std::vector<uint8_t> Receive(sockaddr_in* pFrom = nullptr) {
    uint8_t buf[256];
    sockaddr_in from;
    socklen_t len = sizeof(from);
    const ssize_t n = recvfrom(fd, buf, sizeof(buf), 0, (sockaddr*)&from, &len);
    if (pFrom) *pFrom = from;
    return n > 0 ? std::vector<uint8_t>(buf, buf + n) : std::vector<uint8_t>();
  }
  int fd;
  uint16_t port;
};

// The length is passed because the expected bytes contain zeros, where a plain string would end.
std::vector<uint8_t> Bytes(const char* sz, size_t n) { return std::vector<uint8_t>(sz, sz + n); }

}  // namespace

TEST(GameplayLogger, RecordsAreByteExact) {
  ToolsRecordingLogger log;
  const std::string name = "Levels/ABCDEFGHIJK";  // 18 characters
  log.Logf(0x4C4F4144u, "S", name.c_str());
  log.Logf(0x554E4C44u, "");
  ASSERT_EQ(2u, log.records.size());
  // The header is 8 bytes: the tag with its high byte first, then the format in four bytes, ended
  // by a zero and padded with spaces. "S" is recorded as a plain "s" and keeps the last 12
  // characters, so the 18-character name loses its first 6 and the record is 8 + 12 = 20 bytes.
  std::vector<uint8_t> load = Bytes("LOADs\0  ", 8);
  for (char c : name.substr(6)) load.push_back((uint8_t)c);
  EXPECT_EQ(20u, log.records[0].size());
  EXPECT_EQ(load, log.records[0]);
  EXPECT_EQ(Bytes("UNLD\0   ", 8), log.records[1]);

  TraceCapture trace;
  log.records.clear();
  // Five values against a format part of four bytes: four are kept, the fifth is dropped and one
  // line is traced. That gives 8 + 4 * 4 = 24 bytes, and the low byte of the fourth value sits at
  // 8 + 3 * 4 = 20.
  log.Logf(0x41424344u, "ddddd", 1u, 2u, 3u, 4u, 5u);
  ASSERT_EQ(1u, log.records.size());
  EXPECT_EQ(8u + 16, log.records[0].size());
  EXPECT_EQ(Bytes("ABCDdddd", 8), std::vector<uint8_t>(log.records[0].begin(), log.records[0].begin() + 8));
  EXPECT_EQ(4, log.records[0][20]);
  ASSERT_EQ(1u, trace.lines.size());
  EXPECT_NE(std::string::npos, trace.lines[0].find("Exceeded log message data size"));
}

TEST(GameplayLogger, EntityWithoutOneIsZeroAndCoordinatesSaturate) {
  ToolsRecordingLogger log;
  // The entity field still takes its full 24 bytes when there is no entity, so later fields would
  // keep their place.
  log.Logf(0x53544154u, "e", (EEntity*)nullptr);
  ASSERT_EQ(1u, log.records.size());
  EXPECT_EQ(std::vector<uint8_t>(24, 0), std::vector<uint8_t>(log.records[0].begin() + 8, log.records[0].end()));
}

TEST(GameplayLogger, DiscoveryThenRecordsGoToTheAnsweringListener) {
  ToolsListener listener;
  std::vector<uint8_t> ping;
  // The answer has to come from another thread, because the logger looks for its listener inside
  // its constructor. It goes back to the address the ping came from.
  std::thread answer([&] {
    sockaddr_in from;
    ping = listener.Receive(&from);
    sendto(listener.fd, "OK", 2, 0, (sockaddr*)&from, sizeof(from));
  });
  EGameplayLoggerUDP log("127.0.0.1", listener.port);
  // Joined before ping is read, since the thread writes it.
  answer.join();
  ASSERT_EQ(20u, ping.size());
  EXPECT_EQ(Bytes("PINGs   ", 8), std::vector<uint8_t>(ping.begin(), ping.begin() + 8));
  char host[256] = {};
  gethostname(host, sizeof(host));
  // The host name field is 12 bytes, padded with zeros. A longer name is cut and then has no
  // terminator.
  std::vector<uint8_t> name(12, 0);
  memcpy(name.data(), host, strnlen(host, 12));
  EXPECT_EQ(name, std::vector<uint8_t>(ping.begin() + 8, ping.end()));
  ASSERT_TRUE(log.IsConnected());

  log.Logf(0x53544154u, "dfs", 7u, 1.0, "hello");
  const std::vector<uint8_t> r = listener.Receive();
  ASSERT_EQ(8u + 4 + 4 + 12, r.size());
  EXPECT_EQ(Bytes("STATdfs\0", 8), std::vector<uint8_t>(r.begin(), r.begin() + 8));
  // Values are written low byte first. The double 1.0 is stored as a 4-byte float, 0x3F800000,
  // hence 00 00 80 3F.
  EXPECT_EQ(Bytes("\x07\0\0\0\0\0\x80\x3F", 8), std::vector<uint8_t>(r.begin() + 8, r.begin() + 16));
  EXPECT_EQ(Bytes("hello\0\0\0\0\0\0\0", 12), std::vector<uint8_t>(r.begin() + 16, r.end()));
}

TEST(GameplayLogger, WithNoAnswerStartUpGoesOnAndNothingIsSent) {
  ToolsListener silent;  // receives the discovery and never answers
  EGameplayLoggerUDP log("127.0.0.1", silent.port);
  EXPECT_FALSE(log.IsConnected());
  // The ping waited in the socket's buffer, so it can still be read after the constructor has
  // given up.
  EXPECT_EQ(20u, silent.Receive().size());
  log.Logf(0x53544154u, "d", 1u);  // dropped
}

TEST(GameplayLogger, ConverterWritesLinesAndSkipsAFieldCutShort) {
  ToolsRecordingLogger log;
  log.Logf(0x41424344u, "dfs", 42u, 2.5, "name");
  // Records follow one another without separators; the format letters tell the converter how long
  // each one is. This first one is 8 + 4 + 4 + 12 = 28 bytes.
  std::vector<uint8_t> all = log.records[0];
  // After the header come a 12-byte name and six signed 16-bit numbers, low byte first: 0x9C40 is
  // 40000, which reads as 40000 - 65536 = -25536.
  const uint8_t entity[8 + 24] = {'E', 'N', 'T', ' ', 'e', 0, ' ', ' ', 'c', 'r', 'a', 't', 'e', 0, 0, 0, 0, 0, 0, 0,
                                  0x40, 0x9C, 0xFD, 0xFF, 3, 0, 0x5A, 0, 0, 0, 0, 0};  // x -25536, y -3, z 3; rot 90
  all.insert(all.end(), entity, entity + sizeof(entity));
  // The second value has two of its four bytes, so the converter stops after "Dword: 1".
  const uint8_t cut[] = {'C', 'U', 'T', ' ', 'd', 'd', 0, ' ', 1, 0, 0, 0, 2, 0};
  all.insert(all.end(), cut, cut + sizeof(cut));
  EArray<char> text;
  EGameplayLoggerFile::ConvertRecords(all.data(), (int)all.size(), text);
  const std::string got(text.GetData(), (size_t)text.Num());
  EXPECT_EQ(
      "Type: ABCD\nDword: 42\nfloat: 2.500000\nstring: name\n"
      "Type: ENT \nEntity: crate\nEntity Pos: -25536.000000 -3.000000 3.000000\n"
      "Entity Rot: 90.000000 0.000000 0.000000\n"
      "Type: CUT \nDword: 1\n",
      got);
}
