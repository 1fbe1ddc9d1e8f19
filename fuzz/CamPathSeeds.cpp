// Seeds of the camera path harness: files of both versions written by the
// camera path writer of tools/mkcampath.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CamPathWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0755);
  std::vector<campathwriter::Record> records;
  for (int i = 0; i < 5; ++i) records.push_back({(float)i * 10, 0, (float)i, 0.1f, 0.2f, 0, 18, (float)(i & 1)});
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } seeds[] = {
      {"lens2", campathwriter::Write(100, {records[0], records[1]})},
      {"lens5", campathwriter::Write(100, records)},
      {"deg5", campathwriter::Write(200, records)},
  };
  for (const auto& s : seeds) {
    FILE* f = fopen((dir + "/" + s.name).c_str(), "wb");
    if (!f) return 1;
    fwrite(s.bytes.data(), 1, s.bytes.size(), f);
    fclose(f);
  }
  return 0;
}
