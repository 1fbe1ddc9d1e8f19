// Writes subtitle timing files (".tws") beside movies: one line per subtitle,
// "CODE/ from START to END", ended by the given line end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace twswriter {

struct Line {
  std::string code;  // without slashes; empty writes an empty line
  float startMS, endMS;
};

inline std::string Text(const std::vector<Line>& lines, const char* szEnd = "\n") {
  std::string out;
  for (const Line& l : lines) {
    if (!l.code.empty()) {
      char buf[600];
      snprintf(buf, sizeof(buf), "%.255s/ from %g to %g", l.code.c_str(), (double)l.startMS, (double)l.endMS);
      out += buf;
    }
    out += szEnd;
  }
  return out;
}

inline bool Write(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

}  // namespace twswriter
