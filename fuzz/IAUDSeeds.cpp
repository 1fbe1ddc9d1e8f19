// Writes seeds of the audio content tree harness with the runtime's own
// writers:  iaud_seeds <corpus folder>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "NonTW/IAUDEng/CGlobalEffect.h"
#include "NonTW/IAUDEng/CPath.h"
#include "NonTW/IAUDEng/CRPController.h"
#include "NonTW/IAUDEng/CSequence.h"
#include "NonTW/IAUDEng/CSoundEvent.h"
#include "NonTW/IAUDEng/CSoundQueue.h"
#include "NonTW/IAUDEng/CSoundTimeline.h"
#include "NonTW/IAUDEng/CTransition.h"
#include "NonTW/IAUDEng/IAUDContentBank.h"
#include "NonTW/IAUDEng/IAUDFileObject.h"
#include "NonTW/IAUDEng/IAUDResourceManager.h"
#include "NonTW/IAUDEng/IAUDSampleBank.h"

namespace {

// Builds audio content trees in memory through the runtime's object factories and lets each root
// archive itself into one of four harness folders. SeedBank assembles the rich tree, with
// AddSoundContent adding its sound objects, and main uses it twice: once as it is and once with
// index entries added. The write helpers remove a root after archiving it, so a tree must be
// complete before it is handed over and is not used again. Groups and sample bank slots are
// registered through static calls on the resource manager, so main takes them back at the end.
const uint16_t kSeedTitle[] = {'S', 'e', 'e', 'd', 0};

// Consumes the bank: once the file has been opened, the bank is archived and then removed, so the
// caller must drop its pointer. The mode "w+b" truncates an existing file and lets ArchiveObject
// read and seek in it as well as write. A failing fclose makes the result false.
bool WriteBank(IAUDContentBank* bank, const std::string& path) {
  FILE* f = fopen(path.c_str(), "w+b");
  if (!f) return false;
  bank->ArchiveObject(f);
  bool ok = fclose(f) == 0;
  bank->RemoveObject();
  return ok;
}

// Does for a sample bank or a project what WriteBank does for a content bank, including the
// removal of the object after archiving.
bool WriteObject(IAUDContentObject* object, const std::string& path) {
  FILE* f = fopen(path.c_str(), "w+b");
  if (!f) return false;
  object->ArchiveObject(f);
  bool ok = fclose(f) == 0;
  object->RemoveObject();
  return ok;
}

// One sound event (a sound and a silence track), a queue with a loop
// section, a timeline of delayed tracks and a sequence with a group, a ramp,
// a path, a marker grid and an end.
void AddSoundContent(IAUDContentBank* bank, IAUDContentObject* folder) {
  CSoundEvent* event = static_cast<CSoundEvent*>(bank->CreateNewContentObject(IAUDFourCC("snde"), folder));
  SOUNDTRACK sound;
  // Clears the fields that are not assigned below, so the archived track holds no leftover stack
  // bytes in them.
  memset(&sound, 0, sizeof(sound));
  sound.dwSample = 0x10000;
  sound.nPath = 0;
  sound.dwOrder = 2;
  sound.dwChance = 70;
  sound.aflLevel[0] = 0.5f, sound.aflLevel[1] = 1.0f;
  sound.aflPitch[0] = 0.8f, sound.aflPitch[1] = 1.2f;
  sound.aflDirect[1] = sound.aflDirectHF[1] = 1.0f;
  sound.adwSendActive[1] = 1;
  sound.aflSendMax[1] = 0.5f;
  sound.dwRandomFlags = 0x15;
  event->AddSoundTrack(sound);
  event->AddSilenceTrack(SILENCETRACK{1, 30, 100, 400, 1});
  event->SetSetting(3, 3);
  CSoundQueue* queue = static_cast<CSoundQueue*>(bank->CreateNewContentObject(IAUDFourCC("sdqu"), folder));
  const char* kinds[] = {"snde", "sdtl", "sqob", "gbef", "samp"};
  for (const char* k : kinds) {
    // Packs the letters with the first in the lowest byte, so "snde" becomes 0x65646E73. The test
    // for "samp" on the next line needs IAUDFourCC to use the same order.
    uint32_t type = (uint32_t)k[0] | (uint32_t)k[1] << 8 | (uint32_t)k[2] << 16 | (uint32_t)k[3] << 24;
    // The sample item carries 0x10000, the same value as dwSample of the sound track above; the
    // other four kinds carry index 0.
    queue->AddItem(SOUNDQUEUECONTENT{type, type == IAUDFourCC("samp") ? 0x10000u : 0u});
  }
  queue->SetLoopSection(1, 2);
  CSoundTimeline* timeline = static_cast<CSoundTimeline*>(bank->CreateNewContentObject(IAUDFourCC("sdtl"), folder));
  timeline->AddTrack(STimelineTrack{IAUDFourCC("snde"), 0, 0, 0, 0});
  timeline->AddTrack(STimelineTrack{IAUDFourCC("snde"), 0, 500, 0, 100});
  timeline->SetIndependentLoops(1);
  CSequence* sequence = static_cast<CSequence*>(bank->CreateNewContentObject(IAUDFourCC("sqob"), folder));
  // Some operands pack two numbers into one word: (96u << 16) | 200 is 0x006000C8, and (48u << 16)
  // | 80 is 0x00300050.
  const uint32_t stream[] = {0,  CSequence::kOpGroup, 2, CSequence::kOpLevel, 0, 1u << 8 | 1, 0x10000,
                             0,  CSequence::kOpLevelRamp, (96u << 16) | 200,
                             48, CSequence::kOpPath, 192, 0, CSequence::kOpGrid, 0x80000001u,
                             0,  CSequence::kOpSendRamp | 1u << 24 | 1u << 8, (48u << 16) | 80,
                             96, CSequence::kOpTempo, 400000, 96, CSequence::kOpEnd, 0};
  // The stream array is local to this function, so the sequence is given a heap copy, which is not
  // freed here.
  uint32_t* words = static_cast<uint32_t*>(malloc(sizeof(stream)));
  if (words) memcpy(words, stream, sizeof(stream));
  // The length counts 32-bit words, not bytes: 100 bytes make 25. If the allocation failed, the
  // null pointer goes along with a length of 0.
  sequence->SetData(words, words ? (uint32_t)(sizeof(stream) / 4) : 0);
  sequence->SetNumTracks(2);
}

// Each call returns a new bank that belongs to the caller until WriteBank removes it. A call also
// adds a group to the resource manager, which outlives the bank and is released at the end of
// main.
IAUDContentBank* SeedBank() {
  IAUDContentBank* bank = new IAUDContentBank();
  IAUDContentObject* folder = bank->CreateChildFolder();
  CPath* path = static_cast<CPath*>(bank->CreateNewContentObject(IAUDFourCC("path"), folder));
  const IAUDVector knots[] = {{0, 0, 0}, {100, 0, 0}, {100, 50, 100}, {0, 0, 100}};
  for (int i = 0; i < 4; ++i) path->addKnot(knots[i], (char)(i % 5));
  path->setLooping(true);
  // Follows the knots and the looping flag, so the time stamps are computed from the finished
  // path.
  path->updateTimeStamps(0);
  path->SetTitle(kSeedTitle);
  // The type code needs its trailing space to fill four characters. Unlike the path, this object
  // is created without a parent folder.
  CRPController* rpc = static_cast<CRPController*>(bank->CreateNewContentObject(IAUDFourCC("rpc "), nullptr));
  const FPOINT level[] = {{0, 0.2f}, {0.5f, 0.6f}, {1, 1}};
  rpc->SetCurve(CRPController::kLevel, level, 3);
  // Reuses the level points but takes the first two, so the pitch curve ends at (0.5, 0.6) instead
  // of (1, 1).
  rpc->SetCurve(CRPController::kPitch, level, 2);
  IAUDContentObject* tran = bank->CreateNewContentObject(IAUDFourCC("tran"), folder);
  // The empty braces zero both markers, so the first one keeps position 0 and the second an empty
  // title.
  IAUDContentMarker markers[2] = {};
  markers[0].wszTitle[0] = 'M';
  markers[1].dwMetricPosition = 96;
  markers[1].nRepeatLimit = -1;
  tran->SetMarkers(markers, 2);
  // The transition stores the index that AddGroup returns, so the group has to be added first.
  tran->SetGroupIndex(IAUDResourceManager::AddGroup(kSeedTitle));
  CGlobalEffect* effect = static_cast<CGlobalEffect*>(bank->CreateNewContentObject(IAUDFourCC("gbef"), folder));
  const float decay = 1.5f;
  SEffectSet set = {1, 0.5f, 1, {0x0CF95C8F, 0xA3CC, 0x4849, {0xB0, 0xB6, 0x83, 0x2E, 0xCC, 0x18, 0x22, 0xDF}}, 8, 4,
                    nullptr};
  // The parameter value is passed separately, while the pointer at the end of the set stays null.
  effect->AddEffectSet(&set, &decay);
  AddSoundContent(bank, folder);
  return bank;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: iaud_seeds <corpus folder>\n");
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/iaud_tree_fuzzer";
  mkdir(argv[1], 0755);
  mkdir(dir.c_str(), 0755);
  IAUDContentBank* open = new IAUDContentBank();
  // A minimal contrast to SeedBank: one path with a single knot, no folder, no title and no
  // looping.
  static_cast<CPath*>(open->CreateNewContentObject(IAUDFourCC("path"), nullptr))->addKnot({1, 2, 3}, 0);
  bool ok = WriteBank(SeedBank(), dir + "/bank.icb") && WriteBank(open, dir + "/path.icb") &&
            WriteBank(new IAUDContentBank(), dir + "/empty.icb");
  // The content bank harness: a bank whose index spans two pages.
  std::string icb = std::string(argv[1]) + "/icb_fuzzer";
  mkdir(icb.c_str(), 0755);
  IAUDContentBank* indexed = SeedBank();
  // Titles stay distinct by counting in base 26: entry 0 is "Aa", entry 27 is "Bb" and entry 59 is
  // "Ch". Even entries are typed "tran" and odd ones "path".
  for (int i = 0; i < 60; ++i) {
    SIndexEntry e = {};
    e.wszTitle[0] = (uint16_t)('A' + i / 26);
    e.wszTitle[1] = (uint16_t)('a' + i % 26);
    e.dwType = IAUDFourCC(i % 2 ? "path" : "tran");
    e.dwResourceIndex = (uint32_t)i;
    indexed->AddIndexEntry(&e);
  }
  ok = ok && WriteBank(indexed, icb + "/indexed.icb");
  // A damaged bank: sound events whose tracks carry chances near 2^32.
  IAUDContentBank* chances = new IAUDContentBank();
  // The number of sound tracks grows with e, so the four events hold 3, 4, 5 and 6 of them, each
  // followed by one silence track.
  for (uint32_t e = 0; e < 4; ++e) {
    CSoundEvent* event = static_cast<CSoundEvent*>(chances->CreateNewContentObject(IAUDFourCC("snde"), nullptr));
    event->SetSetting(2, 0);  // chances as stored
    for (uint32_t i = 0; i < 3 + e; ++i) {
      SOUNDTRACK sound;
      memset(&sound, 0, sizeof(sound));
      sound.dwSample = 0x10000;
      sound.nPath = -1;
      sound.dwOrder = i + 1;
      // Track 0 gets 0xFFFFFFFF and track 1 gets 0xFFFFFC2E. Two such chances already add up to
      // more than 32 bits can hold.
      sound.dwChance = 0xFFFFFFFFu - i * 977u;
      sound.aflLevel[0] = sound.aflLevel[1] = 1.0f;
      sound.aflPitch[0] = sound.aflPitch[1] = 1.0f;
      event->AddSoundTrack(sound);
    }
    event->AddSilenceTrack(SILENCETRACK{9, 0xFFFFFF00u + e, 100, 400, 1});
  }
  ok = ok && WriteBank(chances, icb + "/chances.icb");
  // The sample bank harness: a streaming bank with audio buffers.
  std::string isb = std::string(argv[1]) + "/isb_fuzzer";
  mkdir(isb.c_str(), 0755);
  IAUDSampleBank* samples = new IAUDSampleBank(250, 0);
  samples->CreateNewContentObject(IAUDFourCC("bfob"), nullptr);
  // The inner call runs first and yields the folder that becomes the parent of the second buffer,
  // so the bank has one buffer without a folder and one inside a folder.
  samples->CreateNewContentObject(IAUDFourCC("bfob"), samples->CreateNewContentObject(IAUDFourCC("fldr"), nullptr));
  ok = ok && WriteObject(samples, isb + "/buffers.isb");
  // The project harness: a project naming the harness's banks "a.icb" and
  // "b.isb" (a bank's path is its title), with a global variable.
  std::string isac = std::string(argv[1]) + "/isac_fuzzer";
  mkdir(isac.c_str(), 0755);
  const uint16_t a[] = {'a', '.', 'i', 'c', 'b', 0}, b[] = {'b', '.', 'i', 's', 'b', 0};
  IAUDContentBank* named = new IAUDContentBank();
  named->SetTitle(a);
  // Runs after SetTitle, so the bank already has its name at this step.
  named->ProcessUnArchivedObject();
  IAUDSampleBank* slot = new IAUDSampleBank();
  slot->SetTitle(b);
  // The slot is filled before the project is archived and stays filled until that write is done.
  IAUDResourceManager::AddSampleBank(slot, 3);
  IAUDFileObject* project = new IAUDFileObject();
  project->CreateNewContentObject(IAUDFourCC("tran"), nullptr)->SetTitle(kSeedTitle);
  ok = ok && WriteObject(project, isac + "/project.isac");
  // This bank is never handed to a write helper, so it has to be removed here.
  named->RemoveObject();
  // Puts null into the same index 3, so the resource manager no longer refers to the sample bank.
  IAUDResourceManager::AddSampleBank(nullptr, 3);
  IAUDResourceManager::ReleaseAllGroups();
  return ok ? 0 : 1;
}
