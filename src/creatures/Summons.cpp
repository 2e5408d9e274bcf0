// The summons list: summons.xml into the table of mana costs.
#include "creatures/Summons.h"

#include <optional>

#include "foundation/Tools.h"
#include "foundation/XmlFile.h"

// Fills a table of mana costs from XML and answers look-ups in it; loading and look-up both
// lower-case the name, and a key stored in another way would not be found.
std::map<std::string, int32_t> summonTable;

bool loadSummons(const std::string& dataDir)
{
    const XmlDocument doc(readXmlFile(dataDir + "summons.xml"));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!isXmlElement(root, "summons")) return false;
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (!isXmlElement(node, "summon")) continue;
        const std::optional<std::string> name = readXmlAttribute(node, "name");
        const std::optional<int32_t> mana = readXmlNumber(node, "mana");
        if (name && mana) summonTable[lowerCased(*name)] = *mana;
    }
    return true;
}

int32_t getSummonMana(const std::string& name)
{
    const auto found = summonTable.find(lowerCased(name));
    // Using find instead of operator[] keeps a question about an unlisted name from adding it at
    // cost 0.
    return found != summonTable.end() ? found->second : NOT_SUMMONABLE;
}
