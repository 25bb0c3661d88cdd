#pragma once

#include "config.h"
#include "db/pool.h"
#include "jobs/job_runner.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace gx::storage {

// What a form declared about one of its photos.
struct DeclaredPhoto
{
    std::optional<std::string> mime;
    std::optional<long long> sizeBytes;
    std::optional<std::string> sha256; // hex
};

// What the stored file turned out to be.
struct StoredPhoto
{
    std::string contentType; // as uploaded
    long long sizeBytes = 0;
    std::string sha256; // lower-case hex
};

// One plain sentence saying how the stored photo differs from its
// declaration, or nullopt when size, type and fingerprint all match.
std::optional<std::string> photoMismatch(const DeclaredPhoto &declared, const StoredPhoto &stored);

// Checks the photos that crews' forms declared once their files have
// arrived in bucket `field`, and marks each complete or says what differs.
// A background job: a round at start, then every `fieldCheckSeconds` and
// soon after each upload into the bucket, under the job's database lock so
// two servers never check the same photos at once.
class FieldPhotoCheck
{
public:
    FieldPhotoCheck(const Config &config, db::Pool &pool, jobs::Clock &clock);
    ~FieldPhotoCheck();
    FieldPhotoCheck(const FieldPhotoCheck &) = delete;
    FieldPhotoCheck &operator=(const FieldPhotoCheck &) = delete;

    void start();
    // Waits for a round in progress to end; before the pool closes.
    void stop();
    // A file arrived in bucket `field`: check soon. Never waits.
    void wake();

private:
    class Round final : public jobs::Job
    {
    public:
        explicit Round(const Config &config) : m_config(config) {}
        std::string name() const override { return "field photos"; }
        std::string roundName() const override { return "the check"; }
        std::chrono::seconds pause() const override;
        std::optional<std::string> round(db::Connection &conn, jobs::Clock::TimePoint now) override;
        std::atomic<bool> stopping = false;

    private:
        const Config &m_config;
    };

    Round m_round;
    jobs::JobRunner m_runner;
};

} // namespace gx::storage
