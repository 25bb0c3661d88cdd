#include "files/BinaryFileSaves.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QSaveFile>

#include "files/SafeFileName.h"
#include "files/TextFileSaver.h"

namespace gx {

namespace {

const QString notSaved = QStringLiteral("The file could not be saved.");

QString newHandle()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString handle;
    for (quint32 word : words)
        handle += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return handle;
}

} // namespace

struct BinaryFileSaves::Open
{
    std::mutex mutex;
    QString path;
    std::unique_ptr<QSaveFile> file;
    qint64 written = 0;
    std::chrono::steady_clock::time_point touched;
};

BinaryFileSaves::BinaryFileSaves(Clock clock) : m_clock(std::move(clock)) {}

BinaryFileSaves::~BinaryFileSaves() = default;

void BinaryFileSaves::dropAbandoned()
{
    const auto now = m_clock();
    for (auto it = m_open.begin(); it != m_open.end();) {
        std::unique_lock lock(it->second->mutex, std::try_to_lock);
        if (lock.owns_lock() && now - it->second->touched > abandonedAfter) {
            // Never committed, so its file beside the chosen one goes with it.
            it->second->file.reset();
            lock.unlock();
            it = m_open.erase(it);
        } else {
            ++it;
        }
    }
}

Result<QJsonValue> BinaryFileSaves::start(const QJsonObject &arguments, SavePlaceDialog &dialog)
{
    if (arguments.value(QLatin1String("kind")) != QJsonValue(QStringLiteral("zip")))
        return Result<QJsonValue>::failure(
            QStringLiteral("This kind of file cannot be saved from the office app."));
    {
        const std::lock_guard lock(m_mutex);
        dropAbandoned();
        if (m_open.size() >= static_cast<std::size_t>(mostOpenSaves))
            return Result<QJsonValue>::failure(QStringLiteral(
                "Other files are still being saved. Wait for them to finish, then try again."));
    }
    const FileKind kind = FileKind::zip();
    const QString fileName = safeFileName(arguments.value(QLatin1String("suggestedName")).toString(), kind);
    const Result<std::optional<QString>> place = askForSavePlace(dialog, kind, fileName);
    if (!place.ok())
        return Result<QJsonValue>::failure(place.error());
    if (!place.value())
        return Result<QJsonValue>::success(saveAnswer(std::nullopt));

    auto open = std::make_shared<Open>();
    open->path = *place.value();
    open->file = std::make_unique<QSaveFile>(open->path);
    // Never written straight into the chosen file, even where a folder
    // allows no file beside it: then saving fails instead.
    open->file->setDirectWriteFallback(false);
    if (!open->file->open(QIODevice::WriteOnly))
        return Result<QJsonValue>::failure(QStringLiteral("Could not save the file: ") +
                                           open->file->errorString());
    open->touched = m_clock();
    const QString handle = newHandle();
    const std::lock_guard lock(m_mutex);
    m_open[handle] = open;
    return Result<QJsonValue>::success(
        QJsonObject{{QStringLiteral("handle"), handle}, {QStringLiteral("path"), open->path}});
}

std::shared_ptr<BinaryFileSaves::Open> BinaryFileSaves::find(const QJsonObject &arguments)
{
    const QJsonValue handle = arguments.value(QLatin1String("handle"));
    if (!handle.isString())
        return nullptr;
    const std::lock_guard lock(m_mutex);
    const auto it = m_open.find(handle.toString());
    return it == m_open.end() ? nullptr : it->second;
}

Result<QJsonValue> BinaryFileSaves::write(const QJsonObject &arguments)
{
    const std::shared_ptr<Open> open = find(arguments);
    if (!open)
        return Result<QJsonValue>::failure(
            QStringLiteral("This file is no longer being saved. Export it again."));
    const QJsonValue data = arguments.value(QLatin1String("data"));
    if (!data.isString())
        return Result<QJsonValue>::failure(notSaved);
    const QByteArray encoded = data.toString().toLatin1();
    if (encoded.size() > largestFilePartBytes / 3 * 4 + 4)
        return Result<QJsonValue>::failure(notSaved);
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() > largestFilePartBytes)
        return Result<QJsonValue>::failure(notSaved);
    const std::lock_guard lock(open->mutex);
    if (!open->file)
        return Result<QJsonValue>::failure(
            QStringLiteral("This file is no longer being saved. Export it again."));
    const QByteArray &bytes = decoded.decoded;
    if (open->file->write(bytes) != bytes.size())
        return Result<QJsonValue>::failure(QStringLiteral("Could not save the file: ") +
                                           open->file->errorString());
    open->written += bytes.size();
    open->touched = m_clock();
    return Result<QJsonValue>::success(QJsonObject{{QStringLiteral("written"), open->written}});
}

Result<QJsonValue> BinaryFileSaves::finish(const QJsonObject &arguments)
{
    const std::shared_ptr<Open> open = find(arguments);
    if (!open)
        return Result<QJsonValue>::failure(
            QStringLiteral("This file is no longer being saved. Export it again."));
    {
        const std::lock_guard lock(m_mutex);
        m_open.erase(arguments.value(QLatin1String("handle")).toString());
    }
    const std::lock_guard lock(open->mutex);
    if (!open->file)
        return Result<QJsonValue>::failure(
            QStringLiteral("This file is no longer being saved. Export it again."));
    const bool keep = arguments.value(QLatin1String("keep")).toBool(false);
    if (!keep) {
        open->file->cancelWriting();
        open->file.reset();
        return Result<QJsonValue>::success(saveAnswer(std::nullopt));
    }
    const bool committed = open->file->commit();
    const QString why = open->file->errorString();
    open->file.reset();
    if (!committed)
        return Result<QJsonValue>::failure(QStringLiteral("Could not save the file: ") + why);
    return Result<QJsonValue>::success(saveAnswer(open->path));
}

} // namespace gx
