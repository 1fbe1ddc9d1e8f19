// Writes the seeds of the subtitle timing harness with the tests' timing
// file writer:  tws_seeds <corpus folder of tws_fuzzer>

#include <sys/stat.h>

#include <string>

#include "Game/tests/TwsWriter.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0755);
  using twswriter::Line;
  bool ok = twswriter::Write(dir + "/asif.tws", "ASIF002NP/ x 1500 y 4000\r\rLOIN008LR/ x 1600 y 2000\r");
  ok = twswriter::Write(dir + "/two.tws", twswriter::Text({{"GLZD507TO", 0, 500}, {"", 0, 0}, {"HEAD002TI", 600, 900}})) && ok;
  ok = twswriter::Write(dir + "/crlf.tws", twswriter::Text({{"TALK001TO", 0, 500}}, "\r\n")) && ok;
  ok = twswriter::Write(dir + "/damaged.tws", "GOOD001TO/ x 10 y 20\nBAD002TO/ x ten y 20\n") && ok;
  return ok ? 0 : 1;
}
