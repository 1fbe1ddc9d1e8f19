// Hand-like plans of the halls: each plan (a HandRun) is registered under
// its name by the file that writes it, and HandEndToEndTest.cpp plays it
// live when asked (QUILLOMAR_HAND_PLAY=<name>) or replays its committed
// recording, HandReplay/hand_<name>_Build_0602.paf.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "SampleRunner.h"

namespace sample {
namespace hand {

// A hand-like plan and what the replay of its recording must show.
struct HandRun {
  HandPlan plan;
  std::function<void(const std::string& out)> check;
};

// Every report of the play ("hand e2e: at ..."), in order.
std::vector<PlayState> Reports(const std::string& out);
// The greens of the sample level's doors.
bool DoorGreen(int r, int g, int b);
bool InMode(const HandView& v, int handler);
// A move made on the ball: should the ball be lost (rammed into something,
// it pops), Q grows it again first.
HandMove OnTheBall(HandMove move);
// Expects the hall's stages said in the order given after "<prefix>: begin",
// each as its level script says one ("<prefix>: <stage> at ...").
void ExpectStagesInOrder(const std::string& out, const std::string& prefix, std::initializer_list<const char*> stages);

// Makes the plan known under its name; answers true (for a static's
// initialiser).
bool RegisterPlan(const char* szName, std::function<HandRun()> make);
// The committed recording of the plan replayed once and checked as the plan
// asks (skipped while a plan is played live).
void ReplayCommitted(const std::string& name);

}  // namespace hand
}  // namespace sample
