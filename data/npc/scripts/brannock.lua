-- Brannock, the guide in the temple. He strolls about its west end, tells a newcomer
-- where things are, teaches the words of light for a little gold and takes players into the
-- Lantern Keepers.

greetText = "Welcome to the town, |NAME|! Ask me about the temple, the depot, the houses or the arena. I also teach the words of light, and the Lantern Keepers take new members."
farewellText = "Good luck out there, |NAME|."
busyText = "Please wait a moment, |NAME|, I am showing someone around."
leaveText = "Lost already? Come back whenever you need me."
walkRadius = 1

guild = "Lantern Keepers"
lightWords = "lux lanterna"
lightPrice = 50

answers = {
	temple = "You stand in it. Newcomers arrive here, and so do those who fall.",
	depot = "The depot is at the east end of the street. Your locker there keeps what you leave in it, and Odalie trades beside it.",
	houses = "Oakhouse north of the street has its owner. Pondside by the water is still for sale.",
	arena = "On the grass south of the street you may fight without losing anything. Read the sign beside it.",
	light = "For 50 gold I teach you the words of light. Say 'teach' to learn them.",
	keepers = "The Lantern Keepers look after the lamps of the town. Say 'join' to become one, or 'quit' to leave them.",
}

function onTalk(cid, msg)
	local name = creatureGetName(cid)
	if msg == "teach" then
		learnSpell(cid, lightWords, lightPrice)
	elseif msg == "join" then
		if getPlayerGuildStatus(name) ~= 0 then
			selfSay("You belong to a guild already, " .. name .. ".")
		else
			setPlayerGuild(name, 2, "Member", guild)
			selfSay("Welcome to the Lantern Keepers, " .. name .. "!")
		end
	elseif msg == "quit" then
		if getPlayerGuildName(name) ~= guild then
			selfSay("You are no Lantern Keeper.")
		elseif getPlayerGuildStatus(name) >= 3 then
			selfSay("A leader does not walk away from the lamps.")
		else
			clearPlayerGuild(name)
			selfSay("You are no longer a Lantern Keeper.")
		end
	elseif answers[msg] ~= nil then
		selfSay(answers[msg])
	else
		selfSay("I cannot help you with that. Ask me about the temple, the depot, the houses, the arena, light or the keepers.")
	end
end

function onThink()
	npcThink()
end

function onCreatureAppear(cid)
end

function onCreatureDisappear(cid)
	npcForget(cid)
end

function onCreatureSay(cid, type, msg)
	npcHear(cid, msg)
end
