/*
 * Runs SQLite statements through Qt SQL in three layers: TADOResult reads a whole result set into
 * memory with case-insensitive column lookup, TADOQuery adds editing and inserting single rows
 * found again by rowid, and TADOData wraps a TADOResult with an SQL text, an error message and
 * typed field readers. Failures become EDatabaseError with a message from EngineMessage, which
 * maps engine result codes to user texts; TADOData catches these and returns a count or false
 * instead. Date-time columns hold day numbers, converted by DayNumber on the way in and out.
 */
#include "data/UntADOData.h"

#include "data/DataLog.h"
#include "data/DatabaseError.h"
#include "data/DayNumber.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

// QtCriticalMsg as the default leaves this category's warnings off unless logging rules enable
// them.
Q_LOGGING_CATEGORY(lcData, "scrivora.data", QtCriticalMsg)

TADOData *ADOData = nullptr;

QString DatabaseReadOnlyMessage()
{
    return QStringLiteral("数据库文件是只读的！");
}

QString EngineMessage(int code, const QString &engineText)
{
    qCWarning(lcData) << "engine result" << code << engineText;
    // Result codes of the engine (sqlite3.h); the low byte is the primary code.
    enum : int {
        Error = 1,
        Perm = 3,
        Busy = 5,
        Locked = 6,
        NoMem = 7,
        ReadOnly = 8,
        IoErr = 10,
        Corrupt = 11,
        Full = 13,
        CantOpen = 14,
        Constraint = 19,
        NotADb = 26
    };
    static const QRegularExpression missing(QStringLiteral("^no such (table|column): (\\S+)"));
    // Extended result codes carry detail in the upper bits: 1290 & 0xff is 10, so it reads as
    // IoErr.
    switch (code & 0xff) {
    case Busy:
    case Locked:
        return QStringLiteral("另一个程序正在写入数据库，请稍后再试");
    case ReadOnly:
        return DatabaseReadOnlyMessage();
    case Full:
        return QStringLiteral("磁盘空间不足");
    case IoErr:
        return QStringLiteral("读写数据库文件时出错");
    case Corrupt:
    case NotADb:
        return QStringLiteral("数据库文件已损坏");
    case CantOpen:
        return QStringLiteral("无法打开数据库文件");
    case Perm:
        return QStringLiteral("没有访问数据库文件的权限");
    case NoMem:
        return QStringLiteral("内存不足");
    case Constraint:
        // The engine's own constraints say "... constraint failed"; anything else is the text
        // of a trigger of the database, written for people.
        if (engineText.contains(QLatin1String("constraint failed"), Qt::CaseInsensitive))
            return QStringLiteral("数据与已有的数据冲突");
        return QStringLiteral("数据库拒绝了修改：") + engineText;
    case Error:
        // For the generic error, a missing table or column is named from the engine text, e.g. "no
        // such table: Tab_Mail" gives the table message followed by Tab_Mail.
        if (const QRegularExpressionMatch m = missing.match(engineText); m.hasMatch())
            return (m.captured(1) == QLatin1String("table") ? QStringLiteral("数据库缺少数据表 ")
                                                            : QStringLiteral("数据库缺少数据列 ")) +
                   m.captured(2);
        return QStringLiteral("数据库操作失败");
    default:
        return QStringLiteral("数据库操作失败");
    }
}

QString DriverMessage(const QSqlError &error)
{
    // The driver's and the database's texts are joined when both exist and differ; error.text()
    // fills in only when both are empty.
    QString text = error.driverText();
    const QString detail = error.databaseText();
    if (!detail.isEmpty() && detail != text)
        text = text.isEmpty() ? detail : text + QStringLiteral(": ") + detail;
    if (text.isEmpty())
        text = error.text();
    bool isCode = false;
    const int code = error.nativeErrorCode().toInt(&isCode);
    // A non-numeric native code is treated as the generic error 1, so the missing-table check
    // still runs on the engine's own text.
    return EngineMessage(isCode ? code : 1, detail.isEmpty() ? text : detail);
}

