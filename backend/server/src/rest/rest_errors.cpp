#include "rest/rest_errors.h"

namespace gx::rest {

void answerError(http::Response &response, const http::Request &request, const http::ApiError &error)
{
    http::writeError(response, http::Service::Rest, error, request);
}

http::ApiError parseFailure(const ParseError &error)
{
    return http::ApiError(error.status, error.code, error.message,
                          error.details.empty() ? std::nullopt : std::optional<std::string>(error.details));
}

} // namespace gx::rest
