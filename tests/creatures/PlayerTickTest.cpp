// A player's duties of each second taken one by one: the worn ring (time, speed, regeneration,
// mana shield, invisibility), the ammunition light, the skull, kill and premium timers; and death:
// the penalty on magic level and skills for every setting, the downgrade text, the death list and
// the whole road from the corpse to the revive at the temple. Expected values are worked out from
// the rules by hand (mana of a magic level: 400 times the vocation's factor to the level less one,
// brought to a multiple of 20; tries of a skill level: the base tries times the factor to the
// level less 11).
#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CreatureFixtures.h"
#include "support/WorldFixtures.h"

using namespace testitems;
using namespace playeritems;

namespace {

enum : uint16_t {
    RING_INVISIBLE = 2202,  // the worn forms
    RING_MANA_SHIELD = 2204,
    RING_LIFE = 2205,
    RING_SPEED = 2206,
    RING_HEALING = 2216,
};

// A new item whose time runs while it is worn, as a player file gives it.
Item* timed(uint16_t id, int32_t ms)
{
    Item* item = Item::create(id);
    xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST "item");
    xmlNewProp(node, BAD_CAST "time", BAD_CAST std::to_string(ms).c_str());
    item->readXml(node);
    xmlFreeNode(node);
    return item;
}

class PlayerTick : public HeldWorld {
protected:
    void SetUp() override
    {
        HeldWorld::SetUp();
        loadTestConfig(TEST_VOCATIONS);
    }
};

}  // namespace

TEST_F(PlayerTick, SpeedRingThatRunsOutLeavesTheSlotAndTakesItsSpeedOnTheSameTick)
{
    WatchedPlayer& player = spawn<WatchedPlayer>(here);
    Item* ring = timed(RING_SPEED, 1500);
    ring->addRef();  // the test's own, to see the slot's go
    player.setInventoryItem(ring, SLOT_RING, true);

    player.checkRings(1000);
    EXPECT_EQ(ring->getTime(), 500);
    EXPECT_EQ(player.speed, 280);  // level 1 with one speed item: (30 + 1) x 2 + 218
    EXPECT_EQ(player.calls, (std::vector<std::string>{"speed Tester 280", "icons 0"}));

    player.calls.clear();
    player.speedChangeTicks = 3000;  // the ring's end cancels a timed change too
    player.checkRings(1000);
    EXPECT_EQ(player.getInventoryItem(SLOT_RING), nullptr);
    EXPECT_EQ(player.speed, 220);
    EXPECT_EQ(player.speedChangeTicks, 0);
    EXPECT_EQ(player.calls,
              (std::vector<std::string>{"stats", "inventory 9", "skills", "speed Tester 220", "icons 0"}));
    EXPECT_EQ(ring->getRefCount(), 2);
    gameWorld->flushSendBuffers();
    EXPECT_EQ(ring->getRefCount(), 1);  // the used-up ring is let go
    ring->release();
}

TEST_F(PlayerTick, ManaShieldAndInvisibilityRingsLastAsLongAsTheirTime)
{
    WatchedPlayer& player = spawn<WatchedPlayer>(here);
    WatchedPlayer& viewer = spawn<WatchedPlayer>(Position(101, 100, 7), "Bob");

    player.setInventoryItem(timed(RING_MANA_SHIELD, 5000), SLOT_RING, true);
    player.checkRings(1000);
    EXPECT_EQ(player.manaShieldTicks, 4000);
    player.checkRings(1000);
    EXPECT_EQ(player.manaShieldTicks, 3000);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"icons 16"}));  // once, when it went on
    player.setInventoryItem(nullptr, SLOT_RING, true);  // taken off
    player.checkRings(1000);
    EXPECT_EQ(player.manaShieldTicks, 0);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"icons 16", "icons 0"}));

    player.setInventoryItem(timed(RING_INVISIBLE, 3000), SLOT_RING, true);
    player.checkRings(1000);
    EXPECT_EQ(player.invisibleTicks, 2000);
    EXPECT_EQ(viewer.calls, (std::vector<std::string>{"outfit Tester"}));
    player.checkRings(1000);
    EXPECT_EQ(player.invisibleTicks, 1000);
    player.setInventoryItem(nullptr, SLOT_RING, true);
    player.checkRings(1000);
    EXPECT_EQ(player.invisibleTicks, 0);
    EXPECT_EQ(viewer.calls, (std::vector<std::string>{"outfit Tester", "outfit Tester"}));
}

