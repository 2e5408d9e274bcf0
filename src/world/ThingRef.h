// A handle that holds one reference to a thing (an item or a creature) for as long as it lives,
// for the owners that keep things in lists: copying takes another reference, moving hands the
// one it holds on, and the last handle's end releases it, so no exit path drops one by hand.
#pragma once

#include <utility>

template <typename T>
class ThingRef {
public:
    ThingRef() = default;
    // Takes a new reference on the thing.
    explicit ThingRef(T* thing) : thing(thing)
    {
        if (thing) thing->addRef();
    }
    // Takes over a reference the caller holds already, as Item::create hands one out.
    static ThingRef adopt(T* thing)
    {
        ThingRef handle;
        handle.thing = thing;
        return handle;
    }

    ThingRef(const ThingRef& other) : ThingRef(other.thing) {}
    ThingRef(ThingRef&& other) noexcept : thing(std::exchange(other.thing, nullptr)) {}
    ThingRef& operator=(ThingRef other) noexcept
    {
        std::swap(thing, other.thing);
        return *this;
    }
    ~ThingRef() { reset(); }

    // Releases the reference held, if any; the handle is empty afterwards.
    void reset()
    {
        if (T* held = std::exchange(thing, nullptr)) held->release();
    }
    // Hands the reference over to the caller, who releases it; the handle is empty afterwards.
    T* detach() { return std::exchange(thing, nullptr); }

    T* get() const { return thing; }
    T* operator->() const { return thing; }
    T& operator*() const { return *thing; }
    explicit operator bool() const { return thing != nullptr; }

private:
    T* thing = nullptr;
};
