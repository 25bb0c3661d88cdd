#pragma once

#include "contacts/guarded_fetch.h"

#include <optional>
#include <string>

namespace gx::contacts {

// The maps service's place for a builder: its id (which may be kept) and
// its website. Its phone is never kept: it is asked for live by placePhone.
struct Place
{
    std::string placeId;
    std::string website;
    std::string problem;
    bool mayPass = false;
};

// Whether `id` has the shape of a place id, so it can stand in an address.
bool plainPlaceId(std::string_view id);

// Text search (`base` + "/v1/places:searchText") for the builder's name in
// British Columbia, with the key in a header (never in the address, so it
// is in no log); the first place of the same business name.
Place findPlace(const GuardedFetcher &fetcher, const std::string &base, const std::string &key,
                const std::string &name);

// The place's phone as the maps service has it now (`base` +
// "/v1/places/{id}"), or why there is none.
std::variant<std::optional<std::string>, std::string>
placePhone(const GuardedFetcher &fetcher, const std::string &base, const std::string &key,
           const std::string &placeId, std::chrono::milliseconds limit);

} // namespace gx::contacts
