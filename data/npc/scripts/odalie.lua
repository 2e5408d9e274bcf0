-- Odalie, the trader in the depot. She stands at her place, sells a few things a newcomer needs
-- and buys the weapons a newcomer outgrows.

greetText = "Good day, |NAME|! I sell torches, bread and apples and buy swords and maces. Say 'buy torch' or 'sell sword'."
farewellText = "Come back soon, |NAME|."
busyText = "One moment, |NAME|, I have a customer."
leaveText = "Oh, off you go then."

-- What she sells: item type, count, price in gold.
wares = {
	torch = {2050, 1, 2},
	bread = {2689, 1, 3},
	apple = {2674, 1, 1},
}
-- What she buys: item type, count, price in gold.
purchases = {
	sword = {2376, 1, 25},
	mace = {2398, 1, 30},
}

function onTalk(cid, msg)
	for name, ware in pairs(wares) do
		if msg == "buy " .. name then
			buy(cid, ware[1], ware[2], ware[3])
			return
		end
	end
	for name, purchase in pairs(purchases) do
		if msg == "sell " .. name then
			sell(cid, purchase[1], purchase[2], purchase[3])
			return
		end
	end
	if msg == "offer" or msg == "trade" then
		selfSay("A torch for 2 gold, bread for 3 and an apple for 1. I pay 25 gold for a sword and 30 for a mace.")
		return
	end
	selfSay("Say 'offer' to hear what I trade.")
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
