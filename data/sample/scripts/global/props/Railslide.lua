-- A rail to slide along: a placed mesh whose line runs straight ahead
-- (+z of its frame) from its start by "length" (600 unless the placement's
-- variables say otherwise), "height" (10) above the floor, its normal up.
-- The player's on-foot mode takes it by this class when his body meets it:
-- "reach" is the line's thickness (8 by default), how far from the line
-- his body may be and still meet it. With "rise" the line stays at the
-- bar's height only over its first "lowFor", climbs by "rise" over the
-- next "riseOver" and runs on that high to its far end: out of reach of
-- one standing on the floor beside it there (the on-foot mode takes no
-- rail more than 20 above his feet), so that only its start takes him
-- from the floor. The rail mode slides him along it to its far end.
function Railslide()
  local o = CreateObject("base.SampleObject")
  o.length = 600
  o.height = 10
  o.reach = 8
  o.rise = 0
  o.lowFor = 0
  o.riseOver = 0
  o.onBeginLevel = function(self)
    StartLineCollision()
    AddLineCollision(0, self.height, 0, 0, 1, 0)
    if self.rise ~= 0 then
      AddLineCollision(0, self.height, self.lowFor, 0, 1, 0)
      AddLineCollision(0, self.height + self.rise, self.lowFor + self.riseOver, 0, 1, 0)
    end
    AddLineCollision(0, self.height + self.rise, self.length, 0, 1, 0)
    EndLineCollision(self, self.reach)
    self.pendingStateMessage = nil
  end
  return o
end
