#pragma once

#include "http/api_error.h"
#include "http/message.h"
#include "rest/query_parser.h"

namespace gx::rest {

// Answers `error` in the REST shape.
void answerError(http::Response &response, const http::Request &request, const http::ApiError &error);

// A query string the grammar refuses, as a REST failure.
http::ApiError parseFailure(const ParseError &error);

} // namespace gx::rest
