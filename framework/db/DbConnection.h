#pragma once

#include <QSqlDatabase>
#include <QString>

// One connection string chooses the database:
//   sqlite:/path/to/file.db                       (the embedded default; created when missing)
//   postgresql://user[:password]@host[:port]/dbname[?schema=name]
// A password is better given in PGPASSWORD or ~/.pgpass than in the string.

enum class TDbKind { SQLite, PostgreSQL };

struct TDbAddress
{
    TDbKind kind = TDbKind::SQLite;
    QString path; // SQLite file
    QString host; // PostgreSQL
    int port = 5432;
    QString user;
    QString password;
    QString database;
    QString schema; // PostgreSQL search path; empty for the default

    // Parses a connection string; false (and `error` set) when it is not one of the forms above.
    static bool Parse(const QString &connectionString, TDbAddress *address, QString *error);
    // The connection string without the password, for logs and messages.
    QString Describe() const;
};

// Opens (or returns, when already open in this thread) the connection `connectionName` to the
// database of `connectionString`. Failures raise MensErro with the driver's own text.
// QtSql connections belong to the thread that opened them: use one name per thread.
QSqlDatabase OpenConnection(const QString &connectionString, const QString &connectionName);

// The kind of an open connection.
TDbKind DbKind(const QSqlDatabase &db);
