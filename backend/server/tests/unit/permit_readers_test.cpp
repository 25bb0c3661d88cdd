#include "permits/csv_reader.h"
#include "permits/feed_readers.h"
#include "permits/feed_stand_in.h"
#include "permits/feed_values.h"

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace gx::permits {
namespace {

std::string sample(const std::string &name)
{
    std::ifstream in(std::string(GX_PERMIT_SAMPLES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const FeedInfo kVancouver{"vancouver", "Vancouver", false, "https://example.test/permits?q={permit_number}",
                          ""};
const FeedInfo kToronto{"toronto", "Toronto", false, "", ""};
const FeedInfo kSurrey{"surrey", "Surrey", false, "",
                       R"({"permit_number": "FOLDER_NUMBER", "address": "ADDRESS", "issued_on": "ISSUE_DATE",
                           "applied_on": "APPLICATION_DATE", "value": "CONSTRUCTION_VALUE", "units": "NEW_UNITS",
                           "zone": "ZONING", "description": "WORK_DESCRIPTION", "type_of_work": "WORK_TYPE",
                           "property_use": "BUILDING_TYPE", "builder": "CONTRACTOR"})"};
const FeedInfo kSurreyApplications{"surrey-applications", "Surrey", true, "",
                                   R"({"permit_number": "APPLICATION_NUMBER", "address": "ADDRESS",
                                       "applied_on": "SUBMITTED_DATE", "units": "PROPOSED_UNITS",
                                       "description": "DESCRIPTION", "type_of_work": "APPLICATION_TYPE",
                                       "builder": "APPLICANT"})"};

TEST(PermitValuesTest, ReadsAmountsDatesAndBuildersAsCitiesWriteThem)
{
    struct Money
    {
        const char *text;
        std::optional<std::int64_t> cents;
    };
    for (const auto &c : std::initializer_list<Money>{{"450000", 45000000},
                                                      {"$1,200,000.00", 120000000},
                                                      {" 1 200 000 ", 120000000},
                                                      {"450000.005", 45000001},
                                                      {"450000.004", 45000000},
                                                      {"0", 0},
                                                      {"1.2M", std::nullopt},
                                                      {"TBD", std::nullopt},
                                                      {"-5", std::nullopt},
                                                      {"1.2.3", std::nullopt},
                                                      {"99999999999999", std::nullopt}})
        EXPECT_EQ(parseDollars(c.text), c.cents) << c.text;

    struct Day
    {
        const char *text;
        std::optional<std::string> date;
    };
    for (const auto &c : std::initializer_list<Day>{{"2026-01-15", "2026-01-15"},
                                                    {"2026-01-15T08:00:00", "2026-01-15"},
                                                    {"2026/01/15", "2026-01-15"},
                                                    {"2026-01-15T08:00:00+00:00", "2026-01-15"},
                                                    {"2024-02-29", "2024-02-29"},
                                                    {"2026-02-29", std::nullopt},
                                                    {"15/01/2026", std::nullopt},
                                                    {"1999-12-31", std::nullopt},
                                                    {"2026-01-15 and more", std::nullopt},
                                                    {"", std::nullopt}})
        EXPECT_EQ(parseDate(c.text), c.date) << c.text;
    EXPECT_EQ(dateOfMillis(1768464000000.0), "2026-01-15");
    EXPECT_EQ(dateOfMillis(0), std::nullopt);

    EXPECT_EQ(builderOf("  NORTH SHORE  FRAMING LTD "), "NORTH SHORE FRAMING LTD");
    EXPECT_EQ(builderOf("Owner/Builder"), "owner/builder");
    EXPECT_EQ(builderOf("OWNER"), "owner/builder");
    EXPECT_EQ(builderOf("n/a"), "");
    EXPECT_EQ(pageOf("https://x.test/?q=%22{permit_number}%22", "BP 2026/1"),
              "https://x.test/?q=%22BP%202026%2F1%22");
}

TEST(CsvReaderTest, ReadsQuotedFieldsAndRefusesWhatIsNotCsv)
{
    auto table = readCsv("\xEF\xBB\xBF"
                         "a;b;c\r\n1;\"two; with \"\"quotes\"\"\nand a line\";3\n\n4;;6\n",
                         ';', 100);
    ASSERT_FALSE(table.error);
    EXPECT_EQ(table.header, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0][1], "two; with \"quotes\"\nand a line");
    EXPECT_EQ(table.rows[1], (std::vector<std::string>{"4", "", "6"}));

    EXPECT_EQ(readCsv("a,b\n1,\"never closed\n2,3\n", ',', 100).error,
              "a quoted field that starts on line 2 never ends");
    EXPECT_EQ(readCsv("a\n1\n2\n3\n", ',', 2).error, "it has more than 2 rows");
    EXPECT_EQ(readCsv("", ',', 2).error, "it is empty");
}

TEST(PermitReadersTest, ReadsEachSampleExportInItsOwnForm)
{
    auto json = readOdsJson(sample("vancouver.json"), kVancouver, {});
    auto csv = readOdsCsv(sample("vancouver-export.csv"), kVancouver, {});
    ASSERT_FALSE(json.error) << *json.error;
    ASSERT_FALSE(csv.error) << *csv.error;
    EXPECT_GT(json.permits.size(), 200u);
    // The two exports of one dataset give the same permits.
    ASSERT_EQ(json.permits.size(), csv.permits.size());
    for (std::size_t i = 0; i < json.permits.size(); ++i) {
        EXPECT_EQ(json.permits[i].externalId, csv.permits[i].externalId);
        EXPECT_EQ(json.permits[i].valueCents, csv.permits[i].valueCents);
        EXPECT_EQ(json.permits[i].issuedOn, csv.permits[i].issuedOn);
        EXPECT_EQ(json.permits[i].builderBusiness, csv.permits[i].builderBusiness);
    }
    // The export's two faulty rows are skipped, each with its reason.
    ASSERT_EQ(json.skipped.size(), 2u);
    EXPECT_EQ(json.skipped[0].reason, "no permit number");
    EXPECT_EQ(json.skipped[1].reason, "a value that is not an amount “1.2M”");
    EXPECT_EQ(json.rowsRead, static_cast<int>(json.permits.size() + 2));

    std::set<std::string> stages, builders;
    for (const auto &p : json.permits) {
        stages.insert(p.stage);
        builders.insert(p.builderBusiness);
        EXPECT_EQ(p.address.find("Vancouver"), std::string::npos) << p.address;
        EXPECT_TRUE(p.sourceUrl.rfind("https://example.test/permits?q=BP-", 0) == 0) << p.sourceUrl;
    }
    EXPECT_EQ(stages, (std::set<std::string>{"build", "demolition"}));
    EXPECT_TRUE(builders.count("owner/builder"));
    EXPECT_TRUE(builders.count(""));

    auto toronto = readTorontoCsv(sample("toronto.csv"), kToronto, {});
    ASSERT_FALSE(toronto.error) << *toronto.error;
    EXPECT_EQ(toronto.permits.size(), 40u);
    EXPECT_EQ(toronto.permits[0].externalId, toronto.permits[0].permitNumber + " rev 00");

    auto surrey = readArcgisJson(sample("surrey.json"), kSurrey, {});
    ASSERT_FALSE(surrey.error) << *surrey.error;
    EXPECT_EQ(surrey.permits.size(), 150u);
    EXPECT_TRUE(surrey.skipped.empty());
    auto applications = readArcgisJson(sample("surrey-applications.json"), kSurreyApplications, {});
    ASSERT_FALSE(applications.error) << *applications.error;
    for (const auto &p : applications.permits) {
        EXPECT_EQ(p.stage, "application");
        EXPECT_FALSE(p.issuedOn.empty());
    }
}

TEST(PermitReadersTest, SkipsMalformedRowsWithTheirReason)
{
    const std::string header = "permitnumber;issuedate;projectvalue;typeofwork;address;projectdescription;"
                               "buildingcontractor\n";
    struct Case
    {
        const char *why;
        std::string row;
        std::optional<std::string> reason; // nullopt: read
    };
    const Case cases[] = {
        {"a good row", "BP-1;2026-01-10;$1,200,000.00;New Building;1 Main St;New house;Acme Ltd",
         std::nullopt},
        {"no permit number", ";2026-01-10;100;New Building;1 Main St;x;", "no permit number"},
        {"an unreadable date", "BP-2;10 Jan 2026;100;New Building;1 Main St;x;",
         "an issue date that is not a date “10 Jan 2026”"},
        {"no date", "BP-3;;100;New Building;1 Main St;x;", "no issue date"},
        {"a value in millions", "BP-4;2026-01-10;1.2M;New Building;1 Main St;x;",
         "a value that is not an amount “1.2M”"},
        {"no address", "BP-5;2026-01-10;100;New Building;;x;", "no address"},
        {"a text of 100,000 characters",
         "BP-6;2026-01-10;100;New Building;1 Main St;" + std::string(100000, 'x') + ";",
         "a field longer than 4000 characters"},
    };
    for (const auto &c : cases) {
        auto read = readOdsCsv(header + c.row + "\n", kVancouver, {});
        ASSERT_FALSE(read.error) << c.why;
        if (c.reason) {
            ASSERT_EQ(read.skipped.size(), 1u) << c.why;
            EXPECT_EQ(read.skipped[0].reason, *c.reason) << c.why;
        } else {
            ASSERT_EQ(read.permits.size(), 1u) << c.why;
            EXPECT_EQ(read.permits[0].valueCents, 120000000);
        }
    }
}

TEST(PermitReadersTest, RefusesAFileThatIsNotOfItsFeedsForm)
{
    struct Case
    {
        const char *why;
        FeedReader reader;
        std::string body;
        FeedInfo feed;
        std::string error;
    };
    const Case cases[] = {
        {"HTML where JSON was due", readOdsJson, "<html>Service down</html>", kVancouver,
         "The file is not a JSON export of this feed: it is not JSON"},
        {"JSON of another form", readOdsJson, R"({"features": []})", kVancouver,
         "The file is not a JSON export of this feed: it is not a list of permits."},
        {"another dataset's rows", readOdsJson, R"([{"name": "a park"}])", kVancouver,
         "The file is not of this feed's form: no row has a permitnumber field."},
        {"CSV of another dataset", readTorontoCsv, "a,b\n1,2\n", kToronto,
         "The file is not of this feed's form: it has no PERMIT_NUM column."},
        {"a layer's error answer", readArcgisJson, R"({"error": {"code": 400, "message": "Invalid query"}})",
         kSurrey, "The layer answered an error: Invalid query."},
        {"a cut-off answer", readArcgisJson, R"({"features": [{"attributes": {"FOLDER_NUMBER": "1")", kSurrey,
         "The file is not a feature service answer: it is not JSON"},
    };
    for (const auto &c : cases) {
        auto read = c.reader(c.body, c.feed, {});
        ASSERT_TRUE(read.error) << c.why;
        EXPECT_EQ(read.error->substr(0, c.error.size()), c.error) << c.why;
        EXPECT_TRUE(read.permits.empty()) << c.why;
    }
    // Past the row limit the whole file is refused, never read in part.
    ReadLimits few;
    few.maxRows = 10;
    EXPECT_EQ(readOdsJson(sample("vancouver.json"), kVancouver, few).error,
              "The file has more than 10 rows.");
    EXPECT_TRUE(readOdsCsv(sample("vancouver-export.csv"), kVancouver, few).error.has_value());
}

TEST(FeedStandInTest, MovesEveryDateOfASampleByTheSameDays)
{
    EXPECT_EQ(
        shiftDates(R"({"issuedate": "2026-12-15", "n": "BP-2026-00123", "t": "2026-12-01T08:00:00"})", 3),
        R"({"issuedate": "2026-12-18", "n": "BP-2026-00123", "t": "2026-12-04T08:00:00"})");
    EXPECT_EQ(shiftDates(R"({"ISSUE_DATE": 1768464000000, "OBJECTID": 12})", 1),
              R"({"ISSUE_DATE": 1768550400000, "OBJECTID": 12})");
    EXPECT_EQ(shiftDates("2026-02-30;12026-01-01", 1), "2026-02-30;12026-01-01");
}

} // namespace
} // namespace gx::permits
