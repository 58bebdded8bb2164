#pragma once
// The class library's general exception: a message and nothing else. Routines raise it
// when the kind of error no longer matters to the caller, only the text the user reads
// (the library's data-error path turns translated engine errors into it).

#include <QString>

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(const QString &message) : m_message(message), m_utf8(message.toStdString()) {}
    QString Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// A text that is not the number (or date) it should be; StrToInt raises it.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
