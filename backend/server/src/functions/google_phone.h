#pragma once

#include "http/message.h"
#include "services.h"

namespace gx::functions {

// google-phone: {tenant_id, lead_id} → {phone}. The lead's contact search
// is read as the caller (so only the company's owners and office get an
// answer); its builder's map place is asked for its phone now, with the
// server's maps key, and the phone is answered without being kept anywhere.
// Without a map place or a maps key the answer is {"phone": null}.
void googlePhone(Services &services, const Identity &who, const http::Request &request,
                 http::Response &response);

} // namespace gx::functions
