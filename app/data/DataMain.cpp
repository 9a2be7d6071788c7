#include "DataMain.h"
#include "Currencies.h"
#include "Exceptions.h"
#include "KxLog.h"
#include "IniFile.h"
#include "KxConsoleWin.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

TdmMain* dmMain = nullptr;

const QString TdmMain::sCreateQvnTree = QStringLiteral(
    "CREATE TABLE QvnTree (   Parent VARCHAR(12),   Rate INTEGER,   Name VARCHAR(44),   CONSTRAINT "
    "sqlite_autoindex_QvnTree_1 PRIMARY KEY (Parent, Rate));");

const QString TdmMain::sCreateQvnOrigin = QStringLiteral(
    "create table QvnOrigin (Origin INTEGER PRIMARY KEY, Rate INTEGER NOT NULL, Kind VARCHAR(8) NOT NULL, "
    "Source VARCHAR(260), Day DATE NOT NULL, Note VARCHAR(300))");

qint64 TdmMain::iOriginAddF(TSqlConnection& xConn, int iRate, const QString& sKind, const QString& sSource) {
  TSqlStatement q(xConn, QStringLiteral("insert into QvnOrigin (Rate, Kind, Source, Day) values (:r, :k, :s, :d)"));
  q.BindInt(QStringLiteral("r"), iRate);
  q.BindText(QStringLiteral("k"), sKind);
  q.BindText(QStringLiteral("s"), sSource);
  q.BindText(QStringLiteral("d"), sDateToIsoF(Date()));
  q.Execute();
  return sqlite3_last_insert_rowid(xConn.Handle());
}

const QList<std::pair<QString, QString>>& TdmMain::QvnTablesF() {
  static const QList<std::pair<QString, QString>> x = {
      {QStringLiteral("QvnExchangeRate"), QStringLiteral("create table QvnExchangeRate (Currency CHAR(3) NOT NULL, "
                                                         "Date DATE NOT NULL, PerEuro FLOAT NOT NULL, PRIMARY KEY (Currency, Date))")},
      {QStringLiteral("QvnRateCurrency"),
       QStringLiteral("create table QvnRateCurrency (Rate INTEGER NOT NULL PRIMARY KEY, Currency VARCHAR(3) NOT NULL)")},
      {QStringLiteral("QvnRateSource"),
       QStringLiteral("create table QvnRateSource (Rate INTEGER NOT NULL PRIMARY KEY, Source VARCHAR(100) NOT NULL)")}};
  return x;
}

void TdmMain::RateCurrencyStoreP(TSqlConnection& xConn, int iRate, const QString& sCurrency) {
  if (!CurrencyUnitF(sCurrency).fKnown()) return;
  TSqlStatement q(xConn, QStringLiteral("insert or replace into QvnRateCurrency (Rate, Currency) values (:r, :c)"));
  q.BindInt(QStringLiteral("r"), iRate);
  q.BindText(QStringLiteral("c"), sCurrency.trimmed());
  q.Execute();
}

void TdmMain::OriginNoteP(TSqlConnection& xConn, qint64 iOrigin, const QString& sNote) {
  TSqlStatement q(xConn, QStringLiteral("update QvnOrigin set Note = :n where Origin = :o"));
  q.BindText(QStringLiteral("n"), sNote);
  q.BindInt(QStringLiteral("o"), iOrigin);
  q.Execute();
}