TEST_F(PlayerTick, RegeneratingRingsGiveTheirSettingsUpToTheMaximum)
{
    loadTestConfig("LifeRingMana = 3\nLifeRingHealth = 4\nRoHMana = 6\nRoHHealth = 7\n");
    struct Case {
        uint16_t ring;
        int32_t mana, manaMax, health, healthMax;
        int32_t wantMana, wantHealth;
    };
    const Case cases[] = {
        {RING_LIFE, 8, 10, 95, 100, 10, 99},      // 2 of the 3 fit
        {RING_LIFE, 10, 10, 100, 100, 10, 100},
        {RING_HEALING, 1, 10, 100, 100, 7, 100},
        {RING_HEALING, 15, 10, 50, 100, 10, 57},  // above the maximum: brought down to it
        {FIST_RING, 1, 10, 50, 100, 1, 50},       // a skill ring regenerates nothing
    };
    for (const Case& c : cases) {
        const PlayerPtr player = makePlayer();
        player->setInventoryItem(Item::create(c.ring), SLOT_RING, true);
        player->mana = c.mana;
        player->manaMax = c.manaMax;
        player->health = c.health;
        player->healthMax = c.healthMax;
        player->checkRings(1000);
        EXPECT_EQ(player->getMana(), c.wantMana) << c.ring;
        EXPECT_EQ(player->getHealth(), c.wantHealth) << c.ring;
        EXPECT_NE(player->getInventoryItem(SLOT_RING), nullptr);  // without a time it stays
    }
}

TEST_F(PlayerTick, AmmunitionLightChangesOnlyWithTheLightLevel)
{
    WatchedPlayer& player = spawn<WatchedPlayer>(here);
    struct Step {
        uint16_t ammo;  // 0: the slot emptied
        uint8_t wantLevel, wantColor;
        size_t sent;
    };
    const Step steps[] = {
        {GLOW_ARROW, 5, 206, 1},
        {EMBER_ARROW, 5, 206, 0},  // the same level in another colour keeps the light
        {STAR_ARROW, 8, 215, 1},
        {0, 0, 0, 1},
        {0, 0, 0, 0},
    };
    for (const Step& s : steps) {
        player.setInventoryItem(s.ammo ? Item::create(s.ammo, 10) : nullptr, SLOT_AMMO, true);
        player.calls.clear();
        player.checkAmmoLight();
        EXPECT_EQ(player.getLightLevel(), s.wantLevel) << s.ammo;
        EXPECT_EQ(player.getLightColor(), s.wantColor) << s.ammo;
        EXPECT_EQ(player.calls.size(), s.sent) << s.ammo;
        if (s.sent != 0) {
            EXPECT_EQ(player.calls.front(), "light Tester") << s.ammo;
        }
        EXPECT_EQ(player.lastAmmoId, s.ammo);
    }
}

