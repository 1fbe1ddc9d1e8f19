// Line-particle emitters: the wavy shapes (circle, ellipse, helix,
// spirograph, amoeba and hand-drawn clouds) and the skeleton drawing.
#include <cmath>

#include "Game/FrameClock.h"
#include "TWMath/BoundingBox.h"
#include "TWMath/Curve.h"
#include "TWMath/Random.h"
#include "VERirezo/Joint.h"
#include "VERirezo/LineParticleEntity.h"
#include "VERirezo/Skeleton.h"

namespace lineshapes {

// The angles below are in radians and are used as sin for x and cos for y, so 0 points along +y
// and growing angles turn toward +x.
const float kPI = 3.1415927f;
const float kSTART_ANGLE = -1.3962635f;     // -80 degrees
const float kMIN_TURN = 0.5235988f;        // 30 degrees
const float kMAX_TURN = 1.9634955f;        // 112.5 degrees
// The circle's noise swings about this turn. Over the nine spans that a twelve-point curve draws,
// it adds up to 641.25 degrees, so an average circle is a scribble of about one and three quarter
// laps, not one closed ring.
const float kMEAN_TURN = 1.2435472f;       // half of 30 + 112.5 degrees
const float kLOBE_STEP = 0.27318197f;      // 2 pi / 23
// The loops add a step before they place a point, so point 1 lands one step before angle 0 and
// point 24 lands at step 22, exactly one lap later. The amoeba relies on that to close.
const float kLOBE_START = -0.54636395f;    // two steps back
const float kCLOUD_SCALE = 1.0f / 32768.0f;

// Without an application clock the time is 0. Shapes built on fakeRandFloat then vary only with
// the point index and stand still.
float SimElapsedMS() { return AppClock() ? (float)AppClock()->GetSimElapsedTimeMS() : 0.0f; }

// Gives a point of the unit outline, which the caller scales by the radii: {16742, 1982} becomes
// about (0.511, 0.060), or (51.1, 6.0) at a radius of 100. Nothing checks the indices, so iShape
// must be 0 to 10 and k 0 to 62, counted across all nine strokes.
EVec3 CloudPoint(int iShape, int k) {
  return EVec3((float)g_aaBubbleVerts[iShape][k][0] * kCLOUD_SCALE, (float)g_aaBubbleVerts[iShape][k][1] * kCLOUD_SCALE,
               0.0f);
}

// Line-drawing bits of a joint.
bool JointFlag(EJoint* J, unsigned bit) { return (J->m_byFlags & bit) != 0; }

// The draw is shifted to centre on zero, so a draw between 0 and 1 gives an offset of at most half
// of fJitter to either side.
float Jit(float fJitter) { return (g_RenderRand.frand() - 0.5f) * fJitter; }
EVec3 JitVec(float fJitter) {
  // x and y are drawn into locals first because C++ does not fix the order in which arguments are
  // evaluated. Three calls inside the constructor could take the random numbers in a different
  // order on another compiler.
  const float x = Jit(fJitter);
  const float y = Jit(fJitter);
  return EVec3(x, y, Jit(fJitter));
}

}  // namespace lineshapes

