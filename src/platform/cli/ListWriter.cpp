/*
 * Collects output rows in one pending QString and hands it to the stream in large pieces, either
 * as tab-separated escaped lines or as a JSON array of objects. beginField adds the separator and,
 * in JSON, the next precomputed key by field index, opening the row on its first field. endRow
 * closes the row and writes the buffer once it reaches FlushAt. finish closes the array, then
 * writes and flushes what is left, so it must be the last call.
 */
#include "platform/cli/ListWriter.h"

#include <algorithm>
#include <charconv>

namespace {
// A line is written once it holds this much: fewer, larger writes to the stream.
constexpr qsizetype FlushAt = 64 * 1024;

void appendNumber(QString &line, qint64 number)
{
    char digits[24];
    // 24 chars hold any qint64, since the longest value, the minimum, needs 20 including the minus
    // sign.
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    line += QLatin1StringView(digits, end - digits);
}
} // namespace

ListWriter::ListWriter(QTextStream &out, bool json, const QStringList &keys) : m_out(out), m_json(json)
{
    for (const QString &key : keys) {
        QString prefix;
        appendJson(prefix, key);
        m_keys << prefix + QLatin1Char(':');
    }
}

QString ListWriter::escaped(QStringView text)
{
    QString line;
    appendEscaped(line, text);
    return line;
}

void ListWriter::appendEscaped(QString &line, QStringView text)
{
    const auto special = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\\'; };
    // Text with none of the four special characters is appended as it is, without the
    // per-character loop.
    if (std::none_of(text.begin(), text.end(), special)) {
        line += text;
        return;
    }
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\t':
            line += QLatin1StringView("\\t");
            break;
        case u'\n':
            line += QLatin1StringView("\\n");
            break;
        case u'\r':
            line += QLatin1StringView("\\r");
            break;
        case u'\\':
            line += QLatin1StringView("\\\\");
            break;
        default:
            line += c;
        }
    }
}

void ListWriter::appendJson(QString &line, QStringView text)
{
    line += QLatin1Char('"');
    const auto special = [](QChar c) { return c.unicode() < 0x20 || c == u'"' || c == u'\\'; };
    const auto *begin = text.begin();
    while (begin != text.end()) {
        const auto *stop = std::find_if(begin, text.end(), special);
        // Runs between special characters are copied whole, and only the character found at stop
        // is escaped.
        line += QStringView(begin, stop);
        if (stop == text.end())
            break;
        switch (stop->unicode()) {
        case u'"':
            line += QLatin1StringView("\\\"");
            break;
        case u'\\':
            line += QLatin1StringView("\\\\");
            break;
        case u'\n':
            line += QLatin1StringView("\\n");
            break;
        case u'\t':
            line += QLatin1StringView("\\t");
            break;
        case u'\r':
            line += QLatin1StringView("\\r");
            break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char code[] = {'\\', 'u', '0', '0', hex[stop->unicode() >> 4], hex[stop->unicode() & 15]};
            line += QLatin1StringView(code, sizeof code);
        }
        }
        begin = stop + 1;
    }
    line += QLatin1Char('"');
}

void ListWriter::beginRow()
{
    if (m_json)
        m_line += QLatin1StringView(m_rows == 0 ? "[{" : ",{");
}

void ListWriter::beginField()
{
    if (m_fields == 0)
        beginRow();
    if (m_json) {
        if (m_fields > 0)
            m_line += QLatin1Char(',');
        // QList::value returns an empty string past the end, so a field beyond the given keys is
        // written without a key.
        m_line += m_keys.value(m_fields);
    } else if (m_fields > 0) {
        m_line += QLatin1Char('\t');
    }
    ++m_fields;
}

void ListWriter::field(qint64 number)
{
    beginField();
    appendNumber(m_line, number);
}

void ListWriter::field(QStringView text)
{
    beginField();
    if (m_json)
        appendJson(m_line, text);
    else
        appendEscaped(m_line, text);
}

void ListWriter::flag(bool value)
{
    beginField();
    m_line += value ? QLatin1StringView("true") : QLatin1StringView("false");
}

void ListWriter::list(const QStringList &texts)
{
    beginField();
    if (!m_json) {
        appendEscaped(m_line, texts.join(QStringLiteral(", ")));
        return;
    }
    m_line += QLatin1Char('[');
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            m_line += QLatin1Char(',');
        appendJson(m_line, texts.at(i));
    }
    m_line += QLatin1Char(']');
}

void ListWriter::endRow()
{
    // A row with no fields is still opened, so JSON writes "{}" and the text form writes an empty
    // line.
    if (m_fields == 0)
        beginRow();
    m_line += m_json ? QLatin1Char('}') : QLatin1Char('\n');
    m_fields = 0;
    ++m_rows;
    if (m_line.size() >= FlushAt) {
        m_out << m_line;
        m_line.clear();
    }
}

void ListWriter::finish()
{
    if (m_json)
        m_line += QLatin1StringView(m_rows == 0 ? "[]\n" : "]\n");
    m_out << m_line;
    m_line.clear();
    m_out.flush();
}
