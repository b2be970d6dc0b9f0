// Schemes register themselves at start-up, in link order, with one line at the end of their file:
//
//     const RegisterScheme<BBMgr_Skip, 0x01> registration("Skip Bad Blocks");
#pragma once

#include <span>

#include "bbm/BadBlockMgr.h"

struct BB_SCHEME_DESC {
    const char* _BBSchemeName;
    const char* _BBFileName;
    uint32_t _BBUniqueID;
    BadBlockMgr::ConstructFn _fpBBSchemeCtr;

    bool Answer(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** out) const;
};

template <class Scheme, uint32_t Id, uint32_t MarkOffset = 0>
class RegisterScheme {
    static_assert(sizeof(Scheme) <= LM_Phapi::kPoolBytes - LM_Phapi::kPoolBytesForAlgorithm,
                  "the scheme does not fit the pool: keep large arrays in a HostBuffer");

public:
    explicit RegisterScheme(const char* name, const char* file = __builtin_FILE()) {
        m_descriptor = {name, file, Id, Construct};
        BadBlockMgr::AddBBScheme(QueryBBScheme);
    }

private:
    static BadBlockMgr* Construct(const BadBlockMgr::BB_SCHEME_PARAMS* params) {
        return new (BadBlockMgr::ALIGNED_BUF_POOL) Scheme(*params, MarkOffset);
    }

    static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** out) {
        return m_descriptor.Answer(query, out);
    }

    static inline constinit BB_SCHEME_DESC m_descriptor{};
};

// The query functions in the order of their registration.
std::span<const BadBlockMgr::QueryFn> RegisteredSchemes();

// Asks all four questions; nothing when one goes unanswered.
std::optional<BB_SCHEME_DESC> DescribeScheme(BadBlockMgr::QueryFn query);