// Eleven cloud outlines; the first stroke of shape 0 is the original sketch,
// the others were laid out around it.
const int16_t g_aaBubbleVerts[kCLOUD_SHAPES][kCLOUD_POINTS][2] = {
    {  // shape 0
        {7537, -8192}, {15401, -16056}, {29164, -11141}, {32767, 1638}, {26870, 13435}, {12780, 17367}, {1638, 14090},
        {13240, 10437}, {14341, 16791}, {14208, 23186}, {11153, 26927}, {6348, 26442}, {1733, 22014}, {-1982, 16742},
        {1982, 16742}, {-1703, 21634}, {-6115, 25471}, {-10681, 25787}, {-13687, 22335}, {-14094, 16502}, {-13240, 10437},
        {-10437, 13240}, {-15723, 13429}, {-20050, 12287}, {-22727, 9414}, {-22866, 5490}, {-20614, 1622}, {-16742, -1982},
        {-16742, 1982}, {-20448, -1609}, {-22442, -5388}, {-22230, -9208}, {-19679, -12059}, {-15597, -13321}, {-10437, -13240},
        {-13240, -10437}, {-13928, -16307}, {-13337, -21765}, {-10365, -25023}, {-5959, -24821}, {-1683, -21379}, {1982, -16742},
        {-1982, -16742}, {1735, -22044}, {6366, -26517}, {11190, -27016}, {14249, -23252}, {14361, -16814}, {13240, -10437},
        {10437, -13240}, {16375, -13985}, {21962, -13458}, {25288, -10475}, {25046, -6013}, {21468, -1690}, {16742, 1982},
        {16742, 1982}, {16742, 1982}, {16742, 1982}, {16742, 1982}, {16742, 1982}, {16742, 1982}, {16742, 1982},
    },
    {  // shape 1
        {18099, 2131}, {22128, 7174}, {25021, 12729}, {24209, 17566}, {19863, 19838}, {13685, 18811}, {7640, 16545},
        {11291, 14305}, {10114, 19819}, {7872, 24177}, {4184, 26309}, {16, 25427}, {-3467, 21979}, {-6297, 17101},
        {-2131, 18099}, {-6721, 20729}, {-10984, 21591}, {-14772, 20359}, {-17119, 17140}, {-17622, 12820}, {-16545, 7640},
        {-14305, 11291}, {-20092, 10253}, {-24938, 8120}, {-27286, 4339}, {-26227, 16}, {-22281, -3515}, {-17101, -6297},
        {-18099, -2131}, {-22283, -7225}, {-25402, -12923}, {-24637, -17877}, {-20166, -20141}, {-13781, -18943}, {-7640, -16545},
        {-11291, -14305}, {-10511, -20598}, {-8581, -26353}, {-4628, -29102}, {-17, -27715}, {3603, -22842}, {6297, -17101},
        {2131, -18099}, {6815, -21019}, {11345, -22300}, {15350, -21155}, {17681, -17703}, {17868, -12999}, {16545, -7640},
        {14305, -11291}, {19458, -9930}, {23168, -7544}, {25013, -3978}, {24365, -15}, {21579, 3404}, {17101, 6297},
        {17101, 6297}, {17101, 6297}, {17101, 6297}, {17101, 6297}, {17101, 6297}, {17101, 6297}, {17101, 6297},
    },
    {  // shape 2
        {16257, 2863}, {18703, 7269}, {19424, 11323}, {18128, 14806}, {14974, 16771}, {10858, 16874}, {6053, 15358},
        {9471, 13520}, {8297, 18847}, {6080, 23076}, {2521, 24985}, {-1348, 23825}, {-4366, 20125}, {-6579, 15140},
        {-2863, 16257}, {-7820, 20120}, {-13327, 22862}, {-17918, 21939}, {-19740, 17625}, {-18152, 11681}, {-15358, 6053},
        {-13520, 9471}, {-19760, 8699}, {-25600, 6745}, {-28196, 2845}, {-26431, -1496}, {-21099, -4577}, {-15140, -6579},
        {-16257, -2863}, {-19200, -7462}, {-20630, -12026}, {-19465, -15898}, {-15904, -17812}, {-11147, -17323}, {-6053, -15358},
        {-9471, -13520}, {-8085, -18364}, {-5728, -21739}, {-2349, -23286}, {1270, -22445}, {4254, -19609}, {6579, -15140},
        {2863, -16257}, {7524, -19359}, {12251, -21017}, {16248, -19894}, {18146, -16202}, {17466, -11239}, {15358, -6053},
        {13520, -9471}, {19844, -8736}, {25831, -6806}, {28490, -2874}, {26670, 1509}, {21189, 4596}, {15140, 6579},
        {15140, 6579}, {15140, 6579}, {15140, 6579}, {15140, 6579}, {15140, 6579}, {15140, 6579}, {15140, 6579},
    },
    {  // shape 3
        {15581, 366}, {20080, 4029}, {23646, 8302}, {23815, 12316}, {20442, 14498}, {14894, 14058}, {9304, 12503},
        {11700, 10296}, {12985, 16235}, {13189, 22253}, {10711, 25663}, {6544, 25027}, {2409, 20649}, {-910, 15558},
        {2345, 15408}, {-468, 19919}, {-3834, 23292}, {-7457, 23874}, {-10105, 21333}, {-10952, 16644}, {-10698, 11334},
        {-8107, 13310}, {-12653, 14380}, {-16379, 14065}, {-18960, 12150}, {-19621, 9005}, {-18351, 5489}, {-15480, 1806},
        {-14766, 4985}, {-19383, 2950}, {-22770, 260}, {-23784, -3066}, {-21960, -6027}, {-18001, -7770}, {-13019, -8567},
        {-14516, -5673}, {-17609, -10726}, {-19659, -16118}, {-18468, -20046}, {-14455, -20912}, {-9249, -18427}, {-4466, -14931},
        {-7473, -13676}, {-6623, -19620}, {-4743, -25214}, {-1275, -27517}, {2390, -25545}, {4780, -20149}, {6176, -14309},
        {3066, -15280}, {7187, -18389}, {11337, -20164}, {14818, -19419}, {16455, -16258}, {15839, -11786}, {13929, -6991},
        {12171, -9735}, {16794, -9177}, {20162, -7600}, {21921, -4922}, {21476, -1748}, {19105, 1117}, {15164, 3598},
    },
    {  // shape 4
        {17047, -4126}, {22088, -1392}, {26147, 2009}, {27139, 5964}, {24580, 9138}, {19470, 10524}, {13747, 10893},
        {15711, 7797}, {17061, 12575}, {16984, 16628}, {15104, 19609}, {11743, 20665}, {7804, 19705}, {3529, 17181},
        {7024, 16071}, {5023, 20753}, {2363, 24067}, {-1055, 25242}, {-4363, 23786}, {-6738, 20262}, {-8340, 15429},
        {-4950, 16826}, {-9947, 20043}, {-15173, 22164}, {-19265, 21102}, {-20694, 17124}, {-19056, 11726}, {-16307, 6458},
        {-14608, 9708}, {-20859, 9116}, {-26850, 7500}, {-29568, 3949}, {-27877, -192}, {-22520, -3323}, {-16643, -5534},
        {-17430, -1953}, {-21057, -6195}, {-23447, -10633}, {-22963, -14569}, {-19608, -16684}, {-14575, -16412}, {-9192, -14938},
        {-12097, -12700}, {-11692, -17594}, {-10194, -21270}, {-7419, -23378}, {-3936, -23256}, {-592, -21117}, {2560, -17351},
        {-1103, -17504}, {2394, -21365}, {6106, -23793}, {9804, -23795}, {12428, -21188}, {13352, -16850}, {13114, -11646},
        {10407, -14118}, {16309, -15534}, {22152, -15863}, {25743, -13462}, {25666, -9143}, {22062, -4531}, {17532, -492},
    },
    {  // shape 5
        {16555, -6960}, {21079, -4790}, {24112, -2026}, {25143, 1405}, {23736, 4699}, {20415, 7108}, {15676, 8760},
        {17155, 5310}, {20064, 10311}, {21787, 15368}, {20579, 19323}, {16707, 20778}, {11552, 19376}, {6378, 16787},
        {9729, 15095}, {8996, 21397}, {7249, 27430}, {3594, 30129}, {-593, 28365}, {-3710, 22913}, {-5905, 16959},
        {-2250, 17817}, {-6688, 21608}, {-11419, 24269}, {-15564, 23787}, {-17666, 20181}, {-17122, 14781}, {-15425, 9196},
        {-13176, 12202}, {-18197, 11728}, {-22042, 10186}, {-24208, 7310}, {-23996, 3716}, {-21647, 303}, {-17727, -2870},
        {-17937, 878}, {-21552, -2722}, {-23618, -6416}, {-23461, -10054}, {-20935, -12677}, {-16835, -13729}, {-11735, -13594},
        {-14305, -10857}, {-15446, -16678}, {-15476, -22265}, {-12982, -25697}, {-8740, -25669}, {-4260, -22329}, {-252, -17956},
        {-3979, -17512}, {-1134, -23171}, {2567, -28221}, {6918, -29500}, {10246, -26420}, {11317, -20251}, {11349, -13917},
        {8208, -15973}, {13566, -17874}, {18696, -18567}, {22294, -16679}, {23089, -12695}, {20976, -7969}, {17640, -3366},
    },
    {  // shape 6
        {15004, -5249}, {20826, -3404}, {26179, -586}, {27934, 3290}, {25326, 6652}, {19465, 8149}, {13374, 8592},
        {14868, 5623}, {17869, 10617}, {19784, 15860}, {18581, 19730}, {14646, 20698}, {9528, 18473}, {4723, 15178},
        {7775, 13865}, {6524, 18648}, {4434, 22225}, {1361, 23734}, {-1864, 22586}, {-4349, 19272}, {-6139, 14663},
        {-2956, 15619}, {-6906, 18261}, {-10596, 19340}, {-13762, 18451}, {-15516, 15670}, {-15534, 11826}, {-14128, 7286},
        {-12304, 10064}, {-17817, 9991}, {-22753, 8863}, {-25248, 5960}, {-24314, 2248}, {-20404, -968}, {-15506, -3499},
        {-15895, -199}, {-20775, -3932}, {-24904, -8438}, {-25245, -12706}, {-21614, -14976}, {-15535, -14344}, {-9629, -12648},
        {-12048, -10369}, {-13058, -15963}, {-12947, -21308}, {-10506, -24415}, {-6572, -24051}, {-2614, -20457}, {754, -15878},
        {-2564, -15688}, {246, -19627}, {3384, -22070}, {6719, -22371}, {9336, -20282}, {10609, -16514}, {10783, -11679},
        {8120, -13666}, {12796, -14868}, {16754, -14710}, {19494, -12797}, {20160, -9522}, {18730, -5828}, {15768, -2015},
    },
    {  // shape 7
        {15929, -1593}, {20031, 1502}, {22811, 4969}, {23065, 8527}, {20558, 11064}, {16191, 11889}, {11062, 11571},
        {13226, 9019}, {14007, 13664}, {13448, 17393}, {11355, 19898}, {8133, 20426}, {4638, 19010}, {1036, 15975},
        {4335, 15410}, {2019, 20184}, {-953, 23846}, {-4507, 24826}, {-7489, 22659}, {-8984, 18187}, {-9475, 12903},
        {-6585, 14591}, {-11937, 17506}, {-17649, 19404}, {-21659, 17989}, {-22314, 13787}, {-19400, 8520}, {-15552, 3794},
        {-14423, 6945}, {-20171, 5674}, {-25384, 3437}, {-27396, -138}, {-25348, -3693}, {-20113, -5877}, {-14353, -7090},
        {-15513, -3951}, {-18162, -8196}, {-19378, -12245}, {-18359, -15563}, {-15252, -17112}, {-11059, -16575}, {-6437, -14657},
        {-9344, -12998}, {-8507, -17668}, {-6722, -21049}, {-3887, -22715}, {-660, -22086}, {2148, -19491}, {4490, -15366},
        {1197, -15964}, {5052, -19836}, {9234, -22527}, {13026, -22302}, {15086, -19109}, {14796, -14145}, {13317, -8885},
        {11178, -11459}, {17250, -12401}, {23352, -12266}, {26677, -9558}, {25828, -5354}, {21200, -1375}, {15912, 1754},
    },
    {  // shape 8
        {17911, 2165}, {20978, 6874}, {22480, 11525}, {21383, 15617}, {17819, 17907}, {12931, 17892}, {7513, 16403},
        {11134, 14196}, {10429, 20594}, {8557, 26559}, {4580, 29389}, {-69, 27903}, {-3668, 22791}, {-6286, 16911},
        {-2165, 17911}, {-7210, 22005}, {-12816, 24999}, {-17681, 24209}, {-19914, 19815}, {-18768, 13565}, {-16403, 7513},
        {-14196, 11134}, {-19793, 10023}, {-24322, 7836}, {-26519, 4133}, {-25553, -63}, {-21905, -3525}, {-16911, -6286},
        {-17911, -2165}, {-20522, -6724}, {-21361, -10951}, {-20128, -14700}, {-16932, -17016}, {-12650, -17502}, {-7513, -16403},
        {-11134, -14196}, {-10052, -19849}, {-7886, -24477}, {-4164, -26718}, {64, -25716}, {3535, -21966}, {6286, -16911},
        {2165, -17911}, {7221, -22037}, {12856, -25077}, {17745, -24296}, {19976, -19877}, {18795, -13584}, {16403, -7513},
        {14196, -11134}, {20554, -10409}, {26448, -8521}, {29247, -4558}, {27787, 69}, {22747, 3661}, {16911, 6286},
        {16911, 6286}, {16911, 6286}, {16911, 6286}, {16911, 6286}, {16911, 6286}, {16911, 6286}, {16911, 6286},
    },
    {  // shape 9
        {17145, 2999}, {21099, 8172}, {23977, 13939}, {23013, 18750}, {18496, 20665}, {12266, 19013}, {6401, 16185},
        {10003, 14244}, {8808, 19943}, {6545, 24722}, {2744, 26875}, {-1415, 25534}, {-4596, 21311}, {-6918, 15971},
        {-2999, 17145}, {-7580, 19571}, {-11782, 20267}, {-15400, 18901}, {-17468, 15634}, {-17635, 11378}, {-16185, 6401},
        {-14244, 10003}, {-19554, 8636}, {-23648, 6261}, {-25508, 2604}, {-24425, -1353}, {-20896, -4507}, {-15971, -6918},
        {-17145, -2999}, {-20887, -8090}, {-23463, -13640}, {-22444, -18286}, {-18099, -20222}, {-12143, -18822}, {-6401, -16185},
        {-10003, -14244}, {-9113, -20634}, {-7051, -26634}, {-2992, -29307}, {1524, -27509}, {4756, -22049}, {6918, -15971},
        {2999, -17145}, {7808, -20159}, {12612, -21695}, {16690, -20485}, {18699, -16736}, {18166, -11720}, {16185, -6401},
        {14244, -10003}, {19172, -8468}, {22590, -5981}, {24164, -2467}, {23333, 1293}, {20488, 4419}, {15971, 6918},
        {15971, 6918}, {15971, 6918}, {15971, 6918}, {15971, 6918}, {15971, 6918}, {15971, 6918}, {15971, 6918},
    },
    {  // shape 10
        {15536, 91}, {18828, 3859}, {20446, 7678}, {19863, 11276}, {17072, 13621}, {12964, 14189}, {8040, 13294},
        {10921, 11049}, {10634, 16118}, {9126, 20102}, {6150, 22301}, {2467, 21939}, {-871, 19291}, {-3715, 15085},
        {-91, 15536}, {-4081, 19909}, {-8694, 23149}, {-13038, 22967}, {-15421, 19329}, {-15003, 13708}, {-13294, 8040},
        {-11049, 10921}, {-17340, 11440}, {-23591, 10709}, {-26867, 7408}, {-25746, 2895}, {-20753, -936}, {-15085, -3715},
        {-15536, -91}, {-19595, -4017}, {-22364, -8399}, {-22066, -12527}, {-18674, -14899}, {-13492, -14767}, {-8040, -13294},
        {-10921, -11049}, {-10540, -15975}, {-8940, -19694}, {-6002, -21767}, {-2417, -21493}, {863, -19120}, {3715, -15085},
        {91, -15536}, {3905, -19052}, {7889, -21005}, {11641, -20506}, {13993, -17539}, {14358, -13118}, {13294, -8040},
        {11049, -10921}, {17092, -11277}, {22884, -10388}, {25941, -7153}, {24974, -2808}, {20456, 923}, {15085, 3715},
        {15085, 3715}, {15085, 3715}, {15085, 3715}, {15085, 3715}, {15085, 3715}, {15085, 3715}, {15085, 3715},
    },
};

