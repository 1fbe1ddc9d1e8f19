// Psi blasts on the control bench: readying in ring order, charging and
// life on simulated frames, firing through a collision world of walls and
// sphere-shaped entities, the immunities, the firing rate, ammunition and
// chains, with the messages the player's, the blasts' and the hit
// entities' scripts receive.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CollisionTreeWriter.h"
#include "ControlHarness.h"
#include "Entity/PlayerEntity.h"
#include "Entity/PsiBlastManager.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/EMemStack.h"
#include "VERirezo/CollisionManager.h"
#include "VERirezo/CollisionTree.h"
#include "VERirezo/Domain.h"
#include "VERirezo/Mesh.h"
#include "VERirezo/Model.h"
#include "VERirezo/Physics.h"
#include "VERirezo/tests/QuadGeometry.h"

namespace {

// Blasts and targets log every message they get as "Name:Message(args) from
// sender"; numbers to the thousandth, objects by name.
const char kClasses[] =
    "function PsiArgs(a)\n"
    "  local s = ''\n"
    "  local i = 1\n"
    "  while i <= a.n do\n"
    "    local v = a[i]\n"
    "    if i > 1 then s = s .. ',' end\n"
    "    if type(v) == 'number' then s = s .. format('%g', floor(v * 1000 + 0.5) / 1000 + 0)\n"
    "    elseif type(v) == 'table' then s = s .. tostring(v.Name)\n"
    "    else s = s .. tostring(v) end\n"
    "    i = i + 1\n"
    "  end\n"
    "  return s\n"
    "end\n"
    "function PsiLogger(o, names)\n"
    "  local i = 1\n"
    "  while names[i] do\n"
    "    local n = names[i]\n"
    "    o['on' .. n] = function(self, a, sender, ...)\n"
    "      tinsert(arg, 1, a)\n"
    "      local from = ''\n"
    "      if sender then from = ' from ' .. tostring(sender.Name) end\n"
    "      HarnessLog(self.Name .. ':' .. %n .. '(' .. PsiArgs(arg) .. ')' .. from)\n"
    "    end\n"
    "    i = i + 1\n"
    "  end\n"
    "end\n";
const char kBlastClass[] =
    "function PsiBlast()\n"
    "  local o = CreateObject(nil)\n"
    "  o.setState = function(self, s) APISetState(self, s) end\n"
    "  PsiLogger(o, {'Fire', 'FireExternal', 'Detonate', 'Deflected', 'DeflectedFX', 'BlastDead', 'Chain',\n"
    "                'PsiBlast'})\n"
    "  return o\n"
    "end\n";
const char kTargetClass[] =
    "function Target()\n"
    "  local o = CreateObject(nil)\n"
    "  o.setState = function(self, s) APISetState(self, s) end\n"
    "  PsiLogger(o, {'PsiBlast', 'NewMoveCollide', 'Collide', 'PsiBlastReflected', 'PsiBlastPassThrough'})\n"
    "  return o\n"
    "end\n";

class PsiBlastTest : public ::testing::Test {
protected:
  PsiBlastTest() : m_Stack(1u << 20) {}
  void SetUp() override {
    m_pOldStack = GetThreadLocalStack();
    BindThreadLocalStack(&m_Stack);
    std::ofstream(m_H.Folder() + "/scripts/PsiBlast.lua", std::ios::binary) << kBlastClass;
    std::ofstream(m_H.Folder() + "/scripts/Target.lua", std::ios::binary) << kTargetClass;
    ASSERT_TRUE(m_H.Run(nullptr, kClasses));
    // The cues the blasts play.
    const struct {
      int slot;
      const char* name;
    } cues[] = {{3, "PsiBlastCharge"}, {4, "PsiBlast"}, {5, "psi_blast_fire_fullycharged"},
                {6, "psi_blast_collide"}, {35, "Negative"}};
    for (const auto& c : cues) m_H.App().m_auStartupSoundCues[c.slot] = m_H.Sound().GetSoundCue(c.name);
    m_H.Sound().m_Calls.clear();
    Field("stats.psiBlastAmmo", "3");
    m_pManager.reset(new EPsiBlastManager(m_H.App().m_pMainDomain, EPsiBlastManager::kNUM_BLASTS));
    m_H.App().m_pPsiBlastManager = m_pManager.get();
    // The player stands aside, out of the line of fire of the scripts'
    // blasts.
    m_H.Player()->SetPosition(EVec3(5000, 0, 0));
    m_H.Listen(m_H.PlayerScript(), "EndPsiBlastCharge");
  }
  void TearDown() override {
    ECollisionManager::sm_CM.SetRootDomainCollision(nullptr);
    m_H.App().m_pPsiBlastManager = nullptr;
    m_pManager.reset();
    BindThreadLocalStack(m_pOldStack);
  }

