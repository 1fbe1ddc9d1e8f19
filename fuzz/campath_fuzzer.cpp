// Reads the input as a camera path file ("MACE"), with and without an
// entity frame, and flies what loads through a camera path.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "Game/CameraPath.h"
#include "ScriptVM/CameraPathFile.h"
#include "TWMath/Matrix.h"
#include "TWUtil/ErrorManager.h"

namespace {
void CamPathFuzzQuiet(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_ErrorManager.SetConsoleCallback(&CamPathFuzzQuiet);
  const EMat4 frame = MatrixRotateZ(30.0f);
  for (const EMat4* pFrame : {static_cast<const EMat4*>(nullptr), &frame}) {
    uint32_t n = 0;
    ECameraWaypoint* p = camerapathfile::Read(size ? data : nullptr, size, pFrame, n);
    if (!p) continue;
    ECameraPath path;
    if (!path.Init(p, (int)n, (float)n / 30.0f, 0.0f, 0.0f)) {
      free(p);
      continue;
    }
    int i0 = 0, i1 = 0;
    float u = 0.0f;
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) path.GetSegmentPosition(t, 0, i0, i1, u);
  }
  return 0;
}
