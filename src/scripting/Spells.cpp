// The process-wide spell registry.
#include "scripting/Spells.h"

Spells spellRegistry;