  void Field(const char* szName, const char* szValue) {
    m_H.Run(m_H.PlayerScript(), std::string("self.") + szName + " = " + szValue);
  }
  float Read(EScriptObject* p, const char* szName) {
    float f = -999.0f;
    p->GetTableValue(szName, f);
    return f;
  }
  // Delivers the queued messages of the blasts and the targets, then the
  // log since the last call.
  std::vector<std::string> Log() {
    lua_State* L = m_H.App().GetScriptVM()->GetGlobalState();
    for (EMeshEntity* e : m_Targets) e->GetScriptObject()->ProcessMessages(L);
    for (int i = 0; i < m_pManager->GetCount(); ++i) m_pManager->GetPsiBlast(i)->GetScriptObject()->ProcessMessages(L);
    return m_H.TakeLog();
  }
  std::vector<std::string> PlayerQueue() {
    std::vector<std::string> q = m_H.Queued(m_H.PlayerScript());
    m_H.Turn();
    return q;
  }
  int Plays(const char* szCue) {
    const std::string want = "play " + std::to_string(m_H.Sound().GetSoundCue(szCue)) + " ";
    int n = 0;
    for (const std::string& s : m_H.Sound().m_Calls) n += s.compare(0, want.size(), want) == 0;
    return n;
  }
  // A scripted sphere of radius 50 in the level domain.
  EMeshEntity* Target(const char* szName, const EVec3& at, int iImmunity = 0) {
    EMeshEntity* e = EMeshEntity::Create(m_H.App().m_pLevelDomain, szName);
    EXPECT_TRUE(e->AttachScript("Target", szName, nullptr, false, true, false));
    m_H.Run(e->GetScriptObject(), "self.ImmuneToPsiBlast = " + std::to_string(iImmunity));
    e->SetPosition(at);
    e->SetVisible(true);
    const ESphere sphere(EVec3(0, 0, 0), 50.0f);
    e->GetPhysics()->SetCollision(&sphere, 1);
    e->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
    ECollisionManager::sm_CM.Update(e);
    m_Targets.push_back(e);
    return e;
  }
  // A wall across the line of fire at z, facing -z (toward the player).
  void Wall(float z, bool bFacingPlayer = true) {
    quadgeometry::QuadGeometry g;
    g.Quad(EVec3(0, 160, z), EVec3(0, 0, bFacingPlayer ? -1.0f : 1.0f), EVec3(500, 0, 0), EVec3(0, 500, 0));
    std::vector<uint8_t> bytes = collisionwriter::WriteCollisionTree(g.v, g.p, 317);
    quadgeometry::NamedTreeReader s(bytes, 317, "wall");
    ASSERT_TRUE(m_Tree.Read(s));
    delete m_pModel;
    m_pModel = new EModel();
    m_pModel->m_pCollisionTree = &m_Tree;
    m_Mesh.SetModel(m_pModel);
    m_Mesh.SetScale(EVec3(1, 1, 1));
    ECollisionManager::sm_CM.SetRootDomainCollision(&m_Mesh);
  }
  static EVec3 AnglesOf(const EVec3& dir) { return dir.CartesianToEuler(); }
  // The scripts' launch from the blast source along +z.
  int FireAlongZ(EEntity* pShooter = nullptr) {
    const EVec3 angles = AnglesOf(EVec3(0, 0, 1));
    return m_pManager->Launch(EVec3(0, 160, 50), &angles, pShooter, 0.0f, false, 0.0f);
  }

