#pragma once

#include "mail/settings.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gx {

// What this backend is, as it tells the page before anyone signs in: the
// demo and the tests, a company's own backend on its office PC, or the
// hosted service. A production page refuses only a development backend.
enum class BackendKind
{
    Development,
    Office,
    Production
};

const char *backendKindName(BackendKind kind);

// Settings of the server, all from the environment: nothing secret is built in.
struct Config
{
    std::string host = "127.0.0.1";
    // What this backend is (GX_BACKEND_KIND): "development" (the local
    // backend of ./gx run and the tests, which ./gx starts as such), "office"
    // (a company's own PC) or "production" when not said. Only a development
    // backend honours the stand-in settings, which point outside services at
    // local stand-ins.
    BackendKind backendKind = BackendKind::Production;
    bool developmentBackend() const { return backendKind == BackendKind::Development; }
    unsigned short port = 0;
    std::string databaseUrl;
    std::string storageDir;
    std::string mailboxDir;
    std::string jwtSecret;
    std::string publishableKey;
    std::vector<std::string> allowedOrigins;
    // Event loops, one thread each; 0 = one per core.
    int threads = 0;
    // Database connections, shared out between the loops.
    int poolSize = 8;
    int accessTokenSeconds = 3600;
    int refreshReuseSeconds = 10;
    int statementTimeoutMs = 15000;
    // Log lines go here when set (else to standard error); past
    // logMaxBytes the file is moved aside to logFile.1 and started afresh.
    std::string logFile;
    std::size_t logMaxBytes = 10 * 1024 * 1024;
    // Where an invite e-mail's link opens the office page; the link is this
    // address, then "/#invite=" and the token.
    std::string inviteLinkBase = "http://127.0.0.1:54323";
    // Edge functions that would send e-mail answer as if they had, but send
    // nothing (send-invite answers "sent": false).
    bool functionsTestMode = false;
    // How often the field photo check runs by itself, in seconds.
    int fieldCheckSeconds = 300;
    // How often the morning crew reminder looks for companies whose time has
    // come, in seconds.
    int reminderCheckSeconds = 60;
    // City permit feeds: whether the server scans them on its schedule; each
    // feed's address by feed id (GX_PERMIT_FEED_<ID>), over the city's address
    // the database keeps; the folder of sample exports that the server
    // answers as the cities would and reads instead of the cities (the local
    // backend); how long one feed read may take.
    bool permitScans = true;
    std::map<std::string, std::string> permitFeedUrls;
    std::string permitSamplesDir;
    int permitFeedTimeoutSeconds = 60;
    // Outgoing mail: the SMTP relay (or the mailbox folder), the sender
    // details and the links in lead e-mails, the bounce mailbox.
    mail::MailSettings mail;
    // Connections at a time, in all and from one client address, and the
    // memory that request bodies and answers in flight may hold (megabytes).
    int maxConnections = 512;
    int maxConnectionsPerAddress = 256;
    int bodyMemoryMb = 64;
    int answerMemoryMb = 256;
    // The contact search: whether the job runs, how often it looks for
    // queued searches, BC's registry and the maps place service (the maps
    // key is secret and never logged; without it no map place is looked for
    // and google-phone answers no phone), the pause between two requests to
    // one builder's site, and one search's time limit.
    bool contactSearch = true;
    int contactSearchSeconds = 5;
    std::string registryUrl = "https://orgbook.gov.bc.ca";
    std::string placesUrl = "https://places.googleapis.com";
    std::string mapsApiKey;
    int contactSitePauseMs = 1000;
    int contactSearchLimitSeconds = 45;
    // Development only: the stand-in world's folder (registry, maps and
    // builders' websites answered locally, their made-up names mapped to the
    // stand-in) and the name servers the contact search asks ("ip:port,…").
    std::string contactStandInsDir;
    std::string contactDnsServers;
};

// Reads the GX_* variables; answers the sentence to print when one is missing or bad.
std::optional<std::string> loadConfig(Config &config);

// The permit feed settings and the database address alone, for a scan run
// from the command line.
std::optional<std::string> loadPermitConfig(Config &config);

// GX_BACKEND_KIND into config.backendKind; answers the sentence when it is not one of the three.
std::optional<std::string> readBackendKind(Config &config);
// The contact search settings (and the backend's kind), for the server and
// for a search run from the command line.
std::optional<std::string> loadContactConfig(Config &config);

} // namespace gx
