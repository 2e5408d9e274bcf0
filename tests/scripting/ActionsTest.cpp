// The item actions: the list loaded by item id, unique id and action id with the loader's
// refusals, which action an item has, the near and far use rules with their refusal texts, house
// doors, containers and depot lockers when no script takes a use, and a reload asked for from
// inside a running script.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ServerConfig.h"
#include "game/House.h"
#include "support/ScriptWorld.h"
#include "world/Container.h"

namespace {

using namespace testitems;
using namespace scriptitems;
using Log = std::vector<std::string>;

const Position SAM_HOME(100, 100, 7);

// A script whose onUse tells the user the name and answers 1.
std::string saying(const std::string& name)
{
    // The name is pasted between single quotes without escaping, so it must not contain a quote or
    // a backslash.
    return "function onUse(cid, item, frompos, item2, topos) user = cid say('" + name + "') return 1 end";
}

// Only Sam is placed here; each test puts its own things on the squares around him, since what
// lies where is part of most cases.
struct UseWorld : ActionWorld {
    UseWorld() { sam = enterPlayer("Sam", SAM_HOME); }
    Player* sam = nullptr;
};

// Builds an item that is not on the map; a 0 leaves that id unset. The callers pass the raw
// pointer of a temporary to getAction, which is fine because the item lives until the end of that
// full expression and only the returned action is kept.
ItemPtr itemWith(uint16_t id, uint16_t uniqueId, uint16_t actionId)
{
    ItemPtr item = makeItem(id);
    if (uniqueId) item->setUniqueId(uniqueId);
    if (actionId) item->setActionId(actionId);
    return item;
}

}  // namespace

// One list holds good and bad elements together. A bad element is reported and passed over while
// the load as a whole still succeeds, so each later lookup checks what became of one element.
TEST(Actions, TheListIsReadByItemIdUniqueIdAndActionIdWithTheLoadersRefusals)
{
    UseWorld w;
    // No e.lua is written. Its element has no id and is refused for that, so the absence of the
    // file never shows up in the output.
    for (const char* name : {"a", "b", "c", "d", "f", "g"}) w.writeScript(std::string(name) + ".lua", saying(name));
    w.writeScript("broken.lua", "this is not lua");
    // The failure of broken.lua is reported on standard error during the load, apart from the
    // loader's own refusals, which are compared below as printed.out.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(w.load(R"(
  <action itemid="3300" script="a.lua"/>
  <action uniqueid="4300" script="b.lua"/>
  <action actionid="150" script="c.lua"/>
  <action itemid="3301" actionid="151" script="d.lua"/>
  <action script="e.lua"/>
  <action itemid="2376"/>
  <action itemid="2512" script="missing.lua"/>
  <action itemid="2467" script="broken.lua" allowfaruse="true" blockwalls="false"/>
  <action itemid="1987" script="f.lua" allowfaruse="1" blockwalls="0"/>
  <action itemid="2120" script="f.lua" allowfaruse="1" blockwalls="0"/>
  <action itemid="67656" script="g.lua"/>
  <other itemid="2148" script="a.lua"/>)"));
    const std::string errors = testing::internal::GetCapturedStderr();
    // The three refusals come in the order of their elements: the one without an id, the one
    // without a script and the one whose file is missing. The element named other is skipped
    // without a message.
    EXPECT_EQ(w.printed.out, "missing action id.\nMissing script tag.\nError: Can not open " + w.dataDir() +
                                 "actions/scripts/missing.lua\n");
    EXPECT_NE(errors.find("broken.lua"), std::string::npos) << "a script that fails to run is reported";

    const Action* byItemId = w.actions.getAction(itemWith(STATUE, 0, 0).get());
    // A plain sword has no action, as checked further down, so what is found here can only come
    // from the unique id, and in the next line only from the action id.
    const Action* byUniqueId = w.actions.getAction(itemWith(SWORD, 4300, 0).get());
    const Action* byActionId = w.actions.getAction(itemWith(SWORD, 0, 150).get());
    ASSERT_NE(byItemId, nullptr);
    ASSERT_NE(byUniqueId, nullptr);
    ASSERT_NE(byActionId, nullptr);
    EXPECT_NE(byItemId, byUniqueId);
    EXPECT_NE(byUniqueId, byActionId);
    // The element for the sign has both an item id and an action id. It is filed under the item id
    // alone, so a sword with action id 151 finds nothing.
    EXPECT_NE(w.actions.getAction(itemWith(SIGN, 0, 0).get()), nullptr) << "the item id decides";
    EXPECT_EQ(w.actions.getAction(itemWith(SWORD, 0, 151).get()), nullptr) << "the action id of that element is not read";
    EXPECT_EQ(w.actions.getAction(itemWith(SWORD, 0, 0).get()), nullptr) << "no script: no action";
    EXPECT_EQ(w.actions.getAction(itemWith(SHIELD, 0, 0).get()), nullptr) << "a script that cannot be opened";
    EXPECT_EQ(w.actions.getAction(itemWith(GOLD, 0, 0).get()), nullptr) << "only elements named action count";

    // This element also carries allowfaruse=\"true\" and blockwalls=\"false\", values the loader
    // does not take for 1 and 0, so both settings keep their defaults.
    const Action* broken = w.actions.getAction(itemWith(ARMOR, 0, 0).get());
    ASSERT_NE(broken, nullptr) << "a script that opens but fails to run still counts as loaded";
    EXPECT_FALSE(broken->getAllowFarUse()) << "only \"1\" allows far use";
    EXPECT_TRUE(broken->getBlockWalls()) << "only \"0\" lets a far use pass walls";
    const Action* bag = w.actions.getAction(itemWith(BAG, 0, 0).get());
    ASSERT_NE(bag, nullptr);
    EXPECT_TRUE(bag->getAllowFarUse());
    EXPECT_FALSE(bag->getBlockWalls());
    // 67656 - 65536 = 2120, the rope's id. The earlier element for 2120 allowed far use and the
    // later one does not ask for it, so a false here shows which of the two is in force.
    const Action* rope = w.actions.getAction(itemWith(ROPE, 0, 0).get());
    ASSERT_NE(rope, nullptr);
    EXPECT_FALSE(rope->getAllowFarUse()) << "the key 67656 is kept to 16 bits, 2120, and its action replaced the first";
}

