#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gx::permits {

// A declared value in dollars as cities write it ("450000", "450000.5",
// "$1,200,000.00", " 1 200 000 "), in cents rounded half up; nullopt when it
// is not a plain amount ("1.2M", "TBD", "-5"). Empty text is no value, which
// the caller tells apart first.
std::optional<std::int64_t> parseDollars(std::string_view text);

// A whole number of units ("4", "4.0"); nullopt when not one.
std::optional<int> parseUnits(std::string_view text);

// The calendar date of "2026-01-15", "2026-01-15T08:00:00", "2026-01-15
// 08:00:00", "2026/01/15" or "2026-01-15T08:00:00+00:00", as 2026-01-15, when
// it names a real day between 2000 and 2100; nullopt otherwise.
std::optional<std::string> parseDate(std::string_view text);

// The UTC calendar date of a time in milliseconds since 1970, as ArcGIS
// layers give dates; nullopt outside 2000 to 2100.
std::optional<std::string> dateOfMillis(double millis);

// The builder as the inbox shows it: a business name with its spaces
// collapsed, exactly "owner/builder" for the ways cities mark a permit the
// owner builds, or empty when none is published.
std::string builderOf(std::string_view published);

// Trimmed, with every run of white space one space.
std::string collapsed(std::string_view text);

// The permit's page: the template with {permit_number} replaced by the
// number, percent-encoded; empty without a template.
std::string pageOf(const std::string &pageTemplate, const std::string &permitNumber);

// The number of UTF-8 characters (not bytes) of a text.
std::size_t charCount(std::string_view text);

} // namespace gx::permits