TdmMain::TdmMain(QObject* xOwner)
    : TdmBase(xOwner),
      tbRate(dbConnection, QStringLiteral("tbRate")),
      tbRateValue(dbConnection, QStringLiteral("tbRateValue")),
      tbRateNote(dbConnection, QStringLiteral("tbRateNote")),
      tbQvnTree(dbConnection, QStringLiteral("tbQvnTree")),
      qRatePick(dbConnection, QStringLiteral("qRatePick")) {
  setObjectName(QStringLiteral("dmMain"));
  auto& p = dbConnection.Params;
  p.clear();
  p[QStringLiteral("DriverID")] = QStringLiteral("SQLite");
  p[QStringLiteral("BusyTimeout")] = QStringLiteral("3000");
  p[QStringLiteral("Synchronous")] = QStringLiteral("Normal");
  p[QStringLiteral("LockingMode")] = QStringLiteral("Normal");
  // The rollback journal stays on: with it off a failed rewrite of the tree
  // could not be rolled back and the user's tree would be lost.
  p[QStringLiteral("JournalMode")] = QStringLiteral("Delete");
  p[QStringLiteral("SharedCache")] = QStringLiteral("False");
  p[QStringLiteral("CacheSize")] = QStringLiteral("50000");
  tbRate.SetTable(QStringLiteral("Rate"), QStringLiteral("Rate"));
  tbRateValue.SetTable(QStringLiteral("RateValue"), QStringLiteral("Rate;Date"));
  tbRateValue.SetMaster(&tbRate, QStringLiteral("Rate"), QStringLiteral("Rate"));
  tbRateNote.SetTable(QStringLiteral("RateNote"), QStringLiteral("Rate;Date"));
  tbRateNote.SetMaster(&tbRate, QStringLiteral("Rate"), QStringLiteral("Rate"));
  // in the order the tree was written, which is the order the user gave it
  tbQvnTree.SetTable(QStringLiteral("QvnTree"), QStringLiteral("rowid"));
  // what the user searches by and chooses with (not numbers or dates), by name
  qRatePick.SetSql(sRatePickSqlF(QStringLiteral("Description"), true));
}

QString TdmMain::sRatePickSqlF(const QString& sOrderBy, bool fAscending) {
  return QStringLiteral("select Description, ISIN, Symbol, %1 as Currency, Market, Sector from Rate order by %2 collate nocase %3, Rate")
      .arg(sCurrencyOfLetterSqlF(QStringLiteral("Currency")), sOrderBy, fAscending ? QStringLiteral("asc") : QStringLiteral("desc"));
}

void TdmMain::DataModuleCreate() {
  TdmBase::DataModuleCreate();
  // an unreadable settings file must not pass unnoticed: its DB would be another file
  if (xIni && !xIni->Error().isEmpty())
    LogP(sFormatF(QStringLiteral("Settings file [%s] could not be read (%s); the defaults are used"),
                  {xIni->FileName(), xIni->Error()}));
  LoadDbP(sDbSettingF());
}

TIniFile* xIni = nullptr;

QString sIniFileNameF() { return sSharedAppDirF() + QStringLiteral("/Quorvane.ini"); }

QString TdmMain::sDbSettingF() { return xIni ? xIni->ReadString(QStringLiteral("Config"), QStringLiteral("DB")) : QString(); }

QString TdmMain::sShippedCatalogueF() {
  const QString sExeDir = QCoreApplication::applicationDirPath();
  for (const QString& s : {sExeDir + QStringLiteral("/Quorvane.db3"), sExeDir + QStringLiteral("/../share/quorvane/Quorvane.db3"),
                           sExeDir + QStringLiteral("/../Quorvane.db3")})
    if (QFileInfo(s).isFile()) return QFileInfo(s).canonicalFilePath();
  return QString();
}

void TdmMain::CreateDbP() {
  TdmBase::CreateDbP();
  const QString sCatalogue = sShippedCatalogueF();
  if (!sCatalogue.isEmpty() && sCatalogue != QFileInfo(DbFull()).canonicalFilePath()) {
    dbConnection.CopyFromP(sCatalogue);
    LogP(sFormatF(QStringLiteral("Catalogue from [%s]"), {sCatalogue}));
    return;
  }
  // a program without its catalogue still gets a database that works
  Q_INIT_RESOURCE(db);  // linked from a static library
  QFile f(QStringLiteral(":/db/schema.sql"));
  f.open(QIODevice::ReadOnly);
  dbConnection.ExecScriptP(QString::fromUtf8(f.readAll()));
  ReportException(this, EOwnDialog(QStringLiteral("The catalogue of rates that comes with the program was not found; "
                                                  "the new database %1 has no rates to choose from.")
                                       .arg(DbFull())));
}

