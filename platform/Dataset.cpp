/*
 * Holds the rows of a SQLite table or query in memory and moves a cursor over them. Opening loads
 * every row into vRows; for a table the rows can be narrowed to a master's current value and
 * ordered by index fields. vVisible lists the raw indexes that pass the filter, and iPos indexes
 * vVisible. Edits go into vBuffer in edit or insert state, and Post writes one insert or one
 * update keyed by the primary-key columns, then re-sorts and finds the row again. Each cursor move
 * reloads active details, DataChangedP tells listeners, and folded search texts are cached per raw
 * row in vSearch.
 */
#include "Dataset.h"
#include <numeric>
#include "Format.h"
#include <algorithm>

namespace {

// Tests substrings in order: "BIGINT" gives integer, "DATETIME" is checked before "DATE", "FLOA"
// catches FLOAT, and an empty or unknown declaration gives text.
TFieldType FieldTypeOfDeclF(const QString& sDecl) {
  const QString s = sDecl.toUpper();
  if (s.contains(u"INT")) return TFieldType::ftInteger;
  if (s.contains(u"DATETIME") || s.contains(u"TIMESTAMP")) return TFieldType::ftDateTime;
  if (s.contains(u"DATE")) return TFieldType::ftDate;
  if (s.contains(u"REAL") || s.contains(u"FLOA") || s.contains(u"DOUB") || s.contains(u"NUMERIC") ||
      s.contains(u"DECIMAL"))
    return TFieldType::ftFloat;
  if (s.contains(u"BLOB")) return TFieldType::ftBlob;
  return TFieldType::ftText;
}

// Lowers only A–Z and leaves every other character as it is.
QString sLowerAsciiF(QString s) {
  for (QChar& c : s)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return s;
}

}  // namespace

// Folds text for matching. ASCII text is only lower-cased. Other text is split by compatibility
// decomposition, loses its non-spacing marks and is case-folded, so "Éclair" becomes "eclair".
QString sSearchFoldF(const QString& s) {
  // most texts are ASCII: no decomposition for them
  if (std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; })) return sLowerAsciiF(s);
  QString x;
  const QString sParts = s.normalized(QString::NormalizationForm_KD);  // é -> e + accent, ﬁ -> fi
  x.reserve(sParts.size());
  for (QChar c : sParts)
    if (c.category() != QChar::Mark_NonSpacing) x += c;
  return x.toCaseFolded();
}

