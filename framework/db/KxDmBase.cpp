/*
 * Implements the database module base. LoadDbP turns a name into a file path and, by default,
 * opens the SQLite connection. The before- and after-connect handlers do their work only on the
 * first connection: they check the user, decide whether to create the file and log the version.
 * ConnectP and DisconnectP keep a use count and close the connection when the count drops below
 * one. Configuration items are NAME/VALUE rows of the INTERNAL table, read through qInternal or a
 * one-row statement and written by insert or update. FilterP installs a folded-text record filter
 * on a dataset.
 */
#include "KxDmBase.h"
#include "KxConsoleWin.h"
#include "KxLog.h"
#include "SysServices.h"
#include <QFileInfo>
#include <cstdio>

QString sConfItemNameF(TConfItemDb eCid) {
  // Every value other than cdDbVersionIs maps to AppVersionMin.
  return eCid == cdDbVersionIs ? QStringLiteral("DbVersionIs") : QStringLiteral("AppVersionMin");
}

TdmBase::TdmBase(QObject* xOwner)
    : QObject(xOwner), qWork(dbConnection, QStringLiteral("qWork")), qInternal(dbConnection, QStringLiteral("qInternal")) {
  setObjectName(QStringLiteral("dmBase"));
  qInternal.SetSql(QStringLiteral("select * from internal order by name"));
  dbConnection.Params[QStringLiteral("DriverID")] = QStringLiteral("SQLite");
  dbConnection.OnBeforeConnect = [this] { dbConnectionBeforeConnect(); };
  dbConnection.OnAfterConnect = [this] { dbConnectionAfterConnect(); };
  // Every trace event goes to the trace output, which drops it unless fLogDb is set.
  dbConnection.OnTrace = [this](const QString& sEvent, const QString& sMsg) {
    FDMoniCustomClientLink1Output(sEvent, QStringLiteral("dbConnection"), sMsg);
  };
}

TdmBase::~TdmBase() = default;

void TdmBase::DataModuleCreate() {
  // Makes the connect handlers do their first-connection work on the next open.
  fConnectFirst = true;
  // Must be set before any connect: an empty user name aborts the first connect.
  sUser = sUserNameF();
  InitP();
}

void TdmBase::CreateDbP() { LogP(sFormatF(QStringLiteral("Create DB [%s]"), {sDbFull})); }

void TdmBase::LoadDbP(QString sDbName) {
  // For example, "" becomes "Quorvane.db3" in the documents folder, "/data/x" becomes directory
  // "/data" with file "x.db3", and "/x.db" gives directory "/".
  if (sDbName.isEmpty()) sDbName = QStringLiteral("Quorvane");
  if (QFileInfo(sDbName).suffix().isEmpty()) sDbName += QStringLiteral(".db3");
  if (const qsizetype iSep = sDbName.lastIndexOf(u'/'); iSep >= 0) {
    sDir = iSep == 0 ? QStringLiteral("/") : sDbName.left(iSep);
    sDbName = sDbName.mid(iSep + 1);
  } else {
    // A bare name goes into a per-application folder under the user's or the shared documents
    // directory, chosen by fDbLocationUser.
    const QString sBase = fDbLocationUser ? UserDocumentsDir() : SharedDocumentsDir();
    sDir = sBase + QStringLiteral("/Brellwick/") + sAppNameF();
  }
  // Lets a descendant change the directory before it is created and used.
  DirAdjustP(sDir);
  ForceDirectories(sDir);  // a failure shows up as a failed connection
  sDb = sDbName;
  // Avoids a doubled slash when sDir is "/".
  sDbFull = (sDir.endsWith(u'/') ? sDir : sDir + u'/') + sDbName;
  AssertP(!dbConnection.Connected(), QStringLiteral("Design connection"));
  dbConnection.Params[QStringLiteral("Database")] = sDbFull;
  dbConnection.fTrace = fDebugMode;
  fLogDb = fDebugMode;  // the debug mode's database trace
  // A descendant whose fConnectAutoF returns false opens the connection later, for example through
  // ConnectP.
  if (fConnectAutoF()) dbConnection.Open();
}

// Opens regardless of fConnectAutoF. Since fConnectFirst stays false, the first-connection
// handlers do nothing for the reloaded file.
void TdmBase::ReloadDbP(const QString& sDbName) {
  dbConnection.Close();
  LoadDbP(sDbName);
  dbConnection.Open();
}

void TdmBase::dbConnectionBeforeConnect() {
  if (!fConnectFirst) return;
  if (sUser.isEmpty()) throw EOwnDialog(QStringLiteral("Design connection"));
  LogP(QStringLiteral("Connect to: ") + dbConnection.Database());
  // The decision is made before the open, because opening an SQLite database normally creates a
  // missing file.
  fCreateDb = !QFileInfo::exists(sDbFull) && !fCreateDbSkip;
}

