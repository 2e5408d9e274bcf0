// The account file on any document: both questions of the login read it alike, so every character
// the account lists gets its password, and a file that holds no account answers nothing.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "server/IOAccountXML.h"

namespace {

constexpr uint32_t ACCOUNT = 4711;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    fuzz::configureScratchDataDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Scratch::get().write("accounts/" + std::to_string(ACCOUNT) + ".xml", data, size);
    IOAccountXML store;
    const Account account = store.loadAccount(ACCOUNT);
    FUZZ_CHECK(account.number == 0 || account.number == ACCOUNT);
    for (const std::string& name : account.characters) {
        std::string password;
        FUZZ_CHECK(store.getPassword(ACCOUNT, name, password));
        FUZZ_CHECK(password == account.password);
    }
    std::string password;
    if (account.number == 0) FUZZ_CHECK(!store.getPassword(ACCOUNT, "", password));
    return 0;
}
