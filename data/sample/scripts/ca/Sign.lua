-- The sign hanging in the room: once the level has begun (and its string
-- table is there) it shows the level's greeting, in the game's language,
-- written onto its mesh: tall, because the rectangle is wide and low, and
-- in the middle of the sign.
function Sign()
  local o = CreateObject("base.SampleObject")
  o.onBeginLevel = function(self)
    -- colour, scale across and down, wrapping width, height of the line
    AddFontTexturedMesh(self, "/CAKC001TO/", 255, 230, 140, 1.05, 5.5, 636, 317)
    self.pendingStateMessage = nil
  end
  return o
end
