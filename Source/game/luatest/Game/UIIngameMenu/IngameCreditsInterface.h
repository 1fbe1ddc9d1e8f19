// The end credits shown inside the game.
#pragma once

class EIngameCreditsInterface {
public:
  // Whether the credits run; until they come nothing shows them.
  static bool IsShowing() { return false; }
  // Their pictures, loaded by the application's asset step while they run.
  static void SetupAssets() {}
  static void EndCredits() {}
  // Draws the roll while it shows.
  void Render() {}
};
