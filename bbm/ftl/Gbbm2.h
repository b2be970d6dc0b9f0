// GBBM 2: the layout of XsrScheme.h with three special blocks and no check code on large pages. There
// is one locked PCB, whose header names itself, and the image supplies the partition table beside it.
#pragma once

#include "bbm/ftl/XsrScheme.h"

namespace xsr {

class Gbbm2 : public Scheme {
public:
    void Initialize() override;

protected:
    using Scheme::Scheme;

    virtual void ReadOwnSettings() {}
    std::optional<Contents> ContentsOf(Special special) const override;
};

}  // namespace xsr
