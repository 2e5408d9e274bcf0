-- Books, scrolls and blackboards: using one opens its text in a window, one that can be
-- written on with room for a page.
PAGE = 512

function onUse(cid, item, frompos, item2, topos)
  local writable = 0
  if getItemRWInfo(item.uid) >= 2 then
    writable = 1
  end
  doShowTextWindow(item.uid, PAGE, writable)
  return 1
end
