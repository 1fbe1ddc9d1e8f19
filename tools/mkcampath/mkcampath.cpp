// mkcampath: writes a camera path file from a text of records, one a line:
// x y z ax ay az lens-or-fov [hold]. Angles are radians for version 100 and
// degrees for version 200; the hold value is written for version 200 only.
//
//   mkcampath <100|200> <records.txt> <out.cam>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "CamPathWriter.h"

int main(int argc, char** argv) {
  if (argc != 4 || (strcmp(argv[1], "100") != 0 && strcmp(argv[1], "200") != 0)) {
    fprintf(stderr, "usage: mkcampath <100|200> <records.txt> <out.cam>\n");
    return 2;
  }
  const uint32_t version = (uint32_t)atoi(argv[1]);
  std::ifstream in(argv[2]);
  if (!in) {
    fprintf(stderr, "mkcampath: Failed to open %s\n", argv[2]);
    return 1;
  }
  std::vector<campathwriter::Record> records;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream s(line);
    campathwriter::Record r{};
    if (!(s >> r.x >> r.y >> r.z >> r.ax >> r.ay >> r.az >> r.lensOrFov)) {
      fprintf(stderr, "mkcampath: line %d needs 7 numbers\n", lineNo);
      return 1;
    }
    s >> r.hold;
    records.push_back(r);
  }
  const std::vector<uint8_t> bytes = campathwriter::Write(version, records);
  FILE* f = fopen(argv[3], "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    fprintf(stderr, "mkcampath: could not write %s\n", argv[3]);
    if (f) fclose(f);
    return 1;
  }
  fclose(f);
  printf("%s written: %zu records\n", argv[3], records.size());
  return 0;
}
