// Items: construction and lifetime, per-item state, look texts, the XML form and decay.
#include "world/Item.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include <libxml/tree.h>

#include "foundation/Tools.h"
#include "foundation/XmlFile.h"
#include "world/Container.h"
#include "world/Teleport.h"
#include "world/Tile.h"
#include "world/UniqueItems.h"

namespace {

// Gives items their state and behaviour on top of the type that their id selects. The type is
// looked up by id at each use, so decay, rotation, rings and writing change an item simply by
// giving it another id, while its own fields stay. The id must therefore be right before a count
// is applied, because the type decides which field receives it. Texts live in a separate block
// that is made on the first write and dropped once empty. Reading and writing XML go through the
// same fields.
constexpr uint16_t MIN_ACTION_ID = 100;
constexpr uint16_t MIN_UNIQUE_ID = 1000;
constexpr int32_t MAX_THROW_DISTANCE = 6;
constexpr int32_t MS_PER_MINUTE = 60000;

struct CoinValue {
    uint16_t id;
    int32_t value;  // of one piece
};
constexpr CoinValue COINS[] = {{ITEM_COINS_GOLD, 1}, {ITEM_COINS_PLATINUM, 100}, {ITEM_COINS_CRYSTAL, 10000}};

// Each id occurs once in the whole table, so equipping and unequipping undo each other exactly. A
// new pair must keep that.
struct RingForm {
    uint16_t ring;
    uint16_t worn;
};
constexpr RingForm RING_FORMS[] = {
    {2165, 2202}, {2166, 2203}, {2167, 2204}, {2168, 2205}, {2169, 2206},
    {2207, 2210}, {2208, 2211}, {2209, 2212}, {2214, 2216},
};

// Both ends belong to the range.
struct IdRange {
    uint16_t first, last;
};
constexpr IdRange TILE_COUNTED_IDS[] = {
    {1646, 1661}, {1666, 1677}, {1694, 1709}, {1738, 1741}, {2595, 2596}, {3813, 3820}, {3901, 3938},
};

// One decimal is always printed: 5 gives "5.0" and 12.34 gives "12.3".
std::string formatWeight(double weight)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << weight;
    return out.str();
}

}  // namespace

// An item is one 64-byte heap block: a world holds one for every tile's ground and more.
static_assert(sizeof(Item) <= 56, "an item outgrew its heap block");

// The C++ class is chosen here once and for all; a later change of id does not turn a plain item
// into a container, which is why decay may have to call this again. An id whose type holds the
// defaults gives a plain item.
Item* Item::create(uint16_t id, uint16_t count)
{
    Item* item;
    switch (itemTypeRegistry.getType(id).group) {
    case ITEM_GROUP_CONTAINER:
        item = new Container(id);
        break;
    case ITEM_GROUP_TELEPORT:
        item = new Teleport(id);
        break;
    default:
        item = new Item(id, count);
        break;
    }
    // canDecay answers false while this flag is set.
    item->removed = false;
    item->addRef();
    return item;
}

Item::Item()
{
    maxThrowDistance = MAX_THROW_DISTANCE;
}

// Time and charges are copied from the type at this moment. A later change of id does not reload
// them.
Item::Item(uint16_t typeId) : id(typeId)
{
    maxThrowDistance = MAX_THROW_DISTANCE;
    time = type().time;
    charges = type().charges;
}

// The delegated constructor sets the id first, since setCountOrSubtype asks the type where the
// value goes. A count of 300 arrives as 44, its low 8 bits.
Item::Item(uint16_t typeId, uint16_t countArgument) : Item(typeId)
{
    setCountOrSubtype(uint8_t(countArgument & 0xFF));
}

