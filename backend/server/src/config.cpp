#include "config.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

extern char **environ;

namespace gx {
namespace {

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

bool readNumber(const std::string &text, int low, int high, int &out)
{
    int v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size() || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Yes or no: "1", "true", "yes", "on" or their opposites; empty is `fallback`.
std::optional<bool> readSwitch(const std::string &text, bool fallback)
{
    if (text.empty())
        return fallback;
    if (text == "1" || text == "true" || text == "yes" || text == "on")
        return true;
    if (text == "0" || text == "false" || text == "no" || text == "off")
        return false;
    return std::nullopt;
}

// An http(s) address without spaces or control characters, so that it can
// stand in an e-mail as it is.
bool plainWebAddress(const std::string &text)
{
    if (text.rfind("http://", 0) != 0 && text.rfind("https://", 0) != 0)
        return false;
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7f || c == '#')
            return false;
    return true;
}

} // namespace

const char *backendKindName(BackendKind kind)
{
    switch (kind) {
    case BackendKind::Development:
        return "development";
    case BackendKind::Office:
        return "office";
    case BackendKind::Production:
        return "production";
    }
    return "development";
}

std::optional<std::string> readBackendKind(Config &config)
{
    const std::string kind = env("GX_BACKEND_KIND");
    if (kind == "development")
        config.backendKind = BackendKind::Development;
    else if (kind == "office")
        config.backendKind = BackendKind::Office;
    else if (kind == "production")
        config.backendKind = BackendKind::Production;
    else if (!kind.empty())
        return "GX_BACKEND_KIND must be development, office or production.";
    return std::nullopt;
}

std::optional<std::string> loadConfig(Config &config)
{
    int port = 0;
    auto portText = env("GX_BACKEND_PORT");
    if (!portText.empty() && !readNumber(portText, 0, 65535, port))
        return "GX_BACKEND_PORT must be a port number from 0 to 65535.";
    config.port = static_cast<unsigned short>(port);
    if (auto host = env("GX_BACKEND_HOST"); !host.empty())
        config.host = host;
    if (auto problem = readBackendKind(config))
        return problem;
    config.databaseUrl = env("GX_DATABASE_URL");
    if (config.databaseUrl.empty())
        return "GX_DATABASE_URL is not set: give the PostgreSQL address the server logs in with.";
    config.jwtSecret = env("GX_JWT_SECRET");
    if (config.jwtSecret.size() < 32)
        return "GX_JWT_SECRET must be set to a secret of at least 32 characters.";
    config.publishableKey = env("GX_PUBLISHABLE_KEY");
    if (config.publishableKey.empty())
        return "GX_PUBLISHABLE_KEY is not set.";
    config.storageDir = env("GX_STORAGE_DIR");
    if (config.storageDir.empty())
        return "GX_STORAGE_DIR is not set: give the folder for stored files.";
    config.mailboxDir = env("GX_MAILBOX_DIR");
    if (config.mailboxDir.empty())
        return "GX_MAILBOX_DIR is not set: give the folder for outgoing e-mail.";
    auto origins = env("GX_ALLOWED_ORIGINS");
    std::size_t start = 0;
    while (start < origins.size()) {
        auto comma = origins.find(',', start);
        if (comma == std::string::npos)
            comma = origins.size();
        auto origin = origins.substr(start, comma - start);
        while (!origin.empty() && origin.front() == ' ')
            origin.erase(origin.begin());
        while (!origin.empty() && (origin.back() == ' ' || origin.back() == '/'))
            origin.pop_back();
        if (!origin.empty())
            config.allowedOrigins.push_back(origin);
        start = comma + 1;
    }
    if (auto t = env("GX_BACKEND_THREADS"); !t.empty() && !readNumber(t, 1, 64, config.threads))
        return "GX_BACKEND_THREADS must be a number from 1 to 64.";
    if (auto t = env("GX_BACKEND_POOL"); !t.empty() && !readNumber(t, 1, 256, config.poolSize))
        return "GX_BACKEND_POOL must be a number from 1 to 256.";
    if (auto t = env("GX_REFRESH_REUSE_SECONDS");
        !t.empty() && !readNumber(t, 0, 3600, config.refreshReuseSeconds))
        return "GX_REFRESH_REUSE_SECONDS must be a number from 0 to 3600.";
    if (auto t = env("GX_ACCESS_TOKEN_SECONDS");
        !t.empty() && !readNumber(t, 30, 86400, config.accessTokenSeconds))
        return "GX_ACCESS_TOKEN_SECONDS must be a number from 30 to 86400.";
    config.logFile = env("GX_LOG_FILE");
    if (auto t = env("GX_LOG_MAX_MB"); !t.empty()) {
        int megabytes = 0;
        if (!readNumber(t, 1, 1024, megabytes))
            return "GX_LOG_MAX_MB must be a number from 1 to 1024.";
        config.logMaxBytes = static_cast<std::size_t>(megabytes) * 1024 * 1024;
    }
    if (auto base = env("GX_INVITE_LINK_BASE"); !base.empty()) {
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        if (!plainWebAddress(base))
            return "GX_INVITE_LINK_BASE must be an http:// or https:// address without spaces or \"#\".";
        config.inviteLinkBase = base;
    }
    auto testMode = readSwitch(env("GX_FUNCTIONS_TEST_MODE"), false);
    if (!testMode)
        return "GX_FUNCTIONS_TEST_MODE must be 1 or 0 (or true or false).";
    config.functionsTestMode = *testMode;
    config.mail.mailboxDir = config.mailboxDir;
    if (auto problem = mail::loadMailSettings(config.mail, env, config.inviteLinkBase))
        return problem;
    if (auto t = env("GX_FIELD_CHECK_SECONDS");
        !t.empty() && !readNumber(t, 1, 86400, config.fieldCheckSeconds))
        return "GX_FIELD_CHECK_SECONDS must be a number of seconds from 1 to 86400.";
    if (auto t = env("GX_REMINDER_CHECK_SECONDS");
        !t.empty() && !readNumber(t, 1, 3600, config.reminderCheckSeconds))
        return "GX_REMINDER_CHECK_SECONDS must be a number of seconds from 1 to 3600.";
    if (auto t = env("GX_MAX_CONNECTIONS"); !t.empty() && !readNumber(t, 8, 100000, config.maxConnections))
        return "GX_MAX_CONNECTIONS must be a number from 8 to 100000.";
    if (auto t = env("GX_MAX_CONNECTIONS_PER_ADDRESS");
        !t.empty() && !readNumber(t, 4, 100000, config.maxConnectionsPerAddress))
        return "GX_MAX_CONNECTIONS_PER_ADDRESS must be a number from 4 to 100000.";
    if (auto t = env("GX_BODY_MEMORY_MB"); !t.empty() && !readNumber(t, 2, 65536, config.bodyMemoryMb))
        return "GX_BODY_MEMORY_MB must be a number of megabytes from 2 to 65536.";
    if (auto t = env("GX_ANSWER_MEMORY_MB"); !t.empty() && !readNumber(t, 16, 65536, config.answerMemoryMb))
        return "GX_ANSWER_MEMORY_MB must be a number of megabytes from 16 to 65536.";
    if (auto problem = loadContactConfig(config))
        return problem;
    return loadPermitConfig(config);
}

std::optional<std::string> loadContactConfig(Config &config)
{
    if (auto problem = readBackendKind(config))
        return problem;
    auto search = readSwitch(env("GX_CONTACT_SEARCH"), true);
    if (!search)
        return "GX_CONTACT_SEARCH must be 1 or 0 (or true or false).";
    config.contactSearch = *search;
    if (auto t = env("GX_CONTACT_SEARCH_SECONDS");
        !t.empty() && !readNumber(t, 1, 3600, config.contactSearchSeconds))
        return "GX_CONTACT_SEARCH_SECONDS must be a number of seconds from 1 to 3600.";
    if (auto t = env("GX_CONTACT_SITE_PAUSE_MS");
        !t.empty() && !readNumber(t, 0, 60000, config.contactSitePauseMs))
        return "GX_CONTACT_SITE_PAUSE_MS must be a number of milliseconds from 0 to 60000.";
    if (auto t = env("GX_CONTACT_SEARCH_LIMIT_SECONDS");
        !t.empty() && !readNumber(t, 5, 600, config.contactSearchLimitSeconds))
        return "GX_CONTACT_SEARCH_LIMIT_SECONDS must be a number of seconds from 5 to 600.";
    if (auto url = env("GX_REGISTRY_URL"); !url.empty()) {
        if (!plainWebAddress(url))
            return "GX_REGISTRY_URL must be an http:// or https:// address without spaces or \"#\".";
        config.registryUrl = url;
    }
    if (auto url = env("GX_MAPS_PLACES_URL"); !url.empty()) {
        if (!plainWebAddress(url))
            return "GX_MAPS_PLACES_URL must be an http:// or https:// address without spaces or \"#\".";
        config.placesUrl = url;
    }
    config.mapsApiKey = env("GX_MAPS_API_KEY");
    for (unsigned char c : config.mapsApiKey)
        if (c <= ' ' || c >= 0x7f)
            return "GX_MAPS_API_KEY must be the maps service's key: letters, digits and signs, no spaces.";
    config.contactStandInsDir = env("GX_CONTACT_STAND_INS");
    config.contactDnsServers = env("GX_CONTACT_DNS_SERVERS");
    // Stand-ins reach the server's own machine on purpose: never outside a
    // development backend.
    if (!config.developmentBackend() &&
        (!config.contactStandInsDir.empty() || !config.contactDnsServers.empty()))
        return "GX_CONTACT_STAND_INS and GX_CONTACT_DNS_SERVERS are honoured only by a development backend "
               "(GX_BACKEND_KIND=development); this one is " +
               std::string(backendKindName(config.backendKind)) + ".";
    return std::nullopt;
}

std::optional<std::string> loadPermitConfig(Config &config)
{
    if (config.databaseUrl.empty())
        config.databaseUrl = env("GX_DATABASE_URL");
    if (config.databaseUrl.empty())
        return "GX_DATABASE_URL is not set: give the PostgreSQL address the server logs in with.";
    auto scans = readSwitch(env("GX_PERMIT_SCANS"), true);
    if (!scans)
        return "GX_PERMIT_SCANS must be 1 or 0 (or true or false).";
    config.permitScans = *scans;
    config.permitSamplesDir = env("GX_PERMIT_SAMPLES_DIR");
    if (auto t = env("GX_PERMIT_FEED_TIMEOUT_SECONDS");
        !t.empty() && !readNumber(t, 1, 600, config.permitFeedTimeoutSeconds))
        return "GX_PERMIT_FEED_TIMEOUT_SECONDS must be a number of seconds from 1 to 600.";
    static const std::string prefix = "GX_PERMIT_FEED_";
    for (char **e = environ; e && *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (entry.rfind(prefix, 0) != 0 || eq == std::string::npos ||
            entry.rfind("GX_PERMIT_FEED_TIMEOUT", 0) == 0)
            continue;
        std::string id;
        for (char c : entry.substr(prefix.size(), eq - prefix.size()))
            id.push_back(c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        auto url = entry.substr(eq + 1);
        if (!plainWebAddress(url))
            return entry.substr(0, eq) + " must be an http:// or https:// address without spaces or \"#\".";
        config.permitFeedUrls[id] = url;
    }
    return std::nullopt;
}

} // namespace gx