// The three failures must run in this order, since the first needs a data directory into which no
// actions.xml has been written yet.
TEST(Actions, AFileThatIsMissingMalformedOrOfAnotherRootIsRefused)
{
    UseWorld w;
    EXPECT_FALSE(w.actions.loadFromXml(w.dataDir())) << "no file";
    w.data.write("actions/actions.xml", "<actions><action itemid=\"3300\"");
    // The XML parser reports the malformed text on standard error; the capture keeps that out of
    // the test's output, and its wording is not checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(w.actions.loadFromXml(w.dataDir())) << "not well-formed";
    testing::internal::GetCapturedStderr();
    w.data.write("actions/actions.xml", "<spells/>");
    EXPECT_FALSE(w.actions.loadFromXml(w.dataDir())) << "another root";
    // loadFromXml has just returned false, yet isLoaded is true: the file parsed, only its root
    // was wrong. isLoaded alone therefore does not say that a list of actions was accepted.
    EXPECT_TRUE(w.actions.isLoaded()) << "the file was read";
}

// The bag has an item id action in every row, and the rows add a unique id or an action id to see
// which script speaks. A bag is used because it still does something visible, opening, when no
// script takes the use.
TEST(Actions, AnItemsActionIsFoundByUniqueIdThenActionIdThenItemIdAndAnEmptyEntryEndsTheSearch)
{
    struct Case {
        const char* what;
        uint16_t uniqueId;
        uint16_t actionId;
        const char* runs;  // null: no script takes the use and the bag opens
    };
    // 4599 and 199 have no entry, so the search moves on to the next key. 4501 has an entry
    // without a script: the search stops there, and neither action id 160 nor the item id is
    // tried, although both have working scripts.
    const Case cases[] = {
        {"both a unique id and an item id action: the unique id's", 4500, 160, "unique"},
        {"a unique id without an entry: the action id's", 4599, 160, "action"},
        {"an action id without an entry: the item id's", 0, 199, "item"},
        {"a unique id whose script did not load hides the others; the bag still opens", 4501, 160, nullptr},
    };
    for (const Case& c : cases) {
        UseWorld fresh;
        for (const char* name : {"item", "unique", "action"}) fresh.writeScript(std::string(name) + ".lua", saying(name));
        // The element for 4501 lacks its script attribute on purpose; this is what leaves the
        // empty entry behind.
        ASSERT_TRUE(fresh.load(R"(<action itemid="1987" script="item.lua"/><action uniqueid="4500" script="unique.lua"/>
                                  <action actionid="160" script="action.lua"/><action uniqueid="4501"/>)"));
        Item* bag = fresh.put(BAG, Position(101, 100, 7));
        if (c.uniqueId) bag->setUniqueId(c.uniqueId);
        if (c.actionId) bag->setActionId(c.actionId);
        fresh.takeLog();
        // The last argument is the window asked for. It matters only when no script answers, and
        // then returns in the expected line as \"in 2\".
        fresh.use(fresh.sam, Position(101, 100, 7), 1, BAG, 2);
        const Log expected{c.runs ? "Sam text 20 " + std::string(c.runs) : "Sam opens 1987 in 2"};
        EXPECT_EQ(fresh.takeLog(), expected) << c.what;
    }
}

// Reach is measured from Sam at 100,100,7. Near use covers his own square and the eight around it
// on the same floor. Far use goes on to seven columns and five rows away: 107,105 is reached,
// 108,100 and 100,106 are not.
TEST(Actions, NearAndFarUseReachTheSquaresAroundThePlayerAndTheFreeLinesWithinSevenBySix)
{
    UseWorld w;
    // The wall stands directly east of Sam, so it lies on the line to 104,100 but can itself still
    // be used, being next to him.
    w.lay(WALL, Position(101, 100, 7));
    struct Case {
        Position target;
        // 0 means within reach and 1 too far away.
        int32_t near;
        int32_t far;  // with the walls blocking
        int32_t farThroughWalls;
    };
    // An x of 0xFFFF marks a carried place, an inventory slot or an open container window, and is
    // in reach whatever the other two numbers are. Another floor is too far even straight above
    // the player.
    const Case cases[] = {
        {Position(0xFFFF, 3, 0), 0, FAR_USE_REACHABLE, FAR_USE_REACHABLE},
        {Position(0xFFFF, 0x40, 2), 0, FAR_USE_REACHABLE, FAR_USE_REACHABLE},
        {SAM_HOME, 0, FAR_USE_REACHABLE, FAR_USE_REACHABLE},
        {Position(101, 101, 7), 0, FAR_USE_REACHABLE, FAR_USE_REACHABLE},
        {Position(101, 100, 7), 0, FAR_USE_REACHABLE, FAR_USE_REACHABLE},
        {Position(100, 100, 6), 1, FAR_USE_TOO_FAR, FAR_USE_TOO_FAR},
        {Position(102, 102, 7), 1, FAR_USE_REACHABLE, FAR_USE_REACHABLE},
        {Position(107, 105, 7), 1, FAR_USE_REACHABLE, FAR_USE_REACHABLE},
        {Position(93, 95, 7), 1, FAR_USE_REACHABLE, FAR_USE_REACHABLE},
        {Position(108, 100, 7), 1, FAR_USE_TOO_FAR, FAR_USE_TOO_FAR},
        {Position(100, 106, 7), 1, FAR_USE_TOO_FAR, FAR_USE_TOO_FAR},
        {Position(104, 100, 7), 1, FAR_USE_BLOCKED, FAR_USE_REACHABLE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Actions::checkNearUse(w.sam, c.target), c.near) << c.target;
        // The two far checks differ only in whether walls block. Just the last row gives two
        // answers: blocked with walls, reachable without them. Rows that are too far stay too far
        // either way.
        EXPECT_EQ(w.actions.checkFarUse(w.sam, c.target, true), c.far) << c.target;
        EXPECT_EQ(w.actions.checkFarUse(w.sam, c.target, false), c.farThroughWalls) << c.target;
    }
}

// No actions are loaded here and a statue is no container, so each row must end in a refusal. The
// whole log is compared, which also shows that nothing was opened or updated.
TEST(Actions, EveryRefusalOfAUseHasItsTextAndChangesNothing)
{
    struct Case {
        const char* what;
        Position pos;
        uint8_t stackPos;
        uint16_t itemId;
        Log told;
    };
    // Distance is judged before the thing itself, and the refusals that are not about distance
    // share one text, whether the item is missing, different from the request or without any use.
    const Case cases[] = {
        {"two squares away", Position(102, 100, 7), 1, STATUE, {"Sam cancel Too far away."}},
        {"another floor", Position(101, 100, 6), 1, STATUE, {"Sam cancel Too far away."}},
        {"nothing at the stack position", Position(101, 100, 7), 2, STATUE, {"Sam cancel You can not use this object."}},
        {"a creature, no item", SAM_HOME, 1, STATUE, {"Sam cancel You can not use this object."}},
        {"another item id", Position(101, 100, 7), 1, SIGN, {"Sam cancel You can not use this object."}},
        {"no action and no container", Position(101, 100, 7), 1, STATUE, {"Sam cancel You can not use this object."}},
        {"an empty inventory slot", Position(0xFFFF, SLOT_HEAD, 0), 0, STATUE, {"Sam cancel You can not use this object."}},
    };
    for (const Case& c : cases) {
        UseWorld w;
        // Statues also lie two squares away and one floor up, so that those rows are refused for
        // their distance and not for want of an item.
        w.put(STATUE, Position(101, 100, 7));
        w.put(STATUE, Position(102, 100, 7));
        w.put(STATUE, Position(101, 100, 6));
        w.takeLog();
        w.use(w.sam, c.pos, c.stackPos, c.itemId);
        EXPECT_EQ(w.takeLog(), c.told) << c.what;
    }
}

// The same bag is used twice with different windows, and then a container is reached through the
// window of another. The uses build on each other, so their order matters.
TEST(Actions, AContainerOpensInTheWindowAskedForAndClosesWhereverItIsShown)
{
    UseWorld w;
    w.put(BAG, Position(101, 100, 7));
    auto* backpack = static_cast<Container*>(Item::create(BACKPACK));
    ASSERT_TRUE(backpack->addItem(Item::create(BAG)));
    w.sam->setInventoryItem(backpack, SLOT_BACKPACK, true);
    w.takeLog();

    w.use(w.sam, Position(101, 100, 7), 1, BAG, 3);
    // Asks for window 0, but the bag is already shown in window 3. The use closes that window and
    // opens nothing in 0.
    w.use(w.sam, Position(101, 100, 7), 1, BAG, 0);
    w.use(w.sam, Position(0xFFFF, SLOT_BACKPACK, 0), 0, BACKPACK, 1);
    // 0x40 | 1 names window 1 and the z of 0 the first item in it. This works only because the use
    // before has opened the backpack in window 1.
    w.use(w.sam, Position(0xFFFF, 0x40 | 1, 0), 0, BAG, 2);  // the bag in the backpack, from its window
    EXPECT_EQ(w.takeLog(), (Log{"Sam opens 1987 in 3", "Sam closes window 3", "Sam opens 1988 in 1",
                                      "Sam opens 1987 in 2"}));
    // The bag now in window 2 is the one inside the backpack, not the one on the map, which has
    // the same item id.
    EXPECT_EQ(w.sam->getContainer(2), backpack->getItem(0));
    EXPECT_EQ(w.sam->getContainer(3), nullptr);
}

// Unlike a bag, a locker used twice opens twice and does not close. Bob owns no depot with the
// locker's id and gets the ordinary refusal, even though the locker itself is a container.
TEST(Actions, ADepotLockerShowsThePlayersDepotOfItsIdEveryTime)
{
    UseWorld w;
    Player* bob = w.enterPlayer("Bob", Position(101, 101, 7));
    auto* locker = static_cast<Container*>(w.put(LOCKER, Position(100, 101, 7)));
    // The id on the locker must equal the one the depot is added under below; it is the link
    // between the two.
    locker->setDepotId(2);
    auto* depot = static_cast<Container*>(Item::create(DEPOT_CHEST));
    ASSERT_TRUE(w.sam->addDepot(depot, 2));
    w.takeLog();

    w.use(w.sam, Position(100, 101, 7), 1, LOCKER, 0);
    w.use(w.sam, Position(100, 101, 7), 1, LOCKER, 0);
    w.use(bob, Position(100, 101, 7), 1, LOCKER, 0);
    EXPECT_EQ(w.takeLog(),
              (Log{"Sam opens 2594 in 0", "Sam opens 2594 in 0", "Bob cancel You can not use this object."}));
    // The depot was never put on the map. Using the locker gives it the locker's position.
    EXPECT_EQ(depot->pos, Position(100, 101, 7)) << "the depot stands where its locker stands";
}

// The same door script is loaded in every row, so the outcome depends only on who the visitor is.
// Gus is refused although he is on the guest list, which shows that being a guest does not open
// doors.
TEST(Actions, AHouseDoorOpensForTheOwnerSubownersAndDoorOwnersAndForThePrivileged)
{
    // The settings are shared by the whole process, so the old value is kept here and put back
    // after the loop.
    const int32_t accesshouse = serverConfig.settings.accesshouse;
    // A visitor with access 3 reaches this threshold and may open the door without being on any
    // list; the same name with access 0 may not.
    serverConfig.settings.accesshouse = 3;
    struct Case {
        const char* name;
        int32_t access;
        Log told;
    };
    const Case cases[] = {
        {"Owen", 0, {"Owen updates 1210 at 1"}},
        {"Sub", 0, {"Sub updates 1210 at 1"}},
        {"Dora", 0, {"Dora updates 1210 at 1"}},
        {"Gus", 0, {"Gus cancel You are not allowed to open this door."}},
        {"Nobody", 0, {"Nobody cancel You are not allowed to open this door."}},
        {"Nobody", 3, {"Nobody updates 1210 at 1"}},
    };
    const Position door(100, 101, 7);
    for (const Case& c : cases) {
        UseWorld w;
        House house("Villa", w.dataDir());
        house.setOwner("Owen");
        house.setSubOwners("Sub\n");
        house.setGuests("Gus\n");
        // Door owners are kept for one door position, so the list is given the very square the
        // door will stand on.
        house.setDoorOwners("Dora\n", door);
        // The house must be tied to the door's square before the use; that is how the door is
        // known to belong to the house.
        ASSERT_TRUE(w.tile(door)->setHouse(&house));
        w.put(CLOSED_DOOR, door);
        // The script turns the closed door into item 1210, so an update to 1210 in the log proves
        // that the script ran.
        w.writeScript("door.lua", "function onUse(cid, item, frompos, item2, topos) doTransformItem(item.uid, 1210) "
                                  "return 1 end");
        ASSERT_TRUE(w.load("<action itemid=\"1209\" script=\"door.lua\"/>"));
        Player* visitor = w.enterPlayer(c.name, Position(100, 102, 7));
        visitor->access = c.access;
        w.takeLog();
        w.use(visitor, door, 1, CLOSED_DOOR);
        Log told = w.takeLog();
        // Sam is in this world too, next to the door, so only lines that begin with the visitor's
        // name are compared. The space after the name keeps a longer name with the same beginning
        // from matching.
        std::erase_if(told, [&](const std::string& line) { return line.rfind(std::string(c.name) + " ", 0) != 0; });
        EXPECT_EQ(told, c.told) << c.name << " " << c.access;
    }
    serverConfig.settings.accesshouse = accesshouse;
}

// The script answers with one fixed text, so each row shows either that it ran or the reason it
// did not. The rope itself lies next to Sam in every row; only the target and the action's
// attributes vary.
TEST(Actions, AUseOnATargetKeepsToTheReachOfItsAction)
{
    const Position rope(99, 100, 7);
    struct Case {
        const char* what;
        // Pasted into the action element as it stands. With an empty text the defaults hold: no
        // far use, and walls block.
        const char* attributes;
        std::optional<Position> wall;
        Position target;
        std::string told;
    };
    // Reach is counted from the player, not from the item: 107 is eight squares from the rope at
    // 99 but seven from Sam at 100, and the use goes through. The script also runs on squares
    // where nothing was put, so a target thing is not required.
    const Case cases[] = {
        {"next to the player", "", {}, Position(101, 101, 7), "Sam text 20 used"},
        {"two squares away without far use", "", {}, Position(102, 102, 7), "Sam cancel Too far away."},
        {"seven east and five south with far use", "allowfaruse=\"1\"", {}, Position(107, 105, 7), "Sam text 20 used"},
        {"eight east", "allowfaruse=\"1\"", {}, Position(108, 100, 7), "Sam cancel Too far away."},
        {"six south", "allowfaruse=\"1\"", {}, Position(100, 106, 7), "Sam cancel Too far away."},
        {"another floor", "allowfaruse=\"1\"", {}, Position(100, 100, 6), "Sam cancel Too far away."},
        {"behind a wall", "allowfaruse=\"1\"", Position(102, 100, 7), Position(104, 100, 7),
         "Sam cancel You cannot throw there."},
        {"behind a wall, walls let through", "allowfaruse=\"1\" blockwalls=\"0\"", Position(102, 100, 7),
         Position(104, 100, 7), "Sam text 20 used"},
        {"the wall next to the player needs no free line", "allowfaruse=\"1\"", Position(101, 100, 7),
         Position(101, 100, 7), "Sam text 20 used"},
        {"a carried place is always in reach", "allowfaruse=\"1\"", {}, Position(0xFFFF, SLOT_BACKPACK, 0),
         "Sam text 20 used"},
    };
    for (const Case& c : cases) {
        UseWorld w;
        w.put(ROPE, rope);
        // The wall is laid before the use, and only in rows that name one; elsewhere the line to
        // the target is free.
        if (c.wall) w.lay(WALL, *c.wall);
        w.writeScript("rope.lua", saying("used"));
        ASSERT_TRUE(w.load("<action itemid=\"2120\" script=\"rope.lua\" " + std::string(c.attributes) + "/>"));
        w.takeLog();
        w.useWith(w.sam, rope, 1, ROPE, c.target, 1);
        EXPECT_EQ(w.takeLog(), Log{c.told}) << c.what;
    }
}

// The first three rows end without a word to the player, because the request does not fit what
// lies at the from place. The other three get as far as the reach or the action and are refused
// with a text.
TEST(Actions, AUseOnATargetOfWhatCannotBeUsedWithThingsSaysNothing)
{
    const Position at(99, 100, 7);
    struct Case {
        const char* what;
        uint16_t lying;      // the item at the from place
        uint16_t requested;  // the item id of the request
        Position from;
        const char* script;  // of the rope and the statue; null: none
        Log told;
    };
    const Case cases[] = {
        {"an item that cannot be used with things", STATUE, STATUE, at, "1", {}},
        {"another item id than the request's", ROPE, STATUE, at, "1", {}},
        {"nothing at the from place", ROPE, ROPE, Position(99, 101, 7), "1", {}},
        {"the from place too far", ROPE, ROPE, Position(98, 100, 7), "1", {"Sam cancel Too far away."}},
        {"no action", ROPE, ROPE, at, nullptr, {"Sam cancel You can not use this object."}},
        {"a script that does not handle it", ROPE, ROPE, at, "0", {"Sam cancel You can not use this object."}},
    };
    // The target square is next to Sam in every row, so none of these outcomes can come from the
    // target being out of reach.
    for (const Case& c : cases) {
        UseWorld w;
        w.put(c.lying, at);
        // A second item lies two squares from Sam, so the row that takes it from there is refused
        // for the distance and not because the square is empty.
        w.put(c.lying, Position(98, 100, 7));
        if (c.script) {
            // onUse takes no parameters here; Lua drops the arguments it is called with, and only
            // the returned number counts.
            w.writeScript("row.lua", "function onUse() return " + std::string(c.script) + " end");
            // The statue gets a working script as well. Its row therefore stays silent because a
            // statue cannot be used with things, not because it has no action.
            ASSERT_TRUE(w.load("<action itemid=\"2120\" script=\"row.lua\"/><action itemid=\"3300\" script=\"row.lua\"/>"));
        }
        w.takeLog();
        w.useWith(w.sam, c.from, 1, c.requested, Position(101, 100, 7), 0);
        EXPECT_EQ(w.takeLog(), c.told) << c.what;
        EXPECT_EQ(w.printed.out, "") << c.what;
    }
}

// The order of the log is what counts: both traders see the trade closed before the script's own
// line appears, so the script never works on an item that is still on offer.
TEST(Actions, UsingAnOfferedItemEndsItsTradeBeforeTheScriptRuns)
{
    UseWorld w;
    Player* bob = w.enterPlayer("Bob", Position(101, 100, 7));
    w.sam->setInventoryItem(Item::create(APPLE, 3), SLOT_RIGHT, true);
    w.writeScript("apple.lua", saying("eaten"));
    ASSERT_TRUE(w.load("<action itemid=\"2674\" script=\"apple.lua\"/>"));
    // The offer is made before the log is emptied, so the lines about opening the trade do not
    // appear in the comparison.
    w.game.playerRequestTrade(w.sam, Position(0xFFFF, SLOT_RIGHT, 0), 0, APPLE, bob->getID());
    w.takeLog();
    w.use(w.sam, Position(0xFFFF, SLOT_RIGHT, 0), 0, APPLE);
    EXPECT_EQ(w.takeLog(), (Log{"Sam text 23 Trade cancelled.", "Sam trade closed", "Bob text 23 Trade cancelled.",
                                      "Bob trade closed", "Sam text 20 eaten"}));
}

// The script itself speaks the reload command, so the request arrives while its Lua state is in
// use. Replacing the actions at that moment would take the state away from under the running call.
TEST(Actions, AReloadAskedForByARunningScriptWaitsUntilNoScriptRuns)
{
    UseWorld w;
    w.put(STATUE, Position(101, 100, 7));
    w.game.addCommandPrefix("/");
    // Stands in for the server's commands: it takes the one text the script says, asks for the
    // reload and answers true. Any other text is left alone with false.
    w.game.setTalkCommands([&w](Creature*, const std::string& text) {
        if (text != "/reload actions") return false;
        w.actions.reload();
        return true;
    });
    w.writeScript("statue.lua", "function onUse(cid, item, frompos, item2, topos) user = cid "
                                "doPlayerSay(cid, '/reload actions', 1) say('still running') return 1 end");
    ASSERT_TRUE(w.load("<action itemid=\"3300\" script=\"statue.lua\"/>"));
    w.takeLog();

    w.use(w.sam, Position(101, 100, 7), 1, STATUE);
    // The say after the command still runs, which it could not do in a state that had been closed.
    EXPECT_EQ(w.takeLog(), Log{"Sam text 20 still running"}) << "the script goes on in the state it runs in";
    // The file must be rewritten before the flush, because the waiting reload reads it from disk
    // then.
    w.writeScript("statue.lua", saying("reloaded"));
    w.game.flushSendBuffers();  // no script runs any more: the reload happens
    w.use(w.sam, Position(101, 100, 7), 1, STATUE);
    EXPECT_EQ(w.takeLog(), Log{"Sam text 20 reloaded"});

    // This time there is no flush between the rewrite and the use, so the new text can only come
    // from the direct call of reload.
    w.writeScript("statue.lua", saying("at once"));
    EXPECT_TRUE(w.actions.reload()) << "outside a script the reload runs at once";
    w.use(w.sam, Position(101, 100, 7), 1, STATUE);
    EXPECT_EQ(w.takeLog(), Log{"Sam text 20 at once"});
    // The handler holds a reference to w, so it is taken out before w is destroyed.
    w.game.setTalkCommands(nullptr);
}
