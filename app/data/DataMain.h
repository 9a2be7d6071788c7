#pragma once
// The program's database module: the catalogue of rates, their daily quotes,
// dated notes and the user's tree of chosen rates.
#include "KxDmBase.h"

class TdmMain : public TdmBase {
  Q_OBJECT
public:
  explicit TdmMain(QObject* xOwner);
  void DataModuleCreate() override;

  TDataset tbRate;
  TDataset tbRateValue;
  TDataset tbRateNote;
  TDataset tbQvnTree;
  // The picker's view of the catalogue, filtered while the user types; kept
  // apart so that no lookup for downloads or charts ever sees that filter.
  TDataset qRatePick;
  // The picker's rows: name, ISIN, symbol, currency code, market, sector of
  // every catalogue rate, in the order of one of those columns.
  static QString sRatePickSqlF(const QString& sOrderBy, bool fAscending);

  TFieldLink tbRateRate{&tbRate, "Rate"};
  TFieldLink tbRateDescription{&tbRate, "Description"};
  TFieldLink tbRateDateMin{&tbRate, "DateMin"};
  TFieldLink tbRateDateMax{&tbRate, "DateMax"};
  TFieldLink tbRateNote2{&tbRate, "Note"};
  TFieldLink tbRateActive{&tbRate, "Active"};
  TFieldLink tbRateISIN{&tbRate, "ISIN"};
  TFieldLink tbRateSymbol{&tbRate, "Symbol"};
  TFieldLink tbRatePickMethod{&tbRate, "PickMethod"};
  TFieldLink tbRateCurrency{&tbRate, "Currency"};
  TFieldLink tbRateSimChecksum{&tbRate, "SimChecksum"};
  TFieldLink tbRateMarket{&tbRate, "Market"};
  TFieldLink tbRateInfo{&tbRate, "Info"};
  TFieldLink tbRatePickOwn{&tbRate, "PickOwn"};
  TFieldLink tbRateMarketSegment{&tbRate, "MarketSegment"};
  TFieldLink tbRateSector{&tbRate, "Sector"};
  TFieldLink tbRateKgvE{&tbRate, "KgvE"};
  TFieldLink tbRateDivE{&tbRate, "DivE"};

  TFieldLink tbRateValueRate{&tbRateValue, "Rate"};
  TFieldLink tbRateValueDate{&tbRateValue, "Date"};
  TFieldLink tbRateValueOpen{&tbRateValue, "Open"};
  TFieldLink tbRateValueHigh{&tbRateValue, "High"};
  TFieldLink tbRateValueLow{&tbRateValue, "Low"};
  TFieldLink tbRateValueClose{&tbRateValue, "Close"};
  TFieldLink tbRateValueVolume{&tbRateValue, "Volume"};

  TFieldLink tbRateNoteRate{&tbRateNote, "Rate"};
  TFieldLink tbRateNoteDate{&tbRateNote, "Date"};
  TFieldLink tbRateNoteNote{&tbRateNote, "Note"};
  TFieldLink tbRateNoteType{&tbRateNote, "Type"};

  TFieldLink tbQvnTreeParent{&tbQvnTree, "Parent"};
  TFieldLink tbQvnTreeRate{&tbQvnTree, "Rate"};
  TFieldLink tbQvnTreeName{&tbQvnTree, "Name"};

  static const QString sCreateQvnTree;
  // Where stored closes came from: a download ("download", the source's
  // address) or an import ("import", the file), on its day, and what it
  // restated of the closes stored before (Note).
  static const QString sCreateQvnOrigin;
  // Records one download or import of a rate on a connection in a
  // transaction; its number goes into the Origin column of the rows it stores.
  static qint64 iOriginAddF(TSqlConnection& xConn, int iRate, const QString& sKind, const QString& sSource);
  // What that download restated of the stored closes, in words.
  static void OriginNoteP(TSqlConnection& xConn, qint64 iOrigin, const QString& sNote);
  // The program's tables beside the catalogue's: exchange rates per currency
  // and day (units per euro), the currency a source named for a rate, and the
  // one source a rate is tied to; each table's name and how it is made in a
  // database that lacks it.
  static const QList<std::pair<QString, QString>>& QvnTablesF();
  // The currency a source named for a rate (the chart API does), kept when
  // it is one; the catalogue's letter stays as it is.
  static void RateCurrencyStoreP(TSqlConnection& xConn, int iRate, const QString& sCurrency);

  // The catalogue database that comes with the program: beside the
  // executable (a build), or in share/quorvane of its prefix (an install);
  // empty when there is none.
  static QString sShippedCatalogueF();
  // The database the settings file names (key DB of [Config]; empty: the default).
  static QString sDbSettingF();

  // Empty when the database has every column and table this version needs;
  // else why not, in words (another program held the write lock when they
  // were to be added): what needs them waits until the next start.
  const QString& sSchemaWaitF() const { return sSchemaWait; }
  // A column of RateValue as a select may name it: itself, or null where
  // the database lacks it.
  QString sValueColumnF(const QString& sColumn) const;
  // The ISIN of each rate of the user's tree, by its id (a rate missing from
  // the catalogue has none): read through the key, where opening the
  // catalogue's dataset would load every rate of it (10,000 and more).
  QHash<qint64, QString> TreeIsinsF();

protected:
  // A new database file starts as a copy of the shipped catalogue.
  void CreateDbP() override;
  void dbConnectionAfterConnect() override;

private:
  void SchemaUpdateP();
  QString sSchemaTriedFor, sSchemaWait;
  QStringList xValueColumns, xTempTables;
};

extern TdmMain* dmMain;

// The settings file (read only; made and dropped by the boot form), and
// where it is looked for.
class TIniFile;
extern TIniFile* xIni;
QString sIniFileNameF();
