// mkjan: writes a ".jan" skeletal animation from a text description (see
// JanWriter.h for the form).
//
//   mkjan <description.txt> <out.jan> [<description.txt> <out.jan> ...]
//
// Several pairs are written in turn by one run (a data build writes dozens
// of animations); the run stops at the first that fails.

#include <cstdio>
#include <fstream>
#include <sstream>

#include "JanWriter.h"

namespace {

// Writes one animation; 0 when written, 1 (said on standard error) when not.
int MkjanConvert(const char* szIn, const char* szOut) {
  std::ifstream in(szIn, std::ios::binary);
  if (!in) {
    fprintf(stderr, "mkjan: cannot read %s\n", szIn);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  JanAnim anim;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ParseJanText(text.str(), anim, error) || !WriteJan(anim, bytes, error)) {
    fprintf(stderr, "mkjan: %s: %s\n", szIn, error.c_str());
    return 1;
  }
  FILE* f = fopen(szOut, "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
    fprintf(stderr, "mkjan: cannot write %s\n", szOut);
    return 1;
  }
  printf("%s: %d joints, %zu bytes\n", szOut, (int)anim.joints.size(), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    fprintf(stderr, "usage: mkjan <description.txt> <out.jan> [<description.txt> <out.jan> ...]\n");
    return 2;
  }
  for (int i = 1; i < argc; i += 2)
    if (int status = MkjanConvert(argv[i], argv[i + 1])) return status;
  return 0;
}
