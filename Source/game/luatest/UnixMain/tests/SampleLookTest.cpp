// The sample's player turning his head towards a look target, in the real
// program on the sample data: his figure (Characters/divuroz.txt) has joints
// without rest rotation, so the head must turn in the figure's own frame. A
// target ahead and to his side turns the head about the figure's up axis and
// leaves it level; a target ahead and above tilts it back without a roll;
// each stops at its limit (60 degrees of yaw, 30 of pitch).
//
// The head's frame is read from an entity attached to the head joint with
// no offset of its own (the Global entity, which no level moves), the
// figure's frame from the player's shoulders (the left one at +x of the
// figure, which faces +z) and his up axis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SampleRunner.h"

#ifdef QUILLOMAR_SAMPLE_DIR

namespace {

using namespace sample;

// One report: the head's nose and up axes and the direction the engine
// says the head faces (GetHeadForwardVector), each in the figure's frame
// (side towards his left arm, up, forward).
struct HeadReport {
  float nose[3], up[3], said[3];
};

bool ReadReport(const std::string& out, const char* szCase, HeadReport& r) {
  const std::string key = std::string("look ") + szCase + ":";
  const size_t at = out.find(key);
  if (at == std::string::npos) return false;
  return sscanf(out.c_str() + at + key.size(), " nose %f %f %f up %f %f %f said %f %f %f", &r.nose[0], &r.nose[1],
                &r.nose[2], &r.up[0], &r.up[1], &r.up[2], &r.said[0], &r.said[1], &r.said[2]) == 9;
}

float Degrees(float y, float x) { return std::atan2(y, x) * 57.29578f; }

// The boot lines: after the camera's tour the target (the level's sign,
// moved) is put ahead of him and to his left, then ahead and above; three
// seconds after each the head is read.
const char kLOOK_LINES[] =
    "    LoadNewLevel('CAKC')\n"
    "    look_t = 0\n"
    "    function look_frame(x, y, z)\n"
    "      local s, u, f = look_side, look_up, look_ahead\n"
    "      return x * s[1] + y * s[2] + z * s[3], x * u[1] + y * u[2] + z * u[3], x * f[1] + y * f[2] + z * f[3]\n"
    "    end\n"
    "    function look_report(name, ruzi)\n"
    "      local nx, ny, nz = GetEntityForwardVector(Global)\n"
    "      local px, py, pz = GetEntityUp(Global)\n"
    "      local gx, gy, gz = GetHeadForwardVector(ruzi)\n"
    "      local a, b, c = look_frame(-nx, -ny, -nz)\n"
    "      local d, e, f = look_frame(px, py, pz)\n"
    "      local g, h, i = look_frame(gx, gy, gz)\n"
    "      print(format('look %s: nose %.4f %.4f %.4f up %.4f %.4f %.4f said %.4f %.4f %.4f', name, a, b, c, d, e, f, "
    "g, h, i))\n"
    "      flush()\n"
    "    end\n"
    "    function look_place(sign, ahead, side, up)\n"
    "      local h, s, u, f = look_head, look_side, look_up, look_ahead\n"
    "      SetAbsPosition(sign, h[1] + ahead * f[1] + side * s[1] + up * u[1], h[2] + ahead * f[2] + side * s[2] + up * "
    "u[2], h[3] + ahead * f[3] + side * s[3] + up * u[3])\n"
    "    end\n"
    "    Global.onTimerLook = function(self)\n"
    "      look_t = look_t + 0.5\n"
    "      local ruzi = FindScriptObject('Ruzi')\n"
    "      local sign = FindScriptObject('Sign')\n"
    "      if look_t == 10 then\n"
    "        local ax, ay, az = GetBoneWorldPosition(ruzi, 'armLfJ_1')\n"
    "        local bx, by, bz = GetBoneWorldPosition(ruzi, 'armRtJ_1')\n"
    "        local ux, uy, uz = GetEntityUp(ruzi)\n"
    "        local sx, sy, sz = ax - bx, ay - by, az - bz\n"
    "        local l = sqrt(sx * sx + sy * sy + sz * sz)\n"
    "        sx, sy, sz = sx / l, sy / l, sz / l\n"
    "        look_side = { sx, sy, sz }\n"
    "        look_up = { ux, uy, uz }\n"
    "        look_ahead = { sy * uz - sz * uy, sz * ux - sx * uz, sx * uy - sy * ux }\n"
    "        local hx, hy, hz = GetBoneWorldPosition(ruzi, 'headJA_1')\n"
    "        look_head = { hx, hy, hz }\n"
    "        AttachEntityToEntityBone(Global, ruzi, 'headJA_1')\n"
    "        LookAtEntity(ruzi, sign)\n"
    "        look_place(sign, 100, 300, 0)\n"
    "      end\n"
    "      if look_t == 13 then\n"
    "        look_report('side', ruzi)\n"
    "        look_place(sign, 200, 0, 200)\n"
    "      end\n"
    "      if look_t == 16 then look_report('above', ruzi) end\n"
    "    end\n"
    "    CreateNamedTimer(Global, 0.5, 'Look', 100)\n";

TEST(SampleLook, TheHeadYawsLevelTowardsATargetAtHisSideAndPitchesWithoutRollTowardsOneAbove) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test script provides one)";
  SampleFolder folder;
  folder.noPictures = true;  // only its output is read
  ASSERT_TRUE(folder.Make());
  ASSERT_TRUE(AddStartupLines(folder, "look", kLOOK_LINES));
  SampleRun run = RunSampleGame(folder, "look above:");
  const std::string& out = run.output;
  ASSERT_TRUE(run.sawMarker) << out;
  EXPECT_EQ(0, run.status) << out;

  HeadReport side, above;
  ASSERT_TRUE(ReadReport(out, "side", side)) << out;
  ASSERT_TRUE(ReadReport(out, "above", above)) << out;
  // (x: towards his left arm, y: up, z: forward.)
  {
    SCOPED_TRACE("target ahead and to his left");
    // Turned about the up axis, as far as the yaw limit lets it.
    EXPECT_NEAR(60.0f, Degrees(side.nose[0], side.nose[2]), 3.0f);
    EXPECT_NEAR(0.0f, side.nose[1], 0.05f) << "the nose left the level";
    // Level: the head's up axis stays his.
    EXPECT_NEAR(1.0f, side.up[1], 0.01f);
  }
  {
    SCOPED_TRACE("target ahead and above");
    // Tilted back as far as the pitch limit lets it, not sideways.
    EXPECT_NEAR(30.0f, Degrees(above.nose[1], above.nose[2]), 3.0f);
    EXPECT_NEAR(0.0f, above.nose[0], 0.05f) << "the head turned";
    EXPECT_NEAR(0.0f, above.up[0], 0.05f) << "the head rolled";
  }
  // The head faces where the engine says it does.
  for (const HeadReport* r : {&side, &above})
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r->said[i], r->nose[i], 0.05f) << i;
  ExpectNoneOf(out, {"Lua ERROR", "has no joint named"});
}

}  // namespace

#endif  // QUILLOMAR_SAMPLE_DIR
