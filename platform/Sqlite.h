#pragma once
// A thin RAII layer over the SQLite C API: a connection with its parameters,
// prepared statements with :name parameters, immediate transactions and a
// trace hook. A connection belongs to one thread. Every SQLite error raises
// EDatabaseError with SQLite's own message and the statement.
#include "Exceptions.h"
#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <set>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class TSqlStatement;

// The SQLite library's version ("3.40.1").
QString sSqliteVersionF();
class TDataset;

class EDatabaseError : public Exception {
public:
  EDatabaseError(const QString& sSqliteMsg, const QString& sSql, int iCode);
  const QString& SqliteMessage() const { return sSqliteMsg; }
  const QString& Sql() const { return sSql; }
  int Code() const { return iCode; }  // primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT, ...)
  int ExtendedCode() const { return iExtended; }
  void SetExtendedCode(int i) { iExtended = i; }

private:
  QString sSqliteMsg;
  QString sSql;
  int iCode;
  int iExtended = 0;
};

class TSqlConnection {
public:
  TSqlConnection();
  ~TSqlConnection();
  TSqlConnection(const TSqlConnection&) = delete;
  TSqlConnection& operator=(const TSqlConnection&) = delete;

  // While a lock is busy the connection waits up to BusyTimeout, in short
  // steps; this predicate, when set, ends the wait early (a worker asked to stop).
  std::function<bool()> OnBusyCancelled;
  // Database, BusyTimeout (ms), Synchronous, LockingMode, JournalMode,
  // SharedCache, CacheSize: applied when the connection opens.
  QMap<QString, QString> Params;
  QString Database() const { return Params.value(QStringLiteral("Database")); }

  void Open();
  void Close();
  bool Connected() const { return xDb != nullptr; }
  sqlite3* Handle() const { return xDb; }

  void ExecSql(const QString& sSql);
  // Runs a script of SQL statements, split where SQLite's own parser ends
  // each one (comments and string literals may hold ';').
  void ExecScriptP(const QString& sScript);
  // Makes this database a page-for-page copy of the database file sFile.
  void CopyFromP(const QString& sFile);
  // The first column of the first row, or an invalid variant.
  QVariant ScalarF(const QString& sSql);
  QStringList TableNames();  // tables and views of the main schema
  QStringList ColumnNames(const QString& sTable);  // in the table's order; empty when there is no such table

  // Gives back the page cache's memory that no statement uses now (the
  // cache size stays; pages are read again from the file when needed).
  void CacheReleaseP();
  void StartTransaction();  // BEGIN IMMEDIATE: the write lock is taken at once
  void Commit();
  void Rollback();
  bool InTransaction() const;

  std::function<void()> OnBeforeConnect;
  std::function<void()> OnAfterConnect;
  // Trace events ("connect", "disconnect", "transaction", "execute", "error").
  std::function<void(const QString& sEvent, const QString& sMsg)> OnTrace;
  bool fTrace = false;

  [[noreturn]] void RaiseP(int iRc, const QString& sSql) const;
  void TraceP(const QString& sEvent, const QString& sMsg) const;

private:
  friend class TSqlStatement;
  friend class TDataset;
  sqlite3* xDb = nullptr;
  int iBusyTimeoutMs = 0;
  QElapsedTimer xBusySince;
  std::set<TSqlStatement*> xStatements;
  std::set<TDataset*> xDatasets;
};

// A prepared statement. It is prepared on first use and again after its
// connection was closed and reopened; parameters are bound by name.
class TSqlStatement {
public:
  TSqlStatement(TSqlConnection& xConn, const QString& sSql);
  ~TSqlStatement();
  TSqlStatement(const TSqlStatement&) = delete;
  TSqlStatement& operator=(const TSqlStatement&) = delete;

  const QString& Sql() const { return sSql; }
  void SetSql(const QString& s);

  // QVariant: invalid/null, integers, double, text.
  void Bind(const QString& sName, const QVariant& v);
  void BindInt(const QString& sName, qint64 i);
  void BindDouble(const QString& sName, double d);
  void BindText(const QString& sName, const QString& s);
  void ClearBindings();

  bool Step();       // true while a row is available
  void Execute();    // runs to the end and resets
  void Reset();
  int ColumnCount();
  QString ColumnName(int i);
  QString ColumnDeclType(int i);
  QVariant Column(int i);
  // Straight reads of a column of the current row: a number, and a date or
  // date-time stored as ISO text (as TDateTime; 0 for NULL).
  double ColumnDoubleF(int i);
  double ColumnDateF(int i);
  bool ColumnIsNullF(int i);
  int Changes() const;

private:
  friend class TSqlConnection;
  sqlite3_stmt* PreparedF();
  int ParamIndexF(const QString& sName);
  void FinalizeP();
  TSqlConnection& xConn;
  QString sSql;
  QByteArray xSqlUtf8;
  sqlite3_stmt* xStmt = nullptr;
  // parameter numbers by name, as the text gives them (they do not change
  // when the same text is prepared again on a new connection)
  std::vector<std::pair<QString, int>> xParams;
};
