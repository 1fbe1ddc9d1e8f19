-- The level script of a level that brings none of its own.
function DefaultLevelScript()
  return CreateObject("base.SampleObject")
end