  EMemStack m_Stack;
  EMemStack* m_pOldStack = nullptr;
  ControlHarness m_H;
  std::unique_ptr<EPsiBlastManager> m_pManager;
  std::vector<EMeshEntity*> m_Targets;
  ECollisionTree m_Tree;
  EMesh m_Mesh;
  EModel* m_pModel = nullptr;  // owned by m_Mesh
};

TEST_F(PsiBlastTest, SixBlastsReadiedInRingOrder) {
  ASSERT_EQ(6, m_pManager->GetCount());
  for (int i = 0; i < 6; ++i) {
    EPsiBlastEntity* p = m_pManager->GetPsiBlast(i);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ("PsiBlast" + std::to_string(i), p->GetName());
    EXPECT_STREQ(p->GetName(), p->GetScriptObject()->GetName());
    EXPECT_EQ(EPsiBlastEntity::kSTATE_IDLE, p->m_iState);
    EXPECT_TRUE(p->IsA(EntityType_PsiBlast, true));
  }
  EXPECT_EQ(nullptr, m_pManager->GetPsiBlast(6));
  EXPECT_EQ(3, m_pManager->GetAmmo());

  // Slots after the current one, wrapping; the seventh finds none.
  const int expected[] = {1, 2, 3, 4, 5, 0, -1};
  for (int slot : expected) EXPECT_EQ(slot, m_pManager->Activate(nullptr, true));
  EXPECT_EQ(-1, m_pManager->GetPlayerSlot());
  m_pManager->GetPsiBlast(3)->m_iState = EPsiBlastEntity::kSTATE_IDLE;
  EXPECT_EQ(3, m_pManager->Activate(m_H.Player(), true));
  EXPECT_EQ(3, m_pManager->GetPlayerSlot());
  EXPECT_EQ(m_H.Player(), m_pManager->GetPsiBlast(3)->m_pShooter);

  // No ammunition: the failure cue and "PowerFailed" 7 to the player.
  m_pManager->SetAmmo(0);
  m_pManager->GetPsiBlast(4)->m_iState = EPsiBlastEntity::kSTATE_IDLE;
  EXPECT_EQ(-1, m_pManager->Activate(m_H.Player(), false));
  EXPECT_EQ(1, Plays("Negative"));
  EXPECT_EQ(std::vector<std::string>{"PowerFailed(i:7)"}, PlayerQueue());
  EXPECT_EQ(4, m_pManager->Activate(nullptr, true)) << "ignoring the ammunition";

  m_pManager->SetNewWay(true);
  m_pManager->AttractModeReset();
  EXPECT_EQ(0, m_pManager->GetCurrentSlot());
  EXPECT_EQ(-1, m_pManager->GetPlayerSlot());
  EXPECT_FALSE(m_pManager->GetNewWay());
  EXPECT_EQ(0.0f, m_pManager->GetLastLaunchTime());
}

TEST_F(PsiBlastTest, ChargeCapsAtASecondAndLaunchedBlastsDie) {
  const int slot = m_pManager->Activate(m_H.Player(), false);
  ASSERT_EQ(1, slot);
  EPsiBlastEntity* p = m_pManager->GetPsiBlast(slot);
  m_pManager->Charge(-1);
  m_pManager->Charge(-1);
  EXPECT_EQ(1, Plays("PsiBlastCharge"));
  EXPECT_EQ(std::vector<std::string>{"StartPsiBlastCharge()"}, PlayerQueue());
  const float charges[] = {0.4f, 0.8f, 1.0f, 1.0f};
  for (float c : charges) {
    p->ProcessFrame(400.0f);
    EXPECT_FLOAT_EQ(c, m_pManager->GetCurrentCharge(-1));
  }
  EXPECT_EQ(std::vector<std::string>{"MaxPsiBlastCharge()"}, PlayerQueue());

  // Cancelled: told at once.
  EXPECT_EQ(0, m_pManager->StandDown());
  EXPECT_EQ(std::vector<std::string>{"EndPsiBlastCharge(nil) from nil"}, m_H.TakeLog());
  EXPECT_EQ(EPsiBlastEntity::kSTATE_IDLE, p->m_iState);
  EXPECT_EQ(0.0f, m_pManager->GetCurrentCharge(slot));
  EXPECT_EQ(-1, m_pManager->StandDown());

  // A launched blast lives 300 ms: it dies in the fourth 100 ms frame.
  ASSERT_EQ(2, FireAlongZ());
  Log();
  EPsiBlastEntity* pFired = m_pManager->GetPsiBlast(2);
  for (int i = 1; i <= 4; ++i) {
    pFired->ProcessFrame(100.0f);
    EXPECT_EQ(i == 4 ? EPsiBlastEntity::kSTATE_IDLE : EPsiBlastEntity::kSTATE_LAUNCHED, pFired->m_iState) << i;
    EXPECT_EQ(i == 4 ? std::vector<std::string>{"PsiBlast2:BlastDead(0,160,50)"} : std::vector<std::string>{}, Log())
        << i;
  }
}

TEST_F(PsiBlastTest, ThePlayersShotInAnEmptyWorldAndThroughAWall) {
  // The blast source lies 50 in front of the player's head, which stands
  // at z = 100: the blasts fly along +z, through the player's place.
  m_H.Player()->SetPosition(EVec3(0, 150, 100));
  const EVec3 src = m_H.Player()->GetPsiBlastSource();
  ASSERT_NEAR(50.0f, src.z, 1e-3f);
  for (bool bWall : {false, true}) {
    SCOPED_TRACE(bWall ? "wall behind the start point" : "empty world");
    if (bWall) Wall(75.0f, false);
    const EVec3 aim = src + EVec3(0, 0, 1000);
    m_pManager->AimAtPosition(&aim);
    const int slot = m_pManager->Activate(m_H.Player(), false);
    ASSERT_LE(0, slot);
    m_pManager->Charge(-1);
    m_pManager->GetPsiBlast(slot)->ProcessFrame(500.0f);
    PlayerQueue();
    m_H.SetSimTime(bWall ? 30.0 : 20.0, 0.016f);
    m_pManager->Launch(src, -1);
    EPsiBlastEntity* p = m_pManager->GetPsiBlast(slot);
    const std::string name = p->GetName();
    if (!bWall) {
      const EVec3 end = src + EVec3(0, 0, 3000);
      EXPECT_NEAR(0.0f, (end - p->GetPosition()).Length(), 0.01f);
      EXPECT_EQ((std::vector<std::string>{name + ":Detonate(nil)", name + ":Fire(nil)"}), Log());
      EXPECT_EQ(EPsiBlastEntity::kSTATE_LAUNCHED, p->m_iState);
    } else {
      // Hit between the player's body and the start point.
      EXPECT_NEAR(75.0f, p->GetPosition().z, 1.0f);
      EXPECT_EQ((std::vector<std::string>{name + ":Detonate(0,0,1)", name + ":Fire(nil)"}), Log());
      EXPECT_EQ(EPsiBlastEntity::kSTATE_HIT, p->m_iState);
    }
    EXPECT_FLOAT_EQ(0.5f, Read(p->GetScriptObject(), "psiCharge"));
    EXPECT_EQ(-1, m_pManager->GetPlayerSlot());
    EXPECT_FLOAT_EQ(300.0f, p->m_fLifetime);
    EXPECT_FLOAT_EQ(bWall ? 30.0f : 20.0f, m_pManager->GetLastLaunchTime());
  }
  EXPECT_EQ(1, m_pManager->GetAmmo());
  EXPECT_EQ(1.0f, Read(m_H.PlayerScript(), "stats.psiBlastAmmo"));
  EXPECT_EQ(2, Plays("PsiBlast"));
  EXPECT_EQ(0, Plays("psi_blast_fire_fullycharged"));
}

// What a blast fired along +z does to an entity in its way at z = 1000, by
// the entity's immunity; a wall stands behind at z = 2000.
TEST_F(PsiBlastTest, ImmunitiesDecideTheHit) {
  Wall(2000.0f);
  const struct {
    int immunity;
    int state;
    std::vector<std::string> log;  // "B" stands for the blast's name
  } cases[] = {
      {0, EPsiBlastEntity::kSTATE_HIT,
       {"T:PsiBlast(0) from B", "T:NewMoveCollide(0,0,-1) from B", "T:Collide(0,0,-1) from B", "B:Detonate(0,0,-1)",
        "B:FireExternal(0,160,50)"}},
      {1, EPsiBlastEntity::kSTATE_LAUNCHED, {"B:Detonate(0,0,-1)", "B:FireExternal(0,160,50)"}},
      {2, EPsiBlastEntity::kSTATE_HIT_INVULNERABLE,
       {"T:PsiBlast(0) from B", "T:NewMoveCollide(0,0,-1) from B", "T:Collide(0,0,-1) from B", "B:Detonate(0,0,-1)",
        "B:FireExternal(0,160,50)"}},
      {3, EPsiBlastEntity::kSTATE_LAUNCHED,
       {"T:PsiBlastReflected(nil) from B", "B:Deflected(0,160,950)", "B:DeflectedFX(0,0,-1)",
        "B:FireExternal(0,160,50)"}},
      {4, EPsiBlastEntity::kSTATE_HIT,
       {"T:PsiBlast(0) from B", "T:NewMoveCollide(0,0,-1) from B", "T:Collide(0,0,-1) from B", "B:Detonate(0,0,-1)",
        "B:FireExternal(0,160,50)"}},
      {5, EPsiBlastEntity::kSTATE_HIT,
       {"T:PsiBlastPassThrough(0,0,1) from B", "B:Detonate(0,0,-1)", "B:FireExternal(0,160,50)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.immunity);
    const std::string target = "Wisp" + std::to_string(c.immunity);
    EMeshEntity* e = Target(target.c_str(), EVec3(0, 160, 1000), c.immunity);
    m_H.Sound().m_Calls.clear();
    const int slot = FireAlongZ();
    ASSERT_LE(0, slot);
    EPsiBlastEntity* p = m_pManager->GetPsiBlast(slot);
    std::vector<std::string> want;
    for (std::string line : c.log) {
      line.replace(0, 1, line[0] == 'T' ? target : std::string(p->GetName()));
      const std::string from = " from B";
      if (line.size() > from.size() && line.compare(line.size() - from.size(), from.size(), from) == 0)
        line.replace(line.size() - 1, 1, p->GetName());
      want.push_back(line);
    }
    // The order of delivery: the target's queue first, then the blast's.
    std::vector<std::string> got = Log();
    EXPECT_EQ(want, got);
    EXPECT_EQ(c.state, p->m_iState);
    EXPECT_NEAR(c.immunity == 5 ? 2000.0f : 950.0f, p->GetPosition().z, 1.0f);
    // The pass-through's wall is a normal hit too.
    EXPECT_EQ(c.immunity == 1 || c.immunity == 3 ? 0 : 1, Plays("psi_blast_collide"));
    // Out of the way for the next case.
    e->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, false);
  }

  // The shooter and other blasts are immune: the blast stops there silently.
  for (int i = 0; i < m_pManager->GetCount(); ++i) m_pManager->GetPsiBlast(i)->ProcessFrame(400.0f);
  Log();
  EMeshEntity* pShooter = Target("Shooter", EVec3(0, 160, 1000), 0);
  ASSERT_LE(0, FireAlongZ(pShooter));
  std::vector<std::string> got = Log();
  ASSERT_EQ(2u, got.size()) << "the shooter is never hit: only the wall";
  EPsiBlastEntity* pOther = m_pManager->GetPsiBlast(0);
  pShooter->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, false);
  pOther->m_iState = EPsiBlastEntity::kSTATE_LAUNCHED;  // not the one fired
  pOther->SetPosition(EVec3(0, 160, 1000));
  pOther->SetVisible(true);
  const ESphere sphere(EVec3(0, 0, 0), 50.0f);
  pOther->GetPhysics()->SetCollision(&sphere, 1);
  pOther->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, true);
  ECollisionManager::sm_CM.Update(pOther);
  const int slot = FireAlongZ();
  ASSERT_LE(0, slot);
  const std::string name = m_pManager->GetPsiBlast(slot)->GetName();
  EXPECT_EQ((std::vector<std::string>{name + ":Detonate(0,0,-1)", name + ":FireExternal(0,160,50)"}), Log());
  EXPECT_NEAR(950.0f, m_pManager->GetPsiBlast(slot)->GetPosition().z, 1.0f);
  EXPECT_EQ(EPsiBlastEntity::kSTATE_LAUNCHED, m_pManager->GetPsiBlast(slot)->m_iState);
  pOther->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, false);
}