void TdmBase::dbConnectionAfterConnect() {
  if (!fConnectFirst) return;
  LogP(QStringLiteral("Sqlite ver ") + dbConnection.ScalarF(QStringLiteral("select sqlite_version()")).toString());
  // The base CreateDbP only logs the path; a descendant's override runs here.
  if (fCreateDb) CreateDbP();
  // Cleared last: if CreateDbP throws, the flag stays set and the next connect repeats the
  // first-connection work.
  fConnectFirst = false;
}

void TdmBase::ConnectP() {
  if (!dbConnection.Connected()) dbConnection.Open();
  ++iConnectCount;  // only a connection that opened is counted
}

void TdmBase::DisconnectP() {
  // The count never stays below 0. For example, after two ConnectP calls, the first DisconnectP
  // takes it from 2 to 1 and keeps the connection open; the second takes it to 0 and closes. An
  // extra DisconnectP closes again and resets the count to 0.
  --iConnectCount;
  if (iConnectCount < 1) {
    dbConnection.Close();
    iConnectCount = 0;
  }
}

bool TdmBase::fExecSqlF(const QString& sSql, const QString& sComment) {
  try {
    qWork.SetSql(sSql);
    // qWork is shared, so parameters left from an earlier use are cleared before executing.
    qWork.Params.clear();
    qWork.ExecSql();
    return true;
  } catch (...) {
    // Failures are logged and reported as false, never thrown.
    LogExceptP(sComment);
    return false;
  }
}

bool TdmBase::fExecQueryF(TDataset& xQry, const QString& sComment) {
  try {
    xQry.ExecSql();
    return true;
  } catch (...) {
    LogExceptP(sComment);
    return false;
  }
}

bool TdmBase::FilterRecord(TDataset& xDs) {
  // An empty filter lets every row pass.
  if (sFilterAct.isEmpty()) return true;
  if (sFilterNeedle.contains(TDataset::cSearchSep)) return false;  // no field text holds the separator
  return xDs.RecordSearchTextF().contains(sFilterNeedle);
}

void TdmBase::FilterP(const QString& sFilter, TDataset& xDs) {
  // letters compared without case and accents; the needle is made once,
  // not for every row
  const QString sNeedle = sSearchFoldF(sFilter);
  // a needle that holds the one this dataset is filtered by now can only
  // let fewer rows pass: only the rows that pass now are tested (typing on)
  const bool fNarrow = xFilterDs == &xDs && xDs.Filtered() && !sFilterNeedle.isEmpty() && sNeedle.contains(sFilterNeedle);
  // The state is stored before the refilter, since FilterRecord reads sFilterNeedle for each row.
  sFilterAct = sFilter;
  sFilterNeedle = sNeedle;
  xFilterDs = &xDs;
  // one refilter and one notification of the views (a filter switched off
  // and on again would reset every view twice per keystroke)
  xDs.OnFilterRecord = [this](TDataset& ds) { return FilterRecord(ds); };
  // For example, with "ab" active on this dataset, typing "abc" narrows; going back to "ab" does
  // not contain "abc", so every row is tested again.
  if (fNarrow)
    xDs.FilterNarrowP();
  else
    xDs.SetFiltered(!sFilterAct.isEmpty());
}

bool TdmBase::fLocateFilteredF(TDataset& xDs, const QStringList& xKf, const QVariantList& xKv, int seLo) {
  // On a miss in a filtered dataset the filter is switched off and the search retried; the filter
  // stays off even if the second search also fails.
  if (xDs.Locate(xKf, xKv, seLo)) return true;
  if (!xDs.Filtered()) return false;
  xDs.SetFiltered(false);
  return xDs.Locate(xKf, xKv, seLo);
}

