#include "Sqlite.h"
#include "DateTime.h"
#include <QFile>
#include <QThread>
#include <memory>
#include "Dataset.h"
#include <sqlite3.h>

QString sSqliteVersionF() { return QString::fromLatin1(sqlite3_libversion()); }

// The message carries at most the first 300 characters of the statement, in brackets after
// SQLite's text; with no statement it is SQLite's text alone.
EDatabaseError::EDatabaseError(const QString& sSqliteMsg_, const QString& sSql_, int iCode_)
    : Exception(sSql_.isEmpty() ? sSqliteMsg_ : sSqliteMsg_ + QStringLiteral(" [") + sSql_.left(300) + u']'),
      sSqliteMsg(sSqliteMsg_),
      sSql(sSql_),
      iCode(iCode_) {}

TSqlConnection::TSqlConnection() = default;

// Close can throw through the datasets it closes, and an exception leaving a destructor would end
// the program, so it is dropped here.
TSqlConnection::~TSqlConnection() {
  try {
    Close();
  } catch (...) {
  }
}

void TSqlConnection::RaiseP(int iRc, const QString& sSql) const {
  QString sMsg = xDb ? QString::fromUtf8(sqlite3_errmsg(xDb)) : QString::fromUtf8(sqlite3_errstr(iRc));
  // When the connection's message is empty, or its last recorded code is not iRc, that message
  // belongs to another call, so the generic text for iRc is used instead.
  if (sMsg.isEmpty() || iRc != (xDb ? sqlite3_errcode(xDb) : iRc)) sMsg = QString::fromUtf8(sqlite3_errstr(iRc));
  // Code keeps only the low byte, the primary code: an extended SQLITE_CONSTRAINT_UNIQUE (2067)
  // becomes 19, SQLITE_CONSTRAINT.
  EDatabaseError e(sMsg, sSql, iRc & 0xFF);
  e.SetExtendedCode(xDb ? sqlite3_extended_errcode(xDb) : iRc);
  TraceP(QStringLiteral("error"), e.Message());
  throw e;
}

// Events reach OnTrace only when fTrace is set and a hook is installed.
void TSqlConnection::TraceP(const QString& sEvent, const QString& sMsg) const {
  if (fTrace && OnTrace) OnTrace(sEvent, sMsg);
}

