#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "app/Result.h"
#include "files/SavePlace.h"

class QSaveFile;

namespace gx {

inline constexpr qsizetype largestFilePartBytes = 8 * 1024 * 1024;
inline constexpr int mostOpenSaves = 4;

// Files too big to hand over in one command (the export of a whole company
// runs to hundreds of megabytes), saved in parts as the page receives them:
// save_file_start asks for the place and opens the file, save_file_write adds
// a part, save_file_finish keeps it or throws it away. The parts go into a
// file beside the chosen one that takes its place only when the last part is
// in, so an export that breaks off never leaves half a file under the name
// the person chose, nor replaces the file that was there.
class BinaryFileSaves
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit BinaryFileSaves(Clock clock = &std::chrono::steady_clock::now);
    ~BinaryFileSaves();
    BinaryFileSaves(const BinaryFileSaves &) = delete;
    BinaryFileSaves &operator=(const BinaryFileSaves &) = delete;

    // {suggestedName, kind: "zip"} -> {saved: false, path: null} when the
    // dialog was closed, else {handle, path}.
    Result<QJsonValue> start(const QJsonObject &arguments, SavePlaceDialog &dialog);
    // {handle, data: the part as base64} -> {written: bytes so far}.
    Result<QJsonValue> write(const QJsonObject &arguments);
    // {handle, keep: true} -> {saved: true, path}; keep false throws the
    // file away -> {saved: false, path: null}.
    Result<QJsonValue> finish(const QJsonObject &arguments);

    // A save the page stopped sending to for this long is thrown away.
    static constexpr std::chrono::minutes abandonedAfter{10};

private:
    struct Open;
    std::shared_ptr<Open> find(const QJsonObject &arguments);
    void dropAbandoned();

    Clock m_clock;
    std::mutex m_mutex;
    std::map<QString, std::shared_ptr<Open>> m_open;
};

} // namespace gx
