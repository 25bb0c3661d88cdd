// The contact search job against a real database (GX_TEST_DATABASE_URL, a
// copy of the seeded template that the contacts suite makes) and the
// stand-in world: a table of stand-in builders and what their search must
// find, keep and record, and the monthly quota across a month boundary on
// a clock of the test's own.
#include "contacts/builder_search.h"
#include "contacts/contact_search_job.h"
#include "contacts/dns_stand_in.h"
#include "contacts/guarded_fetch.h"
#include "contacts/stand_in_world.h"
#include "jobs/job_runner.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace gx::contacts {
namespace {

using namespace std::chrono_literals;

const std::string kCompanyA = "a1000000-0000-4000-8000-000000000000";
const std::string kCompanyB = "b1000000-0000-4000-8000-000000000000";

class ContactSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *url = std::getenv("GX_TEST_DATABASE_URL");
        if (!url)
            GTEST_FAIL() << "GX_TEST_DATABASE_URL is not set: run these tests with ./gx test contacts";
        m_pool = std::make_unique<db::Pool>(url, 3, 60000);
        ASSERT_TRUE(m_pool->connect());
        // Every builder is searched afresh; nothing queued is left from the seed.
        exec("update public.builders set checked_at = null");
        exec("update public.lead_enrichments set state = 'failed' where state = 'queued'");
        m_world = std::make_unique<StandInWorld>(GX_CONTACT_STAND_INS, "test-maps-key");
        ASSERT_EQ(m_world->start(), "");
        m_dns = std::make_unique<DnsStandIn>(m_world->dnsAddresses(), m_world->mailDomains());
        auto servers = m_dns->start();
        ASSERT_FALSE(servers.empty());
        m_resolver = std::make_unique<AresResolver>(servers);
        std::map<std::string, std::string> standIns;
        for (const auto &host : m_world->hosts())
            standIns[host] = m_world->endpoint();
        m_fetcher = std::make_unique<GuardedFetcher>(*m_resolver, standIns, "GantrexContactSearch/test");
        m_pacer = std::make_unique<SitePacer>(20ms);
        SearchSettings settings;
        settings.registryBase = std::string("http://") + StandInWorld::registryHost;
        settings.placesBase = std::string("http://") + StandInWorld::placesHost;
        settings.mapsKey = "test-maps-key";
        settings.page.timeout = 1500ms;
        settings.searchLimit = 10s;
        m_search = std::make_unique<BuilderSearch>(*m_fetcher, *m_resolver, *m_pacer, settings);
    }

    void TearDown() override
    {
        if (m_world)
            m_world->stop();
        if (m_dns)
            m_dns->stop();
    }

    std::string exec(const std::string &sql, const db::Params &params = {})
    {
        auto conn = m_pool->connect();
        conn->exec("set role service_role");
        auto result = conn->exec(sql, params);
        EXPECT_TRUE(result && (PQresultStatus(result.get()) == PGRES_COMMAND_OK ||
                               PQresultStatus(result.get()) == PGRES_TUPLES_OK))
            << sql << ": " << (result ? PQresultErrorMessage(result.get()) : "no result");
        return result && PQntuples(result.get()) > 0 && !PQgetisnull(result.get(), 0, 0)
                   ? PQgetvalue(result.get(), 0, 0)
                   : "";
    }

    // A lead of `company` from a permit of `builder`, its search queued as
    // a saved permit queues it (started by itself).
    std::string queuedLead(const std::string &company, const std::string &builder)
    {
        return exec("with l as (insert into public.leads (tenant_id, name, source, permit_snapshot) "
                    "values ($1, 'Contact search test ' || gen_random_uuid(), 'permit', "
                    "jsonb_build_object('builder_business', $2::text)) returning id, tenant_id) "
                    "insert into public.lead_enrichments (tenant_id, lead_id, state, builder_name) "
                    "select tenant_id, id, 'queued', $2 from l returning lead_id",
                    {company, builder});
    }

    // Rounds until nothing is left to search.
    void searchAll(jobs::JobRunner &runner, ContactSearchJob &job)
    {
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(runner.runOnce(), jobs::RoundOutcome::Done);
            if (job.lastRound().empty())
                return;
        }
        FAIL() << "searches were still queued after 20 rounds";
    }

    std::unique_ptr<db::Pool> m_pool;
    std::unique_ptr<StandInWorld> m_world;
    std::unique_ptr<DnsStandIn> m_dns;
    std::unique_ptr<AresResolver> m_resolver;
    std::unique_ptr<GuardedFetcher> m_fetcher;
    std::unique_ptr<SitePacer> m_pacer;
    std::unique_ptr<BuilderSearch> m_search;
};

