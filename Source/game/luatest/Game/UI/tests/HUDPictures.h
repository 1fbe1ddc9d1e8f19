// Placeholder pictures of the HUD's file names, with sizes of our own
// choosing, written under a folder the file manager reads "WorkResource"
// names from. The HUD tests and the HUD benchmark use them.
#pragma once

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "TWGraphics/tests/GraphicsTestSupport.h"
#include "TWUtil/EBitmap.h"
#include "TWUtil/EFile.h"
#include "TWUtil/ETga.h"

namespace hudtest {

// Picture sizes the bench writes.
const unsigned kDIGIT_W = 16, kDIGIT_H = 32;

// Each slash in rel ends one folder, and the part after the last slash is taken as the file name
// and not created. "Textures/HUD/Rank.tga" makes root/Textures and then root/Textures/HUD. The
// result of mkdir is ignored, so folders that already exist do no harm, but root itself must
// exist.
inline void MakeFolders(const std::string& root, const std::string& rel) {
  std::string path = root;
  size_t start = 0;
  for (size_t slash; (slash = rel.find('/', start)) != std::string::npos; start = slash + 1) {
    path += "/" + rel.substr(start, slash - start);
    mkdir(path.c_str(), 0755);
  }
}

// Writes a solid picture with every byte at 0xFF, white and fully opaque. False means the file
// could not be opened or the image not written.
inline bool WriteTga(const std::string& root, const std::string& rel, unsigned w, unsigned h) {
  MakeFolders(root, rel);
  EBitmap bitmap;
  bitmap.Init(w, h, 0, nullptr, false);
  // The fill covers four bytes per pixel, so the bitmap must have been set up with 32 bits per
  // pixel.
  memset(bitmap.Buffer(), 0xFF, (size_t)w * h * 4);
  EFile* f = EWin32File::Open((root + "/" + rel).c_str(), FILE_WRITE | FILE_CREATE | FILE_TRUNCATE);
  if (!f) return false;
  ETGAFile tga;
  // The result is kept until after Close, so the file is closed on failure too.
  const bool ok = tga.WriteImage(f, &bitmap);
  f->Close();
  return ok;
}

inline bool WriteDds(const std::string& root, const std::string& rel, unsigned w, unsigned h) {
  MakeFolders(root, rel);
  return gfxtest::WritePlainDDS(root + "/" + rel, kTEXTUREFORMAT_8888, w, h, 1, 0xFF);
}

// The HUD's pictures with sizes of the bench's choosing.
inline bool WriteHUDPictures(const std::string& root) {
  // Sizes are in pixels. The slash shares the digits' size constants, which the tests compare with
  // the reported digit dimensions.
  struct Picture {
    const char* rel;
    unsigned w, h;
  } const tgas[] = {
      {"Textures/HUD/Brain_Halo.tga", 64, 64},        {"Textures/HUD/Brain_BG_left.tga", 32, 32},
      {"Textures/HUD/Brain_BG_right.tga", 32, 32},    {"Textures/HUD/Brain_BG_middle.tga", 16, 32},
      {"Textures/HUD/Brain_1.tga", 32, 32},           {"Textures/HUD/Brain_2.tga", 32, 32},
      {"Textures/HUD/Brain_3.tga", 32, 32},           {"Textures/HUD/Brain_4.tga", 32, 32},
      {"Textures/HUD/CO_Arrohead.tga", 64, 32},       {"Textures/HUD/UI_Arrowhead0.tga", 128, 128},
      {"Textures/HUD/CO_Arrohead_ripple2.tga", 64, 64}, {"Textures/HUD/CO_PsiCard.tga", 32, 64},
      {"Textures/HUD/CO_PsiCard_sprite.tga", 128, 128}, {"Textures/HUD/CO_PsiCard_Ripple.tga", 64, 64},
      {"Textures/HUD/Rank.tga", 48, 48},              {"Textures/Collectibles/CO_RankUp.tga", 32, 32},
      {"Textures/icons/InventoryItems/Journal.tga", 64, 64}, {"Textures/HUD/Life_head.tga", 64, 64},
      {"Textures/HUD/Number_Slash.tga", kDIGIT_W, kDIGIT_H},
      {"Textures/icons/UI_Icons/InfinitySymbol.tga", 32, 32},
      {"Textures/HUD/Quick_Button_BG_PCnaked.tga", 128, 128},
      {"Textures/objects/merit badges/notavailable.tga", 32, 32},
      {"Textures/MenuUI/Journal/FigViewer_SelectBox.tga", 64, 64}, {"Textures/SaylineCloud.tga", 64, 32},
      {"Textures/icons/Bubble/Clairvoyanceable_Burst.tga", 64, 64},
      {"Textures/UI/Sayline Heads/Zade_BadgeHintIcon.tga", 64, 64},
  };
  // The first failed write ends the whole set with false, leaving the earlier files in place.
  for (const Picture& p : tgas)
    if (!WriteTga(root, p.rel, p.w, p.h)) return false;
  // Digits 0 to 9 are built by name, each 16 x 32.
  for (int i = 0; i < 10; ++i)
    if (!WriteTga(root, "Textures/HUD/Number_" + std::to_string(i) + ".tga", kDIGIT_W, kDIGIT_H)) return false;
  for (int i = 0; i < 4; ++i)
    if (!WriteDds(root, "Textures/HUD/Brain_border_" + std::to_string(i) + ".dds", 32, 32)) return false;
  // The 320 x 240 preview matters to the demo end test, which expects it drawn at twice its size
  // to fill 640 x 480.
  return WriteDds(root, "Textures/MenuUI/Journal/graphpaper.dds", 64, 64) &&
         WriteDds(root, "Textures/PreviewText.dds", 320, 240);
}

}  // namespace hudtest
