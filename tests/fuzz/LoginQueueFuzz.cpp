// The login-queue file on any document: what loads is what a save at the same moment writes back,
// and admissions on the loaded list keep working.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "game/LoginQueue.h"

namespace {

int64_t fixedClock()
{
    return 1'700'000'000;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::Scratch& scratch = fuzz::Scratch::get();
    LoginQueue queue(fixedClock);
    if (!queue.load(scratch.write("queue.xml", data, size))) return 0;

    // Nothing has aged at the moment of loading, so the save keeps every entry as it was read.
    const std::string saved = scratch.file("saved.xml");
    FUZZ_CHECK(queue.save({}, saved));
    LoginQueue again(fixedClock);
    FUZZ_CHECK(again.load(saved));
    FUZZ_CHECK(again.size() == queue.size());
    auto entry = again.getEntries().begin();
    for (const LoginQueueEntry& read : queue.getEntries()) {
        FUZZ_CHECK(entry->account == read.account && entry->state == read.state);
        ++entry;
    }
    int32_t place = 0;
    queue.login(queue.size() > 0 ? queue.getEntries().front().account : 1, 0, 1, &place);
    FUZZ_CHECK(place >= 1 && place <= queue.size());
    return 0;
}
