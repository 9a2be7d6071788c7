/*
 * Reads the reply of a source described by a TSourceDef, in either JSON or delimited text, into
 * rows of closes. For JSON, dotted paths from the definition are located with FindF, and days and
 * closes come either as two parallel lists or as rows, which are a list of objects or an object
 * keyed by day. For text, the first non-blank line fixes the column positions and the field count.
 * Both readers turn raw values into days and numbers through TReader. ReplyRowsMappedP picks the
 * reader and then takes the exchange's offset from the definition's time zone when the reply gave
 * none.
 */
#include "QuoteReplyMapped.h"
#include "QuoteFile.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {
// No prefix is added here; each message names its own path or line instead.
[[noreturn]] void UnreadableP(const QString& sWhy) { throw Exception(sWhy); }

// ---- JSON paths: keys joined by dots, list positions in brackets ("a.b[0].c")
struct TStep {
  QString sKey;
  qsizetype iPos = -1;  // >= 0: a position in a list
};

// For example, "a.b[0].c" gives key a, key b, position 0 and key c. Empty keys, as in "a..b", are
// dropped. A bracket without a closing "]", or one holding no whole number of at least 0, throws.
std::vector<TStep> StepsOfF(const QString& sPath) {
  std::vector<TStep> v;
  QString sKey;
  for (qsizetype i = 0; i < sPath.size(); ++i) {
    const QChar c = sPath[i];
    if (c == u'.' || c == u'[') {
      if (!sKey.isEmpty()) v.push_back({sKey, -1});
      sKey.clear();
      if (c == u'[') {
        const qsizetype j = sPath.indexOf(u']', i);
        bool fOk = false;
        const qsizetype iPos = j > i ? sPath.mid(i + 1, j - i - 1).toLongLong(&fOk) : -1;
        if (!fOk || iPos < 0) UnreadableP(QStringLiteral("\"%1\" is no path").arg(sPath));
        v.push_back({{}, iPos});
        // i stops on the "]", and the loop's ++i steps past it.
        i = j;
      }
    } else {
      sKey += c;
    }
  }
  if (!sKey.isEmpty()) v.push_back({sKey, -1});
  return v;
}

// The value at a path; fParent tells whether all but the last step were found.
struct TFound {
  // Undefined means "not found", which keeps it apart from a null written in the reply.
  QJsonValue v = QJsonValue(QJsonValue::Undefined);
  bool fParent = false;
};
TFound FindF(const QJsonValue& xRoot, const QString& sPath) {
  TFound x;
  // a key that holds a dot itself ("4. close") is found as a whole
  if (xRoot.isObject() && xRoot.toObject().contains(sPath)) return {xRoot.toObject().value(sPath), true};
  const std::vector<TStep> v = StepsOfF(sPath);
  QJsonValue c = xRoot;
  for (size_t i = 0; i < v.size(); ++i) {
    // fParent is set on reaching the last step, before that step is tried, so a missing last key
    // still reports its parent as found. Callers use this to tell an absent list from a wrong
    // path.
    if (i + 1 == v.size()) x.fParent = true;
    if (v[i].iPos >= 0) {
      if (!c.isArray() || v[i].iPos >= c.toArray().size()) return x;
      c = c.toArray().at(v[i].iPos);
    } else {
      if (!c.isObject() || !c.toObject().contains(v[i].sKey)) return x;
      c = c.toObject().value(v[i].sKey);
    }
  }
  x.v = c;
  return x;
}

// ---- what a definition makes of one value
class TReader {
public:
  // Only a reference to the definition is kept, so the definition must outlive the reader.
  TReader(const TSourceDef& x, qint64 iReplyOffset, bool fReplyOffset)
      : xDef(x), iOffset(iReplyOffset), fOffset(fReplyOffset) {}

