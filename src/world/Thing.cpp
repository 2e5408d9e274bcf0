// The one reference rule of every thing.
#include "world/Thing.h"

#include <cassert>

// Out of line: a thing is deleted through its virtual destructor from here, whatever its class.
void Thing::release()
{
    assert(refCount > 0 && "a thing was released more often than it was referenced");
    if (--refCount == 0) delete this;
}
