// Which host object a Lua state belongs to. A native function finds its script object here, by
// the state it was called in, and never by the number a script could overwrite in its globals.
// A host adds itself when it opens its state and removes itself before it closes it.
#pragma once

#include <map>
#include <mutex>

struct lua_State;

template <typename T>
class ScriptOwners {
public:
    void add(lua_State* L, T* owner)
    {
        std::lock_guard<std::mutex> lock(mutex);
        owners[L] = owner;
    }
    void remove(lua_State* L)
    {
        std::lock_guard<std::mutex> lock(mutex);
        owners.erase(L);
    }
    // Null for a state no host has added.
    T* find(lua_State* L) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = owners.find(L);
        return it == owners.end() ? nullptr : it->second;
    }

private:
    mutable std::mutex mutex;  // hosts come and go on start-up and reloads, natives run anywhere
    std::map<lua_State*, T*> owners;
};