TEST_F(ContactSearchTest, FindsWhatEachStandInBuilderPublishesAndKeepsWhereItWasFound)
{
    struct Case
    {
        const char *builder;
        const char *state;
        const char *legal;
        // "channel value confidence page consent" per visible contact, sorted
        const char *contacts;
        // on the lead afterwards: e-mail | phone; and whether consent was recorded
        const char *onLead;
        bool consent;
        const char *reason; // part of the search's kept reasons
    };
    const Case cases[] = {
        {"North Shore Framing Ltd", "found", "active",
         "email info@northshoreframing.example.test high /contact-us consent; "
         "phone +16045550142 high /contact-us",
         "info@northshoreframing.example.test | +16045550142", true, ""},
        {"Westbridge Builders Corp.", "found", "active",
         "email estimating@westbridgebuilders.example.test high /contact-us no-solicit; "
         "phone +17785550110 high /contact-us",
         " | +17785550110", false, ""},
        {"Cloverdale Contracting Ltd.", "not_found", "active", "", " | ", false,
         "No website of the builder is known."},
        {"Coastline Homes Ltd", "found", "historical",
         "email hello@coastlinehomes.example.test high /contact-us no-mail; phone +16045550171 high "
         "/contact-us",
         " | +16045550171", false, ""},
        {"Harbour Roofing & Exteriors", "not_found", "active", "", " | ", false,
         "redirected to 10.20.30.40, a private network address"},
        {"Tri-City Renovations Ltd", "failed", "active", "", " | ", false, "did not answer in time"},
        {"Northshore Build Group", "found", "unknown",
         "email projects@northshorebuild.example.test high /contact-us consent; "
         "phone +16045550133 high /contact-us",
         "projects@northshorebuild.example.test | +16045550133", true, "not in its usual form"},
        {"Lions Gate Residential", "partial", "active",
         "email inquiries@lionsgateres.example.test medium / consent",
         "inquiries@lionsgateres.example.test | ", true, ""},
    };
    exec("update public.crm_settings set enrichment_cap = null where tenant_id = $1", {kCompanyA});
    std::map<std::string, std::string> leads;
    for (const auto &c : cases)
        leads[c.builder] = queuedLead(kCompanyA, c.builder);
    const auto usedBefore =
        exec("select coalesce(sum(used), 0) from public.enrichment_usage where tenant_id = $1", {kCompanyA});

    jobs::SystemClock clock;
    ContactSearchJob job(*m_search, 5s);
    jobs::JobRunner runner(job, *m_pool, clock);
    searchAll(runner, job);

    for (const auto &c : cases) {
        SCOPED_TRACE(c.builder);
        const auto &lead = leads[c.builder];
        EXPECT_EQ(exec("select state from public.lead_enrichments where lead_id = $1", {lead}), c.state);
        EXPECT_EQ(
            exec("select b.legal_status from public.lead_enrichments e join public.builders b on b.id = "
                 "e.builder_id where e.lead_id = $1",
                 {lead}),
            std::string(c.state) == "failed" ? "" : c.legal);
        EXPECT_EQ(
            exec("select coalesce(string_agg(c.channel || ' ' || c.value || ' ' || c.confidence || ' ' || "
                 "regexp_replace(c.evidence_url, '^https?://[^/]+', '') || case when c.consent_basis_ok then "
                 "' consent' when c.no_solicit_text then ' no-solicit' when c.domain_ok is false then ' "
                 "no-mail' "
                 "else '' end, '; ' order by c.channel, c.value), '') "
                 "from public.lead_enrichments e join public.builder_contacts c on c.builder_id = "
                 "e.builder_id "
                 "where e.lead_id = $1",
                 {lead}),
            c.contacts);
        EXPECT_EQ(exec("select coalesce(contact_email, '') || ' | ' || coalesce(contact_phone, '') from "
                       "public.leads "
                       "where id = $1",
                       {lead}),
                  c.onLead);
        EXPECT_EQ(exec("select count(*) from public.contact_consents cc join public.leads l on l.tenant_id = "
                       "cc.tenant_id and lower(l.contact_email) = cc.value_normalized where l.id = $1 and "
                       "cc.basis = "
                       "'published_business_contact' and cc.evidence like 'http%'",
                       {lead}),
                  c.consent ? "1" : "0");
        if (c.reason[0]) {
            EXPECT_NE(exec("select last_error from public.lead_enrichments where lead_id = $1", {lead})
                          .find(c.reason),
                      std::string::npos);
        }
    }
    // The failed search gives its count back; the others count once each.
    const auto usedAfter =
        exec("select coalesce(sum(used), 0) from public.enrichment_usage where tenant_id = $1", {kCompanyA});
    EXPECT_EQ(std::stoi(usedAfter) - std::stoi(usedBefore), static_cast<int>(std::size(cases)) - 1);
    // Robots rules were asked for once per site read, and each site was asked
    // at most the home page, its contact and about pages, and robots.txt.
    EXPECT_LE(m_world->requestsTo("northshoreframing.example.test"), 4);

    // A builder found before is answered from what was found, for any
    // company, without counting.
    const auto usedByB =
        exec("select coalesce(sum(used), 0) from public.enrichment_usage where tenant_id = $1", {kCompanyB});
    auto again = queuedLead(kCompanyB, "NORTH SHORE  FRAMING LTD");
    searchAll(runner, job);
    EXPECT_EQ(exec("select state from public.lead_enrichments where lead_id = $1", {again}), "found");
    EXPECT_EQ(
        exec("select coalesce(sum(used), 0) from public.enrichment_usage where tenant_id = $1", {kCompanyB}),
        usedByB);
    EXPECT_EQ(m_world->requestsTo("northshoreframing.example.test") <= 4, true);
}

