-- Food: a piece is eaten and keeps the player fed for a while, the time its kind gives; a player
-- already fed for twenty minutes or more leaves it.
SECONDS_FED = {[2666] = 180, [2671] = 300, [2674] = 60, [2681] = 40, [2689] = 120, [2690] = 45, [2696] = 150}
MOST_SECONDS_FED = 1200

function onUse(cid, item, frompos, item2, topos)
  local seconds = SECONDS_FED[item.itemid]
  if seconds == nil then
    return 0
  end
  if getPlayerFood(cid) + seconds > MOST_SECONDS_FED then
    doPlayerSendCancel(cid, "You are too full to eat more.")
    return 1
  end
  doPlayerFeed(cid, seconds)
  doRemoveItem(item.uid, 1)
  doPlayerSay(cid, "Mmm, tasty.", SPEAK_ORANGE)
  return 1
end
