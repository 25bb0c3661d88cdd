#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include "app/Result.h"
#include "files/SavePlace.h"

namespace gx {

inline constexpr qsizetype largestTextFileBytes = 20 * 1024 * 1024;

// The answer of both save commands: saved, and the path when saved.
QJsonObject saveAnswer(const std::optional<QString> &path);

// save_text_file: checks, the save dialog, one write.
Result<QJsonValue> saveTextFile(const QJsonObject &arguments, SavePlaceDialog &dialog);

} // namespace gx
