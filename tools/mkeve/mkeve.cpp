// mkeve: converts an event text file into a binary event track with the
// game's own converter. Each record of the text is a channel (0 to 15), a
// frame number and the rest of the line as the event's text:
//
//   0 12 footstep
//   8 0x20 Land now
//
// Blank lines are allowed; any other line that is not such a record is
// refused with the file and line (the game's converter would skip it, or
// stop reading there, without a word).
//
//   mkeve <events.txt> <out.eve> [<events.txt> <out.eve> ...]
//
// Several pairs are converted in turn by one run; the run stops at the first
// that fails.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Event/EEventAnimManager.h"
#include "TWUtil/ErrorManager.h"

namespace {
void MkeveTrace(const char* text) { fprintf(stderr, "%s\n", text); }

// Reads an integer as the converter does (decimal, 0x hex or 0 octal) at p;
// false when there is none or it does not end in blank space.
bool ReadNumber(const char*& p, long& value) {
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  errno = 0;
  value = strtol(p, &end, 0);
  if (end == p || errno != 0 || (*end != ' ' && *end != '\t')) return false;
  p = end;
  return true;
}

// Checks every line of the text; prints the first bad one and answers false.
bool CheckEventText(const char* szPath) {
  std::ifstream in(szPath);
  if (!in) return true;  // the converter reports a file it cannot open
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const char* p = line.c_str();
    long channel = 0, frame = 0;
    const char* why = nullptr;
    if (!ReadNumber(p, channel) || !ReadNumber(p, frame))
      why = "expected a channel, a frame and the event's text";
    else if (channel < 0 || channel > 15)
      why = "the channel is not between 0 and 15";
    else if (frame < 0 || frame > 0x7FFFFFFF)
      why = "the frame is negative or too large";
    else if (strspn(p, " \t") == strlen(p))
      why = "the event has no text";
    if (why) {
      fprintf(stderr, "%s:%d: %s: '%s'\n", szPath, number, why, line.c_str());
      return false;
    }
  }
  return true;
}
}  // namespace

namespace {
// Converts one event file; 0 when written, 1 (said on standard error) when not.
int MkeveConvert(const char* szIn, const char* szOut) {
  if (!CheckEventText(szIn)) return 1;
  EEventAnimManager* pManager = EEventAnimManager::createEventAnimManager();
  const bool bOk = pManager->CreateBinaryEventFile(szIn, szOut);
  EEventAnimManager::destroyEventAnimManager();
  if (!bOk) {
    fprintf(stderr, "mkeve: could not convert %s\n", szIn);
    return 1;
  }
  printf("%s written\n", szOut);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    fprintf(stderr, "usage: mkeve <events.txt> <out.eve> [<events.txt> <out.eve> ...]\n");
    return 2;
  }
  g_ErrorManager.SetConsoleCallback(&MkeveTrace);
  g_ErrorManager.SetEnabled(TT_None, true);
  g_ErrorManager.SetEnabled(TT_Warning, true);
  for (int i = 1; i < argc; i += 2)
    if (int status = MkeveConvert(argv[i], argv[i + 1])) return status;
  return 0;
}
