#include "platform/cli/ListWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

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

void ListWriter::finish()
{
    if (m_json)
        m_out << QString::fromUtf8(QJsonDocument(m_rows).toJson(QJsonDocument::Compact)) << '\n';
    m_out.flush();
}
