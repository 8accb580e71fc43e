#pragma once

#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

// One connection to the database file. It opens with the first statement; a missing file is
// created with the program's tables, an existing one is opened as it is and never overwritten.
// A connection belongs to the thread that opened it: every thread makes its own.
class TADOConnection
{
public:
    explicit TADOConnection(const QString &filePath);
    ~TADOConnection();
    TADOConnection(const TADOConnection &) = delete;
    TADOConnection &operator=(const TADOConnection &) = delete;

    // Opens the connection when it is closed; false with the reason in *error on failure.
    [[nodiscard]] bool ensureOpen(QString *error = nullptr);
    void close();
    bool isOpen() const;

    QSqlDatabase database() const;
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path);

    // Lower-cased names of the columns that hold date-times (declared DATETIME).
    bool isDateTimeColumn(const QString &name) const;

private:
    void readColumnTypes();

    QString m_filePath;
    QString m_name;
    QSet<QString> m_dateTimeColumns;
};

// The never-shown holder of the interface thread's connection `con`.
class TfrmDbConnect : public QObject
{
    Q_OBJECT
public:
    explicit TfrmDbConnect(QObject *parent = nullptr);
    // Points the connection at the database of the program folder.
    void FormCreate();
    QString databasePath() const;

    TADOConnection con;
};

extern TfrmDbConnect *frmDbConnect;

namespace Database {
// The database file's fixed name in the program folder.
QString fileName();
// Creates the program's tables in an empty database file; false with the reason on failure.
// The tables are created in a scratch file that takes the name only when complete.
[[nodiscard]] bool createDatabase(const QString &path, QString *error);
// Opens `con` and checks that it holds the program's tables; false with the reason, naming the
// database, so that a command does not report a neighbouring failure instead.
[[nodiscard]] bool checkUsable(TADOConnection &con, QString *error);
// Sets `db` up to read `path` in a folder this process may not write.
void configureReadOnly(QSqlDatabase &db, const QString &path);
} // namespace Database
