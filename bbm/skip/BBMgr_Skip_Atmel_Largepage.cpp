// Plain skipping under an id of its own.
#include "bbm/BBMgr_Skip.h"
#include "bbm/SchemeRegistry.h"

static const RegisterScheme<BBMgr_Skip, 0xB5> registration("Skip with Atmel BBM Largepage");