TEST_F(ContactSearchTest, KeepsTheMonthlyCapAcrossAMonthBoundary)
{
    exec("insert into public.crm_settings (tenant_id, auto_enrich, enrichment_cap) values ($1, false, 2) "
         "on conflict (tenant_id) do update set enrichment_cap = 2",
         {kCompanyB});
    exec("delete from public.enrichment_usage where tenant_id = $1", {kCompanyB});
    // 23:30 on the last day of the month after next, in Vancouver (the
    // next day already in UTC): far enough ahead that the builders the demo
    // found are searched again rather than answered from what was found.
    const auto lastEvening = exec("select extract(epoch from (date_trunc('month', now() at time zone "
                                  "'America/Vancouver') + interval '3 months' - interval '30 minutes') "
                                  "at time zone 'America/Vancouver')::bigint");
    const auto months =
        exec("select to_char(date_trunc('month', now() at time zone 'America/Vancouver') + "
             "interval '2 months', 'YYYY-MM-DD') || ',' || to_char(date_trunc('month', now() at "
             "time zone 'America/Vancouver') + interval '3 months', 'YYYY-MM-DD')");
    const auto thatMonth = months.substr(0, 10);
    const auto nextMonth = months.substr(11, 10);
    jobs::ManualClock clock(jobs::Clock::TimePoint(std::chrono::seconds(std::stoll(lastEvening))));
    ContactSearchJob job(*m_search, 5s);
    jobs::JobRunner runner(job, *m_pool, clock);

    auto first = queuedLead(kCompanyB, "Golden Ears Construction Ltd.");
    auto second = queuedLead(kCompanyB, "Laneway Living Ltd.");
    auto third = queuedLead(kCompanyB, "Riverbend Developments Inc.");
    searchAll(runner, job);
    EXPECT_EQ(exec("select state from public.lead_enrichments where lead_id = $1", {first}), "found");
    EXPECT_EQ(exec("select state from public.lead_enrichments where lead_id = $1", {second}), "found");
    EXPECT_EQ(exec("select state from public.lead_enrichments where lead_id = $1", {third}), "over_quota");
    EXPECT_EQ(exec("select string_agg(month || ':' || used, ',' order by month) from public.enrichment_usage "
                   "where tenant_id = $1",
                   {kCompanyB}),
              thatMonth + ":2");

    // An hour later it is February where the company is: the cap starts again.
    clock.advance(1h);
    exec("update public.lead_enrichments set state = 'queued', finished_at = null where lead_id = $1",
         {third});
    searchAll(runner, job);
    EXPECT_EQ(exec("select state from public.lead_enrichments where lead_id = $1", {third}), "found");
    EXPECT_EQ(exec("select string_agg(month || ':' || used, ',' order by month) from public.enrichment_usage "
                   "where tenant_id = $1",
                   {kCompanyB}),
              thatMonth + ":2," + nextMonth + ":1");
}

} // namespace
} // namespace gx::contacts