// Does nothing on an open connection, so every method can call it first. The handle is opened
// without SQLite's own mutex, so a connection must stay on one thread.
void TSqlConnection::Open() {
  if (xDb) return;
  if (OnBeforeConnect) OnBeforeConnect();
  const QByteArray xPath = Database().toUtf8();
  sqlite3* xNew = nullptr;
  int iRc = sqlite3_open_v2(xPath.constData(), &xNew, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr);
  if (iRc != SQLITE_OK) {
    QString sMsg = xNew ? QString::fromUtf8(sqlite3_errmsg(xNew)) : QString::fromUtf8(sqlite3_errstr(iRc));
    // A failed open can still leave a handle behind; its message is read first, then it is
    // released.
    sqlite3_close_v2(xNew);
    throw EDatabaseError(sMsg + QStringLiteral(": ") + Database(), QString(), iRc & 0xFF);
  }
  xDb = xNew;
  // With extended codes on, RaiseP can store the detailed code as ExtendedCode.
  sqlite3_extended_result_codes(xDb, 1);
  // The statement trace is installed only when fTrace is set at open time; setting fTrace later
  // affects only the other events.
  if (fTrace)
    sqlite3_trace_v2(
        xDb, SQLITE_TRACE_STMT,
        [](unsigned, void* pCtx, void*, void* pX) -> int {
          auto self = static_cast<TSqlConnection*>(pCtx);
          self->TraceP(QStringLiteral("execute"), QString::fromUtf8(static_cast<const char*>(pX)));
          return 0;
        },
        this);
  // From here on the handle is stored, so any throw closes it again before rethrowing, and a
  // failed Open leaves the connection closed.
  try {
    // A missing or non-numeric BusyTimeout gives 0.
    iBusyTimeoutMs = Params.value(QStringLiteral("BusyTimeout"), QStringLiteral("0")).toInt();
    // With a cancel predicate, the handler's first call of a wait (iCount 0) starts the clock, and
    // returning 0 gives up with SQLITE_BUSY. With BusyTimeout 10000 that is about a thousand 10 ms
    // sleeps unless the predicate returns true first; with 0 it gives up on the first call.
    if (OnBusyCancelled)
      sqlite3_busy_handler(
          xDb,
          [](void* pCtx, int iCount) -> int {
            auto self = static_cast<TSqlConnection*>(pCtx);
            if (iCount == 0) self->xBusySince.start();
            if (self->OnBusyCancelled() || self->xBusySince.elapsed() >= self->iBusyTimeoutMs) return 0;
            QThread::msleep(10);
            return 1;
          },
          this);
    else
      sqlite3_busy_timeout(xDb, iBusyTimeoutMs);
    const std::pair<const char*, const char*> aPragmas[] = {{"Synchronous", "synchronous"},
                                                            {"LockingMode", "locking_mode"},
                                                            {"JournalMode", "journal_mode"},
                                                            {"CacheSize", "cache_size"}};
    for (const auto& [sParam, sPragma] : aPragmas) {
      const QString v = Params.value(QString::fromLatin1(sParam));
      if (v.isEmpty()) continue;
      // values are fixed words or numbers of ours; refuse anything else
      for (QChar c : v)
        if (!c.isLetterOrNumber() && c != u'-')
          throw EDatabaseError(QStringLiteral("invalid connection parameter %1=%2").arg(QString::fromLatin1(sParam), v),
                               QString(), SQLITE_MISUSE);
      ScalarF(QStringLiteral("PRAGMA %1 = %2").arg(QString::fromLatin1(sPragma), v));
    }
    // Only "True", in any letter case, is refused; any other value is ignored.
    if (Params.value(QStringLiteral("SharedCache")).compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
      throw EDatabaseError(QStringLiteral("shared cache is not supported"), QString(), SQLITE_MISUSE);
    TraceP(QStringLiteral("connect"), Database());
    if (OnAfterConnect) OnAfterConnect();
  } catch (...) {
    Close();
    throw;
  }
}

void TSqlConnection::Close() {
  if (!xDb) return;
  // The datasets are walked over a copy, so one that leaves the set while closing does not break
  // the loop.
  for (TDataset* x : std::set<TDataset*>(xDatasets)) x->CloseOnDisconnectP();
  // Statements are finalized but stay registered, so PreparedF prepares them again once the
  // connection reopens.
  for (TSqlStatement* x : xStatements) x->FinalizeP();
  // A transaction that is still open is rolled back before the handle is closed.
  if (!sqlite3_get_autocommit(xDb)) sqlite3_exec(xDb, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(xDb);
  xDb = nullptr;
  TraceP(QStringLiteral("disconnect"), Database());
}

void TSqlConnection::CacheReleaseP() {
  if (xDb) sqlite3_db_release_memory(xDb);
}

void TSqlConnection::ExecSql(const QString& sSql) {
  Open();
  TSqlStatement q(*this, sSql);
  q.Execute();
}

void TSqlConnection::ExecScriptP(const QString& sScript) {
  Open();
  // SQLite itself finds where each statement ends, so a ";" in a comment or
  // a string literal stays where it is
  const QByteArray xUtf8 = sScript.toUtf8();
  const char* p = xUtf8.constData();
  const char* const pEnd = p + xUtf8.size();
  while (p < pEnd) {
    sqlite3_stmt* xRaw = nullptr;
    const char* pTail = nullptr;
    // Each call compiles one statement starting at p and sets pTail just past it; the loop ends
    // once the whole text is consumed.
    const int iRc = sqlite3_prepare_v2(xDb, p, static_cast<int>(pEnd - p), &xRaw, &pTail);
    // The statement is finalized when this pass ends, also when RaiseP throws.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> xStmt(xRaw, sqlite3_finalize);
    // sSql holds only this statement's text, for the error message.
    const QString sSql = QString::fromUtf8(p, static_cast<qsizetype>((pTail ? pTail : pEnd) - p)).trimmed();
    if (iRc != SQLITE_OK) RaiseP(iRc, sSql);
    p = pTail ? pTail : pEnd;
    if (!xStmt) continue;  // only blanks and comments were left
    int iStep;
    // Any rows a statement returns are stepped through and dropped.
    while ((iStep = sqlite3_step(xStmt.get())) == SQLITE_ROW) {
    }
    if (iStep != SQLITE_DONE) RaiseP(iStep, sSql);
  }
}

// Copies every page in one backup step (-1), which replaces the contents of the open database. The
// source is opened read-only and closed whether or not the copy succeeds.
void TSqlConnection::CopyFromP(const QString& sFile) {
  Open();
  sqlite3* xSrc = nullptr;
  int iRc = sqlite3_open_v2(QFile::encodeName(sFile).constData(), &xSrc, SQLITE_OPEN_READONLY, nullptr);
  if (iRc == SQLITE_OK) {
    sqlite3_backup* xBackup = sqlite3_backup_init(xDb, "main", xSrc, "main");
    if (xBackup) {
      sqlite3_backup_step(xBackup, -1);
      iRc = sqlite3_backup_finish(xBackup);
    } else {
      iRc = sqlite3_errcode(xDb);
    }
  }
  const QString sMsg = QString::fromUtf8(xSrc && iRc != SQLITE_OK ? sqlite3_errmsg(xSrc) : sqlite3_errstr(iRc));
  sqlite3_close_v2(xSrc);
  if (iRc != SQLITE_OK) throw EDatabaseError(sMsg + QStringLiteral(": ") + sFile, QString(), iRc & 0xFF);
}

// Has no explicit Open, because preparing the statement opens the connection. No row and a NULL
// first column both give an invalid variant.
QVariant TSqlConnection::ScalarF(const QString& sSql) {
  TSqlStatement q(*this, sSql);
  QVariant v;
  if (q.Step()) v = q.Column(0);
  q.Reset();
  return v;
}

QStringList TSqlConnection::TableNames() {
  TSqlStatement q(*this, QStringLiteral("select name from sqlite_master where type in ('table','view') order by name"));
  QStringList x;
  while (q.Step()) x << q.Column(0).toString();
  return x;
}

QStringList TSqlConnection::ColumnNames(const QString& sTable) {
  // The name is bound rather than pasted in; a name with no such table yields no rows.
  TSqlStatement q(*this, QStringLiteral("select name from pragma_table_info(:t)"));
  q.BindText(QStringLiteral("t"), sTable);
  QStringList x;
  while (q.Step()) x << q.Column(0).toString();
  return x;
}

// Open comes first so that the connect trace event is written before the transaction event.
void TSqlConnection::StartTransaction() {
  Open();
  TraceP(QStringLiteral("transaction"), QStringLiteral("start"));
  ExecSql(QStringLiteral("BEGIN IMMEDIATE"));
}

void TSqlConnection::Commit() {
  TraceP(QStringLiteral("transaction"), QStringLiteral("commit"));
  ExecSql(QStringLiteral("COMMIT"));
}

// ROLLBACK is sent only inside a transaction, so a rollback with nothing open raises nothing.
void TSqlConnection::Rollback() {
  TraceP(QStringLiteral("transaction"), QStringLiteral("rollback"));
  if (InTransaction()) ExecSql(QStringLiteral("ROLLBACK"));
}

bool TSqlConnection::InTransaction() const { return xDb && !sqlite3_get_autocommit(xDb); }

// ---- statements ----

TSqlStatement::TSqlStatement(TSqlConnection& xConn_, const QString& sSql_) : xConn(xConn_) {
  // Registering lets Close finalize this statement. The statement holds a reference to the
  // connection, so it must be destroyed first.
  SetSql(sSql_);
  xConn.xStatements.insert(this);
}

TSqlStatement::~TSqlStatement() {
  FinalizeP();
  xConn.xStatements.erase(this);
}

// The cached parameter numbers belong to the old text, so they are dropped with it; the new text
// is prepared on next use.
void TSqlStatement::SetSql(const QString& s) {
  FinalizeP();
  xParams.clear();
  sSql = s;
  xSqlUtf8 = s.toUtf8();
}

void TSqlStatement::FinalizeP() {
  if (xStmt) sqlite3_finalize(xStmt);
  xStmt = nullptr;
}

// Prepares lazily and opens the connection if needed; later calls return the same handle until
// FinalizeP.
sqlite3_stmt* TSqlStatement::PreparedF() {
  if (xStmt) return xStmt;
  xConn.Open();
  int iRc = sqlite3_prepare_v2(xConn.xDb, xSqlUtf8.constData(), static_cast<int>(xSqlUtf8.size()), &xStmt, nullptr);
  if (iRc != SQLITE_OK) {
    xStmt = nullptr;
    xConn.RaiseP(iRc, sSql);
  }
  // Text holding only blanks or comments prepares without error but gives no statement.
  if (!xStmt) xConn.RaiseP(SQLITE_MISUSE, sSql);  // empty statement text
  return xStmt;
}

int TSqlStatement::ParamIndexF(const QString& sName) {
  // PreparedF runs first, so the Bind methods can use xStmt directly once this returns.
  sqlite3_stmt* q = PreparedF();
  // a row of an insert loop binds the same few names again and again
  for (const auto& [s, i] : xParams)
    if (s == sName) return i;
  // The name may be given with or without its colon: "r" and ":r" both look up ":r". SQLite
  // answers 0 for a name the text does not hold.
  const QByteArray x = (sName.startsWith(u':') ? sName : u':' + sName).toUtf8();
  const int i = sqlite3_bind_parameter_index(q, x.constData());
  if (i == 0) throw EDatabaseError(QStringLiteral("unknown parameter %1").arg(sName), sSql, SQLITE_RANGE);
  xParams.emplace_back(sName, i);
  return i;
}

void TSqlStatement::Bind(const QString& sName, const QVariant& v) {
  if (!v.isValid() || v.isNull()) {
    int i = ParamIndexF(sName);
    sqlite3_bind_null(xStmt, i);
    return;
  }
  // Int, LongLong, UInt, Bool and Short bind as 64-bit integers, Double and Float as doubles, and
  // any other type as the text toString gives.
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Short:
      BindInt(sName, v.toLongLong());
      break;
    case QMetaType::Double:
    case QMetaType::Float:
      BindDouble(sName, v.toDouble());
      break;
    default:
      BindText(sName, v.toString());
  }
}

void TSqlStatement::BindInt(const QString& sName, qint64 iV) {
  int i = ParamIndexF(sName);
  if (int iRc = sqlite3_bind_int64(xStmt, i, iV); iRc != SQLITE_OK) xConn.RaiseP(iRc, sSql);
}

void TSqlStatement::BindDouble(const QString& sName, double d) {
  int i = ParamIndexF(sName);
  if (int iRc = sqlite3_bind_double(xStmt, i, d); iRc != SQLITE_OK) xConn.RaiseP(iRc, sSql);
}

void TSqlStatement::BindText(const QString& sName, const QString& s) {
  int i = ParamIndexF(sName);
  const QByteArray x = s.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, because x is gone once this returns.
  if (int iRc = sqlite3_bind_text(xStmt, i, x.constData(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
      iRc != SQLITE_OK)
    xConn.RaiseP(iRc, sSql);
}

void TSqlStatement::ClearBindings() {
  // Sets every binding back to NULL; before the statement is prepared there is nothing to clear.
  if (xStmt) sqlite3_clear_bindings(xStmt);
}

bool TSqlStatement::Step() {
  int iRc = sqlite3_step(PreparedF());
  if (iRc == SQLITE_ROW) return true;
  if (iRc == SQLITE_DONE) return false;
  // The statement is reset before raising, so it can be stepped again.
  sqlite3_reset(xStmt);
  xConn.RaiseP(iRc, sSql);
}

void TSqlStatement::Execute() {
  while (Step()) {
  }
  // The reset keeps the bindings, so a loop can rebind a few names and execute again.
  Reset();
}

void TSqlStatement::Reset() {
  if (xStmt) sqlite3_reset(xStmt);
}

int TSqlStatement::ColumnCount() { return sqlite3_column_count(PreparedF()); }

QString TSqlStatement::ColumnName(int i) { return QString::fromUtf8(sqlite3_column_name(PreparedF(), i)); }

QString TSqlStatement::ColumnDeclType(int i) {
  const char* p = sqlite3_column_decltype(PreparedF(), i);
  return p ? QString::fromUtf8(p) : QString();
}

// Reads xStmt without preparing, so it is only valid after Step returned true. Text is taken with
// its byte length, and NULL gives an invalid variant.
QVariant TSqlStatement::Column(int i) {
  switch (sqlite3_column_type(xStmt, i)) {
    case SQLITE_INTEGER:
      return QVariant(static_cast<qint64>(sqlite3_column_int64(xStmt, i)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(xStmt, i));
    case SQLITE_TEXT:
      return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(xStmt, i)),
                                        sqlite3_column_bytes(xStmt, i)));
    case SQLITE_BLOB:
      return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(xStmt, i)), sqlite3_column_bytes(xStmt, i)));
    default:
      return QVariant();
  }
}

