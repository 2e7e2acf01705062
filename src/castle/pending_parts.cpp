// Temporary bodies of the operations that the level loop calls into subsystems still being
// written. Each body leaves this file when its own subsystem implements it.
#include "combat/gatekeeper.h"
#include "combat/monsters.h"
#include "combat/sleepers.h"
#include "shops/items.h"
#include "shops/store.h"
#include "shops/traps.h"
#include "shops/vending.h"

namespace morvek {


}  // namespace morvek