// Places ten points at growing angles and runs one curve through them. The sign of fRadius picks
// the source of the wobble: negative takes smooth noise of the simulated time, so the shape drifts
// from one refresh to the next, while zero or positive takes fresh random numbers and jumps to a
// new shape.
void ELineParticleEntity::DrawWaveyCircle(const EMat4& mTransform, float fRadius, const EVec4& vColor) {
  using namespace lineshapes;
  // This comes before the timer test, so it also happens on calls that draw nothing.
  WakeUp(true);
  // Between refreshes nothing is emitted; the particles placed at the last refresh stay on view
  // until they age out.
  if (m_fRefreshTimer > 0.0f) return;
  const bool bDeterministic = fRadius < 0.0f;
  if (bDeterministic) fRadius = -fRadius;
  const float t = SimElapsedMS();
  EVec3 p[12];
  float a = kSTART_ANGLE;
  for (int i = 1; i <= 10; ++i) {
    float r;
    if (bDeterministic) {
      // Neighbouring points sample the noise 15 ms apart, so the wobble travels round the figure:
      // point 3 at t = 1015 and point 4 at t = 1000 both use 1060 times the frequency.
      const float x = m_fFrequency * ((float)(i * 15) + t);
      // Adding the mean turn after scaling keeps the figure going round whatever the amplitude. An
      // amplitude of 0 gives even turns of 71.25 degrees at exactly fRadius; with an amplitude of
      // 1 the noise bounds allow turns from 0 to 142.5 degrees.
      a += fakeRandFloat(x, -kMEAN_TURN, kMEAN_TURN) * m_fAmplitude + kMEAN_TURN;
      r = fRadius + fakeRandFloat(x, -0.1f * fRadius, 0.1f * fRadius) * m_fAmplitude;
    } else {
      a += g_RenderRand.frand(kMIN_TURN, kMAX_TURN);
      // The radius strays by up to a tenth either way, so a radius of 100 gives 90 to 110.
      r = fRadius + g_RenderRand.frand(-0.1f * fRadius, 0.1f * fRadius);
    }
    p[i] = mTransform.MulVec3(EVec3(sinf(a) * r, cosf(a) * r, 0.0f));
  }
  // Slots 0 and 11 only steer the two ends. The drawn stroke runs from p[1] to p[10] in nine spans
  // of ten pieces, and each end heads toward the point at the other.
  p[0] = p[10];
  p[11] = p[1];
  DrawCurve(p, 12, 10, vColor, nullptr, nullptr);
}