bool TdmBase::fInternalExistsF() {
  for (const QString& s : dbConnection.TableNames())
    if (s.compare(QStringLiteral("INTERNAL"), Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool TdmBase::fConfItemFindF(const QString& sName, QString* pValue) {
  // Without the table this answers false and creates nothing.
  if (!fInternalExistsF()) return false;
  // the one row asked for (the start-up asks for a dozen items one by one)
  TSqlStatement q(dbConnection, QStringLiteral("select VALUE from INTERNAL where NAME = :NAME"));
  q.BindText(QStringLiteral("NAME"), sName);
  if (!q.Step()) return false;
  *pValue = q.ColumnIsNullF(0) ? QString() : q.Column(0).toString();
  return true;
}

QString TdmBase::sConfItemGetF(const QString& sName, const QString& sDefault) {
  // Closes qInternal on every way out, including the early return and exceptions.
  struct TClose {
    TDataset& q;
    ~TClose() { q.Close(); }
  } xClose{qInternal};
  qInternal.Open();
  if (qInternal.Locate(QStringLiteral("NAME"), sName)) return qInternal.FieldByName(QStringLiteral("VALUE")).AsString();
  // A missing item is stored with its default, so later reads find it.
  LogP(sFormatF(QStringLiteral("Conf item set [%s]=[%s]"), {sName, sDefault}));
  ConfItemSetP(sName, sDefault);
  return sDefault;
}

QString TdmBase::sConfItemGetF(TConfItemDb eCid, const QString& sDefault) {
  return sConfItemGetF(sConfItemNameF(eCid), sDefault);
}

qint64 TdmBase::iConfItemGetF(TConfItemDb eCid, qint64 iDefault) {
  // The stored text is trimmed and parsed, so "12 " gives 12. An empty or non-numeric value throws
  // EConvertError.
  const QString s = sConfItemGetF(eCid, QString::number(iDefault));
  bool ok = false;
  qint64 i = s.trimmed().toLongLong(&ok);
  if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
  return i;
}

bool TdmBase::fConfItemGetF(TConfItemDb eCid, bool fDefault) {
  const QString s = sConfItemGetF(eCid, fDefault ? QStringLiteral("1") : QStringLiteral("0"));
  // Both "" and "0" read as false; any other text, such as "2", reads as true.
  return !s.isEmpty() && s != u"0";
}

void TdmBase::ConfItemSetP(const QString& sName, const QString& sValue) {
  try {
    // a catalogue file comes without the table; it is made with the first item
    if (!fInternalExistsF())
      dbConnection.ExecSql(QStringLiteral("CREATE TABLE INTERNAL (NAME VARCHAR(64) NOT NULL PRIMARY KEY, VALUE VARCHAR(255))"));
    // Opened only after the table is sure to exist.
    qInternal.Open();
    const bool fExists = qInternal.Locate(QStringLiteral("NAME"), sName);
    // Updates the row when the name exists; inserts one otherwise.
    TSqlStatement us(dbConnection, fExists ? QStringLiteral("UPDATE INTERNAL SET\nVALUE = :NEW_VALUE \nWHERE\n  NAME = :OLD_NAME ")
                                           : QStringLiteral("INSERT INTO INTERNAL\n(NAME, VALUE)\nVALUES (:NEW_NAME, :NEW_VALUE)"));
    us.BindText(QStringLiteral("NEW_VALUE"), sValue);
    us.BindText(fExists ? QStringLiteral("OLD_NAME") : QStringLiteral("NEW_NAME"), sName);
    us.Execute();
  } catch (...) {
    // Failures are logged, not thrown; qInternal is closed either way.
    LogExceptP(sFormatF(QStringLiteral("ConfItemSet[%s=%s]"), {sName, sValue}));
  }
  qInternal.Close();
}

void TdmBase::ConfItemSetP(TConfItemDb eCid, const QString& sValue) { ConfItemSetP(sConfItemNameF(eCid), sValue); }
void TdmBase::ConfItemSetP(TConfItemDb eCid, qint64 iValue) { ConfItemSetP(eCid, QString::number(iValue)); }
void TdmBase::ConfItemSetP(TConfItemDb eCid, bool fValue) {
  ConfItemSetP(eCid, fValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TdmBase::OnNewRecord(TDataset& xDs) {
  // sUser was set in DataModuleCreate.
  xDs.FieldByName(QStringLiteral("CreatedAt")).SetAsDateTime(Now());
  xDs.FieldByName(QStringLiteral("CreatedBy")).SetAsString(sUser);
}

void TdmBase::OnBeforePost(TDataset& xDs) {
  xDs.FieldByName(QStringLiteral("ChangedAt")).SetAsDateTime(Now());
  xDs.FieldByName(QStringLiteral("ChangedBy")).SetAsString(sUser);
}

void TdmBase::FDMoniCustomClientLink1Output(const QString& sClassName, const QString& sObjName, const QString& sMsg) {
  if (!fLogDb) return;
  // Messages starting with four spaces and "<<" are skipped.
  if (sMsg.startsWith(QStringLiteral("    <<"))) return;
  // fLogToLog sends the line to the program log; otherwise it goes to stderr as UTF-8 with a
  // class-qualified prefix.
  if (fLogToLog)
    LogP(QStringLiteral("    DB[") + objectName() + u']' + sObjName + u':' + sMsg);
  else
    std::fprintf(stderr, "%s\n",
                 (u'[' + objectName() + u'.' + sClassName + u']' + sObjName + u':' + sMsg).toUtf8().constData());
}
