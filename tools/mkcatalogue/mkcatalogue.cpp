// Builds a catalogue database: the schema, then one Rate row per line of the
// catalogue CSV (ISIN;Description;Symbol;Market;Currency;Sector), numbered
// from 1 in file order; ISINs given after the output file become a starter
// tree of the user's rates. The file is written under a temporary name and
// renamed at the end, so a failed run never leaves half a database.
//   mkcatalogue SCHEMA.sql CATALOGUE.csv OUT.db3 [ISIN ...]
#include "Sqlite.h"
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication xApp(argc, argv);
  const QStringList xArgs = xApp.arguments();
  if (xArgs.size() < 4) {
    std::fprintf(stderr, "usage: mkcatalogue SCHEMA.sql CATALOGUE.csv OUT.db3 [ISIN ...]\n");
    return 2;
  }
  try {
    QFile xSchema(xArgs[1]), xCsv(xArgs[2]);
    if (!xSchema.open(QIODevice::ReadOnly) || !xCsv.open(QIODevice::ReadOnly | QIODevice::Text))
      throw Exception(QStringLiteral("cannot read the schema or the catalogue"));
    const QString sTmp = xArgs[3] + QStringLiteral(".tmp");
    QFile::remove(sTmp);
    {
      TSqlConnection xConn;
      xConn.Params[QStringLiteral("Database")] = sTmp;
      xConn.Open();
      xConn.ExecScriptP(QString::fromUtf8(xSchema.readAll()));
      xConn.StartTransaction();
      TSqlStatement q(xConn, QStringLiteral("insert into Rate (Rate, Description, ISIN, Symbol, Market, Currency, "
                                            "Sector, Active, PickMethod) values (:rate, :desc, :isin, :symbol, "
                                            ":market, :currency, :sector, 1, 0)"));
      QTextStream xIn(&xCsv);
      xIn.readLine();  // header
      int iRate = 0;
      while (!xIn.atEnd()) {
        const QString sLine = xIn.readLine();
        if (sLine.trimmed().isEmpty()) continue;
        const QStringList f = sLine.split(u';');
        if (f.size() != 6) throw Exception(QStringLiteral("bad catalogue line: ") + sLine);
        q.BindInt(QStringLiteral("rate"), ++iRate);
        q.BindText(QStringLiteral("desc"), f[1]);
        q.BindText(QStringLiteral("isin"), f[0]);
        q.BindText(QStringLiteral("symbol"), f[2]);
        q.BindText(QStringLiteral("market"), f[3]);
        q.BindText(QStringLiteral("currency"), f[4]);
        q.BindText(QStringLiteral("sector"), f[5]);
        q.Execute();
      }
      if (xArgs.size() > 4) {
        xConn.ExecSql(QStringLiteral("CREATE TABLE QvnTree (   Parent VARCHAR(12),   Rate INTEGER,   Name VARCHAR(44),   "
                                     "CONSTRAINT sqlite_autoindex_QvnTree_1 PRIMARY KEY (Parent, Rate));"));
        TSqlStatement t(xConn, QStringLiteral("insert into QvnTree select '', Rate, substr(Description, 1, 44) from Rate "
                                              "where ISIN = :isin"));
        for (const QString& sIsin : xArgs.mid(4)) {
          t.BindText(QStringLiteral("isin"), sIsin);
          t.Execute();
          if (t.Changes() != 1) throw Exception(QStringLiteral("not in the catalogue: ") + sIsin);
        }
      }
      xConn.Commit();
    }
    QFile::remove(xArgs[3]);
    if (!QFile::rename(sTmp, xArgs[3])) throw Exception(QStringLiteral("cannot write ") + xArgs[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkcatalogue: %s\n", e.what());
    return 1;
  }
  return 0;
}