namespace {
// Runs `sql` on `con`, opening the connection first; throws with the driver's message.
QSqlQuery run(TADOConnection &con, const QString &sql)
{
    QString error;
    if (!con.ensureOpen(&error))
        throw EDatabaseError(error);
    QSqlQuery query(con.database());
    query.setForwardOnly(true);
    if (!query.exec(sql))
        throw EDatabaseError(con.errorText(query.lastError()));
    return query;
}
} // namespace

// Surrounding blanks are ignored; anything else that is not a whole number, such as "1.5" or "",
// gives 0.
int TextToIntOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

double TextToDoubleOrZero(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

// ---- TADOResult

void TADOResult::open(TADOConnection &con, const QString &sql)
{
    // Reopening clears the previous result first, so names, flags and rows never mix two queries.
    close();
    QSqlQuery query = run(con, sql);
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        m_names << name;
        // Whether a column holds day numbers is decided by its name on the connection, once per
        // open, and used later by textOf.
        m_dateTime << con.isDateTimeColumn(name);
        m_index.insert(name.toLower(), i);
    }
    const int columns = record.count();
    // Every row is copied into memory here, so the result stays readable after the query object is
    // gone.
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << query.value(i);
        m_rows << std::move(row);
    }
    // An error met while stepping through rows empties the half-read result before throwing.
    if (query.lastError().isValid()) {
        const QString message = con.errorText(query.lastError());
        close();
        throw EDatabaseError(message);
    }
    m_pos = 0;
    m_open = true;
}

void TADOResult::close()
{
    m_names.clear();
    m_dateTime.clear();
    m_index.clear();
    m_rows.clear();
    m_pos = 0;
    m_open = false;
}

void TADOResult::next()
{
    // Moves at most one past the last row, never further.
    if (m_pos < m_rows.size())
        ++m_pos;
}

int TADOResult::indexOf(const QString &column) const
{
    const auto it = m_index.constFind(column.toLower());
    if (it == m_index.constEnd())
        throw EDatabaseError(QStringLiteral("字段不存在：") + column);
    return it.value();
}

QVariant TADOResult::value(int column) const
{
    if (eof())
        throw EDatabaseError(QStringLiteral("没有当前记录"));
    // The stored row's value() gives an invalid QVariant for a column index past its end rather
    // than failing.
    return m_rows.at(m_pos).value(column);
}

QVariant TADOResult::value(const QString &column) const
{
    return value(indexOf(column));
}

