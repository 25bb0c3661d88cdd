#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gx::permits {

// One permit as a feed published it, in the shape the database records a
// scan in (app.permit_scan_record). Dates are ISO calendar dates.
struct PermitRow
{
    int row = 0; // the row's place in the file, from 1, for the scan's record
    std::string externalId;
    std::string permitNumber;
    std::string address;
    std::string issuedOn;
    std::string appliedOn;
    std::string stage; // build, demolition or application
    std::optional<std::int64_t> valueCents;
    std::optional<int> units;
    std::string zoneCode;
    std::string workDescription;
    std::string builderBusiness; // a business name, "owner/builder" or empty
    std::string propertyUse;
    std::string sourceUrl;
    std::string rawJson; // the published fields as a JSON object, or empty
};

struct SkippedRow
{
    int row = 0;
    std::string reason;
};

// What one file gave: the permits understood, the rows skipped with their
// reasons, or why the whole file could not be read.
struct FeedRead
{
    std::vector<PermitRow> permits;
    std::vector<SkippedRow> skipped;
    int rowsRead = 0;
    std::optional<std::string> error;
};

// How much of a file a reader takes: more rows than this and the whole file
// is refused; a row with a longer text is skipped.
struct ReadLimits
{
    int maxRows = 20000;
    std::size_t maxFieldChars = 4000;
};

// What a reader needs of its feed.
struct FeedInfo
{
    std::string id;
    std::string city;
    bool applications = false;
    std::string pageUrl;  // with {permit_number}, or empty
    std::string fieldMap; // JSON object: our name -> the layer's field, or empty
};

} // namespace gx::permits
