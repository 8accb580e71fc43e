#pragma once

#include "data/UntDbConnect.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlError;

class QComboBox;

// A query result read whole into memory, with a forward cursor and readers by column name
// (matched without regard to case). NULL reads as 0 and as empty text.
class TADOResult
{
public:
    // Runs `sql` on `con`; throws EDatabaseError with the driver's message on failure.
    void open(TADOConnection &con, const QString &sql);
    void close();
    bool isOpen() const { return m_open; }

    int recordCount() const { return int(m_rows.size()); }
    int columnCount() const { return int(m_names.size()); }
    QString columnName(int column) const { return m_names.value(column); }
    void first() { m_pos = 0; }
    void next();
    // Past the last row or empty. (EOF is a C library macro, hence the spelling.)
    bool eof() const { return m_pos >= m_rows.size(); }

    // Throws EDatabaseError for an unknown column or when no row is current.
    QVariant value(const QString &column) const;
    QVariant value(int column) const;
    QString text(const QString &column) const;
    QString text(int column) const;
    bool isDateTime(int column) const { return m_dateTime.value(column); }

private:
    int indexOf(const QString &column) const;
    QString textOf(const QVariant &value, int column) const;

    QStringList m_names;
    QList<bool> m_dateTime;
    QHash<QString, int> m_index; // lower-cased name -> column
    QList<QVariantList> m_rows;
    qsizetype m_pos = 0;
    bool m_open = false;
};

// The editable query of the edit pattern: open a key query, edit the row it returned or append
// new ones, assign columns by name, post. Values go to the database as bound parameters.
class TADOQuery
{
public:
    void setConnection(TADOConnection *con) { m_con = con; }
    void setSQL(const QString &sql) { m_sql = sql; }
    QString sql() const { return m_sql; }

    // Throws EDatabaseError; the query is closed again on failure.
    void Open();
    void Close();
    bool isOpen() const { return m_result.isOpen(); }
    int RecordCount() const { return m_result.recordCount(); }
    bool Eof() const { return m_result.eof(); }
    void First() { m_result.first(); }
    void Next() { m_result.next(); }
    int FieldInt(const QString &column) const;
    QString FieldStr(const QString &column) const;

    // Edit the current row / start a new empty row.
    void Edit();
    void Append();
    void SetInt(const QString &column, int value);
    void SetStr(const QString &column, const QString &value);
    void SetDateTime(const QString &column, const QDateTime &value);
    // A date-time given as text in the program's format; other text throws, naming the value.
    void SetDateTimeText(const QString &column, const QString &text);
    void SetBlob(const QString &column, const QByteArray &value);
    // Writes the row; throws EDatabaseError (and closes the query) on failure.
    void Post();

private:
    enum class Mode { Browse, Edit, Insert };
    QString tableName() const;
    [[noreturn]] void fail(const QString &message);

    TADOConnection *m_con = nullptr;
    QString m_sql;
    TADOResult m_result;
    Mode m_mode = Mode::Browse;
    QList<QPair<QString, QVariant>> m_assigned;
    qint64 m_rowId = -1;
};

// The program's data access helper: run a query and walk its rows, run a statement, keep the
// last failure's text. Each thread has its own instance and connection.
class TADOData
{
public:
    TADOData();
    virtual ~TADOData();
    TADOData(const TADOData &) = delete;
    TADOData &operator=(const TADOData &) = delete;

    QString ErrMsg() const { return FErrMsg; }
    void setErrMsg(const QString &text) { FErrMsg = text; }
    QString SQLText() const { return FSQLText; }
    void setSQLText(const QString &text) { FSQLText = text; }
    // True past the last row of the current result, or when it is empty.
    bool Eof() const { return FAQData.eof(); }
    void setEof(bool value) { FEOF = value; }

    // Runs SQLText as a query; the number of rows, or 0 on failure (reason in ErrMsg).
    [[nodiscard]] virtual int GetData(TADOConnection &AdoCon);
    [[nodiscard]] virtual int GetDataA(TADOConnection &AdoCon, TADOResult &AQ);
    // Runs SQLText as a statement; false on failure (reason in ErrMsg, which success leaves alone).
    [[nodiscard]] virtual bool ExecSQL(TADOConnection &AdoCon);
    virtual void First();
    virtual void Next();
    virtual void Close();
    virtual void DisableControl();
    virtual void EnableControl();
    virtual int ValuesInt(const QString &AFieldName);
    virtual QString ValuesStr(const QString &AFieldName);
    virtual double ValuesCur(const QString &AFieldName);
    virtual QDateTime ValuesDat(const QString &AFieldName);
    virtual bool ValuesBoo(const QString &AFieldName);
    virtual bool IsNULL(const QString &AFieldName);
    virtual double ValuesDou(const QString &AFieldName);
    virtual QByteArray ValuesBin(const QString &AFieldName);
    // Fills a list box with the first column, or the first two joined by `AChar`.
    void AddComItems(QComboBox *ACom, const QString &AChar);

    // The editable query, driven by callers.
    TADOQuery ADOQry;

    // The current result, for callers that read columns by position.
    const TADOResult &data() const { return FAQData; }

private:
    QString FErrMsg;
    TADOResult FAQData;
    bool FEOF = false;
    bool FControlsDisabled = false;
    QString FSQLText;
};

// The interface thread's helper.
extern TADOData *ADOData;

// Whole-number and number conversions of column text: 0 when the text is not one.
int TextToIntOrZero(const QString &text);
double TextToDoubleOrZero(const QString &text);

// The user's words for a failed statement; the engine's own text goes to the log only.
QString DriverMessage(const QSqlError &error);
// The user's words for the engine's result code `code` (primary or extended) whose own text is
// `engineText`; a refusal the database's own triggers raise is passed on as they word it.
QString EngineMessage(int code, const QString &engineText);
// The message of a write refused because the database file cannot be written.
QString DatabaseReadOnlyMessage();