namespace {

// Inner double quotes are doubled: a"b becomes "a""b".
QString sQuoteIdentF(const QString& s) { return u'"' + QString(s).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"'; }

// Only these three types count as numbers; a numeric string does not.
bool fIsNumberF(const QVariant& v) {
  const int t = v.typeId();
  return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double;
}

// Order as SQLite sorts: null, numbers, text.
int iCompareF(const QVariant& a, const QVariant& b) {
  // Nulls sort first and two nulls are equal. Numbers compare as doubles, so 2 < 10, while the
  // texts "10" < "2". Any number sorts before any text.
  const bool fNa = !a.isValid() || a.isNull(), fNb = !b.isValid() || b.isNull();
  if (fNa || fNb) return fNa == fNb ? 0 : (fNa ? -1 : 1);
  const bool fNumA = fIsNumberF(a), fNumB = fIsNumberF(b);
  if (fNumA && fNumB) {
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (fNumA != fNumB) return fNumA ? -1 : 1;
  return a.toString().compare(b.toString());
}

// Nulls equal only nulls, and numbers compare as doubles, so 3 equals 3.0. loCaseInsensitive
// lowers ASCII only, and loPartialKey needs the stored value only to start with the wanted one, so
// "Smith" matches "Sm".
bool fSameValueF(const QVariant& a, const QVariant& b, int seOptions) {
  const bool fNa = !a.isValid() || a.isNull(), fNb = !b.isValid() || b.isNull();
  if (fNa || fNb) return fNa == fNb;
  if (fIsNumberF(a) && fIsNumberF(b)) return a.toDouble() == b.toDouble();
  QString x = a.toString(), y = b.toString();
  if (seOptions & loCaseInsensitive) {
    x = sLowerAsciiF(x);
    y = sLowerAsciiF(y);
  }
  return (seOptions & loPartialKey) ? x.startsWith(y) : x == y;
}

}  // namespace

// ---- fields ----

const QString& TField::FieldName() const { return xDs->vDefs[iIdx].sName; }
TFieldType TField::DataType() const { return xDs->vDefs[iIdx].eType; }

// Field reads use the edit buffer while editing or inserting, the row under test while filtering,
// and the current visible row otherwise. With no row the result is an invalid variant, which reads
// as null.
QVariant TField::Value() const {
  const QVector<QVariant>* r = xDs->CurrentRowF();
  return r ? r->at(iIdx) : QVariant();
}

bool TField::IsNull() const {
  QVariant v = Value();
  return !v.isValid() || v.isNull();
}

qint64 TField::AsInteger() const {
  QVariant v = Value();
  if (IsNull()) return 0;
  bool ok = false;
  // A double is truncated toward zero. Any other value must parse as an integer, so the text "12a"
  // raises EConvertError.
  qint64 i = v.typeId() == QMetaType::Double ? static_cast<qint64>(v.toDouble()) : v.toLongLong(&ok);
  if (v.typeId() != QMetaType::Double && !ok)
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
  return i;
}

double TField::AsFloat() const {
  QVariant v = Value();
  if (IsNull()) return 0;
  if (fIsNumberF(v)) return v.toDouble();
  return StrToFloat(v.toString(), FormatSettings());
}

QString TField::AsString() const {
  QVariant v = Value();
  if (IsNull()) return {};
  // Numbers are formatted for the field type through DisplayTextF; text is returned as stored.
  return fIsNumberF(v) ? xDs->DisplayTextF(v, iIdx) : v.toString();
}

TDateTime TField::AsDateTime() const {
  QVariant v = Value();
  if (IsNull()) return 0;
  // A number in a date column is taken directly as a TDateTime.
  if (fIsNumberF(v)) return v.toDouble();
  TDateTime dt = 0;
  if (!TryIsoToDateTime(v.toString(), dt))
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(v.toString()));
  return dt;
}

QString TField::DisplayText() const { return xDs->DisplayTextF(Value(), iIdx); }

// WritableRowF throws unless the dataset is editing or inserting. Numbers are stored as qint64 in
// integer columns and as double in float columns; any other value, such as text in an integer
// column, is stored as given.
void TField::SetValue(const QVariant& v) const {
  QVector<QVariant>* r = xDs->WritableRowF();
  const TFieldType t = DataType();
  if (!v.isValid() || v.isNull())
    (*r)[iIdx] = QVariant();
  else if (t == TFieldType::ftInteger && fIsNumberF(v))
    (*r)[iIdx] = QVariant(v.toLongLong());
  else if (t == TFieldType::ftFloat && fIsNumberF(v))
    (*r)[iIdx] = QVariant(v.toDouble());
  else
    (*r)[iIdx] = v;
}

void TField::SetAsDateTime(TDateTime dt) const {
  // Date columns get a date-only ISO string, and all others get date and time.
  SetValue(QVariant(DataType() == TFieldType::ftDate ? sDateToIsoF(dt) : sDateTimeToIsoF(dt)));
}

// Looks the name up on each call, so it follows the dataset's current field definitions.
TField TFieldLink::operator()() const { return xDs->FieldByName(sName); }

// ---- dataset ----

TDataset::TDataset(TSqlConnection& xConn_, const QString& sName_) : xConn(xConn_), sName(sName_) {
  // The connection keeps the set of its datasets, and the destructor removes this one again.
  xConn.xDatasets.insert(this);
}

// Unlinks both directions, so neither the master nor the details keep a pointer to this object.
TDataset::~TDataset() {
  if (xMaster) std::erase(xMaster->xDetails, this);
  for (TDataset* d : xDetails) d->xMaster = nullptr;
  xConn.xDatasets.erase(this);
}

void TDataset::SetTable(const QString& sTable_, const QString& sIndexFields) {
  sTable = sTable_;
  // Index fields are separated by semicolons: "Name;Id" orders by Name, then Id. SetTable and
  // SetSql each clear the other source, so only one is ever used.
  xIndexFields = sIndexFields.split(u';', Qt::SkipEmptyParts);
  sSql.clear();
}

void TDataset::SetSql(const QString& sSql_) {
  Close();
  sSql = sSql_;
  sTable.clear();
}

void TDataset::SetMaster(TDataset* xMaster_, const QString& sMasterField_, const QString& sDetailField_) {
  // Detaching from the previous master first keeps this dataset in at most one master's details
  // list.
  if (xMaster) std::erase(xMaster->xDetails, this);
  xMaster = xMaster_;
  sMasterField = sMasterField_;
  sDetailField = sDetailField_;
  if (xMaster) xMaster->xDetails.push_back(this);
}

QVariant TDataset::MasterValueF() const {
  // With no master row the value is null, and "= :master_value" with null matches nothing, so the
  // detail loads no rows.
  if (!xMaster || !xMaster->Active() || xMaster->IsEmpty()) return QVariant();
  int i = xMaster->FieldIndexF(sMasterField);
  const QVector<QVariant>* r = xMaster->CurrentRowF();
  return i >= 0 && r ? r->at(i) : QVariant();
}

void TDataset::ReadDefsP(TSqlStatement& q) {
  vDefs.clear();
  xFieldIdx.clear();
  if (!sTable.isEmpty()) {
    TSqlStatement xInfo(xConn, QStringLiteral("PRAGMA table_info(%1)").arg(sQuoteIdentF(sTable)));
    while (xInfo.Step()) {
      TFieldDef d;
      d.sName = xInfo.Column(1).toString();
      d.eType = FieldTypeOfDeclF(xInfo.Column(2).toString());
      d.fRequired = xInfo.Column(3).toInt() != 0;
      d.iKeyPos = xInfo.Column(5).toInt();
      vDefs << d;
    }
    if (vDefs.isEmpty()) throw EDatabaseError(QStringLiteral("no such table: %1").arg(sTable), q.Sql(), 1);
  } else {
    for (int i = 0; i < q.ColumnCount(); ++i) {
      TFieldDef d;
      d.sName = q.ColumnName(i);
      d.eType = FieldTypeOfDeclF(q.ColumnDeclType(i));
      vDefs << d;
    }
  }
  // Lookup is case-insensitive through lowered names; with duplicate names the last index wins.
  for (int i = 0; i < vDefs.size(); ++i) xFieldIdx.insert(vDefs[i].sName.toLower(), i);
}

void TDataset::LoadP() {
  QString sStmt = sSql;
  if (!sTable.isEmpty()) {
    sStmt = QStringLiteral("select * from ") + sQuoteIdentF(sTable);
    if (xMaster) sStmt += QStringLiteral(" where ") + sQuoteIdentF(sDetailField) + QStringLiteral(" = :master_value");
    if (!xIndexFields.isEmpty()) {
      QStringList x;
      for (const QString& f : xIndexFields) x << sQuoteIdentF(f);
      sStmt += QStringLiteral(" order by ") + x.join(u',');
    }
  }
  TSqlStatement q(xConn, sStmt);
  if (!sTable.isEmpty() && xMaster) q.Bind(QStringLiteral("master_value"), MasterValueF());
  for (auto it = Params.cbegin(); it != Params.cend(); ++it) q.Bind(it.key(), it.value());
  ReadDefsP(q);
  // vSearch is cleared because its entries are indexed by raw row.
  vRows.clear();
  vSearch.clear();
  const int n = static_cast<int>(vDefs.size());
  QVector<int> vMap(n);
  // table_info order equals "select *" order; queries map one to one
  for (int i = 0; i < n; ++i) vMap[i] = i;
  while (q.Step()) {
    QVector<QVariant> r(n);
    for (int i = 0; i < n; ++i) r[i] = q.Column(vMap[i]);
    vRows.push_back(std::move(r));
  }
}

void TDataset::Open() {
  if (Active()) return;
  xConn.Open();
  LoadP();
  // The steps run in order: load rows, enter browse state, filter, put the cursor on the first
  // visible row (which reloads details), then notify listeners.
  eState = dsBrowse;
  ApplyFilterP();
  First();
  DataChangedP();
}

void TDataset::Close() {
  if (!Active()) return;
  CloseOnDisconnectP();
}

void TDataset::CloseOnDisconnectP() {
  eState = dsInactive;
  vRows.clear();
  vVisible.clear();
  vSearch.clear();
  iPos = 0;
  fEof = fBof = true;
  DataChangedP();
  // Active details are closed too, so they never keep rows for a master that has none.
  for (TDataset* d : xDetails)
    if (d->Active()) d->Close();
}

void TDataset::Refresh() {
  if (!Active()) return;
  // stay on the same record where it still exists
  QVariantList xKey;
  QStringList xKeyNames;
  // Key columns are those with a key position above 0. Their values on the current row are kept,
  // the rows are reloaded and the record is located again; with no key, no row or a vanished
  // record the cursor goes to the first row.
  for (const TFieldDef& d : vDefs)
    if (d.iKeyPos > 0) xKeyNames << d.sName;
  if (!IsEmpty())
    for (const QString& k : xKeyNames) xKey << FieldByName(k).Value();
  // Setting browse state here drops any pending edit or insert.
  eState = dsBrowse;
  LoadP();
  ApplyFilterP();
  if (xKey.isEmpty() || !Locate(xKeyNames, xKey)) First();
  DataChangedP();
}

// Runs sSql with Params for its effect only; the dataset is left closed.
void TDataset::ExecSql() {
  Close();
  TSqlStatement q(xConn, sSql);
  for (auto it = Params.cbegin(); it != Params.cend(); ++it) q.Bind(it.key(), it.value());
  q.Execute();
}

void TDataset::FilterNarrowP() {
  // Re-filters only the rows already visible, which suits a filter that has become stricter. When
  // inactive, unfiltered or without a handler it falls back to a full SetFiltered(true).
  if (!Active() || !fFiltered || !OnFilterRecord) return SetFiltered(true);
  std::vector<int> vRaws;
  vRaws.swap(vVisible);
  ApplyFilterP(&vRaws);
  First();
  DataChangedP();
}

void TDataset::ApplyFilterP(const std::vector<int>* pFrom) {
  std::vector<int> vAll;
  if (!pFrom) {
    vAll.resize(vRows.size());
    std::iota(vAll.begin(), vAll.end(), 0);
    pFrom = &vAll;
  }
  vVisible.clear();
  vVisible.reserve(pFrom->size());
  const bool fUse = fFiltered && OnFilterRecord;
  // iEvalRaw points field reads at the row under test, so OnFilterRecord can use FieldByName. It
  // is reset to -1 even when the handler throws, and the exception then propagates with vVisible
  // only partly built.
  for (const int r : *pFrom) {
    if (fUse) {
      iEvalRaw = r;
      bool fAccept = false;
      try {
        fAccept = OnFilterRecord(*this);
      } catch (...) {
        iEvalRaw = -1;
        throw;
      }
      iEvalRaw = -1;
      if (!fAccept) continue;
    }
    vVisible.push_back(r);
  }
}

void TDataset::SetFiltered(bool f) {
  fFiltered = f;
  if (!Active()) return;
  ApplyFilterP();
  First();
  DataChangedP();
}

// Returns the display texts of all fields of the current or evaluated row, joined by cSearchSep
// and folded. Each text is computed once per raw row, and the whole cache is reset whenever its
// size differs from the row count.
const QString& TDataset::RecordSearchTextF() {
  const int iRaw = RawOfCurrentF();
  static const QString sEmpty;
  if (iRaw < 0) return sEmpty;
  if (vSearch.size() != vRows.size()) vSearch.assign(vRows.size(), QString());
  QString& s = vSearch[iRaw];
  if (s.isNull()) {
    QStringList x;
    for (int i = 0; i < vDefs.size(); ++i) x << DisplayTextF(vRows[iRaw][i], i);
    s = sSearchFoldF(x.join(cSearchSep));
    // A null string marks a text not yet computed, so an empty result is stored as "" to count as
    // computed.
    if (s.isNull()) s = QStringLiteral("");
  }
  return s;
}

void TDataset::DataChangedP() {
  if (OnRowsChange) OnRowsChange();
}

void TDataset::SearchTextsPrepareP() {
  // Computes the search text of every raw row by pointing iEvalRaw at each in turn, then restores
  // the previous value.
  const int iKeep = iEvalRaw;
  for (int r = 0; r < static_cast<int>(vRows.size()); ++r) {
    iEvalRaw = r;
    RecordSearchTextF();
  }
  iEvalRaw = iKeep;
}

void TDataset::ScrolledP() {
  // Each cursor move reloads active details for the new master value and puts them on their first
  // row.
  for (TDataset* d : xDetails)
    if (d->Active()) {
      d->LoadP();
      d->ApplyFilterP();
      d->First();
      d->DataChangedP();
    }
}

void TDataset::First() {
  iPos = 0;
  fBof = true;
  // fBof is always set, and fEof only when no row is visible.
  fEof = vVisible.empty();
  ScrolledP();
}

void TDataset::Last() {
  iPos = std::max(0, RecordCount() - 1);
  fEof = vVisible.empty();
  fBof = fEof;
  ScrolledP();
}

void TDataset::Next() {
  // Moving past the last row only sets fEof; iPos stays and details are not reloaded.
  if (iPos + 1 < RecordCount()) {
    ++iPos;
    fBof = false;
    ScrolledP();
  } else {
    fEof = true;
  }
}

void TDataset::Prior() {
  if (iPos > 0) {
    --iPos;
    fEof = false;
    ScrolledP();
  } else {
    fBof = true;
  }
}

void TDataset::SetRecNo(int i) {
  // i is a position among visible rows starting at 0; out-of-range values are ignored.
  if (i < 0 || i >= RecordCount()) return;
  iPos = i;
  fEof = fBof = false;
  ScrolledP();
}

int TDataset::FieldIndexF(const QString& sFieldName) const { return xFieldIdx.value(sFieldName.toLower(), -1); }

TField TDataset::FieldByName(const QString& sFieldName) {
  int i = FieldIndexF(sFieldName);
  if (i < 0) throw EDatabaseError(QStringLiteral("%1: field '%2' not found").arg(sName, sFieldName), QString(), 1);
  return TField(this, i);
}

QVariant TDataset::RowValue(int iRow, int iField) const {
  // iRow is a visible position, mapped to a raw row through vVisible.
  if (iRow < 0 || iRow >= RecordCount() || iField < 0 || iField >= vDefs.size()) return {};
  return vRows[vVisible[iRow]][iField];
}

QString TDataset::DisplayTextF(const QVariant& v, int iField) const {
  if (!v.isValid() || v.isNull()) return {};
  // Date columns accept both numbers (TDateTime) and ISO text, and unparseable text is shown as
  // stored. Doubles in columns not declared float are still formatted with FloatToStr.
  switch (vDefs[iField].eType) {
    case TFieldType::ftFloat:
      return fIsNumberF(v) ? FloatToStr(v.toDouble()) : v.toString();
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: {
      TDateTime dt = 0;
      if (fIsNumberF(v)) return vDefs[iField].eType == TFieldType::ftDate ? DateToStr(v.toDouble()) : DateTimeToStr(v.toDouble());
      if (TryIsoToDateTime(v.toString(), dt))
        return vDefs[iField].eType == TFieldType::ftDate ? DateToStr(dt) : DateTimeToStr(dt);
      return v.toString();
    }
    default:
      if (v.typeId() == QMetaType::Double) return FloatToStr(v.toDouble());
      return v.toString();
  }
}

int TDataset::RawOfCurrentF() const {
  // iEvalRaw takes precedence while filtering or preparing search texts.
  if (iEvalRaw >= 0) return iEvalRaw;
  if (vVisible.empty() || iPos < 0 || iPos >= RecordCount()) return -1;
  return vVisible[iPos];
}

const QVector<QVariant>* TDataset::CurrentRowF() const {
  // While editing or inserting, the buffer is the current row, so reads show unposted changes.
  if (eState == dsEdit || eState == dsInsert) return &vBuffer;
  int r = RawOfCurrentF();
  return r >= 0 ? &vRows[r] : nullptr;
}

QVector<QVariant>* TDataset::WritableRowF() {
  if (eState != dsEdit && eState != dsInsert)
    throw EDatabaseError(QStringLiteral("%1: dataset not in edit or insert mode").arg(sName), QString(), 21);
  return &vBuffer;
}

bool TDataset::Locate(const QStringList& xKeyFields, const QVariantList& xValues, int seOptions) {
  // Fields pair with values by position, so a count mismatch finds nothing; an unknown field name
  // throws through FieldByName.
  if (!Active() || xKeyFields.size() != xValues.size()) return false;
  QVector<int> vIdx;
  for (const QString& k : xKeyFields) vIdx << FieldByName(k).Index();
  for (int p = 0; p < RecordCount(); ++p) {
    const QVector<QVariant>& r = vRows[vVisible[p]];
    bool fAll = true;
    for (int k = 0; k < vIdx.size() && fAll; ++k) {
      QVariant vWant = xValues[k];
      // compare numbers with numbers and everything else as text
      if (vDefs[vIdx[k]].eType == TFieldType::ftInteger && !fIsNumberF(vWant) && vWant.isValid() && !vWant.isNull()) {
        bool ok = false;
        qint64 i = vWant.toString().toLongLong(&ok);
        if (!ok) {
          fAll = false;
          break;
        }
        vWant = QVariant(i);
      }
      fAll = fSameValueF(r[vIdx[k]], vWant, seOptions);
    }
    if (fAll) {
      iPos = p;
      fEof = fBof = false;
      ScrolledP();
      return true;
    }
  }
  return false;
}

void TDataset::Append() {
  if (sTable.isEmpty()) throw EDatabaseError(QStringLiteral("%1: cannot modify a read-only dataset").arg(sName), sSql, 8);
  if (!Active()) Open();
  // A pending edit or insert is dropped, not posted.
  if (eState != dsBrowse) Cancel();
  vBuffer = QVector<QVariant>(vDefs.size());
  if (xMaster) {
    int i = FieldIndexF(sDetailField);
    // A new detail record gets the master's value in the link field.
    if (i >= 0) vBuffer[i] = MasterValueF();
  }
  eState = dsInsert;
  iEditRaw = -1;
  // The new record exists only in vBuffer until Post.
  if (OnNewRecord) OnNewRecord(*this);
}

void TDataset::Edit() {
  if (sTable.isEmpty()) throw EDatabaseError(QStringLiteral("%1: cannot modify a read-only dataset").arg(sName), sSql, 8);
  if (eState == dsEdit || eState == dsInsert) return;
  // The raw index is kept so that Post can bind the old key values while vBuffer changes.
  iEditRaw = RawOfCurrentF();
  if (iEditRaw < 0) throw EDatabaseError(QStringLiteral("%1: no record to edit").arg(sName), QString(), 12);
  vBuffer = vRows[iEditRaw];
  eState = dsEdit;
}

void TDataset::Cancel() {
  if (eState == dsEdit || eState == dsInsert) eState = dsBrowse;
  vBuffer.clear();
  iEditRaw = -1;
}

void TDataset::Post() {
  if (eState != dsEdit && eState != dsInsert) return;
  // A throw from BeforePost stops the post and leaves the record in edit.
  if (BeforePost) BeforePost(*this);
  const QString sQuoted = sQuoteIdentF(sTable);
  QStringList xCols, xParams, xSets, xWhere;
  for (int i = 0; i < vDefs.size(); ++i) {
    const QString c = sQuoteIdentF(vDefs[i].sName);
    xCols << c;
    xParams << QStringLiteral(":p%1").arg(i);
    xSets << c + QStringLiteral(" = :p%1").arg(i);
    // Each column i binds its new value as :p<i> and, for key columns, its old value as :k<i>.
    // "is" also matches a null key value, where "=" would not.
    if (vDefs[i].iKeyPos > 0) xWhere << c + QStringLiteral(" is :k%1").arg(i);
  }
  if (eState == dsEdit && xWhere.isEmpty())
    throw EDatabaseError(QStringLiteral("%1: table without a key cannot be edited").arg(sName), QString(), 8);
  TSqlStatement q(xConn, eState == dsInsert ? QStringLiteral("insert into %1 (%2) values (%3)")
                                                  .arg(sQuoted, xCols.join(u','), xParams.join(u','))
                                            : QStringLiteral("update %1 set %2 where %3")
                                                  .arg(sQuoted, xSets.join(u','), xWhere.join(QStringLiteral(" and "))));
  for (int i = 0; i < vDefs.size(); ++i) {
    q.Bind(QStringLiteral("p%1").arg(i), vBuffer[i]);
    // Old key values come from the stored row, so changing a key column still updates the right
    // record.
    if (eState == dsEdit && vDefs[i].iKeyPos > 0) q.Bind(QStringLiteral("k%1").arg(i), vRows[iEditRaw][i]);
  }
  q.Execute();  // raises on a key violation, busy database, ...; the record stays in edit
  int iRaw = iEditRaw;
  if (eState == dsInsert) {
    vRows.push_back(vBuffer);
    iRaw = static_cast<int>(vRows.size()) - 1;
  } else {
    vRows[iRaw] = vBuffer;
  }
  // keep the index order: sort, then find the posted record again
  QVector<QVariant> vPosted = vBuffer;
  eState = dsBrowse;
  vBuffer.clear();
  iEditRaw = -1;
  SortRowsP();
  vSearch.clear();
  ApplyFilterP();
  iPos = 0;
  for (int p = 0; p < RecordCount(); ++p)
    if (vRows[vVisible[p]] == vPosted) {
      iPos = p;
      break;
    }
  fEof = vVisible.empty();
  fBof = false;
  ScrolledP();
  DataChangedP();
}

// Sorts raw rows by the index fields with iCompareF, keeping the existing order among equal rows.
// Unknown index names are skipped, and none at all leaves the order unchanged.
void TDataset::SortRowsP() {
  QVector<int> vIdx;
  for (const QString& f : xIndexFields)
    if (int i = FieldIndexF(f); i >= 0) vIdx << i;
  if (vIdx.isEmpty()) return;
  std::stable_sort(vRows.begin(), vRows.end(), [&](const QVector<QVariant>& a, const QVector<QVariant>& b) {
    for (int i : vIdx)
      if (int c = iCompareF(a[i], b[i]); c != 0) return c < 0;
    return false;
  });
}

void TDataset::Delete() {
  if (sTable.isEmpty()) throw EDatabaseError(QStringLiteral("%1: cannot modify a read-only dataset").arg(sName), sSql, 8);
  // Deleting an unposted insert only discards the buffer.
  if (eState == dsInsert) {
    Cancel();
    return;
  }
  Cancel();
  const int iRaw = RawOfCurrentF();
  if (iRaw < 0) return;
  QStringList xWhere;
  for (int i = 0; i < vDefs.size(); ++i)
    if (vDefs[i].iKeyPos > 0) xWhere << sQuoteIdentF(vDefs[i].sName) + QStringLiteral(" is :k%1").arg(i);
  if (xWhere.isEmpty()) throw EDatabaseError(QStringLiteral("%1: table without a key").arg(sName), QString(), 8);
  TSqlStatement q(xConn, QStringLiteral("delete from ") + sQuoteIdentF(sTable) + QStringLiteral(" where ") + xWhere.join(QStringLiteral(" and ")));
  for (int i = 0; i < vDefs.size(); ++i)
    if (vDefs[i].iKeyPos > 0) q.Bind(QStringLiteral("k%1").arg(i), vRows[iRaw][i]);
  q.Execute();
  // The row leaves memory only after the database delete succeeded, and vSearch is cleared because
  // raw indexes shift.
  vRows.erase(vRows.begin() + iRaw);
  vSearch.clear();
  const int iKeep = iPos;
  ApplyFilterP();
  // The cursor keeps its position, clamped to the new last row: deleting the last of 5 rows from
  // position 4 leaves position 3.
  iPos = std::min(iKeep, std::max(0, RecordCount() - 1));
  fEof = vVisible.empty();
  ScrolledP();
  DataChangedP();
}