  // A day from a JSON value or a cell's text; nothing where it does not read.
  std::optional<TDateTime> DayF(const QJsonValue& v) const {
    if (fEpochF()) {
      if (v.isDouble()) return DayOfStampF(v.toDouble());
      // A stamp written as text is read only when the definition says numbers come as text.
      if (v.isString() && xDef.fNumbersAsText) return DayF(v.toString());
      return std::nullopt;
    }
    return v.isString() ? DayF(v.toString()) : std::nullopt;
  }
  std::optional<TDateTime> DayF(const QString& sIn) const {
    const QString s = sIn.trimmed();
    if (fEpochF()) {
      bool fOk = false;
      const qint64 i = s.toLongLong(&fOk);
      // Epoch text must be a whole integer; a text like "1.6e9" fails toLongLong and gives
      // nothing.
      return fOk ? DayOfStampF(static_cast<double>(i)) : std::nullopt;
    }
    const QDate d = QDate::fromString(s, xDef.sDateForm);
    // read back as written: a pattern that let something pass is no certain reading
    if (!d.isValid() || d.toString(xDef.sDateForm) != s) return std::nullopt;
    TDateTime dt = 0;
    if (!TryEncodeDate(d.year(), d.month(), d.day(), dt)) return std::nullopt;
    return dt;
  }
  // A close or adjusted close; nothing where it does not read.
  std::optional<double> NumberF(const QJsonValue& v) const {
    // The factor scales every close; for example, with dFactor 0.01 the value 1234 becomes 12.34.
    if (v.isDouble() && std::isfinite(v.toDouble())) return v.toDouble() * xDef.dFactor;
    if (v.isString() && xDef.fNumbersAsText) return NumberF(v.toString());
    return std::nullopt;
  }
  std::optional<double> NumberF(const QString& s) const {
    // With cDecimal ',', the text "1.234,5" reads as 1234.5 before the factor is applied.
    const std::optional<double> d = NumberOfTextF(s, xDef.cDecimal);
    return d ? std::optional<double>(*d * xDef.dFactor) : std::nullopt;
  }

private:
  bool fEpochF() const { return xDef.sDateForm == u"unix" || xDef.sDateForm == u"unixms"; }
  std::optional<TDateTime> DayOfStampF(double d) const {
    // The milliseconds are divided out first, so 1600000000500 becomes 1600000000.5 and the
    // whole-number check then refuses it.
    if (xDef.sDateForm == u"unixms") d /= 1000;
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 1e12) return std::nullopt;
    const qint64 iSecs = static_cast<qint64>(d);
    // An offset from the reply takes precedence. Otherwise the zone's offset is asked for at this
    // stamp's own moment, and if there is no zone offset there is no day.
    if (fOffset) return dtExchangeDayF(iSecs, iOffset);
    const std::optional<qint64> iZone = ZoneOffsetF(xDef.sTimeZone, iSecs);
    return iZone ? std::optional<TDateTime>(dtExchangeDayF(iSecs, *iZone)) : std::nullopt;
  }
  const TSourceDef& xDef;
  qint64 iOffset;
  bool fOffset;
};

QString sErrorWordsF(const QJsonValue& v) {
  // Error text that is only blanks trims to empty and counts as no error.
  if (v.isString()) return v.toString().trimmed();
  if (!v.isObject()) return {};
  const QJsonObject e = v.toObject();
  for (const char* sKey : {"description", "message", "code"})
    if (const QString s = e.value(QLatin1String(sKey)).toString(); !s.isEmpty()) return s;
  return QStringLiteral("error without description");
}

QJsonValue JsonOfF(const QByteArray& xBody) {
  QJsonParseError xErr{};
  const QJsonDocument xDoc = QJsonDocument::fromJson(xBody, &xErr);
  if (xErr.error != QJsonParseError::NoError) UnreadableP(QStringLiteral("no JSON: ") + xErr.errorString());
  return xDoc.isArray() ? QJsonValue(xDoc.array()) : QJsonValue(xDoc.object());
}

// A whole number of at most 100000.
bool fCountF(const QJsonValue& v, int& i) {
  // Zero, negative values, fractions and values above 100000 are refused.
  if (!v.isDouble() || v.toDouble() != std::trunc(v.toDouble()) || v.toDouble() <= 0 || v.toDouble() > 100000) return false;
  i = static_cast<int>(v.toDouble());
  return true;
}

