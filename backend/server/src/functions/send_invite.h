#pragma once

#include "http/message.h"
#include "services.h"

namespace gx::functions {

// send-invite: {tenant_id, invite_id, token} → {sent}. The database decides
// whether the caller may send that invite with that link and records the
// sending; the e-mail goes out in the same transaction, so an invite counts
// as sent only when its message was written.
void sendInvite(Services &services, const Identity &who, const http::Request &request,
                http::Response &response);

} // namespace gx::functions
