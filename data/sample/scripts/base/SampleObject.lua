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
  -- which the hall makes as its level begins). A hall that keeps its
  -- stages (keepsStages) keeps them as they are reached.
  o.reach = function(self, stage)
    if self.reached[stage] then return end
    self.reached[stage] = 1
    -- (a stage counted on an earlier visit is not counted twice)
    local fresh = not (self.counted and self.counted[stage])
    if fresh then self.done = self.done + 1 end
    local x, y, z = GetPlayerPosition()
    print(format("%s: %s at %.0f %.0f %.0f handler %d", self.stagePrefix, stage, x, y, z, GetControlHandler()))
    self:completeGoal(stage)
    if fresh then self:showDone(1) end
    if self.keepsStages then self:keepStages() end
    if self.keepsGoals then self:keepGoals() end
    if self.keepsStages or self.keepsGoals then self:keepCounted() end
    flush()
  end
  -- The stages done on the player's statistics ("stats.cardsInInv", the
  -- stats page's Cards) and the HUD's card counter. With flies, the stage
  -- just reached comes as a card: its picture flies from the player into
  -- the counter, which counts it as it lands and then stays up a few
  -- seconds (a count merely set leaves the counter faded out, and he never
  -- saw it change).
  o.showDone = function(self, flies)
    Global.player.stats.cardsInInv = self.done
    Global.player.stats.PSIChallengeCards = self.done
    local ruzi = flies and FindScriptObject("Ruzi", 1)
    if ruzi and self.done > 0 then
      UI_SetNumCollectibles("PSICards", self.done - 1)
      UI_AdjustCollectible("PSICards", 1, ruzi)
    else
      UI_SetNumCollectibles("PSICards", self.done)
    end
  end
  -- A hall whose stages count in their order (the course) sets keepsStages:
  -- what he has done there is not lost when he leaves it, or falls and goes
  -- out to come back. It keeps, in the saved table "saved.halls" under its
  -- stagePrefix, how many of its stages he has reached in their order up to
  -- the last of them that is a goal of the journal: a station half done
  -- (on the pole, not yet at its top) is taken again from its start. The
  -- saved table outlives the level (each level's load starts the scripts
  -- afresh) and goes into a saved game.
  o.keepsStages = nil
  o.keepStages = function(self)
    local kept, i = 0, 1
    while self.stages[i] and self.reached[self.stages[i]] do
      if self.goalStages and self.goalStages[self.stages[i]] then kept = i end
      i = i + 1
    end
    Global.saved.halls = Global.saved.halls or {}
    if kept > (Global.saved.halls[self.stagePrefix] or 0) then Global.saved.halls[self.stagePrefix] = kept end
  end
  -- A hall whose stations may be taken in any order sets keepsGoals: the
  -- journal goals he takes there are kept, in the saved table "saved.goals"
  -- under its stagePrefix, as the bits of a number (the hall's first stage
  -- the lowest bit). Only goals: a station half done is taken again from
  -- its start (kept, a ball he had mounted would count as popped as he
  -- comes back in on foot).
  o.keepsGoals = nil
  o.keepGoals = function(self)
    Global.saved.goals = Global.saved.goals or {}
    Global.saved.goals[self.stagePrefix] = self:stageMask(function(self, stage)
      return self.reached[stage] and self.goalStages and self.goalStages[stage]
    end)
  end
  -- The card counter of a hall that keeps its stages or goals counts every
  -- stage he has reached there, on this visit or an earlier one, once: the
  -- stages counted are kept, in the saved table "saved.counted" under its
  -- stagePrefix, as the bits of a number as the goals are. A stage counted
  -- before and not kept as reached (a station half done) is taken again
  -- from its start, and its count stays as it was.
  o.keepCounted = function(self)
    Global.saved.counted = Global.saved.counted or {}
    Global.saved.counted[self.stagePrefix] = self:stageMask(function(self, stage)
      return self.reached[stage] or (self.counted and self.counted[stage])
    end)
  end
  -- The hall's stages for which test(self, stage) holds, as the bits of a
  -- number (its first stage the lowest bit), as the saved table keeps them;
  -- and the stages whose bits a number has, in the hall's order.
  o.stageMask = function(self, test)
    local mask, bit = 0, 1
    for i = 1, getn(self.stages) do
      if test(self, self.stages[i]) then mask = mask + bit end
      bit = bit * 2
    end
    return mask
  end
  o.maskStages = function(self, mask)
    local stages = {}
    for i = 1, getn(self.stages) do
      if mod(mask, 2) == 1 then tinsert(stages, self.stages[i]) end
      mask = floor(mask / 2)
    end
    return stages
  end
  -- As the level begins (once its journal and its self.reached and
  -- self.done are made), a hall that keeps its stages takes up those kept
  -- from before: each counts as reached (it is not said again, nor counted
  -- twice), its goal is struck in the journal and the HUD's counter shows
  -- them, so he goes on from the last goal he took. Says how many, once.
  o.takeKeptStages = function(self)
    local kept = {}
    if self.keepsGoals then
      -- (a hall that keeps its goals: the bits of its number)
      local goals = self:maskStages(Global.saved.goals and Global.saved.goals[self.stagePrefix] or 0)
      for i = 1, getn(goals) do
        if self.goalStages and self.goalStages[goals[i]] then tinsert(kept, goals[i]) end
      end
    elseif self.keepsStages then
      local count = Global.saved.halls and Global.saved.halls[self.stagePrefix] or 0
      for i = 1, min(count, getn(self.stages)) do tinsert(kept, self.stages[i]) end
    end
    local n = getn(kept)
    for i = 1, n do
      local stage = kept[i]
      if not self.reached[stage] then
        self.reached[stage] = 1
        self.done = self.done + 1
      end
      self:completeGoal(stage)
    end
    -- (the other stages counted before: counted, not reached)
    self.counted = {}
    local counted = self:maskStages(Global.saved.counted and Global.saved.counted[self.stagePrefix] or 0)
    for i = 1, getn(counted) do
      if not self.reached[counted[i]] then
        self.counted[counted[i]] = 1
        self.done = self.done + 1
      end
    end
    if self.done == 0 then return end
    self:showDone()
    if n == 0 then return end
    if self.keepsGoals then
      print(format("%s: %d goals kept from before", self.stagePrefix, n))
    else
      print(format("%s: %d stages kept from before, up to %s", self.stagePrefix, n, kept[n]))
    end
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
    self.goalStages = {}
    for i = 1, getn(goals) do
      self.goalIds[goals[i][1]] = JournalAddGoal(goals[i][2])
      self.goalStages[goals[i][1]] = 1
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
  -- The player's place in a hall, kept in a saved game: a game saved in a
  -- hall (onSaving, once the hall has begun) keeps where he stands, and the
  -- hall entered from that save (the player's script heard "Loading")
  -- puts him back there once it has placed him at its start
  -- (takeSavedPlace, at the end of its onBeginLevel). The place counts for
  -- the hall it was saved in, and for the one entry from the save: every
  -- hall's beginning forgets it, so a hall entered through its door starts
  -- at its start. The autosave of a hall's load, made before the hall has
  -- begun, keeps no place.
  o.savePlace = function(self, code)
    Global.saved.halls = Global.saved.halls or {}
    local kept = Global.saved.halls
    kept.placeLevel, kept.placeX, kept.placeY, kept.placeZ = nil, nil, nil, nil
    if not self.placeBegun then return end
    local x, y, z = GetPlayerPosition()
    kept.placeLevel, kept.placeX, kept.placeY, kept.placeZ = code, x, y, z
  end
  o.takeSavedPlace = function(self, code)
    self.placeBegun = 1
    local kept = Global.saved.halls
    local fromSave = Global.enteredFromSave
    Global.enteredFromSave = nil
    if not kept or not kept.placeLevel then return end
    local level, x, y, z = kept.placeLevel, kept.placeX, kept.placeY, kept.placeZ
    kept.placeLevel, kept.placeX, kept.placeY, kept.placeZ = nil, nil, nil, nil
    if not fromSave or level ~= code or not z then return end
    SetAbsPosition(FindScriptObject("Ruzi"), x, y, z)
    print(format("%s: put back where the game was saved, %.0f %.0f %.0f", code, x, y, z))
    flush()
  end
  local done = function(self) self.pendingStateMessage = nil end
  o.onSpawn = done
  o.onPreBeginLevel = done
  o.onBeginLevel = done
  o.onPostBeginLevel = done
  o.onEndLevel = done
  return o
end