// A split that does not read for certain makes the reply unreadable: a
// stored history is restated by it.
std::vector<TSplitEvent> SplitsOfF(const QJsonValue& vSplits, const QString& sPath, const TReader& r) {
  std::vector<TSplitEvent> v;
  if (vSplits.isUndefined() || vSplits.isNull()) return v;
  if (!vSplits.isObject() && !vSplits.isArray()) UnreadableP(QStringLiteral("%1 is no list of splits").arg(sPath));
  // Splits may come as a list or as an object; for an object only its values are used and its keys
  // are ignored.
  const QJsonArray x = vSplits.isArray() ? vSplits.toArray() : [&] {
    QJsonArray a;
    for (const QJsonValue& e : vSplits.toObject()) a.append(e);
    return a;
  }();
  for (qsizetype i = 0; i < x.size(); ++i) {
    const QJsonObject e = x[i].toObject();
    TSplitEvent s;
    // Split days go through the same reader as row days, so they use the same date form and
    // offset.
    const std::optional<TDateTime> dt = r.DayF(e.value(QStringLiteral("date")));
    if (!dt || !fCountF(e.value(QStringLiteral("numerator")), s.iNew) || !fCountF(e.value(QStringLiteral("denominator")), s.iOld))
      UnreadableP(QStringLiteral("split %1 at %2 does not read").arg(i).arg(sPath));
    s.dtDay = *dt;
    v.push_back(s);
  }
  std::sort(v.begin(), v.end(), [](const TSplitEvent& a, const TSplitEvent& b) { return a.dtDay < b.dtDay; });
  return v;
}

void JsonRowsP(const TSourceDef& x, const QByteArray& xBody, const TRowSink& fnRow, const TStopAsk& fnStop, TReplyMeta* pMeta) {
  const QJsonValue xRoot = JsonOfF(xBody);
  if (!x.sErrorPath.isEmpty())
    if (const QString s = sErrorWordsF(FindF(xRoot, x.sErrorPath).v); !s.isEmpty()) throw EQuoteSourceError(s);
  TReplyMeta xMeta;
  if (!x.sCurrencyPath.isEmpty()) xMeta.sCurrency = FindF(xRoot, x.sCurrencyPath).v.toString();
  // A non-empty sDates chooses the parallel-lists layout; otherwise sRows holds the rows.
  const bool fLists = !x.sDates.isEmpty();
  const TFound xDays = FindF(xRoot, fLists ? x.sDates : x.sRows);
  const TFound xCloses = fLists ? FindF(xRoot, x.sCloses) : TFound{};
  // a span without trading days may come without both lists: no closes, no fault
  const auto fAbsent = [](const TFound& f) { return f.fParent && (f.v.isUndefined() || f.v.isNull()); };
  if (fLists && fAbsent(xDays) && fAbsent(xCloses)) {
    // At this point the meta holds at most the currency, with no offset and no splits.
    if (pMeta) *pMeta = xMeta;
    return;
  }
  if (fLists ? !xDays.v.isArray() : !xDays.v.isArray() && !xDays.v.isObject())
    UnreadableP(QStringLiteral("no list at ") + (fLists ? x.sDates : x.sRows));
  if (fLists && !xCloses.v.isArray()) UnreadableP(QStringLiteral("no list at ") + x.sCloses);
  if (!x.sOffsetPath.isEmpty()) {
    const QJsonValue v = FindF(xRoot, x.sOffsetPath).v;
    const double d = v.toDouble();
    // The offset must be a whole number of seconds within one day either way; for example 3600.5
    // or 90000 is refused.
    if (!v.isDouble() || d != std::trunc(d) || std::fabs(d) > 86400) UnreadableP(QStringLiteral("no number of seconds at ") + x.sOffsetPath);
    xMeta.fGmtOffset = true;
    xMeta.iGmtOffsetS = static_cast<qint64>(d);
  }
  // The reader is built only after the offset is known, so both splits and rows are read at it.
  const TReader r(x, xMeta.iGmtOffsetS, xMeta.fGmtOffset);
  if (!x.sSplitsPath.isEmpty()) xMeta.vSplits = SplitsOfF(FindF(xRoot, x.sSplitsPath).v, x.sSplitsPath, r);
  // pMeta is filled before any row is read, so it already holds the offset and splits even if a
  // later row makes the reply unreadable.
  if (pMeta) *pMeta = xMeta;
  TStockValue xSv;
  const auto Emit = [&](const QJsonValue& vDay, const QJsonValue& vClose, const QJsonValue& vAdj, const QString& sWhere) {
    // A null close is skipped before its day is read, so that day's value is never checked.
    if (vClose.isNull()) return;  // no close that day
    const std::optional<TDateTime> dt = r.DayF(vDay);
    if (!dt) UnreadableP(QStringLiteral("the day at %1 does not read as %2").arg(sWhere, x.sDateForm));
    const std::optional<double> d = r.NumberF(vClose);
    if (!d) UnreadableP(QStringLiteral("the close at %1 is no number").arg(sWhere));
    xSv.T_date = *dt;
    xSv.d_Close = *d;
    // A missing, null or unreadable adjusted close gives NaN, never a failure.
    xSv.d_CloseAdj = r.NumberF(vAdj).value_or(std::numeric_limits<double>::quiet_NaN());
    fnRow(xSv);
  };
  if (fLists) {
    const QJsonArray xD = xDays.v.toArray(), xC = xCloses.v.toArray();
    if (xD.size() != xC.size()) UnreadableP(QStringLiteral("%1 closes for %2 days").arg(xC.size()).arg(xD.size()));
    // adjusted closes only where they line up with the days for certain
    QJsonArray xA = x.sAdjCloses.isEmpty() ? QJsonArray() : FindF(xRoot, x.sAdjCloses).v.toArray();
    if (xA.size() != xD.size()) xA = {};
    for (qsizetype i = 0; i < xD.size(); ++i) {
      if (fnStop && fnStop()) return;
      Emit(xD[i], xC[i], xA.isEmpty() ? QJsonValue() : xA[i], QStringLiteral("%1[%2]").arg(x.sDates).arg(i));
    }
    return;
  }
  // rows: a list of objects, or an object whose keys are the days
  const bool fKeyed = xDays.v.isObject();
  const QJsonObject xKeyed = xDays.v.toObject();
  const QJsonArray xList = xDays.v.toArray();
  // Keyed rows are taken in the object's own key order, and each key supplies the row's location
  // in messages.
  const qsizetype n = fKeyed ? xKeyed.size() : xList.size();
  auto itKey = xKeyed.begin();
  for (qsizetype i = 0; i < n; ++i) {
    if (fnStop && fnStop()) return;
    // itKey is advanced as the value is taken, so itKey - 1 below refers to the current row.
    const QJsonValue vRow = fKeyed ? (itKey++).value() : xList[i];
    const QString sWhere = fKeyed ? QStringLiteral("%1.%2").arg(x.sRows, (itKey - 1).key()) : QStringLiteral("%1[%2]").arg(x.sRows).arg(i);
    const TFound xClose = FindF(vRow, x.sCloseField);
    // A missing close field is a failure, whereas a null close only skips the day in Emit.
    if (xClose.v.isUndefined()) UnreadableP(QStringLiteral("no %1 at %2").arg(x.sCloseField, sWhere));
    // In a keyed object without sDateField, the key itself is the day's text.
    const QJsonValue vDay = fKeyed && x.sDateField.isEmpty() ? QJsonValue((itKey - 1).key()) : FindF(vRow, x.sDateField).v;
    Emit(vDay, xClose.v, x.sAdjField.isEmpty() ? QJsonValue() : FindF(vRow, x.sAdjField).v, sWhere);
  }
}

