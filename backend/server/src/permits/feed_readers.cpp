#include "permits/feed_readers.h"

#include "common/text.h"
#include "permits/csv_reader.h"
#include "permits/feed_values.h"

#include <cmath>
#include <functional>
#include <map>
#include <variant>

#include <boost/json.hpp>

namespace gx::permits {
namespace {

namespace json = boost::json;

// The raw copy of a row is kept only while it is small.
constexpr std::size_t kMaxRawBytes = 16 * 1024;

// Field names compared without case, spaces or underscores, so that a CSV
// export's labels ("Permit Number") and its names ("permitnumber") match.
std::string keyOf(std::string_view name)
{
    std::string out;
    for (char c : name)
        if (c != ' ' && c != '_')
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

// One row of a file, whatever its form: its fields by name as text, numbers
// as they are, and its published fields as a JSON object.
class Record
{
public:
    virtual ~Record() = default;
    // The field's text (a number as written, a list joined by ", "); nullopt
    // when the row has no such field or it is null.
    virtual std::optional<std::string> text(std::string_view name) const = 0;
    // A field that is a JSON number; nullopt when it is not one.
    virtual std::optional<double> number(std::string_view) const { return std::nullopt; }
    // The longest text of the row, in characters.
    virtual std::size_t longestField() const = 0;
    virtual std::string rawJson() const = 0;
};

std::string textOfJson(const json::value &v)
{
    switch (v.kind()) {
    case json::kind::string:
        return std::string(v.get_string());
    case json::kind::int64:
        return std::to_string(v.get_int64());
    case json::kind::uint64:
        return std::to_string(v.get_uint64());
    case json::kind::double_: {
        double d = v.get_double();
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            return std::to_string(static_cast<long long>(d));
        return json::serialize(v);
    }
    case json::kind::bool_:
        return v.get_bool() ? "true" : "false";
    case json::kind::array: {
        std::string out;
        for (const auto &item : v.get_array()) {
            auto part = textOfJson(item);
            if (part.empty())
                continue;
            out += (out.empty() ? "" : ", ") + part;
        }
        return out;
    }
    case json::kind::object:
    case json::kind::null:
        return "";
    }
    return "";
}

std::size_t longestOf(const json::value &v)
{
    if (v.is_string())
        return charCount(v.get_string());
    std::size_t most = 0;
    if (v.is_array())
        for (const auto &item : v.get_array())
            most = std::max(most, longestOf(item));
    if (v.is_object())
        for (const auto &item : v.get_object())
            most = std::max(most, longestOf(item.value()));
    return most;
}

class JsonRecord final : public Record
{
public:
    explicit JsonRecord(const json::object &object) : m_object(object)
    {
        for (const auto &field : object)
            m_names.emplace(keyOf(field.key()), std::string(field.key()));
    }
    std::optional<std::string> text(std::string_view name) const override
    {
        const auto *v = find(name);
        if (!v || v->is_null())
            return std::nullopt;
        return textOfJson(*v);
    }
    std::optional<double> number(std::string_view name) const override
    {
        const auto *v = find(name);
        if (!v || !v->is_number())
            return std::nullopt;
        return v->to_number<double>();
    }
    std::size_t longestField() const override { return longestOf(m_object); }
    std::string rawJson() const override { return json::serialize(m_object); }

private:
    const json::value *find(std::string_view name) const
    {
        auto at = m_names.find(keyOf(name));
        return at == m_names.end() ? nullptr : m_object.if_contains(at->second);
    }
    const json::object &m_object;
    std::map<std::string, std::string> m_names;
};

class CsvRecord final : public Record
{
public:
    CsvRecord(const std::map<std::string, std::size_t> &columns, const std::vector<std::string> &header,
              const std::vector<std::string> &row)
        : m_columns(columns), m_header(header), m_row(row)
    {
    }
    std::optional<std::string> text(std::string_view name) const override
    {
        auto at = m_columns.find(keyOf(name));
        if (at == m_columns.end() || at->second >= m_row.size())
            return std::nullopt;
        return m_row[at->second];
    }
    std::size_t longestField() const override
    {
        std::size_t most = 0;
        for (const auto &f : m_row)
            most = std::max(most, charCount(f));
        return most;
    }
    std::string rawJson() const override
    {
        json::object o;
        for (std::size_t i = 0; i < m_row.size() && i < m_header.size(); ++i)
            o[m_header[i]] = text::validUtf8(m_row[i]);
        return json::serialize(o);
    }

private:
    const std::map<std::string, std::size_t> &m_columns;
    const std::vector<std::string> &m_header;
    const std::vector<std::string> &m_row;
};

// How one form names a permit's parts; a function of the record answers a
// permit or why the row is skipped.
using RowMapper = std::function<std::variant<PermitRow, std::string>(const Record &)>;

std::string clip(std::string_view s, std::size_t chars)
{
    std::string out;
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool starts = (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
        if (starts && n++ == chars)
            break;
        out.push_back(s[i]);
    }
    return out;
}

std::string quoted(std::string_view value)
{
    return "“" + clip(collapsed(value), 40) + "”";
}

bool containsWord(std::string_view text, std::string_view word)
{
    return text::lowerAscii(text).find(word) != std::string::npos;
}

// Joins the non-empty parts with " · ".
std::string joined(std::initializer_list<std::optional<std::string>> parts)
{
    std::string out;
    for (const auto &p : parts) {
        if (!p)
            continue;
        auto t = collapsed(*p);
        if (t.empty() || out.find(t) != std::string::npos)
            continue;
        out += (out.empty() ? "" : " · ") + t;
    }
    return out;
}

// Sets a value from its text: empty is none, anything but an amount skips.
std::optional<std::string> setValue(PermitRow &permit, const std::optional<std::string> &text)
{
    if (!text || collapsed(*text).empty())
        return std::nullopt;
    auto cents = parseDollars(*text);
    if (!cents)
        return "a value that is not an amount " + quoted(*text);
    permit.valueCents = cents;
    return std::nullopt;
}

std::optional<std::string> setUnits(PermitRow &permit, const std::optional<std::string> &text)
{
    if (!text || collapsed(*text).empty())
        return std::nullopt;
    auto units = parseUnits(*text);
    if (!units)
        return "a number of units that is not a whole number " + quoted(*text);
    permit.units = units;
    return std::nullopt;
}

// The street address without the city, province and postal code that some
// feeds add after a comma.
std::string streetOf(std::string_view published, std::string_view city)
{
    auto address = collapsed(published);
    auto comma = address.find(',');
    if (comma != std::string::npos &&
        text::lowerAscii(address.substr(comma)).find(text::lowerAscii(city)) != std::string::npos)
        address.resize(comma);
    return collapsed(address);
}

FeedRead readRecords(const std::vector<const Record *> &records, const FeedInfo &feed,
                     const ReadLimits &limits, const RowMapper &mapper)
{
    FeedRead out;
    out.rowsRead = static_cast<int>(records.size());
    int row = 0;
    for (const auto *record : records) {
        ++row;
        if (record->longestField() > limits.maxFieldChars) {
            out.skipped.push_back(
                {row, "a field longer than " + std::to_string(limits.maxFieldChars) + " characters"});
            continue;
        }
        auto mapped = mapper(*record);
        if (auto *reason = std::get_if<std::string>(&mapped)) {
            out.skipped.push_back({row, *reason});
            continue;
        }
        auto permit = std::get<PermitRow>(std::move(mapped));
        permit.row = row;
        if (permit.sourceUrl.empty())
            permit.sourceUrl = pageOf(feed.pageUrl, permit.permitNumber);
        auto raw = record->rawJson();
        if (raw.size() <= kMaxRawBytes)
            permit.rawJson = std::move(raw);
        out.permits.push_back(std::move(permit));
    }
    return out;
}

FeedRead refused(std::string why)
{
    FeedRead out;
    out.error = std::move(why);
    return out;
}

std::optional<json::value> parseJson(std::string_view body, std::string &problem)
{
    boost::system::error_code ec;
    json::parse_options options;
    options.max_depth = 64;
    auto value = json::parse(body, ec, {}, options);
    if (ec) {
        problem = "it is not JSON (" + ec.message() + ")";
        return std::nullopt;
    }
    return value;
}

// ---------------------------------------------------------------- Vancouver

std::variant<PermitRow, std::string> mapOds(const Record &r, const FeedInfo &feed)
{
    PermitRow p;
    p.permitNumber = collapsed(r.text("permitnumber").value_or(""));
    if (p.permitNumber.empty())
        return std::string("no permit number");
    p.externalId = p.permitNumber;
    auto issued = r.text("issuedate").value_or("");
    auto issuedOn = parseDate(issued);
    if (!issuedOn)
        return issued.empty() ? std::string("no issue date")
                              : "an issue date that is not a date " + quoted(issued);
    p.issuedOn = *issuedOn;
    if (auto created = parseDate(r.text("permitnumbercreateddate").value_or("")))
        p.appliedOn = *created;
    p.address = streetOf(r.text("address").value_or(""), feed.city);
    if (p.address.empty())
        return std::string("no address");
    auto work = r.text("typeofwork").value_or("");
    p.stage = containsWord(work, "demolition") ? "demolition" : "build";
    if (auto problem = setValue(p, r.text("projectvalue")))
        return *problem;
    p.workDescription = collapsed(r.text("projectdescription").value_or(""));
    p.propertyUse = clip(
        joined({work, r.text("permitcategory"), r.text("propertyuse"), r.text("specificusecategory")}), 300);
    p.builderBusiness = builderOf(r.text("buildingcontractor").value_or(""));
    return p;
}

// ---------------------------------------------------------------- Toronto

std::variant<PermitRow, std::string> mapToronto(const Record &r, const FeedInfo &)
{
    PermitRow p;
    p.permitNumber = collapsed(r.text("PERMIT_NUM").value_or(""));
    if (p.permitNumber.empty())
        return std::string("no permit number");
    auto revision = collapsed(r.text("REVISION_NUM").value_or(""));
    p.externalId = revision.empty() ? p.permitNumber : p.permitNumber + " rev " + revision;
    auto issued = r.text("ISSUED_DATE").value_or("");
    auto applied = r.text("APPLICATION_DATE").value_or("");
    auto issuedOn = parseDate(issued);
    auto appliedOn = parseDate(applied);
    if (!collapsed(issued).empty() && !issuedOn)
        return "an issue date that is not a date " + quoted(issued);
    if (!issuedOn && !appliedOn)
        return std::string("no readable date");
    p.issuedOn = issuedOn.value_or("");
    p.appliedOn = appliedOn.value_or("");
    p.address = collapsed(r.text("STREET_NUM").value_or("") + " " + r.text("STREET_NAME").value_or("") + " " +
                          r.text("STREET_TYPE").value_or("") + " " + r.text("STREET_DIRECTION").value_or(""));
    if (p.address.empty())
        return std::string("no address");
    auto type = r.text("PERMIT_TYPE").value_or("");
    p.stage = containsWord(type, "demolition") ? "demolition" : "build";
    if (auto problem = setValue(p, r.text("EST_CONST_COST")))
        return *problem;
    if (auto problem = setUnits(p, r.text("DWELLING_UNITS_CREATED")))
        return *problem;
    p.workDescription = collapsed(r.text("DESCRIPTION").value_or(""));
    p.propertyUse =
        clip(joined({type, r.text("STRUCTURE_TYPE"), r.text("WORK"), r.text("PROPOSED_USE")}), 300);
    p.builderBusiness = builderOf(r.text("BUILDER_NAME").value_or(""));
    return p;
}

// ---------------------------------------------------------------- ArcGIS

std::optional<std::string> arcgisDate(const Record &r, const std::string &field)
{
    if (field.empty())
        return std::nullopt;
    if (auto millis = r.number(field))
        return dateOfMillis(*millis);
    return parseDate(r.text(field).value_or(""));
}

std::variant<PermitRow, std::string> mapArcgis(const Record &r, const FeedInfo &feed,
                                               const std::map<std::string, std::string> &fields)
{
    auto field = [&](const char *ours) {
        auto at = fields.find(ours);
        return at == fields.end() ? std::string() : at->second;
    };
    auto textOf = [&](const char *ours) -> std::optional<std::string> {
        auto name = field(ours);
        return name.empty() ? std::nullopt : r.text(name);
    };
    PermitRow p;
    p.permitNumber = collapsed(textOf("permit_number").value_or(""));
    if (p.permitNumber.empty())
        return std::string("no permit number");
    auto revision = collapsed(textOf("revision").value_or(""));
    p.externalId = revision.empty() ? p.permitNumber : p.permitNumber + " rev " + revision;
    auto issuedOn = arcgisDate(r, field("issued_on"));
    auto appliedOn = arcgisDate(r, field("applied_on"));
    if (!issuedOn && !appliedOn)
        return std::string("no readable date");
    p.issuedOn = feed.applications && appliedOn ? *appliedOn : issuedOn.value_or("");
    p.appliedOn = appliedOn.value_or("");
    if (!feed.applications && p.issuedOn.empty())
        return std::string("no readable issue date");
    p.address = streetOf(textOf("address").value_or(""), feed.city);
    if (p.address.empty())
        return std::string("no address");
    auto type = textOf("type_of_work").value_or("");
    p.stage = feed.applications ? "application" : containsWord(type, "demolition") ? "demolition" : "build";
    if (auto name = field("value"); !name.empty()) {
        if (auto number = r.number(name)) {
            if (*number < 0 || !std::isfinite(*number) || *number > 1e13)
                return "a value that is not an amount " + quoted(r.text(name).value_or(""));
            p.valueCents = static_cast<std::int64_t>(std::llround(*number * 100));
        } else if (auto problem = setValue(p, r.text(name))) {
            return *problem;
        }
    }
    if (auto problem = setUnits(p, textOf("units")))
        return *problem;
    p.zoneCode = clip(collapsed(textOf("zone").value_or("")), 40);
    p.workDescription = collapsed(textOf("description").value_or(""));
    p.propertyUse = clip(joined({type, textOf("property_use")}), 300);
    p.builderBusiness = builderOf(textOf("builder").value_or(""));
    if (auto page = textOf("page_url");
        page && (text::startsWith(*page, "https://") || text::startsWith(*page, "http://")))
        p.sourceUrl = *page;
    return p;
}

// ---------------------------------------------------------------- CSV

FeedRead readCsvWith(std::string_view body, char separator, const char *mustHave, const FeedInfo &feed,
                     const ReadLimits &limits,
                     const std::function<std::variant<PermitRow, std::string>(const Record &)> &mapper)
{
    auto table = readCsv(body, separator, limits.maxRows);
    if (table.error)
        return refused("The file is not CSV of this feed: " + *table.error + ".");
    std::map<std::string, std::size_t> columns;
    for (std::size_t i = 0; i < table.header.size(); ++i)
        columns.emplace(keyOf(table.header[i]), i);
    if (!columns.count(keyOf(mustHave)))
        return refused(std::string("The file is not of this feed's form: it has no ") + mustHave +
                       " column.");
    std::vector<CsvRecord> records;
    records.reserve(table.rows.size());
    for (const auto &row : table.rows)
        records.emplace_back(columns, table.header, row);
    std::vector<const Record *> pointers;
    for (const auto &r : records)
        pointers.push_back(&r);
    return readRecords(pointers, feed, limits, mapper);
}

} // namespace

FeedRead readOdsJson(std::string_view body, const FeedInfo &feed, const ReadLimits &limits)
{
    std::string problem;
    auto value = parseJson(body, problem);
    if (!value)
        return refused("The file is not a JSON export of this feed: " + problem + ".");
    if (!value->is_array())
        return refused("The file is not a JSON export of this feed: it is not a list of permits.");
    const auto &items = value->get_array();
    if (static_cast<int>(items.size()) > limits.maxRows)
        return refused("The file has more than " + std::to_string(limits.maxRows) + " rows.");
    std::vector<JsonRecord> records;
    records.reserve(items.size());
    for (const auto &item : items) {
        if (!item.is_object())
            return refused("The file is not a JSON export of this feed: a row is not an object.");
        records.emplace_back(item.get_object());
    }
    if (!records.empty()) {
        bool any = false;
        for (const auto &r : records)
            any = any || r.text("permitnumber").has_value();
        if (!any)
            return refused("The file is not of this feed's form: no row has a permitnumber field.");
    }
    std::vector<const Record *> pointers;
    for (const auto &r : records)
        pointers.push_back(&r);
    return readRecords(pointers, feed, limits, [&](const Record &r) { return mapOds(r, feed); });
}

FeedRead readOdsCsv(std::string_view body, const FeedInfo &feed, const ReadLimits &limits)
{
    return readCsvWith(body, ';', "permitnumber", feed, limits,
                       [&](const Record &r) { return mapOds(r, feed); });
}

FeedRead readTorontoCsv(std::string_view body, const FeedInfo &feed, const ReadLimits &limits)
{
    return readCsvWith(body, ',', "PERMIT_NUM", feed, limits,
                       [&](const Record &r) { return mapToronto(r, feed); });
}

FeedRead readArcgisJson(std::string_view body, const FeedInfo &feed, const ReadLimits &limits)
{
    std::map<std::string, std::string> fields;
    {
        boost::system::error_code ec;
        auto map =
            json::parse(feed.fieldMap.empty() ? std::string_view("{}") : std::string_view(feed.fieldMap), ec);
        if (ec || !map.is_object())
            return refused("The feed's field map is not a JSON object.");
        for (const auto &f : map.get_object())
            if (f.value().is_string())
                fields.emplace(std::string(f.key()), std::string(f.value().get_string()));
    }
    if (!fields.count("permit_number") || !fields.count("address"))
        return refused("The feed's field map names no permit number or address field.");
    std::string problem;
    auto value = parseJson(body, problem);
    if (!value)
        return refused("The file is not a feature service answer: " + problem + ".");
    if (!value->is_object())
        return refused("The file is not a feature service answer: it is not an object.");
    const auto &root = value->get_object();
    if (const auto *error = root.if_contains("error")) {
        std::string message = "no message";
        if (error->is_object())
            if (const auto *m = error->get_object().if_contains("message"); m && m->is_string())
                message = clip(std::string(m->get_string()), 200);
        return refused("The layer answered an error: " + message + ".");
    }
    const auto *features = root.if_contains("features");
    if (!features || !features->is_array())
        return refused("The file is not a feature service answer: it has no list of features.");
    const auto &items = features->get_array();
    if (static_cast<int>(items.size()) > limits.maxRows)
        return refused("The file has more than " + std::to_string(limits.maxRows) + " rows.");
    std::vector<JsonRecord> records;
    records.reserve(items.size());
    for (const auto &item : items) {
        const json::value *attributes =
            item.is_object() ? item.get_object().if_contains("attributes") : nullptr;
        if (!attributes || !attributes->is_object())
            return refused("The file is not a feature service answer: a feature has no attributes.");
        records.emplace_back(attributes->get_object());
    }
    std::vector<const Record *> pointers;
    for (const auto &r : records)
        pointers.push_back(&r);
    return readRecords(pointers, feed, limits, [&](const Record &r) { return mapArcgis(r, feed, fields); });
}

FeedReader readerFor(std::string_view format)
{
    if (format == "ods_json")
        return readOdsJson;
    if (format == "ods_csv")
        return readOdsCsv;
    if (format == "toronto_csv")
        return readTorontoCsv;
    if (format == "arcgis_json")
        return readArcgisJson;
    return nullptr;
}

} // namespace gx::permits
