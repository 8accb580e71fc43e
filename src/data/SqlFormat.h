#pragma once

#include <QDateTime>
#include <QString>
#include <initializer_list>
#include <variant>

// One argument of a statement pattern: a whole number for "%d"/"%D", a text for "%s",
// a date-time (or a day number) for "%f".
class SqlArg
{
public:
    SqlArg(int value) : m_value(qint64(value)) {}
    SqlArg(qint64 value) : m_value(value) {}
    SqlArg(const QString &value) : m_value(value) {}
    SqlArg(const char16_t *value) : m_value(QString::fromUtf16(value)) {}
    SqlArg(const QDateTime &value);
    static SqlArg dayNumber(double days);

    QString toText(QChar conversion) const;

private:
    explicit SqlArg(double days) : m_value(days) {}
    std::variant<qint64, QString, double> m_value;
};

// Fills a statement pattern. "%s" doubles single quotes so that no text changes the statement;
// "%f" writes a day number with two decimals and a full stop. A missing argument or a wrong kind
// throws EDatabaseError: such a pattern is a programming error.
QString FormatSQL(const QString &pattern, std::initializer_list<SqlArg> args);