// Works like the random circle but never reads the clock, and it fills all twelve points from the
// running angle. The first and last are therefore ordinary neighbours on the scribble that serve
// as tangents, and the stroke has two loose ends.
void ELineParticleEntity::DrawWaveyEllipse(const EMat4& mTransform, float fRadiusX, float fRadiusY,
                                           const EVec4& vColor) {
  using namespace lineshapes;
  WakeUp(true);
  if (m_fRefreshTimer > 0.0f) return;
  EVec3 p[12];
  float a = kSTART_ANGLE;
  for (int i = 0; i < 12; ++i) {
    a += g_RenderRand.frand(kMIN_TURN, kMAX_TURN);
    // One offset serves both axes and is in world-size units before the transform, not a share of
    // the radius: 5 is 5 percent of a radius of 100 but half of a radius of 10.
    const float j = g_RenderRand.frand(-5.0f, 5.0f);
    p[i] = mTransform.MulVec3(EVec3(sinf(a) * (fRadiusX + j), cosf(a) * (fRadiusY + j), 0.0f));
  }
  DrawCurve(p, 12, 10, vColor, nullptr, nullptr);
}

// Winds a curve around the straight line from mStart's position to mEnd's position. The
// orientation comes from mEnd alone; mStart supplies only its translation. Note the parameter
// order, with the end radius ahead of the start radius.
void ELineParticleEntity::DrawWaveyHelix(const EMat4& mStart, const EMat4& mEnd, float fEndRadius, float fStartRadius,
                                         int iTurns, const EVec4& vColor) {
  using namespace lineshapes;
  WakeUp(true);
  if (iTurns <= 1) {
    // The circle makes its own refresh test, so this can come before the one below. The sign of
    // the radius passes through too, so a negative fStartRadius gives the noise-driven circle.
    DrawWaveyCircle(mEnd, fStartRadius, vColor);
    return;
  }
  if (m_fRefreshTimer > 0.0f) return;
  const EMat4 mRotate = MatrixRotateEuler(EEuler(mEnd.m[0], mEnd.m[1], mEnd.m[2]));
  const EVec3 vStart = mStart.GetTranslation(), vEnd = mEnd.GetTranslation();
  EVec3 p[52];
  float a = 0.0f;
  for (int i = 0; i < 52; ++i) {
    // t is 0 at the first point and 1 at the last, but those two are only tangents, so the visible
    // curve covers 1/51 to 50/51 of the way. Its 49 spans at the mean turn of 71.25 degrees make
    // about 9.7 laps.
    const float t = (float)i / 51.0f;
    a += g_RenderRand.frand(kMIN_TURN, kMAX_TURN);
    // The radius runs in a straight line from start to end before the jitter: from 100 to 50, the
    // point at t = 0.5 gets 75, give or take 5.
    const float r = fStartRadius - (fStartRadius - fEndRadius) * t + g_RenderRand.frand(-5.0f, 5.0f);
    const EMat4 M = MatrixTranslate(vStart.Lerp(vEnd, t)) * mRotate;
    p[i] = M.MulVec3(EVec3(sinf(a) * r, 0.0f, cosf(a) * r));
  }
  DrawCurve(p, 52, 10, vColor, nullptr, nullptr);
}

