#pragma once

#include <QString>

#include <exception>
#include <string>

namespace velmar {

// The engine's error: a message for the operator (in the program's language), raised
// where a step fails and shown by whoever runs the step.
class TError : public std::exception {
public:
    explicit TError(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString& Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// The text of any error, as the operator reads it.
inline QString ErrorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

}  // namespace velmar
