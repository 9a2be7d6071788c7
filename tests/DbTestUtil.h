#pragma once
// Helpers for suites that need a database: a catalogue database in a
// temporary folder, made from the shipped schema and a few rates.
#include "Dataset.h"
#include <QDir>
#include <QFile>

inline QString sResourceF(const QString& sName) { return QStringLiteral(QVN_SOURCE_DIR "/resources/") + sName; }

// Runs every statement of the shipped schema on the connection.
inline void SchemaCreateP(TSqlConnection& xConn) {
  QFile f(sResourceF(QStringLiteral("schema.sql")));
  f.open(QIODevice::ReadOnly);
  xConn.ExecScriptP(QString::fromUtf8(f.readAll()));
}

struct TRateRow {
  int iRate;
  QString sIsin;
  QString sDesc;
  QString sSymbol;
  QString sMarket;
};

// A database file with the schema and the given rates.
inline void CatalogueCreateP(const QString& sPath, const QList<TRateRow>& xRates) {
  QFile::remove(sPath);
  TSqlConnection c;
  c.Params[QStringLiteral("Database")] = sPath;
  c.Open();
  SchemaCreateP(c);
  TSqlStatement q(c, QStringLiteral("insert into Rate (Rate, ISIN, Description, Symbol, Market) values (:r, :i, :d, :s, :m)"));
  for (const TRateRow& r : xRates) {
    q.BindInt(QStringLiteral("r"), r.iRate);
    q.BindText(QStringLiteral("i"), r.sIsin);
    q.BindText(QStringLiteral("d"), r.sDesc);
    q.BindText(QStringLiteral("s"), r.sSymbol);
    q.BindText(QStringLiteral("m"), r.sMarket);
    q.Execute();
  }
}

inline void ExecOnP(const QString& sPath, const QString& sSql) {
  TSqlConnection c;
  c.Params[QStringLiteral("Database")] = sPath;
  c.ExecSql(sSql);
}

inline QVariant ScalarOnF(const QString& sPath, const QString& sSql) {
  TSqlConnection c;
  c.Params[QStringLiteral("Database")] = sPath;
  c.Params[QStringLiteral("BusyTimeout")] = QStringLiteral("10000");  // downloads may be writing
  c.Open();
  return c.ScalarF(sSql);
}