// Draws a ring of lobes joined by small loops. There is no refresh test, so every call lays the
// figure out again, and the movement comes from noise of the simulated time rather than from new
// random numbers.
void ELineParticleEntity::DrawWaveySpirograph(const EMat4& mTransform, float fRadiusX, float fRadiusY,
                                              const EVec4& vColor, float c, float d, float e, float, float,
                                              float fBulge) {
  using namespace lineshapes;
  WakeUp(true);
  // The sign of a radius means nothing here, unlike in DrawWaveyCircle.
  const float Rx = fabsf(fRadiusX), Ry = fabsf(fRadiusY);
  const float t = SimElapsedMS();
  EVec3 p[42];
  int n = 0;
  float a = kLOBE_START;
  for (int j = 1; j <= 23; ++j) {
    a += kLOBE_STEP;
    const float x = m_fFrequency * ((float)(j * 15) + t);
    // A sine shifted by a quarter turn is a cosine, so the bulge follows the size of the y
    // direction: the full fBulge at the top and bottom (a = 0 or pi) and nothing at the sides.
    const float b = fBulge != 0.0f ? fBulge * fabsf(sinf(a + kPI * 0.5f)) : 0.0f;
    // Of the 23 steps, the eight with j = 2, 5 .. 23 become loops of three points and the other
    // fifteen give one lobe point each, which makes 15 + 24 = 39. Changing the step count or this
    // test changes n, and the closing indices below must follow.
    if (j % 3 != 2) {
      // The lobe height is a share of Rx on both axes: with c = 0.2 and Rx = 100 it is 10 to 30
      // units, also along y.
      const float m = c * Rx * fakeRandFloat(x, 0.5f, 1.5f);
      // Counting up before storing leaves p[0] free for the closing tangent.
      p[++n] = EVec3(sinf(a) * (Rx + m + b), cosf(a) * (Ry + m + b), 0.0f);
      continue;
    }
    const float m = Rx * fakeRandFloat(x, 0.0f, 0.15f);
    const float w1 = fakeRandFloat(x, 0.08726647f, 0.2617994f);
    const float w2 = fakeRandFloat(x, -0.17453294f, 0.17453294f);
    // The angles run from ahead of the step (5 to 15 degrees) back to behind it, against the
    // direction of the ring. That reversal makes the curve cross itself in a loop before it goes
    // on to the next lobe.
    const float angles[3] = {a + w1, a + w2, a - w1};
    const float scales[3] = {e, d, e};
    for (int q = 0; q < 3; ++q)
      p[++n] = EVec3(scales[q] * sinf(angles[q]) * (Rx + m + b), scales[q] * cosf(angles[q]) * (Ry + m + b), 0.0f);
  }
  // n is 39: close the figure over its first points.
  p[39] = p[1];
  // With the last loop point replaced by p[1], the neighbours on each side of the join are p[38]
  // and p[2]. Using them as tangents gives both ends the same surroundings, so the seam shows no
  // corner.
  p[0] = p[38];
  p[40] = p[2];
  // The copies are made in local space, so this one pass has to cover all 41 points, tangents
  // included.
  for (int i = 0; i <= 40; ++i) p[i] = mTransform.MulVec3(p[i]);
  DrawCurve(p, 41, sg_iLineResolution, vColor, nullptr, nullptr);
}

