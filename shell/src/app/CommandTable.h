#pragma once

#include <functional>
#include <map>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "app/Result.h"

namespace gx {

// A native command: named arguments in, a small JSON answer or one sentence
// out. Commands run on worker threads and may block there.
using Command = std::function<Result<QJsonValue>(const QJsonObject &arguments)>;
using CommandTable = std::map<QString, Command>;

} // namespace gx
