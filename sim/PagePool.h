// Pages that hold the same bytes are kept once, however many chips and images hold them. Four chips
// programmed from one image mostly hold the image's own pages, so a job needs little more memory than
// its image.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "include/Bytes.h"

namespace sim {

// A page's bytes, never changed once made: whoever wants other bytes takes another page.
using SharedPage = std::shared_ptr<const std::vector<uint8_t>>;

class PagePool {
public:
    // The page of the pool that holds these bytes, new if there is none.
    SharedPage Intern(ConstBytes bytes);
    // How many different pages are alive.
    size_t Distinct();

private:
    void ForgetDeadPages();

    std::unordered_multimap<uint64_t, std::weak_ptr<const std::vector<uint8_t>>> m_pages;
    size_t m_forget_at = 4096;
};

}  // namespace sim
