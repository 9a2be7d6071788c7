#include "DataMain.h"
#include "ZelMain.h"

TdmMain* dmMain = nullptr;

const QString TdmMain::sCreateQvnTree = QStringLiteral(
    "CREATE TABLE QvnTree (   Parent VARCHAR(12),   Rate INTEGER,   Name VARCHAR(44),   CONSTRAINT "
    "sqlite_autoindex_QvnTree_1 PRIMARY KEY (Parent, Rate));");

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
  // what the user searches by: name, ISIN and symbol (not numbers or dates)
  qRatePick.SetSql(QStringLiteral("select Description, ISIN, Symbol from Rate order by Rate"));
}

void TdmMain::DataModuleCreate() {
  TdmBase::DataModuleCreate();
  LoadDbP(xIni ? xIni->ReadString(QStringLiteral("Config"), QStringLiteral("DB")) : QString());
}

void TdmMain::dbConnectionAfterConnect() {
  TdmBase::dbConnectionAfterConnect();
  for (const QString& s : dbConnection.TableNames())
    if (s.compare(QStringLiteral("QvnTree"), Qt::CaseInsensitive) == 0) return;
  fExecSqlF(sCreateQvnTree, QStringLiteral("create qvntree"));
}
