#pragma once

#include <QString>
#include <stdexcept>

// An error of the data layer that ends the user's action; the general error box shows its text.
class EDatabaseError : public std::runtime_error
{
public:
    explicit EDatabaseError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The user's message for the exception being handled: the data layer's own text, a standard
// exception's, or "未知错误". Call it only inside a catch block.
QString CaughtErrorText();