// A simpler relative of the spirograph: each third point is a single notch drawn inward, with two
// lobe points between notches. It too is laid out on every call, without a refresh test.
void ELineParticleEntity::DrawWaveyAmoebaCloud(const EMat4& mTransform, float fRadiusX, float fRadiusY,
                                               const EVec4& vColor, float c, float, float, float, float,
                                               float fBulge) {
  using namespace lineshapes;
  WakeUp(true);
  const float fNotchScale = 0.9f;
  const float Rx = fabsf(fRadiusX), Ry = fabsf(fRadiusY);
  const float t = SimElapsedMS();
  EVec3 p[26];
  // Every later angle builds on this one, so the noise rocks the whole outline by up to 11.25
  // degrees either way instead of bending it.
  float a = fakeRandFloat(m_fFrequency * t, -kPI / 16.0f, kPI / 16.0f) + kLOBE_START;
  for (int j = 1; j <= 24; ++j) {
    a += kLOBE_STEP;
    const float x = m_fFrequency * ((float)(j * 15) + t);
    const float b = fBulge != 0.0f ? fBulge * fabsf(sinf(a + kPI * 0.5f)) : 0.0f;
    if (j % 3 != 2) {
      const float m = c * Rx * fakeRandFloat(x, 0.5f, 1.5f);
      p[j] = EVec3(sinf(a) * (Rx + m + b), cosf(a) * (Ry + m + b), 0.0f);
    } else {
      const float w = fakeRandFloat(x, -0.17453294f, 0.17453294f);
      const float m = Rx * fakeRandFloat(x, 0.0f, 0.05f);
      // The notch sits at 0.9 of its radius and slides up to 10 degrees along the outline, less
      // than the step of about 15.7 degrees, so it stays between its neighbours.
      p[j] = EVec3(fNotchScale * sinf(a + w) * (Rx + m + b), fNotchScale * cosf(a + w) * (Ry + m + b), 0.0f);
    }
  }
  // Point 24 has the same angle as point 1 but took its noise at a different x, so it would miss
  // the start. Overwriting it closes the outline; p[23] and p[2] then serve as the tangents across
  // the seam.
  p[24] = p[1];
  p[0] = p[23];
  p[25] = p[2];
  for (int i = 0; i < 26; ++i) p[i] = mTransform.MulVec3(p[i]);
  const int flags[26] = {};
  DrawCurve(p, 26, sg_iLineResolution, vColor, flags, nullptr);
}

