-- Names for the numbers the demo world's item scripts pass to the server, run before each script.

TEXT_EVENT = 22          -- the class of look texts and events
SPEAK_ORANGE = 16        -- speech shown in orange above the speaker
EFFECT_POFF = 3          -- a puff of smoke
EFFECT_BLUE_RINGS = 12   -- blue rings rising
STACKPOS_CREATURE = 253  -- getThingfromPos: the first creature of the square

-- Whether a creature stands on the square of the position.
function someoneOn(pos)
  local creature = getThingfromPos({x = pos.x, y = pos.y, z = pos.z, stackpos = STACKPOS_CREATURE})
  return creature.itemid ~= 0
end
