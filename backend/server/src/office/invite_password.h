#pragma once

#include "http/message.h"
#include "services.h"

namespace gx::office {

// invite-password: {token, email, password} → {email}. On a development
// backend only: the holder of an open invite link gives the invited account
// its first password, so a test page (password sign-in only) can join with
// it. The password is never logged or answered.
void invitePassword(Services &services, const Identity &who, const http::Request &request,
                    http::Response &response);

} // namespace gx::office
