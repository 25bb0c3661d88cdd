#pragma once

#include "permits/permit_row.h"

#include <string>
#include <string_view>

namespace gx::permits {

// One reader per published form of a feed, not per city. Each maps the rows
// of one file to permits, skips a row it cannot use with its reason (no
// permit number, no readable date, a value that is not an amount, a text
// longer than the limit) and refuses a file that is not of its form or has
// more rows than the limit, so that a scan never keeps half a file.

// An Opendatasoft portal's JSON export: a list of objects named by field
// (the City of Vancouver's "Issued building permits").
FeedRead readOdsJson(std::string_view body, const FeedInfo &feed, const ReadLimits &limits);
// The same dataset as the portal's CSV export, separated by semicolons.
FeedRead readOdsCsv(std::string_view body, const FeedInfo &feed, const ReadLimits &limits);
// The City of Toronto's building permits as CSV (a permit and its revision
// are one row each).
FeedRead readTorontoCsv(std::string_view body, const FeedInfo &feed, const ReadLimits &limits);
// The answer of an ArcGIS feature service query (f=json), the form many BC
// cities publish their layers in; the feed's field map names the layer's
// fields.
FeedRead readArcgisJson(std::string_view body, const FeedInfo &feed, const ReadLimits &limits);

// The reader of a feed's `format`, or null for a format this server lacks.
using FeedReader = FeedRead (*)(std::string_view, const FeedInfo &, const ReadLimits &);
FeedReader readerFor(std::string_view format);

} // namespace gx::permits
