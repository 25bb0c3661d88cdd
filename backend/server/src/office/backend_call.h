#pragma once

#include "db/connection.h"
#include "http/api_error.h"
#include "http/message.h"
#include "services.h"

#include <string>
#include <variant>

#include <boost/json/object.hpp>

namespace gx::office {

// Runs one statement that answers one JSON object, as the backend's own
// role, in a transaction of its own that is committed when it succeeds.
// Failures come in the functions' shape.
std::variant<boost::json::object, http::ApiError> callAsBackend(Services &services,
                                                                const http::Request &request,
                                                                const std::string &sql,
                                                                const db::Params &params);

// The request's JSON object body, or the sentence to answer with.
std::variant<boost::json::object, http::ApiError> readObject(const http::Request &request,
                                                             const std::string &expected);

// A text field of a JSON object; empty when missing or not text.
std::string textField(const boost::json::object &object, std::string_view key);

// True when the caller is on this very PC.
bool fromThisComputer(const http::Request &request);

} // namespace gx::office
