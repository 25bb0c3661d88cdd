#pragma once

#include <optional>
#include <utility>

#include <QString>

namespace gx {

// A value or one plain sentence for the user. Commands never throw across the
// event loop; they answer one of these.
template <typename T> class Result
{
public:
    static Result success(T value) { return Result(std::move(value), QString()); }
    static Result failure(QString sentence) { return Result(std::nullopt, std::move(sentence)); }

    bool ok() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    const QString &error() const { return m_error; }

private:
    Result(std::optional<T> value, QString error) : m_value(std::move(value)), m_error(std::move(error)) {}

    std::optional<T> m_value;
    QString m_error;
};

struct Done
{
};

} // namespace gx
