// The spell registry: instant spells by their words and rune spells by their rune item id, and
// the spell records behind them. Monster types look their spell attacks up in both maps. Start-up hands each rune's magic level from here to the
// item-type loader, which is why the spells load before the item types.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class Spell {
public:
    virtual ~Spell() = default;
    Spell(const Spell&) = delete;
    Spell& operator=(const Spell&) = delete;

    std::string getName() const { return name; }
    int32_t getMagicLevel() const { return magicLevel; }
    int32_t getMana() const { return mana; }

protected:
    Spell(const std::string& spellName, int32_t level, int32_t manaCost)
        : name(spellName), magicLevel(level), mana(manaCost)
    {
    }

    std::string name;    // lower case
    int32_t magicLevel;  // needed to cast it
    int32_t mana;        // cost of one cast
};

class RuneSpell : public Spell {
public:
    RuneSpell(const std::string& spellName, uint16_t itemId, uint16_t runeCharges, int32_t level, int32_t manaCost)
        : Spell(spellName, level, manaCost), runeId(itemId), charges(runeCharges)
    {
    }

    uint16_t getRuneId() const { return runeId; }
    uint16_t getCharges() const { return charges; }

private:
    uint16_t runeId;   // item type id of the rune item
    uint16_t charges;  // as the spell list gives it
};

class Spells {
public:
    Spells() = default;
    virtual ~Spells() = default;
    Spells(const Spells&) = delete;
    Spells& operator=(const Spells&) = delete;

    // By rune item id, ascending; the map does not own the spells it points at.
    std::map<uint16_t, RuneSpell*>& getRuneSpells() { return runeSpells; }
    const std::map<uint16_t, RuneSpell*>& getRuneSpells() const { return runeSpells; }
    // By spell words, compared exactly; the map does not own the spells either.
    std::map<std::string, Spell*>& getWordSpells() { return wordSpells; }
    const std::map<std::string, Spell*>& getWordSpells() const { return wordSpells; }

private:
    std::map<uint16_t, RuneSpell*> runeSpells;
    std::map<std::string, Spell*> wordSpells;
};

extern Spells spellRegistry;
