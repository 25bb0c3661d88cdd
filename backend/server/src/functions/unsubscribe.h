#pragma once

#include "http/message.h"
#include "services.h"

namespace gx::functions {

// unsubscribe: the link in every lead e-mail, called without a sign-in.
// GET ?t={token} says what the link is about ({ok, already, company,
// email}); POST with the JSON body {t} puts the address on the company's
// do-not-contact list at once ({ok, company, email}). A mail program's
// one-click unsubscribe posts "List-Unsubscribe=One-Click" to the same
// address with the token in its query. A token that is not one of ours
// answers 404.
void unsubscribe(Services &services, const Identity &who, const http::Request &request,
                 http::Response &response);

} // namespace gx::functions
