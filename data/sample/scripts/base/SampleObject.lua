-- The base class of the sample's script objects: every state message the
-- engine sends reaches it, and an object that has nothing more to do for a
-- message leaves it at that.
-- (In the folder "base": the pack holds its classes in the order of their
-- names, and a class is made after the class it derives from.)
function SampleObject()
  local o = CreateObject(nil)
  o.setState = function(self, s) APISetState(self, s) end
  -- Whether the object is of the class (its "Type", which CreateObject
  -- writes) or derives from it; the engine asks it to tell a prop's kind.
  -- Every sample class derives from this one directly.
  o.IsA = function(self, name)
    local want = strlower(name or "")
    return want == strlower(self.Type or "") or want == "base.sampleobject"
  end
  -- A hall's level script: says the stage once, the first time it is
  -- reached, with the player's place and input mode under the hall's
  -- stagePrefix, and counts it as a card: the player's statistics
  -- ("stats.cardsInInv", the stats page's Cards) and the HUD's card counter
  -- show the stages done in the hall (it keeps self.reached and self.done,
  -- which the hall makes as its level begins).
  o.reach = function(self, stage)
    if self.reached[stage] then return end
    self.reached[stage] = 1
    self.done = self.done + 1
    local x, y, z = GetPlayerPosition()
    print(format("%s: %s at %.0f %.0f %.0f handler %d", self.stagePrefix, stage, x, y, z, GetControlHandler()))
    self:completeGoal(stage)
    Global.player.stats.cardsInInv = self.done
    Global.player.stats.PSIChallengeCards = self.done
    UI_SetNumCollectibles("PSICards", self.done)
    flush()
  end
  -- A level's journal pages (its level script calls it as the level
  -- begins): the "this area" sheet reads the level as a place of the real
  -- world through Global.levelScript, with the hall's stages as its cards
  -- (none done yet, of as many as the hall has: a level without stages has
  -- none, and the HUD's card counter drops the last hall's count), and the
  -- goals sheet lists the level's
  -- goals in place of the last level's, each { stage, text } with the text
  -- a line code of the level's string table. A goal is struck through when
  -- its stage is reached (reach) or completed by name (completeGoal).
  o.setJournal = function(self, goals)
    Global.levelScript = self
    self.levelType = "real"
    self.numCardsInLevel = self.stages and getn(self.stages) or 0
    Global.player.stats.cardsInInv = 0
    Global.player.stats.PSIChallengeCards = 0
    JournalRemoveAllGoals()
    self.goalIds = {}
    for i = 1, getn(goals) do
      self.goalIds[goals[i][1]] = JournalAddGoal(goals[i][2])
    end
  end
  o.completeGoal = function(self, stage)
    local id = self.goalIds and self.goalIds[stage]
    if id then JournalCompletedGoal(id) end
  end
  -- A level's music (a level script calls it once its level has begun):
  -- the cue of the level's music bank, a randomizer of looping layers whose
  -- layer follows the player's pace (onSetMusicState, passed on by the
  -- player's script: 0 standing, 1 walking, 2 running). The music's trigger
  -- variable selects the layer (the level times ten, truncated: 1, 2 or 3).
  o.musicLevels = { 0.15, 0.25, 0.3 }
  o.startMusic = function(self, cue)
    self.music = LoadSound(cue or "SampleMusic")
    self:onSetMusicState(0)
    PlaySound(nil, self.music)
  end
  o.onSetMusicState = function(self, pace)
    local level = self.musicLevels[pace + 1]
    if not level then return end
    SoundSetTriggerVariable(0, level)
  end
  local done = function(self) self.pendingStateMessage = nil end
  o.onSpawn = done
  o.onPreBeginLevel = done
  o.onBeginLevel = done
  o.onPostBeginLevel = done
  o.onEndLevel = done
  return o
end
