-- The cave lever (unique id 2001): pulled to the right it slides the stone in the east wall aside
-- and opens the niche of the old chest; pulled back it puts the stone in place again, unless
-- someone stands there.
LEVER_LEFT = 1945
LEVER_RIGHT = 1946
STONE = 1026
STONE_PLACE = {x = 142, y = 107, z = 8, stackpos = 1}

function onUse(cid, item, frompos, item2, topos)
  if item.itemid == LEVER_LEFT then
    local stone = getThingfromPos(STONE_PLACE)
    if stone.itemid == STONE then
      doRemoveItem(stone.uid, 1)
    end
    doTransformItem(item.uid, LEVER_RIGHT)
    doSendMagicEffect(STONE_PLACE, EFFECT_POFF)
    doPlayerSendTextMessage(cid, TEXT_EVENT, "With a grinding noise the stone slides aside.")
    return 1
  end
  if someoneOn(STONE_PLACE) then
    doPlayerSendCancel(cid, "Something is in the way.")
    return 1
  end
  doCreateItem(STONE, 1, STONE_PLACE)
  doTransformItem(item.uid, LEVER_LEFT)
  doSendMagicEffect(STONE_PLACE, EFFECT_POFF)
  return 1
end
