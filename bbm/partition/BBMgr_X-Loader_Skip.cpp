// Generic Multiple Partition under an id of its own.
#include "bbm/SchemeRegistry.h"
#include "bbm/partition/BBMgr_GenericMPF.h"

namespace {

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;
};

const RegisterScheme<BBMgr_XLoader_Skip, 0x72> registration("X-Loader Skip");

}  // namespace
