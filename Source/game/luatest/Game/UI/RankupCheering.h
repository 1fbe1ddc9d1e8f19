// A rank-up banner of the HUD. It shows nothing yet: the HUD owner keeps
// two and draws them with the counters.
#pragma once

class ERankupCheering {
public:
  void Render() {}
};
