-- A house door: using a closed door opens it; using an open one closes it, unless somebody
-- stands in the doorway. Whether the player may use the door at all is decided before.
CLOSED_DOOR = 1209
OPEN_DOOR = 1210

function onUse(cid, item, frompos, item2, topos)
  if item.itemid == CLOSED_DOOR then
    doTransformItem(item.uid, OPEN_DOOR)
    return 1
  end
  if someoneOn(frompos) then
    doPlayerSendCancel(cid, "Somebody is standing in the doorway.")
    return 1
  end
  doTransformItem(item.uid, CLOSED_DOOR)
  return 1
end