void ELineParticleEntity::DrawWaveyCloud(const EMat4& mTransform, float fRadiusX, float fRadiusY, const EVec4& vColor,
                                         float p5, float p6, float p7, float p8, float p9, float p10) {
  // The switch is global and is read on each call, so changing it affects every emitter that draws
  // through here. The amoeba uses p5 for its lobe height and p10 for its bulge; the hand-drawn
  // cloud uses none of p5 to p10.
  if (g_bAmoebaCloud) DrawWaveyAmoebaCloud(mTransform, fRadiusX, fRadiusY, vColor, p5, p6, p7, p8, p9, p10);
  else DrawHanddrawnCloud(mTransform, fRadiusX, fRadiusY, vColor, p5, p6, p7, p8, p9, p10);
}

// Draws the nine strokes of one outline, or of a blend between two, each as its own curve. The
// emitter's morph fields hold the position in the cycle and advance only on calls that get past
// the timer test.
void ELineParticleEntity::DrawHanddrawnCloud(const EMat4& mTransform, float fRadiusX, float fRadiusY,
                                             const EVec4& vColor, float, float, float, float, float, float) {
  using namespace lineshapes;
  WakeUp(true);
  // This test differs from the one in the circle, ellipse and helix: it draws only while the timer
  // plus FrameSeconds(0.0f) is above the period, and returns when they are equal.
  if (m_fPeriod >= m_fRefreshTimer + FrameSeconds(0.0f)) return;
  const EVec3 vScale(fabsf(fRadiusX), fabsf(fRadiusY), 1.0f);

  // Rest on the source shape, morph toward the target, then move on.
  const int f = AppClock() ? AppClock()->m_iFrameCount : 0;
  const int rest = g_iLineRestTime, morph = g_iLineMorphTime;
  const int E = f - m_iMorphStartFrame;
  bool bMorphing = false;
  float u = 0.0f;
  if (E > rest && E <= rest + morph) {
    bMorphing = true;
    u = (float)E / (float)morph;
  } else if (E > rest + morph) {
    // Stepping the start by the full cycle keeps the rhythm even when the call comes a little
    // late. With a rest of 10, a morph of 20 and a start of 100, frame 131 moves the start to 130.
    // After a gap of more than two cycles, such as frame 161, it restarts from the current frame.
    // Either way the cloud moves on by one shape only, and this call draws the new source at rest.
    m_iMorphStartFrame = E <= 2 * (rest + morph) ? m_iMorphStartFrame + rest + morph : f;
    m_iMorphSource = m_iMorphTarget;
    // The target wraps from shape 10 back to shape 0.
    m_iMorphTarget = (m_iMorphTarget + 1) % kCLOUD_SHAPES;
  }
  const int src = m_iMorphSource, tgt = m_iMorphTarget;

  const float size = m_fParticleMinSize;
  const int flags[kCLOUD_STROKE] = {2, 1, 0, 0, 0, 0, 2};
  // The stroke swells to twice the particle size at its middle and thins toward both ends. The
  // zero widths belong to the two tangent points, which the curve never reaches.
  const float widths[kCLOUD_STROKE] = {0.0f, 0.1f * size, size, 2.0f * size, size, 0.4f * size, 0.0f};
  EVec3 world[kCLOUD_STROKE];
  EBox3 box;
  for (int k = 0; k < kCLOUD_POINTS; ++k) {
    const int s = k % kCLOUD_STROKE;
    EVec3 vLocal, vBoxPoint;
    if (bMorphing) {
      // The path of each point also takes in the shapes before and after the pair, so it bends
      // through the outlines instead of turning sharply at each one. Adding 10 modulo 11 steps
      // back by one without going negative: source 0 gives 10.
      const EVec3 keys[4] = {CloudPoint((src + 10) % kCLOUD_SHAPES, k), CloudPoint(src, k), CloudPoint(tgt, k),
                             CloudPoint((tgt + 1) % kCLOUD_SHAPES, k)};
      EPositionCurveSegment seg;
      seg.InitCatmullRom(keys);
      vLocal = seg.Evaluate(u);
      // The stroke's size is measured on the straight blend, so any swing of the spline beyond the
      // two shapes does not affect the fading below.
      vBoxPoint = keys[1].Lerp(keys[2], u);
    } else {
      vLocal = vBoxPoint = CloudPoint(src, k);
    }
    world[s] = mTransform.MulVec3(vLocal * vScale);
    // The box starts afresh with each stroke's first point, so it never takes in points of the
    // stroke before.
    if (s == 0) box = EBox3(vBoxPoint, vBoxPoint);
    else box.Add(vBoxPoint);
    // Only the seventh point completes a stroke; world is then full and is reused for the next
    // one.
    if (s != kCLOUD_STROKE - 1) continue;
    // This is the box diagonal after the radii but before mTransform, so scaling in the transform
    // does not count toward the limit of 5.
    const float L = ((box.vMax - box.vMin) * vScale).Length();
    if (L > 5.0f) {
      DrawCurve(world, kCLOUD_STROKE, sg_iLineResolution, vColor, flags, widths);
    } else {
      EVec4 vFaded = vColor;
      // Small strokes fade in proportion to their size: a diagonal of 2 leaves 0.4 of the alpha.
      // Shapes 0 to 2 and 8 to 10 have a ninth stroke of seven equal points, with diagonal 0 and
      // alpha 0, so in a morph to or from a shape with nine real strokes it grows or shrinks
      // without popping.
      vFaded.w *= L / 5.0f;
      DrawCurve(world, kCLOUD_STROKE, sg_iLineResolution, vFaded, flags, widths);
    }
  }
}