QString TADOResult::textOf(const QVariant &value, int column) const
{
    if (value.isNull())
        return {};
    // A numeric value in a date-time column is shown as date text; a value stored as text is left
    // as it stands.
    if (m_dateTime.value(column)) {
        bool numeric = false;
        const double days = value.toDouble(&numeric);
        if (numeric && value.typeId() != QMetaType::QString)
            return DayNumber::toText(days);
    }
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

QString TADOResult::text(int column) const
{
    return textOf(value(column), column);
}

QString TADOResult::text(const QString &column) const
{
    const int index = indexOf(column);
    return textOf(value(index), index);
}

// ---- TADOQuery

void TADOQuery::fail(const QString &message)
{
    Close();
    throw EDatabaseError(message);
}

QString TADOQuery::tableName() const
{
    // Takes the first word after FROM, brackets optional: "SELECT a FROM [Tab_Mail] WHERE …" gives
    // Tab_Mail; no FROM gives an empty name.
    static const QRegularExpression from(QStringLiteral(R"(\bfrom\s+\[?(\w+)\]?)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return from.match(m_sql).captured(1);
}

void TADOQuery::Open()
{
    if (!m_con)
        fail(QStringLiteral("未指定数据库连接"));
    // The row id lets a posted edit find its row again, whatever columns the query names.
    static const QRegularExpression select(QStringLiteral(R"(^\s*select\s)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString sql = m_sql;
    const auto match = select.match(sql);
    // Only a statement that starts with SELECT is rewritten; the added column is always at index
    // 0, which Edit reads as the row id.
    if (match.hasMatch())
        sql.replace(match.capturedStart(), match.capturedLength(),
                    QStringLiteral("SELECT rowid AS scrivora_rowid, "));
    try {
        m_result.open(*m_con, sql);
    } catch (const EDatabaseError &e) {
        // fail closes the query before throwing again, so a failed open leaves nothing from an
        // earlier result.
        fail(e.message());
    }
    m_mode = Mode::Browse;
    m_assigned.clear();
}

void TADOQuery::Close()
{
    m_result.close();
    m_mode = Mode::Browse;
    m_assigned.clear();
    m_rowId = -1;
}

int TADOQuery::FieldInt(const QString &column) const
{
    return TextToIntOrZero(m_result.text(column));
}

QString TADOQuery::FieldStr(const QString &column) const
{
    return m_result.text(column);
}

void TADOQuery::Edit()
{
    if (!isOpen() || m_result.eof())
        fail(QStringLiteral("没有可修改的记录"));
    // Column 0 is the rowid added in Open; the row id is kept for Post's WHERE clause.
    m_rowId = m_result.value(0).toLongLong();
    m_mode = Mode::Edit;
    m_assigned.clear();
}

void TADOQuery::Append()
{
    if (!isOpen())
        fail(QStringLiteral("数据集未打开"));
    m_mode = Mode::Insert;
    m_assigned.clear();
}

void TADOQuery::SetInt(const QString &column, int value)
{
    // Values are queued in call order and written only by Post; that order fixes both the column
    // list and the bound values.
    m_assigned.append({column, value});
}

void TADOQuery::SetStr(const QString &column, const QString &value)
{
    // A null string is queued as empty text, so the column gets '' rather than NULL.
    m_assigned.append({column, value.isNull() ? QString(QLatin1String("")) : value});
}

void TADOQuery::SetDateTime(const QString &column, const QDateTime &value)
{
    m_assigned.append({column, DayNumber::fromDateTime(value)});
}

void TADOQuery::SetDateTimeText(const QString &column, const QString &text)
{
    double days = 0;
    if (!DayNumber::fromText(text, &days))
        fail(QStringLiteral("“%1”不是有效的日期时间").arg(text));
    m_assigned.append({column, days});
}

void TADOQuery::SetBlob(const QString &column, const QByteArray &value)
{
    m_assigned.append({column, value});
}

void TADOQuery::Post()
{
    if (m_mode == Mode::Browse)
        fail(QStringLiteral("记录不在编辑状态"));
    static const QRegularExpression plainName(QStringLiteral(R"(^\w+$)"));
    QStringList names;
    for (const auto &[name, value] : std::as_const(m_assigned)) {
        Q_UNUSED(value)
        if (!plainName.match(name).hasMatch())
            fail(QStringLiteral("字段名无效：") + name);
        names << name;
    }
    const QString table = tableName();
    if (table.isEmpty())
        fail(QStringLiteral("无法确定要写入的表：") + m_sql);

    QString sql;
    if (m_mode == Mode::Insert) {
        if (names.isEmpty())
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        else
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, names.join(QLatin1Char(',')),
                           QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    } else {
        // An edit with nothing assigned writes nothing and simply returns to browsing.
        if (names.isEmpty()) {
            m_mode = Mode::Browse;
            return;
        }
        QStringList sets;
        for (const QString &name : std::as_const(names))
            sets << name + QStringLiteral("=?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(table, sets.join(QLatin1Char(',')));
    }
    QString error;
    if (!m_con->ensureOpen(&error))
        fail(error);
    QSqlQuery query(m_con->database());
    if (!query.prepare(sql))
        fail(m_con->errorText(query.lastError()));
    // Bound in the same order as the names above; in edit mode the row id follows as the last
    // placeholder.
    for (const auto &[name, value] : std::as_const(m_assigned)) {
        Q_UNUSED(name)
        query.addBindValue(value);
    }
    if (m_mode == Mode::Edit)
        query.addBindValue(m_rowId);
    if (!query.exec())
        fail(m_con->errorText(query.lastError()));
    m_mode = Mode::Browse;
    m_assigned.clear();
}

// ---- TADOData

TADOData::TADOData() = default;
TADOData::~TADOData() = default;

int TADOData::GetData(TADOConnection &AdoCon)
{
    return GetDataA(AdoCon, FAQData);
}

int TADOData::GetDataA(TADOConnection &AdoCon, TADOResult &AQ)
{
    // Clears the previous message so that a zero count with an empty ErrMsg means no rows, not a
    // failure.
    FErrMsg.clear();
    try {
        AQ.open(AdoCon, FSQLText);
    } catch (const EDatabaseError &e) {
        FErrMsg = e.message();
        qCWarning(lcData) << "query failed:" << FSQLText << FErrMsg;
        return 0;
    }
    return AQ.recordCount();
}

bool TADOData::ExecSQL(TADOConnection &AdoCon)
{
    try {
        run(AdoCon, FSQLText);
    } catch (const EDatabaseError &e) {
        FErrMsg = e.message();
        qCWarning(lcData) << "statement failed:" << FSQLText << FErrMsg;
        return false;
    }
    return true;
}

void TADOData::First()
{
    FAQData.first();
}

void TADOData::Next()
{
    FAQData.next();
}

void TADOData::Close()
{
    FAQData.close();
}

void TADOData::DisableControl()
{
    FControlsDisabled = true;
}

void TADOData::EnableControl()
{
    FControlsDisabled = false;
}

int TADOData::ValuesInt(const QString &AFieldName)
{
    return TextToIntOrZero(FAQData.text(AFieldName));
}

QString TADOData::ValuesStr(const QString &AFieldName)
{
    return FAQData.text(AFieldName);
}

double TADOData::ValuesCur(const QString &AFieldName)
{
    // Rounds to four decimals: 2.345678 becomes 2.3457.
    return std::round(TextToDoubleOrZero(FAQData.text(AFieldName)) * 10000.0) / 10000.0;
}

double TADOData::ValuesDou(const QString &AFieldName)
{
    return TextToDoubleOrZero(FAQData.text(AFieldName));
}

QDateTime TADOData::ValuesDat(const QString &AFieldName)
{
    const QVariant value = FAQData.value(AFieldName);
    // A NULL reads as day 0, a text value is parsed and must be a valid date-time, and anything
    // else is taken as a day number.
    if (value.isNull())
        return DayNumber::toDateTime(0);
    if (value.typeId() == QMetaType::QString) {
        const QDateTime parsed = TextToDateTime(value.toString());
        if (parsed.isValid())
            return parsed;
        throw EDatabaseError(QStringLiteral("“%1”不是有效的日期时间").arg(value.toString()));
    }
    return DayNumber::toDateTime(value.toDouble());
}

bool TADOData::ValuesBoo(const QString &AFieldName)
{
    const QVariant value = FAQData.value(AFieldName);
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // "true" in any case, or any nonzero whole number as text, reads as true; other text such
        // as "yes" gives false. Numbers are true when nonzero.
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        return TextToIntOrZero(text) != 0;
    }
    return value.toDouble() != 0;
}

bool TADOData::IsNULL(const QString &AFieldName)
{
    return FAQData.value(AFieldName).isNull();
}

QByteArray TADOData::ValuesBin(const QString &AFieldName)
{
    // NULL gives an empty array, the same as an empty blob.
    if (IsNULL(AFieldName))
        return {};
    return FAQData.value(AFieldName).toByteArray();
}
