#include "QuoteReplyTable.h"
#include "KxConsole.h"

QString sTableRequestF(const QString& sSymbol, TDateTime dtStart, TDateTime dtNow) {
  int y1, m1, d1, y2, m2, d2;
  DecodeDate(dtStart, y1, m1, d1);
  DecodeDate(dtNow, y2, m2, d2);
  // months count from 0 in this form
  return QStringLiteral("s=") + sQueryEncF(sSymbol) +
         QStringLiteral("&a=%1&b=%2&c=%3&d=%4&e=%5&f=%6&g=d&ignore=.csv").arg(m1 - 1).arg(d1).arg(y1).arg(m2 - 1).arg(d2).arg(y2);
}

void ReplyRowsCsvP(const QString& sBody, const TRowSink& fnRow, const TStopAsk& fnStop) {
  TStockValue xSv;
  // Holidays in the later file format carry the literal null: such a row
  // is skipped like a row of the wrong length; a null in a column that is
  // not stored reads as 0.
  auto num = [](const QString& s) { return s == u"null" ? 0.0 : dStrToFloatF(s); };
  // lines end in CR LF, LF or CR; the first is the header. Each line is a
  // view into the reply: no list of copied lines in between
  const QChar* p = sBody.constData();
  const QChar* const e = p + sBody.size();
  auto fnLineEnd = [e](const QChar* q) {
    while (q < e && *q != u'\n' && *q != u'\r') ++q;
    return q;
  };
  // the adjusted close is found by its header: the later file format moved
  // it before the volume
  qsizetype iAdj = -1, i = 0;
  int iLine = 1;
  for (const QStringView sName : QStringView(p, fnLineEnd(p) - p).split(u',')) {
    if (sName.trimmed().compare(u"Adj Close", Qt::CaseInsensitive) == 0) iAdj = i;
    ++i;
  }
  for (const QChar* q = fnLineEnd(p); q < e;) {
    q += q + 1 < e && q[0] == u'\r' && q[1] == u'\n' ? 2 : 1;  // past the end of the previous line
    const QChar* const b = q;
    q = fnLineEnd(q);
    if (fnStop && fnStop()) return;
    ++iLine;
    const QStringList f = SplitDelimitedF(QStringView(b, q - b));
    if (f.isEmpty() || (f.size() == 7 && f[4] == u"null")) continue;  // an empty line; a holiday
    if (f.size() != 7)
      throw EConvertError(QStringLiteral("line %1: %2 fields where a row has 7").arg(iLine).arg(f.size()));
    xSv.T_date = dIsoToDateF(f[0]);
    xSv.d_Open = num(f[1]);
    xSv.d_High = num(f[2]);
    xSv.d_Low = num(f[3]);
    xSv.d_Close = dStrToFloatF(f[4]);
    xSv.d_Volume = num(f[5]);
    // an adjusted close is kept only where it reads for certain: a header that
    // names more columns than the rows hold, or a cell that is no number,
    // gives none (the close itself still counts)
    xSv.d_CloseAdj = std::numeric_limits<double>::quiet_NaN();
    if (iAdj >= 0 && iAdj < f.size() && f[iAdj] != u"null") try {
        xSv.d_CloseAdj = dStrToFloatF(f[iAdj]);
      } catch (const EConvertError&) {
      }
    fnRow(xSv);
  }
}

QStringList SplitDelimitedF(QStringView sLine, QChar cDelim, QChar cQuote) {
  QStringList x;
  x.reserve(8);
  const QChar* p = sLine.data();
  const QChar* e = p + sLine.size();
  // every control character counts as a blank, NUL included: a NUL that
  // neither ended a field nor was skipped would stop the walk in one place
  auto blank = [](QChar c) { return c.unicode() <= 32; };
  while (p < e && blank(*p)) ++p;
  while (p < e) {
    QString s;
    if (*p == cQuote) {
      ++p;
      while (p < e) {
        if (*p == cQuote) {
          if (p + 1 < e && p[1] == cQuote) {
            s += cQuote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        s += *p++;
      }
    } else {
      const QChar* b = p;
      while (p < e && p->unicode() > 32 && *p != cDelim) ++p;
      s = QString(b, p - b);
    }
    x << s;
    while (p < e && blank(*p)) ++p;
    if (p < e && *p == cDelim) {
      if (p + 1 == e) x << QString();
      do {
        ++p;
      } while (p < e && blank(*p));
    }
  }
  return x;
}
