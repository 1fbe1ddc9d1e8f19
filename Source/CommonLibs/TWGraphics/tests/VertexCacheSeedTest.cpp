// The test programs' vertex shader cache seed: what one game built reaches
// a later game's empty cache, in this process and, through the shared
// folder, in another; nothing broken or hand-made is handed on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TWGraphics/tests/VertexCacheSeed.h"
#include "TWUtil/tests/FileTestSupport.h"

namespace {

// Byte code of a vs_1_1 shader: the version token, one filler token, the
// end token; a different filler gives a different entry.
std::vector<unsigned char> SeedByteCode(unsigned char filler) {
  return {0x01, 0x01, 0xFE, 0xFF, filler, 0, 0, 0, 0xFF, 0xFF, 0, 0};
}
std::string SeedEntryName(char digit) { return "vs_" + std::string(32, digit) + ".vpo"; }

TEST(VertexCacheSeed, EntriesAGameBuiltReachOtherGamesThroughTheSharedFolder) {
  filetest::TempDir tmp;
  const std::string shared = tmp / "shared", built = tmp / "built", later = tmp / "later";
  filetest::MakeDirs(shared);
  filetest::MakeDirs(later);
  filetest::ScopedEnv env("QUILLOMAR_TEST_VSCACHE", shared.c_str());

  // A game's cache: one entry it built (beside its text), one a test put
  // there by hand (no text), one built but cut short.
  filetest::WriteBytes(built + "/" + SeedEntryName('1'), SeedByteCode(1));
  filetest::WriteText(built + "/vs_" + std::string(32, '1') + ".vsh", "vs.1.1");
  filetest::WriteBytes(built + "/" + SeedEntryName('2'), SeedByteCode(2));
  std::vector<unsigned char> cut = SeedByteCode(3);
  cut.resize(6);
  filetest::WriteBytes(built + "/" + SeedEntryName('3'), cut);
  filetest::WriteText(built + "/vs_" + std::string(32, '3') + ".vsh", "vs.1.1");
  vscache::Keep(built);
  EXPECT_EQ(SeedByteCode(1), filetest::ReadBytes(shared + "/" + SeedEntryName('1')));
  EXPECT_FALSE(filetest::PathExists(shared + "/" + SeedEntryName('2')));
  EXPECT_FALSE(filetest::PathExists(shared + "/" + SeedEntryName('3')));

  // What another process shared, and a broken file beside it.
  filetest::WriteBytes(shared + "/" + SeedEntryName('4'), SeedByteCode(4));
  filetest::WriteBytes(shared + "/" + SeedEntryName('5'), {1, 2, 3, 4});
  vscache::Fill(later);
  EXPECT_EQ(SeedByteCode(1), filetest::ReadBytes(later + "/" + SeedEntryName('1')));
  EXPECT_EQ(SeedByteCode(4), filetest::ReadBytes(later + "/" + SeedEntryName('4')));
  EXPECT_FALSE(filetest::PathExists(later + "/" + SeedEntryName('2')));
  EXPECT_FALSE(filetest::PathExists(later + "/" + SeedEntryName('5')));

  // An entry already in a game's cache is left as it is.
  const std::string own = tmp / "own";
  filetest::WriteBytes(own + "/" + SeedEntryName('4'), SeedByteCode(9));
  vscache::Fill(own);
  EXPECT_EQ(SeedByteCode(9), filetest::ReadBytes(own + "/" + SeedEntryName('4')));
}

}  // namespace
