/*
 * Fills SQL statement patterns with arguments: FormatSQL copies the pattern, turns "%%" into "%",
 * and hands each other conversion, in order, to the next SqlArg. SqlArg::toText accepts a
 * conversion only when it matches the kind the argument holds; a date-time becomes a day number
 * when the argument is built, so "%f" writes it like any double.
 */
#include "data/SqlFormat.h"

#include "data/DayNumber.h"
#include "data/DatabaseError.h"

SqlArg::SqlArg(const QDateTime &value) : m_value(DayNumber::fromDateTime(value)) {}

SqlArg SqlArg::dayNumber(double days)
{
    return SqlArg(days);
}

QString SqlArg::toText(QChar conversion) const
{
    // Lower-casing makes "%D" and "%S" act as "%d" and "%s".
    switch (conversion.toLower().unicode()) {
    case 'd':
        if (const auto *n = std::get_if<qint64>(&m_value))
            return QString::number(*n);
        break;
    case 's':
        if (const auto *s = std::get_if<QString>(&m_value)) {
            QString quoted = *s;
            return quoted.replace(QLatin1Char('\''), QLatin1String("''"));
        }
        break;
    case 'f':
        if (const auto *f = std::get_if<double>(&m_value))
            return QString::number(*f, 'f', 2);
        // A whole number is accepted for "%f" as well: 3 becomes "3.00".
        if (const auto *n = std::get_if<qint64>(&m_value))
            return QString::number(double(*n), 'f', 2);
        break;
    }
    throw EDatabaseError(QStringLiteral("格式参数不匹配：%%1").arg(conversion));
}

QString FormatSQL(const QString &pattern, std::initializer_list<SqlArg> args)
{
    QString out;
    out.reserve(pattern.size() + 16);
    auto next = args.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A "%" as the last character has no conversion letter and is copied as it stands.
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        const QChar conv = pattern.at(++i);
        if (conv == QLatin1Char('%')) {
            out += conv;
            continue;
        }
        if (next == args.end())
            throw EDatabaseError(QStringLiteral("格式参数不足：") + pattern);
        out += next->toText(conv);
        ++next;
    }
    return out;
}
