#pragma once

#include "auth/jwt.h"
#include "config.h"
#include "db/catalogue.h"
#include "db/pool.h"
#include "http/message.h"

#include <string>

namespace gx {

namespace mail {
class Outbox;
}
namespace auth {
class SignInLimiter;
}
namespace storage {
class FieldPhotoCheck;
}
namespace contacts {
class ContactServices;
}

// What every handler may use; owned by main and alive for the whole run.
struct Services
{
    const Config &config;
    db::Pool &pool;
    db::CatalogueCache &catalogue;
    mail::Outbox &outbox;
    auth::SignInLimiter &signInLimiter;
    // Wrong sign-in codes, counted by client address only.
    auth::SignInLimiter &codeLimiter;
    // Told of each upload into bucket `field`; null when no check runs.
    storage::FieldPhotoCheck *fieldPhotoCheck = nullptr;
    // The contact search's outside services (the live phone of a map
    // place); null when they are not started.
    contacts::ContactServices *contacts = nullptr;
};

// Who a request runs as: the anonymous role with the publishable key alone,
// or the role of a verified access token.
struct Identity
{
    bool anonymous = true;
    std::string role = "anon";
    std::string claimsJson = R"({"role":"anon"})";
    auth::Claims claims;
};

// The transaction settings of a request made by `who`.
db::Settings settingsOf(const Identity &who, const http::Request &request, db::Access access);

} // namespace gx
