#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gx::http {

struct Request
{
    std::string method;                                       // upper case, as sent
    std::string path;                                         // percent-encoded, without the query
    std::string query;                                        // raw, without "?"
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string body;
    // When the body went to disk instead (see Admission::bodyFolder): the
    // file that holds it. The handler may move it away; what is left is
    // removed once the answer is made.
    std::string bodyFile;
    std::string peer; // the client's address

    // The first value of a header, or empty.
    std::string_view header(std::string_view lowerName) const
    {
        for (const auto &[name, value] : headers)
            if (name == lowerName)
                return value;
        return {};
    }
    bool hasHeader(std::string_view lowerName) const
    {
        for (const auto &entry : headers)
            if (entry.first == lowerName)
                return true;
        return false;
    }
    // Every value of a header (Prefer may come several times).
    std::vector<std::string_view> headerValues(std::string_view lowerName) const
    {
        std::vector<std::string_view> values;
        for (const auto &[name, value] : headers)
            if (name == lowerName)
                values.push_back(value);
        return values;
    }
};

// A body made while it is sent, for answers too large to hold: the server
// asks for the next piece after the last one went out, inside the request
// (so a piece may come from the database), until a piece is empty.
class BodyStream
{
public:
    virtual ~BodyStream() = default;
    virtual std::string next() = 0;
};

struct Response
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // When this answer is a refusal on purpose rather than a fault: the
    // SQLSTATE a database function raised, or the status for a request the
    // server does not take. Empty otherwise.
    std::string refusal;
    // For a fault of the server: what the log says about it beyond the
    // request line. Never sent.
    std::string fault;
    // Sent no sooner than this, so that how long an answer took tells the
    // client nothing (whether an address has an account, say).
    std::chrono::steady_clock::time_point notBefore{};
    // When set, the body is this file's bytes, sent from disk as it is read.
    std::string bodyFile;

    // When set, the body comes from here, sent in chunks as it is made.
    std::shared_ptr<BodyStream> stream;

    void set(std::string name, std::string value)
    {
        for (auto &entry : headers)
            if (entry.first == name) {
                entry.second = std::move(value);
                return;
            }
        headers.emplace_back(std::move(name), std::move(value));
    }
    void json(int newStatus, std::string text)
    {
        status = newStatus;
        body = std::move(text);
        set("Content-Type", "application/json; charset=utf-8");
    }
};

} // namespace gx::http
