#pragma once

#include "http/message.h"
#include "services.h"

namespace gx::office {

// office-first-start: {company_name, owner_name, owner_email} → {company,
// email}. Makes an office backend's company and its first owner, once, from
// the page's first-start screen. Only an office backend has it, only while
// its database holds no company, and only for a caller on this PC: the
// owner then signs in by code and invites everyone else.
void firstStart(Services &services, const Identity &who, const http::Request &request,
                http::Response &response);

} // namespace gx::office
