-- What the demo world's NPCs share: whom they talk to, greeting and farewell, letting a player go
-- who walks away, and a stroll around the square they started on. Every NPC runs this file in a
-- Lua state of its own before its script, so these globals are that NPC's alone. A script sets
-- the texts and settings below, hands its callbacks to npcHear, npcThink and npcForget, and
-- answers what its player asks in onTalk(cid, msg), msg in lower case.

focus = 0          -- creature id of the player the NPC talks to, 0 for none
talkDistance = 4   -- squares in x or in y within which a talk goes on
walkRadius = 0     -- squares from its first square the NPC strolls; 0 stands still
walkChance = 20    -- per cent of the thinks without a talk that take a step
home = nil         -- {x, y, z} of the square it stood on at its first think

-- |NAME| becomes the player's name.
greetText = "Hello, |NAME|."
farewellText = "Good bye, |NAME|."
busyText = "Just a moment, |NAME|, I am talking to someone else."
leaveText = "Gone already? Safe travels."

function npcText(text, cid)
	local name = creatureGetName(cid) or ""
	local result = string.gsub(text, "|NAME|", name)
	return result
end

-- Squares to the creature in the longer of x and y; nil when it is gone or on another floor.
function npcDistance(cid)
	local x, y, z = creatureGetPosition(cid)
	if x == nil then
		return nil
	end
	local sx, sy, sz = selfGetPosition()
	if z ~= sz then
		return nil
	end
	return math.max(math.abs(x - sx), math.abs(y - sy))
end

function npcFirstWord(msg)
	local _, _, word = string.find(msg, "^%s*(%a+)")
	return word
end

function npcHear(cid, msg)
	local distance = npcDistance(cid)
	if distance == nil or distance > talkDistance then
		return
	end
	msg = string.lower(msg)
	local first = npcFirstWord(msg)
	local greeting = first == "hi" or first == "hello"
	if focus == 0 then
		if greeting then
			focus = cid
			selfSay(npcText(greetText, cid))
		end
	elseif cid ~= focus then
		if greeting then
			selfSay(npcText(busyText, cid))
		end
	elseif first == "bye" or first == "farewell" then
		selfSay(npcText(farewellText, cid))
		focus = 0
	else
		onTalk(cid, msg)
	end
end

function npcThink()
	if home == nil then
		home = {selfGetPosition()}
	end
	if focus ~= 0 then
		local distance = npcDistance(focus)
		if distance == nil or distance > talkDistance then
			selfSay(leaveText)
			focus = 0
		end
		return
	end
	if walkRadius > 0 and math.random(100) <= walkChance then
		npcStroll()
	end
end

-- One step in a random direction that stays within the radius of home. The codes of selfMove:
-- 0 south, 1 east, 2 north, 3 west.
function npcStroll()
	local code = math.random(4) - 1
	local x, y = selfGetPosition()
	if code == 0 then
		y = y + 1
	elseif code == 1 then
		x = x + 1
	elseif code == 2 then
		y = y - 1
	else
		x = x - 1
	end
	if math.abs(x - home[1]) <= walkRadius and math.abs(y - home[2]) <= walkRadius then
		selfMove(code)
	end
end

-- A player who leaves the world ends the talk without a word.
function npcForget(cid)
	if cid == focus then
		focus = 0
	end
end
