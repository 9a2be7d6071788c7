#pragma once
// Base of a database module: locates the database file, owns the one
// connection of the main thread, does the first-connection work, keeps the
// connection open while work has announced itself (ConnectP/DisconnectP),
// and offers one-off SQL, a text filter over records, configuration items,
// audit fields and the trace output.
#include "Application.h"
#include "Dataset.h"
#include "KxConsole.h"
#include <QObject>

enum TConfItemDb { cdDbVersionIs, cdAppVersionMin };

class TdmBase : public QObject {
  Q_OBJECT
public:
  explicit TdmBase(QObject* xOwner);
  ~TdmBase() override;

  // Construction, then the creation handler. A failing creation handler is
  // reported through the exception event and the module exists all the same.
  template <class T>
  static T* Create(QObject* xOwner, T** pRef = nullptr) {
    T* x = new T(xOwner);
    if (!xOwner)
      if (auto xApp = TApplication::Instance()) xApp->AddComponent(x);
    if (pRef) *pRef = x;
    try {
      x->DataModuleCreate();
    } catch (const std::exception& e) {
      ReportException(x, e);
    }
    return x;
  }

  virtual void DataModuleCreate();
  virtual void CreateDbP();
  virtual QString sAppNameF() const { return QStringLiteral("Quorvane"); }
  virtual void DirAdjustP(QString&) {}
  virtual bool fConnectAutoF() const { return true; }
  virtual void InitP() {}
  virtual void LoadDbP(QString sDbName);
  void ReloadDbP(const QString& sDbName);

  void ConnectP();
  void DisconnectP();
  int ConnectCount() const { return iConnectCount; }

  bool fExecSqlF(const QString& sSql, const QString& sComment);
  bool fExecQueryF(TDataset& xQry, const QString& sComment);
  void FilterP(const QString& sFilter, TDataset& xDs);
  bool fLocateFilteredF(TDataset& xDs, const QStringList& xKf, const QVariantList& xKv, int seLo);

  QString sConfItemGetF(const QString& sName, const QString& sDefault);
  // The stored value of an item; false when there is none (also while the
  // file has no table of items yet). Unlike sConfItemGetF it stores nothing.
  bool fConfItemFindF(const QString& sName, QString* pValue);
  QString sConfItemGetF(TConfItemDb eCid, const QString& sDefault);
  qint64 iConfItemGetF(TConfItemDb eCid, qint64 iDefault);
  bool fConfItemGetF(TConfItemDb eCid, bool fDefault);
  void ConfItemSetP(const QString& sName, const QString& sValue);
  void ConfItemSetP(TConfItemDb eCid, const QString& sValue);
  void ConfItemSetP(TConfItemDb eCid, qint64 iValue);
  void ConfItemSetP(TConfItemDb eCid, bool fValue);

  // Audit fields of tables that have CreatedAt/CreatedBy/ChangedAt/ChangedBy.
  void OnNewRecord(TDataset& xDs);
  void OnBeforePost(TDataset& xDs);

  TSqlConnection dbConnection;
  TDataset qWork;
  TDataset qInternal;

  bool fLogDb = false;
  bool fLogToLog = false;
  QString sDir;
  QString sUser;
  const QString& DbFull() const { return sDbFull; }
  const QString& Db() const { return sDb; }
  bool CreateDb() const { return fCreateDb; }
  const QString& FilterAct() const { return sFilterAct; }

protected:
  virtual void dbConnectionBeforeConnect();
  virtual void dbConnectionAfterConnect();
  void FDMoniCustomClientLink1Output(const QString& sClassName, const QString& sObjName, const QString& sMsg);
  bool FilterRecord(TDataset& xDs);

  QString sFilterAct;
  QString sFilterNeedle;  // sFilterAct folded for searching
  const TDataset* xFilterDs = nullptr;  // the dataset FilterP filtered last
  bool fCreateDb = false;
  bool fDbLocationUser = false;
  bool fCreateDbSkip = false;
  QString sDb;
  QString sDbFull;

private:
  bool fInternalExistsF();
  bool fConnectFirst = true;
  int iConnectCount = 0;
};

QString sConfItemNameF(TConfItemDb eCid);

// Brackets a piece of database work: ConnectP now, DisconnectP when the
// scope ends, whatever way it ends.
class TConnectScope {
public:
  explicit TConnectScope(TdmBase& x) : xDm(x) { xDm.ConnectP(); }
  ~TConnectScope() { xDm.DisconnectP(); }
  TConnectScope(const TConnectScope&) = delete;
  TConnectScope& operator=(const TConnectScope&) = delete;

private:
  TdmBase& xDm;
};
