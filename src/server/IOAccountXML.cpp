// Reading of account files. Both questions of the login go through one reader, so a file means
// the same to the character list and to the game login.
#include "server/IOAccountXML.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "foundation/ServerConfig.h"
#include "foundation/XmlFile.h"

IOAccount* IOAccount::instance()
{
    static IOAccountXML* store = new IOAccountXML;  // lives as long as the process
    return store;
}

IOAccountXML::IOAccountXML()
{
    xmlFileLock();
}

std::string IOAccountXML::accountFilePath(uint32_t number)
{
    // The number is formatted from an integer, so the name cannot leave the accounts folder.
    return serverConfig.read(configkey::datadir) + "accounts/" + std::to_string(int32_t(number)) + ".xml";
}

namespace {

// The file's account with its characters in document order; nothing when the file is missing,
// malformed, not rooted in "account" or without a password.
std::optional<Account> readAccountFile(uint32_t number)
{
    const std::string path = IOAccountXML::accountFilePath(number);
    std::lock_guard<Lock> guard(xmlFileLock());
    const XmlDocument doc = readXmlFile(path);
    if (!doc) return std::nullopt;
    std::optional<Account> result;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    const std::optional<std::string> password = isXmlElement(root, "account") ? readXmlAttribute(root, "pass") : std::nullopt;
    if (password) {
        Account account;
        account.number = number;
        account.password = *password;
        account.type = std::atoi(readXmlAttribute(root, "type").value_or("0").c_str());
        account.premiumDays = std::atoi(readXmlAttribute(root, "premDays").value_or("0").c_str());
        for (xmlNodePtr list = root->children; list; list = list->next) {
            if (!isXmlElement(list, "characters")) continue;
            for (xmlNodePtr entry = list->children; entry; entry = entry->next) {
                if (!isXmlElement(entry, "character")) continue;
                if (std::optional<std::string> name = readXmlAttribute(entry, "name")) account.characters.push_back(*name);
            }
        }
        result = std::move(account);
    }
    return result;
}

}  // namespace

Account IOAccountXML::loadAccount(uint32_t number)
{
    std::optional<Account> account = readAccountFile(number);
    if (!account) return Account();
    std::sort(account->characters.begin(), account->characters.end());
    return *account;
}

bool IOAccountXML::getPassword(uint32_t number, const std::string& characterName, std::string& password)
{
    const std::optional<Account> account = readAccountFile(number);
    if (!account) return false;
    for (const std::string& name : account->characters) {
        if (name == characterName) {
            password = account->password;
            return true;
        }
    }
    return false;
}
