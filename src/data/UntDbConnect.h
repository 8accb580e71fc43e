#pragma once

#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// Reads a database this process may not change: its folder is read-only, or its disk is full.
// Rows committed but still in the journal are read as well, either in place when the journal's
// shared index lies beside it, or from a private copy of the file and its journal in a temporary
// folder, which lives as long as this object.
class TReadOnlyDatabase
{
public:
    // Opens `db` on `path` and reads its table list; false with the engine's reason otherwise.
    [[nodiscard]] bool open(QSqlDatabase &db, const QString &path, QString *error);
    // Call after `db` was closed: the private copy goes.
    void release() { m_copy.reset(); }
    bool isCopy() const { return m_copy != nullptr; }

private:
    [[nodiscard]] bool openPrivateCopy(QSqlDatabase &db, const QString &path, QString *error);

    std::unique_ptr<QTemporaryDir> m_copy;
};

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

    // Opens the connection when it is closed; false with the reason in *error on failure. A
    // database that cannot be written (read-only folder, full disk) is opened for reading.
    [[nodiscard]] bool ensureOpen(QString *error = nullptr);
    void close();
    bool isOpen() const;
    // True when the open connection only reads.
    bool isReadOnly() const { return m_readOnly.has_value(); }
    // The user's words for a failed statement of this connection: a write refused because the
    // disk was full when it opened names the full disk.
    QString errorText(const QSqlError &error) const;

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
    std::optional<TReadOnlyDatabase> m_readOnly;
    bool m_readOnlyForSpace = false;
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
// Removes the scratch files that programs killed while writing left in `folder`.
void removeLeftovers(const QString &folder);
// True when a failure to open `path` for writing comes from its place rather than from the file:
// the folder or the file is read-only, or the disk is full. Such a database is still read.
bool cannotWriteBeside(const QString &path);
} // namespace Database
