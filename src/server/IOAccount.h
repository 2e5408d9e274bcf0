// The account store: the whole account for the character list, and the stored password of an
// account for one of its characters. One instance for the process, made on first use.
#pragma once

#include <cstdint>
#include <string>

#include "server/Account.h"

class IOAccount {
public:
    virtual ~IOAccount() = default;

    // The process's store (an XML store); two threads asking at once get the same one.
    static IOAccount* instance();

    virtual std::string getSourceName() const { return "Account source: NULL"; }
    // The account, or an empty record (number 0) when there is none.
    virtual Account loadAccount(uint32_t /*number*/) { return Account(); }
    // The stored password of the account when it lists the character (exact name); else false.
    virtual bool getPassword(uint32_t /*number*/, const std::string& /*characterName*/, std::string& /*password*/)
    {
        return false;
    }
};
