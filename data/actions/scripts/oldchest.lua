-- The old chest of the cave niche (unique id 2002): the first time a player opens it, it gives a
-- torch; after that it is empty for that player. The storage key is the chest's unique id.
TORCH = 2050

function onUse(cid, item, frompos, item2, topos)
  if getPlayerStorageValue(cid, item.uid) ~= -1 then
    doPlayerSendTextMessage(cid, TEXT_EVENT, "The old chest is empty.")
    return 1
  end
  doPlayerAddItem(cid, TORCH, 1)
  setPlayerStorageValue(cid, item.uid, 1)
  doSendMagicEffect(frompos, EFFECT_BLUE_RINGS)
  doPlayerSendTextMessage(cid, TEXT_EVENT, "You have found a torch.")
  return 1
end