TEST_F(PsiBlastTest, RateAmmunitionAndTheNewWay) {
  m_H.SetSimTime(10.0, 0.016f);
  const int slot = m_pManager->Activate(m_H.Player(), false);
  m_pManager->Launch(EVec3(0, 160, 50), slot);
  Log();
  float f = -1.0f;
  // No rate: nothing to wait for, also in the frame of the launch.
  EXPECT_FALSE(m_pManager->ReadyToFire(&f));
  EXPECT_EQ(1.0f, f);
  m_H.SetSimTime(10.1, 0.016f);
  EXPECT_TRUE(m_pManager->ReadyToFire(&f));
  EXPECT_EQ(1.0f, f);
  Field("PsiBlastRate", "2");
  const struct {
    double now;
    bool ready;
    float fraction;
  } cases[] = {{10.0, false, 0.0f}, {10.25, false, 0.5f}, {10.5, false, 1.0f}, {10.51, true, 1.0f}};
  for (const auto& c : cases) {
    m_H.SetSimTime(c.now, 0.016f);
    EXPECT_EQ(c.ready, m_pManager->ReadyToFire(&f)) << c.now;
    EXPECT_NEAR(c.fraction, f, 1e-3f) << c.now;
  }

  Field("stats.psiBlastMaxAmmo", "7");
  const struct {
    int start, delta, result;
  } ammo[] = {{3, -5, 0}, {3, 2, 5}, {5, 10, 7}, {9, 0, 7}};
  for (const auto& c : ammo) {
    m_pManager->SetAmmo(c.start);
    m_pManager->AdjustAmmo(c.delta);
    EXPECT_EQ(c.result, m_pManager->GetAmmo()) << c.start << " " << c.delta;
  }

  // The new way cancels the blast and still spends one.
  m_pManager->SetAmmo(2);
  m_pManager->SetNewWay(true);
  const int cancelled = m_pManager->Activate(m_H.Player(), false);
  m_pManager->Launch(EVec3(0, 160, 50), -1);
  EXPECT_EQ(EPsiBlastEntity::kSTATE_IDLE, m_pManager->GetPsiBlast(cancelled)->m_iState);
  EXPECT_EQ(-1, m_pManager->GetPlayerSlot());
  EXPECT_EQ(1, m_pManager->GetAmmo());
  EXPECT_EQ(1.0f, Read(m_H.PlayerScript(), "stats.psiBlastAmmo"));
  EXPECT_TRUE(Log().empty());
  // A launch at 0 stays at 0.
  m_pManager->SetAmmo(0);
  m_pManager->Activate(m_H.Player(), true);
  m_pManager->Launch(EVec3(0, 160, 50), -1);
  EXPECT_EQ(0, m_pManager->GetAmmo());
}

