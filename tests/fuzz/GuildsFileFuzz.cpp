// The guild file on any document: the guilds that load take consecutive ids from 16, and what a
// save writes loads back as the same guilds with the same members, so a save never loses or
// changes what the server held.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "game/Guilds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::Scratch& scratch = fuzz::Scratch::get();
    Guilds guilds;
    if (!guilds.Load(scratch.write("guilds.xml", data, size))) return 0;
    int32_t id = Guilds::FIRST_GUILD_ID;
    for (const auto& guild : guilds.getGuilds()) FUZZ_CHECK(guild->getId() == id++);

    const std::string saved = scratch.file("saved.xml");
    FUZZ_CHECK(guilds.Save(saved));
    Guilds again;
    FUZZ_CHECK(again.Load(saved));
    FUZZ_CHECK(again.getGuilds().size() == guilds.getGuilds().size());
    auto other = again.getGuilds().begin();
    for (const auto& guild : guilds.getGuilds()) {
        const Guild& read = **other++;
        FUZZ_CHECK(read.getId() == guild->getId() && read.getName() == guild->getName());
        FUZZ_CHECK(read.getMembers().size() == guild->getMembers().size());
        for (size_t i = 0; i < read.getMembers().size(); ++i) {
            const GuildMember& a = guild->getMembers()[i];
            const GuildMember& b = read.getMembers()[i];
            FUZZ_CHECK(a.status == b.status && a.name == b.name && a.rank == b.rank && a.nick == b.nick);
        }
    }

    // The changes by player name on whatever was loaded answer without throwing.
    if (!guilds.getGuilds().empty() && !guilds.getGuilds().front()->getMembers().empty()) {
        const std::string name = guilds.getGuilds().front()->getMembers().front().name;
        FUZZ_CHECK(guilds.SetGuildTitle(name, "Nick") && guilds.SetGuildStatus(name, 1));
        FUZZ_CHECK(guilds.GetGuildStatusOf(name) == 1);
        FUZZ_CHECK(guilds.ClearGuildInfo(name));
    }
    return 0;
}
