#include "platform/cli/ListWriter.h"

#include <QJsonDocument>
#include <algorithm>
#include <charconv>

ListWriter::ListWriter(QTextStream &out, bool json, QStringList keys)
    : m_out(out), m_json(json), m_keys(std::move(keys))
{
}

void ListWriter::header(const QStringList &captions)
{
    if (!m_json)
        m_out << captions.join(QLatin1Char('\t')) << '\n';
}

void ListWriter::row(const QVariantList &values)
{
    if (m_json) {
        QJsonObject object;
        for (qsizetype i = 0; i < values.size() && i < m_keys.size(); ++i)
            object.insert(m_keys.at(i), QJsonValue::fromVariant(values.at(i)));
        m_rows.append(object);
        return;
    }
    QStringList fields;
    for (const QVariant &value : values)
        fields << (value.typeId() == QMetaType::QStringList ? value.toStringList().join(QStringLiteral(", "))
                                                            : value.toString());
    m_out << fields.join(QLatin1Char('\t')) << '\n';
}

void ListWriter::field(qint64 number)
{
    if (m_json) {
        if (m_fields < m_keys.size())
            m_object.insert(m_keys.at(m_fields), number);
    } else {
        if (m_fields > 0)
            m_line += QLatin1Char('\t');
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
        m_line += QLatin1StringView(digits, end - digits);
    }
    ++m_fields;
}

void ListWriter::field(QStringView text)
{
    if (m_json) {
        if (m_fields < m_keys.size())
            m_object.insert(m_keys.at(m_fields), text.toString());
    } else {
        if (m_fields > 0)
            m_line += QLatin1Char('\t');
        const auto breaksLine = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; };
        if (std::none_of(text.begin(), text.end(), breaksLine)) {
            m_line += text;
        } else {
            for (const QChar c : text)
                if (c != u'\r')
                    m_line += breaksLine(c) ? QChar(u' ') : c;
        }
    }
    ++m_fields;
}

void ListWriter::endRow()
{
    if (m_json) {
        m_rows.append(m_object);
        m_object = {};
    } else {
        m_line += QLatin1Char('\n');
        m_out << m_line;
        m_line.clear();
    }
    m_fields = 0;
}

void ListWriter::finish()
{
    if (m_json)
        m_out << QString::fromUtf8(QJsonDocument(m_rows).toJson(QJsonDocument::Compact)) << '\n';
    m_out.flush();
}
