#pragma once
// Tables and queries over a TSqlConnection: rows are read in index order
// into memory and walked with first/next/eof; fields are reached by name;
// a record filter narrows what is seen; records are appended, edited and
// deleted through generated statements; a detail table follows the current
// record of its master.
#include "DateTime.h"
#include "Sqlite.h"
#include <QHash>
#include <QVector>
#include <functional>
#include <vector>

enum class TFieldType { ftInteger, ftFloat, ftText, ftDate, ftDateTime, ftBlob };

struct TFieldDef {
  QString sName;
  TFieldType eType = TFieldType::ftText;
  bool fRequired = false;
  int iKeyPos = 0;  // position in the primary key, 0 when not part of it
};

enum TDatasetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

// A text as searches compare it: letters without case and without accents
// ("Nestlé", "NESTLE" and "nestle" are one).
QString sSearchFoldF(const QString& s);

class TDataset;

// A handle on one field of a dataset, reading and writing the current record.
class TField {
public:
  TField(TDataset* xDs, int iIdx) : xDs(xDs), iIdx(iIdx) {}
  const QString& FieldName() const;
  TFieldType DataType() const;
  int Index() const { return iIdx; }

  QVariant Value() const;
  bool IsNull() const;
  qint64 AsInteger() const;
  double AsFloat() const;
  QString AsString() const;
  TDateTime AsDateTime() const;
  QString DisplayText() const;

  void SetValue(const QVariant& v) const;
  void SetAsInteger(qint64 i) const { SetValue(QVariant(i)); }
  void SetAsFloat(double d) const { SetValue(QVariant(d)); }
  void SetAsString(const QString& s) const { SetValue(QVariant(s)); }
  void SetAsDateTime(TDateTime dt) const;
  void Clear() const { SetValue(QVariant()); }

private:
  TDataset* xDs;
  int iIdx;
};

// A field named at design time; resolved by name on each use, so it stays
// valid when the dataset is closed and opened again.
class TFieldLink {
public:
  TFieldLink(TDataset* xDs, const char* sName) : xDs(xDs), sName(QString::fromLatin1(sName)) {}
  TField operator()() const;
  QVariant Value() const { return (*this)().Value(); }
  bool IsNull() const { return (*this)().IsNull(); }
  qint64 AsInteger() const { return (*this)().AsInteger(); }
  double AsFloat() const { return (*this)().AsFloat(); }
  QString AsString() const { return (*this)().AsString(); }
  TDateTime AsDateTime() const { return (*this)().AsDateTime(); }
  const QString& Name() const { return sName; }

private:
  TDataset* xDs;
  QString sName;
};

class TDataset {
public:
  TDataset(TSqlConnection& xConn, const QString& sName);
  ~TDataset();
  TDataset(const TDataset&) = delete;
  TDataset& operator=(const TDataset&) = delete;

  const QString& Name() const { return sName; }
  TSqlConnection& Connection() const { return xConn; }

  // Table mode: all columns, in the order of the given index fields ("Parent;Rate").
  void SetTable(const QString& sTable, const QString& sIndexFields);
  const QString& TableName() const { return sTable; }
  // Query mode: any statement; parameters from Params.
  void SetSql(const QString& sSql);
  const QString& Sql() const { return sSql; }
  QMap<QString, QVariant> Params;
  // Keeps this table on the rows whose sDetailField equals the master's
  // current sMasterField.
  void SetMaster(TDataset* xMaster, const QString& sMasterField, const QString& sDetailField);

  void Open();
  void Close();
  bool Active() const { return eState != dsInactive; }
  TDatasetState State() const { return eState; }
  void Refresh();   // reads the rows again, staying on the same key where possible
  // The rows as stored now, read once: Refresh when open, else Open.
  void OpenFreshP() {
    if (Active())
      Refresh();
    else
      Open();
  }
  void ExecSql();   // query mode: runs the statement without a result

  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const { return fEof; }
  bool Bof() const { return fBof; }
  bool IsEmpty() const { return vVisible.empty(); }
  int RecordCount() const { return static_cast<int>(vVisible.size()); }
  int RecNo() const { return iPos; }  // 0-based position among the visible rows
  void SetRecNo(int i);

  int FieldCount() const { return static_cast<int>(vDefs.size()); }
  const QVector<TFieldDef>& FieldDefs() const { return vDefs; }
  int FieldIndexF(const QString& sName) const;  // -1 when there is none
  TField Fields(int i) { return TField(this, i); }
  TField FieldByName(const QString& sName);

  // Direct reading of a visible row, for views that show many rows at once.
  QVariant RowValue(int iRow, int iField) const;
  QString DisplayTextF(const QVariant& v, int iField) const;

  // Locates the first visible row whose key fields equal the values.
  bool Locate(const QStringList& xKeyFields, const QVariantList& xValues, int seOptions = 0);
  bool Locate(const QString& sKeyField, const QVariant& vValue, int seOptions = 0) {
    return Locate(QStringList{sKeyField}, QVariantList{vValue}, seOptions);
  }

  // Record filter: while Filtered, only the rows the handler accepts are seen.
  std::function<bool(TDataset&)> OnFilterRecord;
  void SetFiltered(bool f);
  bool Filtered() const { return fFiltered; }
  // Filters again, testing only the rows that pass now: for a filter that
  // changed so that it can only let fewer rows pass (a longer search text).
  void FilterNarrowP();
  // The display texts of all fields of the record being looked at, folded
  // for searching (sSearchFoldF), joined by U+FFFF (a character no typed text has).
  const QString& RecordSearchTextF();
  static constexpr QChar cSearchSep = QChar(0xFFFF);

  void Append();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  std::function<void(TDataset&)> OnNewRecord;
  std::function<void(TDataset&)> BeforePost;

  // Called after the set of rows seen changed (open, close, refresh,
  // filter, post, delete); moving through the rows does not call it.
  std::function<void()> OnRowsChange;
  // Builds the search texts of all rows now, so the first filter is as quick as the next.
  void SearchTextsPrepareP();

private:
  friend class TField;
  friend class TSqlConnection;
  void CloseOnDisconnectP();
  void LoadP();
  void ReadDefsP(TSqlStatement& q);
  // The rows of pFrom (all rows when null) that pass the filter become the visible ones.
  void ApplyFilterP(const std::vector<int>* pFrom = nullptr);
  void ScrolledP();
  void DataChangedP();
  const QVector<QVariant>* CurrentRowF() const;
  QVector<QVariant>* WritableRowF();
  int RawOfCurrentF() const;
  void SortRowsP();
  QVariant MasterValueF() const;

  TSqlConnection& xConn;
  QString sName;
  QString sTable;
  QStringList xIndexFields;
  QString sSql;
  TDataset* xMaster = nullptr;
  QString sMasterField;
  QString sDetailField;
  std::vector<TDataset*> xDetails;

  QVector<TFieldDef> vDefs;
  QHash<QString, int> xFieldIdx;  // lower-cased name -> index
  std::vector<QVector<QVariant>> vRows;
  std::vector<int> vVisible;
  std::vector<QString> vSearch;  // cache of RecordSearchTextF per raw row
  int iPos = 0;
  bool fEof = true;
  bool fBof = true;
  bool fFiltered = false;
  int iEvalRaw = -1;  // raw row under evaluation by the filter
  TDatasetState eState = dsInactive;
  QVector<QVariant> vBuffer;
  int iEditRaw = -1;
};