// The texts are copied into a block of the new item's own, so editing one leaves the other alone.
// The decaying flag is left out and starts false, because the copy has not been filed in the decay
// list.
Item::Item(const Item& other)
    : Thing(other),
      count(other.count),
      runeCharges(other.runeCharges),
      fluidType(other.fluidType),
      id(other.id),
      actionId(other.actionId),
      uniqueId(other.uniqueId),
      loadedFromMap(other.loadedFromMap),
      time(other.time),
      charges(other.charges),
      texts(other.texts ? std::make_unique<Texts>(*other.texts) : nullptr)
{
    maxThrowDistance = other.maxThrowDistance;
}

Item::~Item()
{
    if (uniqueId != 0) UniqueItems::unregisterItem(this);
}

// An item that is neither movable nor pickupable and does not block asks the tile with no flags at
// all. A null tile refuses.
bool Item::canMoveTo(const Tile* tile) const
{
    if (!tile) return false;
    int32_t flags = 0;
    if (isPickupable() || !isImmovable()) flags |= BLOCK_PICKUPABLE;
    if (isBlocking()) flags |= BLOCK_SOLID;
    return tile->checkBlocking(flags) == BLOCK_FREE;
}

// The order of the tests decides for a type that fits several: stackable wins over fluid, fluid
// over rune. setCountOrSubtype tests in the same order, so a value is read back from the field it
// was written to; change both together.
uint8_t Item::getCountOrSubtype() const
{
    const ItemType& t = type();
    if (t.stackable) return count;
    if (t.isFluidContainer() || t.isSplash()) return fluidType;
    if (t.runeMagicLevel != -1) return runeCharges;
    return 0;
}

// A stack is capped, so 150 becomes 100, but 0 is kept as 0. For a type with none of the three
// meanings the value is dropped.
void Item::setCountOrSubtype(uint8_t value)
{
    const ItemType& t = type();
    if (t.stackable) {
        count = value > MAX_STACK_COUNT ? MAX_STACK_COUNT : value;
    } else if (t.isFluidContainer() || t.isSplash()) {
        fluidType = value;
    } else if (t.runeMagicLevel != -1) {
        runeCharges = value;
    }
}

// Low values are raised, 0 included, so an action id cannot be taken away again through this
// method.
void Item::setActionId(uint16_t value)
{
    actionId = value < MIN_ACTION_ID ? MIN_ACTION_ID : value;
}

void Item::setUniqueId(uint16_t value)
{
    if (uniqueId != 0) return;
    // Set before registering, because the registry is handed only the item. A value of 7 becomes
    // 1000.
    uniqueId = value < MIN_UNIQUE_ID ? MIN_UNIQUE_ID : value;
    UniqueItems::registerItem(this);
}

// Items without texts share one empty block, so reading never allocates. The reference must not be
// kept across a call that clears texts.
const Item::Texts& Item::readTexts() const
{
    static const Texts none;
    return texts ? *texts : none;
}

Item::Texts& Item::editTexts()
{
    if (!texts) texts = std::make_unique<Texts>();
    return *texts;
}

// An empty string still counts as present here; only absent texts let the block go.
void Item::dropTextsIfEmpty()
{
    if (texts && !texts->specialDescription && !texts->text && !texts->readableText) texts.reset();
}

void Item::setSpecialDescription(const std::string& description)
{
    if (description.size() >= 2) {
        editTexts().specialDescription = description;
    } else {
        clearSpecialDescription();
    }
}

void Item::clearSpecialDescription()
{
    if (!texts) return;
    texts->specialDescription.reset();
    dropTextsIfEmpty();
}

void Item::setText(const std::string& newText)
{
    if (newText.size() < 2) {
        clearText();
        return;
    }
    // The text bypasses the id change in the other direction: clearText later leaves the item in
    // its written form.
    editTexts().text = newText;
    if (type().writtenItemId != 0) id = type().writtenItemId;
}

void Item::clearText()
{
    if (!texts) return;
    texts->text.reset();
    dropTextsIfEmpty();
}

// A stack with count 0 weighs as one piece.
double Item::getWeight() const
{
    const ItemType& t = type();
    if (t.stackable) return t.weight * (count == 0 ? 1 : count);
    return t.weight;
}