// The position of a column: by its number, or by its name in the header.
// An optional column that is not there is none (-1).
qsizetype ColumnF(const QString& sColumn, const QStringList& xHeader, bool fHeader, bool fOptional = false) {
  if (sColumn.isEmpty()) return -1;
  bool fNumber = false;
  const int i = sColumn.toInt(&fNumber);
  // A number is a 1-based position, so "2" gives 1. It is taken as a position even if the header
  // has a column of that name.
  if (fNumber) return i - 1;
  for (qsizetype k = 0; k < xHeader.size(); ++k)
    if (xHeader[k].compare(sColumn, Qt::CaseInsensitive) == 0) return k;
  if (fOptional) return -1;
  UnreadableP(fHeader ? QStringLiteral("no column \"%1\" in the header (%2)").arg(sColumn, xHeader.join(QStringLiteral(", ")))
                      : QStringLiteral("no column \"%1\"").arg(sColumn));
}

void CsvRowsP(const TSourceDef& x, const QByteArray& xBody, const TRowSink& fnRow, const TStopAsk& fnStop) {
  const QString sText = sFileTextF(xBody);
  const QStringView sAll(sText);
  QStringList xHeader;
  // -2 in iAdj marks that the first line has not been seen yet, which keeps it apart from the -1
  // that ColumnF gives an absent optional column.
  qsizetype iDay = -1, iClose = -1, iAdj = -2, iFields = -1;
  int iLine = 0;
  TStockValue xSv;
  // The text reader has no reply offset, so stamps are read at the definition's time zone.
  const TReader r(x, 0, false);
  for (qsizetype p = 0; p < sAll.size();) {
    qsizetype e = p;
    while (e < sAll.size() && sAll[e] != u'\n' && sAll[e] != u'\r') ++e;
    const QStringView sLine = sAll.sliced(p, e - p);
    // Lines may end in LF, CR or CR LF; a CR LF pair is skipped as one line end.
    p = e + (e + 1 < sAll.size() && sAll[e] == u'\r' && sAll[e + 1] == u'\n' ? 2 : 1);
    ++iLine;
    if (fnStop && fnStop()) return;
    // Blank lines are skipped but still counted, so the line numbers in messages match the file.
    if (sLine.trimmed().isEmpty()) continue;
    const QStringList f = FieldsOfLineF(sLine, x.cSeparator);
    if (iAdj == -2) {  // the first line: the header, or the first row
      if (x.fHeader) xHeader = f;
      iDay = ColumnF(x.sDateColumn, xHeader, x.fHeader);
      iClose = ColumnF(x.sCloseColumn, xHeader, x.fHeader);
      iAdj = ColumnF(x.sAdjColumn, xHeader, x.fHeader, true);
      // Without a header, the first line is already a row and falls through to be read.
      if (x.fHeader) continue;
    }
    // every row has as many fields as the first, and the day and the close
    // among them: a row of another length is cut or shifted, never read
    if (iFields < 0) iFields = f.size();
    // For example, if the first row has 3 fields and the close is column 5, the message reads "3
    // fields where a row has 5".
    if (f.size() != iFields || f.size() <= std::max(iDay, iClose))
      UnreadableP(QStringLiteral("line %1: %2 fields where a row has %3")
                      .arg(iLine)
                      .arg(f.size())
                      .arg(std::max<qsizetype>(iFields, std::max(iDay, iClose) + 1)));
    // A holiday is detected before its day is read, so that day is never checked.
    if (fNoValueF(f[iClose])) continue;  // a holiday
    const std::optional<TDateTime> dt = r.DayF(f[iDay]);
    if (!dt) UnreadableP(QStringLiteral("line %1: \"%2\" does not read as %3").arg(iLine).arg(f[iDay], x.sDateForm));
    const std::optional<double> d = r.NumberF(f[iClose]);
    if (!d) UnreadableP(QStringLiteral("line %1: the close \"%2\" is no number").arg(iLine).arg(f[iClose]));
    xSv.T_date = *dt;
    xSv.d_Close = *d;
    // an adjusted close is kept only where it reads for certain
    xSv.d_CloseAdj = iAdj >= 0 && iAdj < f.size() ? r.NumberF(f[iAdj]).value_or(std::numeric_limits<double>::quiet_NaN())
                                                   : std::numeric_limits<double>::quiet_NaN();
    fnRow(xSv);
  }
}
}  // namespace