void TdmMain::dbConnectionAfterConnect() {
  TdmBase::dbConnectionAfterConnect();
  // a file that is no database of this program: said once, in words
  const QStringList xTables = dbConnection.TableNames();  // once per open: every open asks
  if (!xTables.contains(QStringLiteral("Rate"), Qt::CaseInsensitive))
    throw EOwnProgramHalt(QStringLiteral("The database %1 holds no catalogue of rates (the table Rate is missing). "
                                         "Move it away to start with a new one, or name another file as DB in %2.")
                              .arg(DbFull(), QStringLiteral("Quorvane.ini")));
  if (!xTables.contains(QStringLiteral("QvnTree"), Qt::CaseInsensitive))
    fExecSqlF(sCreateQvnTree, QStringLiteral("create qvntree"));
  SchemaUpdateP();
  // tables that could not be made are read as empty ones of this connection
  // alone (no write lock needed), so that views work on with what is stored
  for (const QString& sCreate : xTempTables) dbConnection.ExecSql(sCreate);
}

void TdmMain::SchemaUpdateP() {
  // once per database and run: with another program holding the write lock
  // each try costs the whole busy time-out, at every connect
  if (sSchemaTriedFor == DbFull()) return;
  sSchemaTriedFor = DbFull();
  xValueColumns = dbConnection.ColumnNames(QStringLiteral("RateValue"));
  const QStringList xTables = dbConnection.TableNames();  // asked first: a create takes the write lock even where the table exists
  QStringList xMissing;
  // the adjusted closes (dividends and splits worked in) beside the closes:
  // a column added to a database that lacks it, nothing else of it changes
  if (!xValueColumns.contains(QStringLiteral("AdjClose"), Qt::CaseInsensitive))
    xMissing << QStringLiteral("alter table RateValue add column AdjClose FLOAT");
  // where each close came from (a download or an import, QvnOrigin): each
  // source adjusts up to the day it is asked, so where two meet is known,
  // not guessed; rows stored before have none
  if (!xValueColumns.contains(QStringLiteral("Origin"), Qt::CaseInsensitive))
    xMissing << QStringLiteral("alter table RateValue add column Origin INTEGER");
  QStringList xTablesMissing;
  if (!xTables.contains(QStringLiteral("QvnOrigin"), Qt::CaseInsensitive)) xTablesMissing << sCreateQvnOrigin;
  for (const auto& [sTable, sCreate] : QvnTablesF())
    if (!xTables.contains(sTable, Qt::CaseInsensitive)) xTablesMissing << sCreate;
  xMissing << xTablesMissing;
  sSchemaWait.clear();
  xTempTables.clear();
  if (xMissing.isEmpty()) return;
  // all or nothing, after one bounded wait for the write lock
  try {
    dbConnection.StartTransaction();
    for (const QString& sSql : xMissing) dbConnection.ExecSql(sSql);
    dbConnection.Commit();
    xValueColumns = dbConnection.ColumnNames(QStringLiteral("RateValue"));
    LogP(sFormatF(QStringLiteral("Database [%s] brought up to date (%s changes)"), {DbFull(), QString::number(xMissing.size())}));
  } catch (const std::exception& e) {
    if (dbConnection.InTransaction()) dbConnection.Rollback();
    sSchemaWait = QStringLiteral("The database %1 could not be brought up to date (%2): probably another program is writing "
                                 "to it. Until the program is started again while the database is free, quotes are "
                                 "neither downloaded nor imported and no exchange rates are stored; the stored closes "
                                 "are shown.")
                      .arg(DbFull(), sExceptionMessageF(e));
    LogP(sSchemaWait);
    for (const QString& sCreate : xTablesMissing)
      xTempTables << QStringLiteral("create temp table if not exists ") + sCreate.mid(QStringLiteral("create table ").size());
  }
}

QHash<qint64, QString> TdmMain::TreeIsinsF() {
  const TConnectScope xScope(*this);
  TSqlStatement q(dbConnection, QStringLiteral("select r.Rate, r.ISIN from QvnTree t join Rate r on r.Rate = t.Rate"));
  QHash<qint64, QString> x;
  while (q.Step()) x.insert(q.Column(0).toLongLong(), q.Column(1).toString());
  return x;
}

QString TdmMain::sValueColumnF(const QString& sColumn) const {
  return xValueColumns.contains(sColumn, Qt::CaseInsensitive) ? sColumn : QStringLiteral("null");
}