// The first match decides the text: special description, missing name, stack of several, then the
// chain of kinds below. An item with both charges and time left thus shows only its charges. The
// first three return early and never reach the type's description line.
std::string Item::getDescription(bool full) const
{
    const ItemType& t = type();
    const Texts& own = readTexts();
    std::ostringstream s;
    if (own.specialDescription) {
        s << *own.specialDescription << ".";
        if (full && t.weight > 0) s << "\nIt weighs " << formatWeight(t.weight) << " oz.";
        return s.str();
    }
    if (t.name.empty()) {
        s << "an item of type " << id << ".";
        return s.str();
    }
    if (t.stackable && count > 1) {
        // The cast matters: a uint8_t would be streamed as a character, 65 as "A".
        s << int32_t(count) << " " << t.name << "s.";
        // "weight" as a verb: the system's own text, spelling and all.
        if (full) s << "\nThey weight " << formatWeight(count * t.weight) << " oz.";
        return s.str();
    }

    if (t.runeMagicLevel != -1) {
        s << "a spell rune for level " << t.runeMagicLevel << ".\nIt's an \"" << t.name << "\" spell ("
          << (runeCharges == 0 ? 1 : int32_t(runeCharges)) << "x)";
    } else if (isWeapon() && (t.attack != 0 || t.defence != 0)) {
        s << withArticle(t.name) << " (Atk:" << t.attack << " Def:" << t.defence << ")";
    } else if (t.armor != 0) {
        s << withArticle(t.name) << " (Arm:" << t.armor << ")";
    } else if (t.isFluidContainer()) {
        s << withArticle(t.name);
        if (fluidType == 0) {
            s << ". It is empty";
        } else {
            // The fluid value is itself a type id; the database loader maps the fluid records to
            // these low ids.
            s << " of " << itemTypeRegistry.getType(fluidType).name;
        }
    } else if (t.isSplash()) {
        // A splash is never described as empty: fluid 0 takes the name of type 1.
        s << withArticle(t.name) << " of " << itemTypeRegistry.getType(fluidType == 0 ? 1 : fluidType).name;
    } else if (t.isKey()) {
        s << withArticle(t.name) << " (Key:" << actionId << ")";
    } else if (t.isGround()) {
        s << t.name;
    } else if (charges != 0) {
        s << withArticle(t.name) << ". ";
        if (charges == 1) {
            s << "\nIt has 1 charge left";
        } else {
            s << "\nIt has " << charges << " charges left";
        }
    } else if (time != 0) {
        s << withArticle(t.name) << ". ";
        if (time >= MS_PER_MINUTE && time == t.time) {
            s << "\nIt is brand new";
        } else if (time >= MS_PER_MINUTE) {
            // Divided as double so that ceil can round up: 90000 ms is 1.5 and shows as 2 minutes.
            // Integer division would already have cut it to 1.
            s << "\nIt has " << int32_t(std::ceil(time / double(MS_PER_MINUTE))) << " minutes left";
        } else {
            s << "\nIt has less than a minute left";
        }
    } else if (const Container* container = dynamic_cast<const Container*>(this); t.isContainer() && container) {
        // Type and class are both checked, since the id can change while the class stays.
        s << withArticle(t.name) << " (Vol:" << container->capacity() << ")";
    } else {
        s << withArticle(t.name);
        if (own.readableText) {
            if (own.readableText->empty()) {
                s << "\nNothing is written on it";
            } else {
                s << "\nYou read: " << *own.readableText;
            }
        }
    }
    s << ".";
    if (full) {
        // The call is virtual, so a derived class can report a weight other than its type's.
        const double weight = getWeight();
        if (weight > 0) s << "\nIt weighs " << formatWeight(weight) << " oz.";
        if (!t.description.empty()) s << "\n" << t.description;
    }
    return s.str();
}

