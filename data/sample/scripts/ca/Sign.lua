-- The sign hanging in the room: once the level has begun (and its string
-- table is there) it shows the level's greeting, in the game's language,
-- written onto its mesh: tall, because the rectangle is wide and low, and
-- in the middle of the sign. Its twin SignQuestion, the sign's face again
-- just in front of it, carries the sign's question in three lines; it is
-- hidden until the level script shows it while the sign asks.
function Sign()
  local o = CreateObject("base.SampleObject")
  o.onBeginLevel = function(self)
    -- colour, scale across and down, wrapping width, height of the line
    if self.Name == "SignQuestion" then
      AddFontTexturedMesh(self, "/CAKC002TO/", 255, 230, 140, 0.9, 2.6, 560, 250)
      SetEntityVisible(self, 0)
    else
      AddFontTexturedMesh(self, "/CAKC001TO/", 255, 230, 140, 1.05, 5.5, 636, 317)
    end
    self.pendingStateMessage = nil
  end
  return o
end