TEST_F(PsiBlastTest, ChainsPickTheNearestNewLockableTarget) {
  EMeshEntity* pFirst = Target("First", EVec3(0, 160, 1000));
  // Around the first target's impact point (0, 160, 950).
  EMeshEntity* pListed = Target("Listed", EVec3(40, 160, 950));
  EMeshEntity* pNear = Target("Near", EVec3(100, 160, 950));
  EMeshEntity* pFar = Target("Far", EVec3(200, 160, 950));
  EMeshEntity* pPlain = Target("Plain", EVec3(20, 160, 950));  // not lockable
  for (EMeshEntity* e : {pFirst, pListed, pNear, pFar}) e->SetEntityFlag(ENTITY_ZLOCK, true);
  for (EMeshEntity* e : m_Targets) e->GetPhysics()->SetFlag(PHYSICS_COLLIDEE, e == pFirst);
  // The player, close by and lockable, is never picked.
  m_H.Player()->SetOwnerDomain(m_H.App().m_pLevelDomain);
  m_H.Player()->SetPosition(EVec3(10, 160, 950));
  m_H.Player()->SetEntityFlag(ENTITY_ZLOCK, true);
  m_H.Player()->SetVisible(true);
  (void)pPlain;

  const int first = FireAlongZ();
  ASSERT_LE(0, first);
  EPsiBlastEntity* pPrev = m_pManager->GetPsiBlast(first);
  pPrev->m_pTarget = pFirst;  // as a blast aimed at it would have it
  Log();
  EEntity* aHit[3] = {pListed, nullptr, nullptr};
  m_pManager->Chain(pPrev, 500.0f, aHit, 1, 3, 3);
  EXPECT_EQ(pNear, aHit[1]);
  const int link = m_pManager->GetCurrentSlot();
  EPsiBlastEntity* pLink = m_pManager->GetPsiBlast(link);
  EXPECT_EQ(pNear, pLink->m_pTarget);
  EXPECT_EQ(pFirst, pLink->m_pShooter);
  EXPECT_EQ(500.0f, pLink->m_fRange);
  EXPECT_EQ(300.0f, pLink->m_fLifetime);
  // "Chain" comes at once, before the queued launch messages.
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(std::string(pLink->GetName()) + ":Chain(" + pPrev->GetName() + ",Near)", log[0]);

  // The next link from the new one, with one link left: no "Chain".
  pLink->m_vImpactPoint = pNear->GetPosition();
  m_pManager->Chain(pLink, 500.0f, aHit, 2, 3, 1);
  EXPECT_EQ(pFar, aHit[2]);
  for (const std::string& line : Log()) EXPECT_EQ(std::string::npos, line.find(":Chain(")) << line;
  // The list is full: no further link.
  const int before = m_pManager->GetCurrentSlot();
  m_pManager->Chain(pLink, 5000.0f, aHit, 3, 3, 3);
  EXPECT_EQ(before, m_pManager->GetCurrentSlot());
  m_H.Player()->SetOwnerDomain(m_H.App().m_pMainDomain);
}

}  // namespace

