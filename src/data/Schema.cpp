/*
 * Holds the SQL that builds the program's database: the required table names, the full list of
 * CREATE statements for a new database, and two statements kept apart for tables that older
 * databases may lack. The DDL is fixed text with no parameters.
 */
#include "data/Schema.h"

namespace Schema {

// The tables every database of the program holds; later additions are not required of a restored one.
QStringList tableNames()
{
    // Only these six tables are required; Tab_DirColumns and the sheet-column tables are left out,
    // so a restored database without them is still accepted.
    return {QStringLiteral("Tab_Mail"), QStringLiteral("Tab_Fonts"),  QStringLiteral("Tab_Dir"),
            QStringLiteral("Tab_Task"), QStringLiteral("Tab_Client"), QStringLiteral("Tab_TaskClient")};
}

QString dirColumnsStatement()
{
    // It has no IF NOT EXISTS, so it fails on a database that already holds the table.
    return QStringLiteral("CREATE TABLE Tab_DirColumns (DirID INTEGER PRIMARY KEY, ColumnMap TEXT)");
}

QStringList sheetColumnsStatements()
{
    // Every statement carries IF NOT EXISTS, so the list can be run each time a task needs the
    // tables and leaves existing ones as they are.
    return {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS Tab_TaskColumns (TaskID INTEGER PRIMARY KEY, Header TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS Tab_ClientColumns (ClientID INTEGER PRIMARY KEY, "
                       "TaskID INTEGER, Texts TEXT)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS IX_ClientColumns_TaskID ON Tab_ClientColumns (TaskID)")};
}

// Tables come before the indexes built on them; every table is created plainly, so the list suits
// only an empty database.
QStringList createStatements()
{
    // DATETIME columns hold day numbers; the declared type tells the readers to show them as dates.
    return {
        QStringLiteral("CREATE TABLE Tab_Mail (XH INTEGER PRIMARY KEY, Title TEXT, c_Default INTEGER, "
                       "Status INTEGER, ContentStr TEXT, ContentStream BLOB)"),
        QStringLiteral("CREATE TABLE Tab_Fonts (XH INTEGER PRIMARY KEY, name TEXT, comment TEXT, "
                       "fontname TEXT, property INTEGER, c_default INTEGER, status INTEGER)"),
        QStringLiteral("CREATE TABLE Tab_Dir (ID INTEGER PRIMARY KEY, DirName TEXT, Remark TEXT)"),
        QStringLiteral("CREATE TABLE Tab_Task (XH INTEGER PRIMARY KEY, TaskName TEXT, CreateTime DATETIME, "
                       "CreateDay DATETIME, Total INTEGER, Finish INTEGER, Status INTEGER, Mail TEXT, "
                       "MailID INTEGER, DirName TEXT, DirID INTEGER)"),
        QStringLiteral("CREATE TABLE Tab_Client (ID INTEGER PRIMARY KEY AUTOINCREMENT, dealCode TEXT, "
                       "receiverName TEXT, receiverAddress TEXT, receiverPostcode TEXT, receiverMobile TEXT, "
                       "buyerUin TEXT, buyerName TEXT, createTime DATETIME, payTime DATETIME, "
                       "tenpayCode TEXT, dealState TEXT, printed INTEGER, TaskID INTEGER, DirID INTEGER, "
                       "DirName TEXT)"),
        QStringLiteral("CREATE TABLE Tab_TaskClient (TaskXH INTEGER, DealCode TEXT, Printed INTEGER)"),
        dirColumnsStatement(),
        QStringLiteral("CREATE INDEX IX_Task_CreateTime ON Tab_Task (CreateTime)"),
        QStringLiteral("CREATE INDEX IX_Task_CreateDay ON Tab_Task (CreateDay)"),
        QStringLiteral("CREATE INDEX IX_Task_TaskName ON Tab_Task (TaskName)"),
        QStringLiteral("CREATE INDEX IX_Client_TaskID ON Tab_Client (TaskID)"),
        QStringLiteral("CREATE INDEX IX_Client_dealCode ON Tab_Client (dealCode)"),
        QStringLiteral("CREATE INDEX IX_TaskClient ON Tab_TaskClient (TaskXH, DealCode)"),
        QStringLiteral("CREATE INDEX IX_Mail_Status ON Tab_Mail (Status)"),
        QStringLiteral("CREATE INDEX IX_Fonts_property ON Tab_Fonts (property)"),
    };
}

} // namespace Schema
