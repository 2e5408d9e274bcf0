// Account store over one XML file per account, <datadir>accounts/<number>.xml, read under the
// process-wide XML file lock.
#pragma once

#include "server/IOAccount.h"

class IOAccountXML : public IOAccount {
public:
    IOAccountXML();

    std::string getSourceName() const override { return "XML"; }
    Account loadAccount(uint32_t number) override;
    bool getPassword(uint32_t number, const std::string& characterName, std::string& password) override;

    // The account file of the number, under the configured data directory.
    static std::string accountFilePath(uint32_t number);
};