TEST_F(PlayerTick, SkullAndKillTimersCountDownAndOnlyTheSkullsEndAnswersTrue)
{
    loadTestConfig("fragtime = 2\n");  // 120000 ms
    struct Case {
        const char* what;
        int32_t skullTicks, skull, kills, absolve;
        int32_t wantTicks, wantSkull, wantKills, wantAbsolve;
        bool ended;
    };
    const Case cases[] = {
        {"skull runs out", 500, 3, 0, 0, 0, 0, 0, 0, true},
        {"skull goes on", 1500, 3, 0, 0, 500, 3, 0, 0, false},
        {"a skull without time stays", 0, 4, 0, 0, 0, 4, 0, 0, false},
        {"kills start the absolve time", 0, 0, 2, 0, 0, 0, 2, 120000, false},
        {"the absolve time counts down", 0, 0, 3, 5000, 0, 0, 3, 4000, false},
        {"one kill absolved, one left", 0, 0, 2, 500, 0, 0, 1, 120000, false},
        {"the last kill absolved", 0, 0, 1, 500, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const WatchedPtr player = makeWatchedPlayer();
        player->skullTicks = c.skullTicks;
        player->skull = c.skull;
        player->skullKills = c.kills;
        player->skullAbsolve = c.absolve;
        EXPECT_EQ(player->checkSkullTicks(1000), c.ended) << c.what;
        EXPECT_EQ(player->skullTicks, c.wantTicks) << c.what;
        EXPECT_EQ(player->skull, c.wantSkull) << c.what;
        EXPECT_EQ(player->skullKills, c.wantKills) << c.what;
        EXPECT_EQ(player->skullAbsolve, c.wantAbsolve) << c.what;
        EXPECT_TRUE(player->calls.empty()) << c.what;
    }

    // A banned player is logged out, and its timers still count.
    const WatchedPtr banned = makeWatchedPlayer();
    banned->banned = true;
    banned->skullTicks = 500;
    EXPECT_TRUE(banned->checkSkullTicks(1000));
    EXPECT_EQ(banned->calls, std::vector<std::string>{"logout"});
}

TEST_F(PlayerTick, PremiumTimeRunsDownToZeroAndNoFurther)
{
    const int32_t cases[][2] = {{2500, 1500}, {500, 0}, {0, 0}, {-100, -100}};
    for (const auto& c : cases) {
        const PlayerPtr player = makePlayer();
        player->premiumTicks = c[0];
        player->decreasePremiumTicks(1000);
        EXPECT_EQ(player->premiumTicks, c[1]) << c[0];
    }
}

TEST_F(PlayerTick, DeathTakesItsShareOfTheManaSpentEndingAtMagicLevelZero)
{
    // Vocation 1 needs 400, 440 and 480 for magic levels 1 to 3 (360 would be level 0's);
    // vocation 0 needs 400 for every level.
    struct Case {
        const char* what;
        int32_t vocation, magLevel, manaSpent, percent;
        int32_t wantMagLevel, wantManaSpent;
    };
    const Case cases[] = {
        {"the spent mana covers the loss", 1, 3, 100, 7, 3, 1},     // 7% of 1420 is 99
        {"one magic level lost", 1, 3, 50, 7, 2, 435},              // 95 lost: 45 from level 3's 480
        {"all of it", 1, 1, 0, 100, 0, 0},
        {"vocation 0", 0, 2, 10, 50, 1, 5},                         // 405 of 810
        {"above 100 percent at magic level 0", 1, 0, 300, 200, 0, 0},
        {"far above all there is", 1, 2, 0, 1000, 0, 0},            // no end below level 0 otherwise
        {"a vocation no table knows", 7, 2, 10, 50, 1, 5},          // counts as vocation 0
    };
    for (const Case& c : cases) {
        loadTestConfig("diepercent = {7, " + std::to_string(c.percent) + ", 7, 7, 100}\n");
        const PlayerPtr player = makePlayer();
        player->vocation = c.vocation;
        player->magLevel = c.magLevel;
        player->manaSpent = c.manaSpent;
        player->onDie();
        EXPECT_EQ(player->getMagicLevel(), c.wantMagLevel) << c.what;
        EXPECT_EQ(player->manaSpent, c.wantManaSpent) << c.what;
    }

    // 7% of the mana of 120 magic levels no longer fits 32 bits; it is still a loss.
    loadTestConfig("");
    const PlayerPtr sorcerer = makePlayer();
    sorcerer->vocation = 1;
    sorcerer->magLevel = 120;
    sorcerer->manaSpent = 0;
    sorcerer->onDie();
    EXPECT_EQ(sorcerer->getMagicLevel(), 119);
    EXPECT_GT(sorcerer->manaSpent, 0);
    EXPECT_LT(uint32_t(sorcerer->manaSpent), Player::getReqMana(120, 1));
}

TEST_F(PlayerTick, DeathTakesItsShareOfTheTriesNeverBelowLevelTen)
{
    // Sword fighting of vocation 0: 50 tries for level 11, 100 for 12, 200 for 13.
    struct Case {
        const char* what;
        uint32_t level, tries;
        int32_t percent;
        uint32_t wantLevel, wantTries;
    };
    const Case cases[] = {
        {"the tries cover the loss", 12, 30, 7, 12, 18},  // 12 of 180
        {"one level lost", 12, 5, 7, 11, 95},             // 10 of 155
        {"level 10 without tries", 10, 0, 7, 10, 0},
        {"every try", 13, 0, 100, 10, 0},
        {"far above all there is", 11, 10, 1000, 10, 0},
    };
    for (const Case& c : cases) {
        loadTestConfig("diepercent = {7, 7, " + std::to_string(c.percent) + ", 7, 100}\n");
        const PlayerPtr player = makePlayer();
        PlayerSkill& sword = player->skills[SKILL_SWORD];
        sword.level = c.level;
        sword.tries = c.tries;
        sword.percent = 42;
        player->onDie();
        EXPECT_EQ(sword.level, c.wantLevel) << c.what;
        EXPECT_EQ(sword.tries, c.wantTries) << c.what;
        EXPECT_EQ(sword.percent, 42u) << c.what;  // left for the next training to set
        EXPECT_EQ(player->skills[SKILL_CLUB].level, 1u) << c.what;  // nothing spent, nothing lost
    }
}

TEST_F(PlayerTick, DeathTellsTheLevelsItWillCostButLeavesThemToTheRevive)
{
    // Level 9 needs 6397 experience, level 10 needs 9230.
    struct Case {
        int32_t level;
        uint64_t experience;
        int32_t percent;
        const char* text;  // nullptr: none
    };
    const Case cases[] = {
        {10, 9300, 7, "text 19 You were downgraded from level 10 to level 9."},  // 651 lost
        {10, 100000, 7, nullptr},
        {10, 9300, 150, "text 19 You were downgraded from level 10 to level 1."},
        {1, 0, 7, nullptr},
    };
    for (const Case& c : cases) {
        loadTestConfig("diepercent = {" + std::to_string(c.percent) + ", 7, 7, 7, 100}\n");
        const PlayerPtr player = makePlayer();
        player->level = c.level;
        player->experience = c.experience;
        player->magLevel = 0;
        player->onDie();
        EXPECT_EQ(player->calls, c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{});
        EXPECT_EQ(player->getLevel(), c.level);
        EXPECT_EQ(player->getExperience(), c.experience);
    }
}

TEST_F(PlayerTick, DeathListKeepsTheNewestRecordsOfTheSetting)
{
    struct Case {
        const char* setting;
        size_t kept;
    };
    const Case cases[] = {{"", 10}, {"maxdeathentries = 3\n", 3}, {"maxdeathentries = 0\n", 0},
                          {"maxdeathentries = -1\n", 0}};
    for (const Case& c : cases) {
        loadTestConfig(c.setting);
        const PlayerPtr player = makePlayer();
        for (int32_t death = 1; death <= 11; ++death) player->addDeath("killer " + std::to_string(death), death, 1000 + death);
        ASSERT_EQ(player->deaths.size(), c.kept) << c.setting;
        if (c.kept == 0) continue;
        const DeathRecord& oldest = player->deaths.front();
        const int32_t first = int32_t(12 - c.kept);
        EXPECT_EQ(oldest.killerName, "killer " + std::to_string(first)) << c.setting;
        EXPECT_EQ(oldest.level, first);
        EXPECT_EQ(oldest.time, 1000 + first);
        EXPECT_EQ(player->deaths.back().killerName, "killer 11");
    }
}

TEST_F(PlayerTick, DeadPlayerLeavesItsCorpseAndComesBackAtItsTempleLessWhatItsVocationLoses)
{
    loadTestConfig("diepercent = {7, 7, 7, 100, 100}\n");  // every item and container is lost
    const PlayerPtr player = makePlayer();
    player->vocation = 4;  // a level is 15 health, 5 mana and 25 capacity; magic levels 400, 1200
    player->level = 10;
    player->experience = 9300;
    player->healthMax = 200;
    player->manaMax = 3;
    player->mana = 1;
    player->capacity = 400.0;
    player->magLevel = 2;
    player->manaSpent = 0;
    player->skills[SKILL_SWORD] = PlayerSkill{12, 30, 0};  // 50 and 55 tries for levels 11 and 12
    player->masterPos = Position(50, 60, 7);
    player->pos = Position(70, 80, 7);
    player->setInventoryItem(Item::create(PLATE_ARMOR), SLOT_ARMOR, true);
    player->setInventoryItem(Item::create(BACKPACK), SLOT_BACKPACK, true);

    // The road of a death: the death list, the corpse with what is lost, the penalty.
    player->addDeath("Rat", player->getLevel(), 1000000);
    const ItemPtr corpse = makeItem(BAG);
    player->dropLoot(dynamic_cast<Container*>(corpse.get()));
    player->health = 0;
    player->calls.clear();
    player->onDie();
    EXPECT_EQ(dynamic_cast<Container*>(corpse.get())->size(), 2u);
    EXPECT_EQ(player->getInventoryItem(SLOT_ARMOR), nullptr);
    EXPECT_EQ(player->calls, std::vector<std::string>{"text 19 You were downgraded from level 10 to level 9."});
    EXPECT_EQ(player->getMagicLevel(), 1);  // 112 of 1600 lost: 1088 of level 2's 1200 left
    EXPECT_EQ(player->manaSpent, 1088);
    EXPECT_EQ(player->skills[SKILL_SWORD].tries, 21u);  // 9 of 135

    // Saved, and so revived.
    player->revive();
    EXPECT_EQ(player->getExperience(), 8649u);
    EXPECT_EQ(player->getLevel(), 9);
    EXPECT_EQ(player->healthMax, 185);
    EXPECT_EQ(player->getHealth(), 185);
    EXPECT_EQ(player->manaMax, 0);
    EXPECT_EQ(player->capacity, 375.0);
    EXPECT_EQ(player->pos, Position(50, 60, 7));
    ASSERT_EQ(player->deaths.size(), 1u);
    EXPECT_EQ(player->deaths.front().killerName, "Rat");
    EXPECT_EQ(player->deaths.front().level, 10);

    // A vocation no table knows loses the gains of vocation 0.
    const PlayerPtr stranger = makePlayer();
    stranger->vocation = 7;
    stranger->level = 10;
    stranger->experience = 9300;
    stranger->healthMax = 200;
    stranger->manaMax = 3;
    stranger->capacity = 400.0;
    stranger->health = 0;
    stranger->onDie();
    stranger->revive();
    EXPECT_EQ(stranger->getLevel(), 9);
    EXPECT_EQ(stranger->healthMax, 195);
    EXPECT_EQ(stranger->capacity, 390.0);
}