double TSqlStatement::ColumnDoubleF(int i) { return sqlite3_column_double(xStmt, i); }

bool TSqlStatement::ColumnIsNullF(int i) { return sqlite3_column_type(xStmt, i) == SQLITE_NULL; }

double TSqlStatement::ColumnDateF(int i) {
  const int iType = sqlite3_column_type(xStmt, i);
  // NULL gives 0, and a stored number is taken as the TDateTime value itself; only text is parsed.
  if (iType == SQLITE_NULL) return 0;
  if (iType == SQLITE_INTEGER || iType == SQLITE_FLOAT) return sqlite3_column_double(xStmt, i);
  const char* p = reinterpret_cast<const char*>(sqlite3_column_text(xStmt, i));
  const int n = sqlite3_column_bytes(xStmt, i);
  auto fDigits = [p](int iFrom, int iCount) {
    for (int k = iFrom; k < iFrom + iCount; ++k)
      if (p[k] < '0' || p[k] > '9') return false;
    return true;
  };
  // the usual "YYYY-MM-DD" without a detour through text objects
  if (n == 10 && p[4] == '-' && p[7] == '-' && fDigits(0, 4) && fDigits(5, 2) && fDigits(8, 2)) {
    TDateTime dt = 0;
    if (TryEncodeDate((p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0'),
                      (p[5] - '0') * 10 + (p[6] - '0'), (p[8] - '0') * 10 + (p[9] - '0'), dt))
      return dt;
  }
  TDateTime dt = 0;
  if (!TryIsoToDateTime(QString::fromUtf8(p, n), dt))
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(QString::fromUtf8(p, n)));
  return dt;
}

// Counts the rows of the connection's latest insert, update or delete, whichever statement ran it;
// the result is 0 while closed.
int TSqlStatement::Changes() const { return xConn.xDb ? sqlite3_changes(xConn.xDb) : 0; }
