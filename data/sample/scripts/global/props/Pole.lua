-- A pole: a placed mesh whose sides are pole surfaces in its collision; the
-- player's physics reports the touch and the on-foot mode grabs it.
function Pole()
  return CreateObject("base.SampleObject")
end
