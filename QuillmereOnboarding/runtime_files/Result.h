#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace quillmere {

// Why an operation failed, for callers that act on the reason or report it.
struct Failure {
    int code = 0; // errno where the system said why, else 0
    QString message;
};

// A value, or the reason there is none.
template<typename T, typename Error = Failure>
class Result
{
public:
    Result(T value)
        : m_value(std::move(value))
    {
    }
    Result(Error error)
        : m_error(std::move(error))
    {
    }

    explicit operator bool() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    const Error &error() const { return *m_error; }

private:
    std::optional<T> m_value;
    std::optional<Error> m_error;
};

} // namespace quillmere