namespace {

// The player's chaining shot goes to its look target, whatever the aim, and
// the blast is told to chain from it at once.
TEST_F(PsiBlastTest, ThePlayersChainingShotFollowsTheLookTarget) {
  EMeshEntity* pWisp = Target("Wisp", EVec3(300, 160, 1000));
  m_H.Player()->SetPosition(EVec3(0, 150, 100));
  m_H.Player()->SetEntityFlag(ENTITY_LOOKATINTERESTINGTHINGS, true);
  m_H.Player()->SetLookTarget(pWisp, true, false);
  ASSERT_EQ(pWisp, m_H.Player()->GetLookTarget());
  Field("bChainBlast", "1");
  const EVec3 src = m_H.Player()->GetPsiBlastSource();
  const EVec3 ahead = src + EVec3(0, 0, -1000);
  m_pManager->AimAtPosition(&ahead);
  const int slot = m_pManager->Activate(m_H.Player(), false);
  ASSERT_LE(0, slot);
  m_H.TakeLog();
  m_pManager->Launch(src, -1);
  EPsiBlastEntity* p = m_pManager->GetPsiBlast(slot);
  EXPECT_EQ(pWisp, p->m_pTarget);
  const std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  const std::string name = p->GetName();
  EXPECT_EQ(name + ":Chain(nil,Wisp)", log[0]);
  EXPECT_NE(std::find(log.begin(), log.end(), "Wisp:PsiBlast(1) from " + name), log.end())
      << ::testing::PrintToString(log);
  EXPECT_EQ(EPsiBlastEntity::kSTATE_HIT, p->m_iState);
}

}  // namespace
