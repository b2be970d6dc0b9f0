#include "bbm/SchemeRegistry.h"

#include <algorithm>
#include <array>

namespace {

constinit std::array<BadBlockMgr::QueryFn, 256> BBQ_Ptrs{};
constinit uint32_t iNumBBQEntries = 0;

std::optional<void*> Ask(BadBlockMgr::QueryFn query, BadBlockMgr::BB_SUPPORT_QUERY_E question) {
    void* answer = nullptr;
    if (query == nullptr || !query(question, &answer)) return std::nullopt;
    return answer;
}

}  // namespace

bool BB_SCHEME_DESC::Answer(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** out) const {
    switch (query) {
        case BadBlockMgr::BB_QUERY_NAME: *out = const_cast<char*>(_BBSchemeName); return true;
        case BadBlockMgr::BB_QUERY_ID: *out = reinterpret_cast<void*>(uintptr_t{_BBUniqueID}); return true;
        case BadBlockMgr::BB_QUERY_FILENAME: *out = const_cast<char*>(_BBFileName); return true;
        case BadBlockMgr::BB_QUERY_CONSTRUCT: *out = reinterpret_cast<void*>(_fpBBSchemeCtr); return true;
    }
    return false;
}

std::span<const BadBlockMgr::QueryFn> RegisteredSchemes() {
    return std::span(BBQ_Ptrs).first(iNumBBQEntries);
}

std::optional<BB_SCHEME_DESC> DescribeScheme(BadBlockMgr::QueryFn query) {
    const auto name = Ask(query, BadBlockMgr::BB_QUERY_NAME);
    const auto id = Ask(query, BadBlockMgr::BB_QUERY_ID);
    const auto file = Ask(query, BadBlockMgr::BB_QUERY_FILENAME);
    const auto construct = Ask(query, BadBlockMgr::BB_QUERY_CONSTRUCT);
    if (!name || !id || !file || !construct) return std::nullopt;
    return BB_SCHEME_DESC{static_cast<const char*>(*name), static_cast<const char*>(*file),
                          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*id)),
                          reinterpret_cast<BadBlockMgr::ConstructFn>(*construct)};
}

int BadBlockMgr::AddBBScheme(QueryFn query) {
    if (iNumBBQEntries == BBQ_Ptrs.size()) {
        DebugPrint("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    BBQ_Ptrs[iNumBBQEntries] = query;
    return ++iNumBBQEntries;
}

int BadBlockMgr::GetAllBBSchemes() {
    DebugPrint("Registered Bad Blocking schemes are:\n");
    for (const QueryFn query : RegisteredSchemes()) {
        if (query == nullptr) Raise(ERR_ASSERT, 180, "assert failed: fpQuery!=NULL");
        if (const auto scheme = DescribeScheme(query)) {
            DebugPrint("    %-30s\tID=0x%2X  FileName=%-20s\n", scheme->_BBSchemeName, scheme->_BBUniqueID,
                       scheme->_BBFileName);
        } else {
            DebugPrint("Error querying BadBlocking Scheme\n");
        }
    }
    return iNumBBQEntries;
}

bool BadBlockMgr::GetBBSchemeCallBack(uint32_t id, QueryFn* out) {
    const auto schemes = RegisteredSchemes();
    const auto found = std::ranges::find_if(schemes, [&](QueryFn query) {
        return Ask(query, BB_QUERY_ID) == reinterpret_cast<void*>(uintptr_t{id});
    });
    *out = found != schemes.end() ? *found : nullptr;
    return *out != nullptr;
}

bool BadBlockMgr::BBSchemeGetName(QueryFn query, const char** name) {
    *name = static_cast<const char*>(Ask(query, BB_QUERY_NAME).value_or(nullptr));
    return *name != nullptr;
}

bool BadBlockMgr::BBSchemeContruct(QueryFn query, const BB_SCHEME_PARAMS* params, BadBlockMgr** out) {
    const auto construct = reinterpret_cast<ConstructFn>(Ask(query, BB_QUERY_CONSTRUCT).value_or(nullptr));
    if (construct == nullptr) return false;
    *out = construct(params);
    return true;
}

BadBlockMgr* BadBlockMgr::Construct(const BB_SCHEME_PARAMS* params, const char* setting_name) {
    if (setting_name == nullptr) setting_name = m_spec_func_BB_type;
    const uint32_t id = SFValueGetPrivate(setting_name, 395);

    QueryFn query = nullptr;
    if (!GetBBSchemeCallBack(id, &query))
        Raise(ERR_ALG_CONFIG, 404, "Unsupported %s ID=0x%2X", setting_name, id);
    const char* name = nullptr;
    if (!BBSchemeGetName(query, &name)) Raise(ERR_ALG_CONFIG, 409, "Error querying BadBlocking Scheme");
    Post("Bad blocking scheme = %s", name);

    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(query, params, &scheme))
        Raise(ERR_ALG_CONFIG, 417, "Error constructing BadBlocking Scheme");
    return scheme;
}