// Sets up the offsets and the scale, then lets DrawJoint walk the tree from the starting joint.
// The skeleton is required even when pFrom is given, because the scale comes from it.
void ELineParticleEntity::DrawSkeleton(const EMat4& mTransform, ESkeleton* pSkeleton, const EVec4& vColor,
                                       float fJitter, EJoint* pFrom) {
  using namespace lineshapes;
  WakeUp(true);
  if (!pSkeleton) return;
  EVec3 jA = JitVec(fJitter);
  EVec3 jC = JitVec(fJitter);
  // The starting joint gets no offset, so it stays exactly on its pose while its children and
  // their descendants are shaken.
  EVec3 jB(0.0f, 0.0f, 0.0f);
  if (!pFrom) pFrom = pSkeleton->GetRootJoint();
  if (!pFrom) return;
  EVec3 vScale = pSkeleton->m_vScale;
  DrawJoint(mTransform, pFrom, pFrom, vColor, jA, jB, jC, vScale, fJitter);
}

// Draws a curve from joint J to each child and then recurses. jA, jB and jC are the offsets of J's
// parent, J and J's children, and e is a new one for the grandchildren. The recursion shifts them
// by one place, so along a chain without skipped joints each joint keeps the same offset in every
// curve that touches it and the curves meet.
void ELineParticleEntity::DrawJoint(const EMat4& mTransform, EJoint* J, EJoint*, const EVec4& vColor, EVec3& jA,
                                    EVec3& jB, EVec3& jC, EVec3& vScale, float fJitter) {
  using namespace lineshapes;
  // Drawn before the test for children, so a leaf also uses up three random numbers; moving it
  // would change the jitter of the joints visited later.
  EVec3 e = JitVec(fJitter);
  if (!J->GetChild()) return;
  auto Pos = [&](EJoint* pJoint) { return mTransform.MulVec3(pJoint->m_mPose.GetTranslation() * vScale); };
  for (EJoint* K = J->GetChild(); K; K = K->GetSibling()) {
    EJoint* D = K;
    // Passes over skipped joints by following first children only, so the curve bridges to the
    // first joint that may be shown. A skipped joint that also hides its children ends the search,
    // and no curve is drawn for it.
    while (D && JointFlag(D, EJoint::kFLAG_LPNoDrawSkip) && !JointFlag(D, EJoint::kFLAG_LPNoDrawChildren))
      D = D->GetChild();
    if (D && JointFlag(D, EJoint::kFLAG_LPNoDrawSkip)) D = nullptr;
    EJoint* S = J;
    while (S && JointFlag(S, EJoint::kFLAG_LPNoDrawSkip)) S = S->GetParent();
    EJoint* Q = S ? S->GetParent() : nullptr;
    while (Q && JointFlag(Q, EJoint::kFLAG_LPNoDrawSkip)) Q = Q->GetParent();
    // The curve needs a joint above S for its first tangent. From a starting joint without a
    // parent there is none, so the first curves appear one level further down. LPNoDraw hides only
    // the curve that ends at D; the walk below still goes on.
    if (Q && D && !JointFlag(D, EJoint::kFLAG_LPNoDraw)) {
      const bool bFlare = JointFlag(D, EJoint::kFLAG_LPFlare);
      EVec3 c[4];
      // Only the span from c[1] to c[2], S to D, is drawn. Q and the joint after D merely shape
      // its ends, so the curves flow into one another along the limb.
      c[0] = Pos(Q) + jA;
      c[1] = Pos(S) + jB;
      c[2] = Pos(D) + jC;
      if (EJoint* pNext = D->GetChild()) c[3] = Pos(pNext) + (bFlare ? e * 16.0f : e);
      else c[3] = c[2] + (bFlare ? e * 2.0f : e);
      const float size = m_fParticleMinSize;
      // A flared curve widens from one particle size at S to four at D.
      const float widths[4] = {size, size, bFlare ? 4.0f * size : size, bFlare ? 4.0f * size : size};
      const int flags[4] = {0, 0, 0, 0};
      DrawCurve(c, 4, 20, vColor, flags, widths);
    }
    // This tests K itself, not the D reached by skipping. The curve to K has been handled by now,
    // so the flag stops only what lies below it.
    if (!JointFlag(K, EJoint::kFLAG_LPNoDrawChildren)) DrawJoint(mTransform, K, J, vColor, jB, jC, e, vScale, fJitter);
  }
}