// The id comes first because the count is stored by type. Texts are written directly rather than
// through setText, so loading neither changes the id to the written form nor discards a
// one-character text.
int32_t Item::readXml(const _xmlNode* element)
{
    if (const auto value = readXmlNumber(element, "id")) id = uint16_t(*value);
    if (const auto value = readXmlText(element, "special_description")) editTexts().specialDescription = *value;
    if (const auto value = readXmlText(element, "text")) editTexts().text = *value;
    if (const auto value = readXmlNumber(element, "count")) setCountOrSubtype(uint8_t(*value & 0xFF));
    if (const auto value = readXmlNumber(element, "actionId")) setActionId(uint16_t(*value));
    if (const auto value = readXmlNumber(element, "uniqueId")) setUniqueId(uint16_t(*value));
    if (const auto value = readXmlNumber(element, "charges")) charges = *value;
    if (const auto value = readXmlNumber(element, "time")) time = *value;
    return 0;
}

// One "count" attribute serves stack, fluid and rune charges alike. The caller must link the
// element into a document or free it.
_xmlNode* Item::writeXml() const
{
    xmlNodePtr element = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("item"));
    writeXmlAttribute(element, "id", std::to_string(uint32_t(id)));
    const Texts& own = readTexts();
    if (own.specialDescription) writeXmlText(element, "special_description", *own.specialDescription);
    if (own.text) writeXmlText(element, "text", *own.text);
    if (getCountOrSubtype() != 0) writeXmlAttribute(element, "count", std::to_string(uint32_t(getCountOrSubtype())));
    if (actionId != 0) writeXmlAttribute(element, "actionId", std::to_string(uint32_t(actionId)));
    if (uniqueId != 0) writeXmlAttribute(element, "uniqueId", std::to_string(uint32_t(uniqueId)));
    if (charges != 0) writeXmlAttribute(element, "charges", std::to_string(charges));
    if (time != 0) writeXmlAttribute(element, "time", std::to_string(time));
    return element;
}

// The default of 60 seconds gives 60000; the largest 16-bit value still fits, at 65535000.
int32_t Item::getDecayTime() const
{
    return int32_t(type().decayTime) * 1000;
}

// The caller tells the outcomes apart by the pointer. Changed in place, the item keeps its state
// and gains no reference; a replacement takes over only count and position, and the old item is
// left for the caller to deal with.
Item* Item::decay()
{
    const uint16_t decayTo = type().decayTo;
    if (decayTo == 0) return nullptr;
    const bool isContainer = dynamic_cast<Container*>(this) != nullptr;
    // An id change is enough only while the object's class still suits the new type; going to or
    // from a container needs a new object.
    if (isContainer == itemTypeRegistry.getType(decayTo).isContainer()) {
        id = decayTo;
        return this;
    }
    Item* replacement = Item::create(decayTo, getCountOrSubtype());
    replacement->pos = pos;
    return replacement;
}

bool Item::rotate()
{
    const ItemType& t = type();
    if (!t.rotatable || t.rotateTo == 0) return false;
    id = uint16_t(t.rotateTo);
    return true;
}

// Only the id changes, so the remaining time carries over: 2165 becomes 2202 and later 2165 again.
// Ids outside the table stay as they are.
void Item::transformOnEquip()
{
    for (const RingForm& form : RING_FORMS) {
        if (form.ring == id) {
            id = form.worn;
            return;
        }
    }
}

void Item::transformOnUnequip()
{
    for (const RingForm& form : RING_FORMS) {
        if (form.worn == id) {
            id = form.ring;
            return;
        }
    }
}

bool Item::isTileCountedItem() const
{
    for (const IdRange& range : TILE_COUNTED_IDS) {
        if (id >= range.first && id <= range.last) return true;
    }
    return false;
}

// Three platinum coins give 3 * 100 = 300. A full crystal stack gives 1000000, well within the
// result type.
int32_t Item::getMoneyValue() const
{
    for (const CoinValue& coin : COINS) {
        if (coin.id == id) return coin.value * getCountOrSubtype();
    }
    return 0;
}