void ReplyRowsMappedP(const TSourceDef& x, const QByteArray& xBody, const TRowSink& fnRow, const TStopAsk& fnStop,
                      TReplyMeta* pMeta) {
  // Only the JSON reader writes pMeta. A text reply adds no currency or splits, and the caller's
  // object is otherwise left as it was.
  if (x.eForm == TReplyForm::Json)
    JsonRowsP(x, xBody, fnRow, fnStop, pMeta);
  else
    CsvRowsP(x, xBody, fnRow, fnStop);
  // the exchange's own day, for what counts as its running day
  if (pMeta && !pMeta->fGmtOffset && !x.sTimeZone.isEmpty())
    if (const std::optional<qint64> i = ZoneOffsetF(x.sTimeZone, QDateTime::currentSecsSinceEpoch())) {
      pMeta->fGmtOffset = true;
      pMeta->iGmtOffsetS = *i;
    }
}

QString sMappedErrorF(const TSourceDef& x, const QByteArray& xBody) {
  // A text reply, or a definition without an error path, has no error wording; an unreadable body
  // also gives empty text.
  if (x.eForm != TReplyForm::Json || x.sErrorPath.isEmpty()) return {};
  try {
    return sErrorWordsF(FindF(JsonOfF(xBody), x.sErrorPath).v);
  } catch (const Exception&) {
    return {};
  }
}
