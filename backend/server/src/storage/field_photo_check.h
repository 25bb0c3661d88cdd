#pragma once

#include "config.h"
#include "db/pool.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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
// It runs on a thread of its own every `fieldCheckSeconds` and soon after
// each upload into the bucket, with a connection of the pool's blocking
// share, so requests never wait for it. A round that fails is logged (once
// while it keeps failing the same way) and the next round tries again.
class FieldPhotoCheck
{
public:
    FieldPhotoCheck(const Config &config, db::Pool &pool);
    ~FieldPhotoCheck();
    FieldPhotoCheck(const FieldPhotoCheck &) = delete;
    FieldPhotoCheck &operator=(const FieldPhotoCheck &) = delete;

    void start();
    // Waits for a round in progress to end; before the pool closes.
    void stop();
    // A file arrived in bucket `field`: check soon. Never waits.
    void wake();

private:
    void run();
    // One round; answers why it failed, or nullopt.
    std::optional<std::string> round();

    const Config &m_config;
    db::Pool &m_pool;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_woken = false;
    std::atomic<bool> m_stopping = false;
    std::string m_lastFailure;
};

} // namespace gx::storage
