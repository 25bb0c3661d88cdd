#pragma once

#include "contacts/guarded_fetch.h"

#include <string>

namespace gx::contacts {

// What BC's registry (OrgBook BC) says of a builder's name.
struct RegistryAnswer
{
    // "active", "historical" or "unknown" (not listed under that name, or
    // the registry could not say).
    std::string legalStatus = "unknown";
    std::string registeredName;
    std::string registryId;
    // Why the registry said nothing, when it did not answer as it should.
    std::string problem;
    // The problem may pass: the registry did not answer or answered an error.
    bool mayPass = false;
};

// Two names are the same business's when they are equal once in lower case,
// without punctuation and without a closing "Ltd", "Inc", "Corp" or the like.
std::string businessNameKey(std::string_view name);

// Asks the registry's topic search (`base` + "/api/v4/search/topic") for
// `name`, with historical entries, and takes the entry whose registered name
// is the same business name.
RegistryAnswer searchRegistry(const GuardedFetcher &fetcher, const std::string &base,
                              const std::string &name);

} // namespace gx::contacts
