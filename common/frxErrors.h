#pragma once

#include <QString>
#include <stdexcept>

// Base of every exception the report engine throws. The message is kept as
// a QString (UTF-16) and also handed to std::runtime_error in UTF-8 so that
// what() is readable anywhere.
class EfrxError : public std::runtime_error
{
public:
    explicit EfrxError(const QString &message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString &Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};

// A text that does not convert to the value asked for (a number, a page
// list, a format string and its arguments, a character reference).
class EConvertError : public EfrxError
{
public:
    using EfrxError::EfrxError;
};
