#include "QuoteFile.h"
#include "QuoteReply.h"
#include <QHash>
#include <algorithm>
#include <QStringDecoder>
#include <cmath>
#include <optional>

QString sFileTextF(const QByteArray& xBytes) {
  if (xBytes.startsWith("\xFF\xFE")) return QStringDecoder(QStringConverter::Utf16LE).decode(xBytes.sliced(2));
  if (xBytes.startsWith("\xFE\xFF")) return QStringDecoder(QStringConverter::Utf16BE).decode(xBytes.sliced(2));
  const QByteArray x = xBytes.startsWith("\xEF\xBB\xBF") ? xBytes.sliced(3) : xBytes;
  QStringDecoder xUtf8(QStringConverter::Utf8);
  const QString s = xUtf8.decode(x);
  if (!xUtf8.hasError()) return s;
  // a spreadsheet program's legacy code page: dates and numbers are ASCII
  // either way, only header names such as "Eröffnung" differ
  return QString::fromLatin1(x);
}

namespace {

constexpr int iProblemsShown = 20;

bool fBlankF(QChar c) { return c.unicode() <= 32 || c == QChar(0xA0) || c == QChar(0x202F); }

QStringView sTrimF(QStringView s) {
  while (!s.isEmpty() && fBlankF(s.front())) s = s.sliced(1);
  while (!s.isEmpty() && fBlankF(s.back())) s.chop(1);
  return s;
}


QChar SeparatorOfF(QStringView sHeader) {
  int iTab = 0, iSemi = 0;
  bool fQuoted = false;
  for (QChar c : sHeader) {
    if (c == u'"') fQuoted = !fQuoted;
    if (fQuoted) continue;
    iTab += c == u'\t';
    iSemi += c == u';';
  }
  return iTab > 0 ? QChar(u'\t') : iSemi > 0 ? QChar(u';') : QChar(u',');
}

// A header name in the form the tables below use: lower case, without the
// footnote stars of web pages ("Close*") and without blanks around.
QString sNameKeyF(const QString& s) {
  QString x = s.trimmed().toLower();
  while (x.endsWith(u'*')) x.chop(1);
  return x.trimmed();
}

int iColumnF(const QStringList& xKeys, std::initializer_list<const char*> xNames) {
  for (const char* n : xNames) {
    const int i = static_cast<int>(xKeys.indexOf(QString::fromUtf8(n)));
    if (i >= 0) return i;
  }
  return -1;
}


// The number's text without currency signs and codes around it.
QStringView sBareNumberF(QStringView s) {
  s = sTrimF(s);
  while (!s.isEmpty() && (s.front().category() == QChar::Symbol_Currency || fBlankF(s.front()))) s = s.sliced(1);
  while (!s.isEmpty() && (s.back().category() == QChar::Symbol_Currency || fBlankF(s.back()))) s.chop(1);
  // a trailing or leading ISO code: "229.55 USD", "EUR 4.829,69"
  auto fCode = [](QStringView x) {
    return x.size() == 3 && x[0].isUpper() && x[1].isUpper() && x[2].isUpper();
  };
  if (s.size() > 4 && fCode(s.last(3)) && fBlankF(s[s.size() - 4])) s = sTrimF(s.first(s.size() - 3));
  if (s.size() > 4 && fCode(s.first(3)) && fBlankF(s[3])) s = sTrimF(s.sliced(3));
  return s;
}

// What one number's text says about the decimal mark: '.' or ',' when it
// settles it, null when it does not (no mark, or one mark before exactly
// three digits: "1.234" may be either).
QChar DecimalEvidenceF(QStringView s) {
  const qsizetype iDot = s.lastIndexOf(u'.'), iComma = s.lastIndexOf(u',');
  if (iDot >= 0 && iComma >= 0) return iDot > iComma ? QChar(u'.') : QChar(u',');
  const qsizetype i = std::max(iDot, iComma);
  if (i < 0) return {};
  const QChar c = s[i];
  if (s.count(c) > 1) return c == u'.' ? QChar(u',') : QChar(u'.');  // a repeated mark groups thousands
  return s.size() - i - 1 == 3 ? QChar() : c;
}


// A number read with a decimal mark, in words for the person to choose by.
QString sDecimalReadingF(const QString& s, QChar cDec) {
  const std::optional<double> d = NumberOfTextF(s, cDec);
  return d ? QString::number(*d, 'g', 15) : QStringLiteral("no number");
}

// A day as the file writes it, its three numbers before the order of day and
// month is known.
struct TDayText {
  enum TKind : quint8 { Bad, Iso, Dotted, Either } eKind = Bad;
  int a = 0, b = 0, y = 0;  // Iso: y-a-b; Dotted: a.b.y (day first); Either: a/b/y
};

TDayText DayTextF(QStringView s) {
  s = sTrimF(s);
  // a time after the day ("2024-01-16 00:00:00", "...T14:30:00Z") is no part of it
  for (qsizetype i = 8; i < s.size(); ++i)
    if (s[i] == u' ' || s[i] == u'T') {
      const QStringView sTime = sTrimF(s.sliced(i + 1));
      if (sTime.size() < 4 || !sTime[0].isDigit() || sTime.indexOf(u':') < 1) return {};
      s = s.first(i);
      break;
    }
  QChar cSep;
  for (QChar c : s)
    if (c == u'-' || c == u'.' || c == u'/') {
      cSep = c;
      break;
    }
  if (cSep.isNull()) return {};
  const QList<QStringView> xParts = s.split(cSep);
  if (xParts.size() != 3) return {};
  int v[3];
  for (int k = 0; k < 3; ++k) {
    const QStringView p = xParts[k];
    if (p.isEmpty() || p.size() > 4) return {};
    v[k] = 0;
    for (QChar c : p) {
      if (c.unicode() < u'0' || c.unicode() > u'9') return {};
      v[k] = v[k] * 10 + (c.unicode() - u'0');
    }
  }
  TDayText x;
  if (xParts[0].size() == 4 && xParts[1].size() <= 2 && xParts[2].size() <= 2) {
    x = {TDayText::Iso, v[1], v[2], v[0]};
  } else if (xParts[2].size() == 4 && xParts[0].size() <= 2 && xParts[1].size() <= 2) {
    x = {cSep == u'.' ? TDayText::Dotted : TDayText::Either, v[0], v[1], v[2]};
  }
  return x;  // two-digit years say nothing certain about the century: Bad
}

std::optional<TDateTime> DayF(const TDayText& x, TDateOrder e) {
  int iDay = 0, iMonth = 0;
  switch (x.eKind) {
    case TDayText::Bad:
      return std::nullopt;
    case TDayText::Iso:
      iMonth = x.a, iDay = x.b;
      break;
    case TDayText::Dotted:
      iDay = x.a, iMonth = x.b;
      break;
    case TDayText::Either:
      if (e == TDateOrder::Open) return std::nullopt;
      iDay = e == TDateOrder::DayMonthYear ? x.a : x.b;
      iMonth = e == TDateOrder::DayMonthYear ? x.b : x.a;
      break;
  }
  TDateTime dt = 0;
  if (!TryEncodeDate(x.y, iMonth, iDay, dt)) return std::nullopt;
  return dt;
}

struct TRawRow {
  int iLine;
  QString sDate, sClose, sAdj;
};

}  // namespace

// One line's fields: the separator outside double quotes ends a field; a
// quoted field may hold separators and doubled quotes.
QStringList FieldsOfLineF(QStringView sLine, QChar cSep) {
  QStringList x;
  QString s;
  bool fQuoted = false;
  for (qsizetype i = 0; i < sLine.size(); ++i) {
    const QChar c = sLine[i];
    if (fQuoted) {
      if (c == u'"' && i + 1 < sLine.size() && sLine[i + 1] == u'"') {
        s += c;
        ++i;
      } else if (c == u'"') {
        fQuoted = false;
      } else {
        s += c;
      }
    } else if (c == u'"') {
      fQuoted = true;
    } else if (c == cSep) {
      x << sTrimF(s).toString();
      s.clear();
    } else {
      s += c;
    }
  }
  x << sTrimF(s).toString();
  return x;
}

bool fNoValueF(QStringView s) {
  return s.isEmpty() || s.compare(u"null", Qt::CaseInsensitive) == 0 || s.compare(u"n/a", Qt::CaseInsensitive) == 0 ||
         s.compare(u"na", Qt::CaseInsensitive) == 0 || s == u"-" || s == u"\u2013";
}

// Reads a number with the decimal mark cDec; the other of '.' and ',' (and
// blanks or apostrophes) may group thousands, in groups of three only.
std::optional<double> NumberOfTextF(QStringView sIn, QChar cDec) {
  QStringView s = sBareNumberF(sIn);
  if (s.isEmpty()) return std::nullopt;
  QString sPlain;
  qsizetype i = 0;
  if (s[0] == u'-' || s[0] == u'+' || s[0] == QChar(0x2212)) {
    if (s[0] != u'+') sPlain += u'-';
    ++i;
  }
  int iGroup = -1;  // digits since the last grouping mark; -1 before the first
  int iDigits = 0;
  bool fDecimal = false, fGrouped = false;
  for (; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c.unicode() >= u'0' && c.unicode() <= u'9') {
      sPlain += c;
      ++iDigits;
      if (iGroup >= 0) ++iGroup;
    } else if (c == cDec && !fDecimal) {
      if (fGrouped && iGroup != 3) return std::nullopt;
      fDecimal = true;
      iGroup = -1;
      sPlain += u'.';
    } else if (!fDecimal && iDigits > 0 && (c == u'.' || c == u',' || c == u'\'' || c == u' ' || c == QChar(0xA0) || c == QChar(0x202F))) {
      if (fGrouped ? iGroup != 3 : iDigits > 3) return std::nullopt;
      fGrouped = true;
      iGroup = 0;
    } else {
      return std::nullopt;
    }
  }
  if (iDigits == 0 || (fGrouped && !fDecimal && iGroup != 3)) return std::nullopt;
  bool fOk = false;
  const double d = sPlain.toDouble(&fOk);
  if (!fOk || !std::isfinite(d)) return std::nullopt;
  return d;
}

QString sDateOrderNameF(TDateOrder e) {
  switch (e) {
    case TDateOrder::DayMonthYear:
      return QStringLiteral("day/month/year");
    case TDateOrder::MonthDayYear:
      return QStringLiteral("month/day/year");
    case TDateOrder::Open:
      break;
  }
  return QStringLiteral("not settled by the file");
}

QString sQuoteFileFormF(const TQuoteFileForm& x) {
  const auto sMark = [](QChar c) {
    return c == u'\t' ? QStringLiteral("tab") : c.isNull() ? QStringLiteral("none") : u'\'' + QString(c) + u'\'';
  };
  QString s = QStringLiteral("separator %1, decimal mark %2, thousands %3")
                  .arg(sMark(x.cSeparator), x.cDecimal.isNull() ? QStringLiteral("open") : sMark(x.cDecimal), sMark(x.cThousands));
  if (x.fDateOrderNeeded) s += QStringLiteral(", dates ") + sDateOrderNameF(x.eDateOrder);
  if (x.iCloseCol >= 0 && x.iCloseCol < x.xColumns.size())
    s += QStringLiteral(", close column \"%1\"").arg(x.xColumns[x.iCloseCol]);
  return s;
}

TQuoteFile QuoteFileReadF(const QByteArray& xBytes, TDateTime dtToday, const TQuoteFileChoice& xChoice) {
  TQuoteFile r;
  TQuoteFileForm& xForm = r.xForm;
  const QString sText = sFileTextF(xBytes);
  // lines end in LF, CR LF or CR
  std::vector<std::pair<int, QStringView>> vLines;
  {
    const QStringView v(sText);
    qsizetype i = 0;
    int iLine = 0;
    while (i < v.size()) {
      qsizetype j = i;
      while (j < v.size() && v[j] != u'\n' && v[j] != u'\r') ++j;
      ++iLine;
      const QStringView sLine = v.sliced(i, j - i);
      if (!sTrimF(sLine).isEmpty()) vLines.emplace_back(iLine, sLine);
      i = j + (j + 1 < v.size() && v[j] == u'\r' && v[j + 1] == u'\n' ? 2 : 1);
    }
  }
  if (vLines.empty()) {
    r.sError = QStringLiteral("the file is empty");
    return r;
  }
  xForm.cSeparator = SeparatorOfF(vLines[0].second);
  xForm.xColumns = FieldsOfLineF(vLines[0].second, xForm.cSeparator);
  QStringList xKeys;
  for (const QString& s : xForm.xColumns) xKeys << sNameKeyF(s);
  xForm.iDateCol = iColumnF(xKeys, {"date", "datum", "day", "tag"});
  xForm.iAdjCloseCol = iColumnF(xKeys, {"adj close", "adj. close", "adjusted close", "adj_close", "adjclose"});
  xForm.iCloseCol = iColumnF(xKeys, {"close", "close/last", "close / last", "last", "schlusskurs", "schluss", "zuletzt",
                                     "letzter", "price", "kurs", "adj close", "adj. close", "adjusted close"});
  if (xChoice.iCloseCol >= 0 && xChoice.iCloseCol < xForm.xColumns.size()) xForm.iCloseCol = xChoice.iCloseCol;
  if (xForm.iDateCol < 0) {
    r.sError = QStringLiteral("line %1: expected a header with a date column (Date or Datum), found \"%2\"")
                   .arg(vLines[0].first)
                   .arg(vLines[0].second.left(120).toString());
    return r;
  }
  if (xForm.iCloseCol < 0) {
    r.sError = QStringLiteral("line %1: expected a close column (Close, Close/Last, Price, Adj Close, Schluss, Schlusskurs, "
                              "Zuletzt or Kurs), found \"%2\"")
                   .arg(vLines[0].first)
                   .arg(vLines[0].second.left(120).toString());
    return r;
  }
  if (xForm.iAdjCloseCol == xForm.iCloseCol) xForm.iAdjCloseCol = -1;

  const auto Refuse = [&r](int iLine, const QString& sWhy) {
    ++r.iUnreadable;
    if (r.xProblems.size() < iProblemsShown) r.xProblems << QStringLiteral("line %1: %2").arg(iLine).arg(sWhy);
  };

  // first pass: the fields, and what they say about the form
  std::vector<TRawRow> vRaw;
  vRaw.reserve(vLines.size());
  const int iNeed = std::max({xForm.iDateCol, xForm.iCloseCol, xForm.iAdjCloseCol}) + 1;
  int iDot = 0, iComma = 0, iDayFirst = 0, iMonthFirst = 0;
  for (size_t k = 1; k < vLines.size(); ++k) {
    const auto& [iLine, sLine] = vLines[k];
    const QStringList f = FieldsOfLineF(sLine, xForm.cSeparator);
    if (f.size() < iNeed) {
      Refuse(iLine, QStringLiteral("%1 fields, expected %2 as in the header").arg(f.size()).arg(xForm.xColumns.size()));
      continue;
    }
    TRawRow x{iLine, f[xForm.iDateCol], f[xForm.iCloseCol], xForm.iAdjCloseCol >= 0 ? f[xForm.iAdjCloseCol] : QString()};
    for (const QString* s : {&x.sClose, &x.sAdj}) {
      const QChar c = DecimalEvidenceF(sBareNumberF(*s));
      iDot += c == u'.';
      iComma += c == u',';
    }
    const TDayText d = DayTextF(x.sDate);
    if (d.eKind == TDayText::Either) {
      xForm.fDateOrderNeeded = true;
      iDayFirst += d.a > 12 && d.b <= 12;
      iMonthFirst += d.b > 12 && d.a <= 12;
    }
    vRaw.push_back(std::move(x));
  }
  // The decimal mark: what the numbers settle. When none does ("2,845",
  // "1.250" may be either) it matters only where a number reads otherwise
  // with the other mark: then it is left open for the person to choose, and
  // such numbers are not read on a guess.
  if (iDot > 0 && iComma == 0) {
    xForm.cDecimal = u'.';
  } else if (iComma > 0 && iDot == 0) {
    xForm.cDecimal = u',';
  } else if (iComma == 0 && iDot == 0) {
    for (const TRawRow& x : vRaw)
      for (const QString* p : {&x.sClose, &x.sAdj})
        xForm.fDecimalNeeded = xForm.fDecimalNeeded || NumberOfTextF(*p, u'.') != NumberOfTextF(*p, u',');
    xForm.cDecimal = !xForm.fDecimalNeeded ? QChar(u'.') : xChoice.cDecimal;
  } else {
    xForm.cDecimal = iDot >= iComma ? QChar(u'.') : QChar(u',');  // mixed: the rows of the other mark are refused below
  }
  xForm.fDecimalSettled = iDot > 0 || iComma > 0;
  const bool fMixed = iDot > 0 && iComma > 0;
  if (iDayFirst > 0 && iMonthFirst == 0) xForm.eDateOrder = TDateOrder::DayMonthYear;
  if (iMonthFirst > 0 && iDayFirst == 0) xForm.eDateOrder = TDateOrder::MonthDayYear;
  xForm.fDateOrderSettled = xForm.eDateOrder != TDateOrder::Open;
  if (xChoice.eDateOrder != TDateOrder::Open) xForm.eDateOrder = xChoice.eDateOrder;

  // second pass: the rows
  QHash<qint64, int> xDayLine;
  for (const TRawRow& x : vRaw) {
    if (fNoValueF(sBareNumberF(x.sClose))) {
      ++r.iWithoutClose;
      continue;
    }
    const TDayText d = DayTextF(x.sDate);
    const std::optional<TDateTime> dt = DayF(d, xForm.eDateOrder);
    if (!dt) {
      Refuse(x.iLine, d.eKind == TDayText::Either && xForm.eDateOrder == TDateOrder::Open
                          ? QStringLiteral("\"%1\" may be day/month or month/day; choose the date order").arg(x.sDate)
                          : QStringLiteral("\"%1\" is not a day (expected e.g. 2020-01-06, 06.01.2020 or 1/6/2020)").arg(x.sDate));
      continue;
    }
    if (*dt > std::trunc(dtToday)) {
      Refuse(x.iLine, QStringLiteral("%1 lies after today").arg(sDateToIsoF(*dt)));
      continue;
    }
    if (*dt < dtFirstCloseDay) {
      Refuse(x.iLine, QStringLiteral("%1 lies before 1900").arg(sDateToIsoF(*dt)));
      continue;
    }
    const QChar cEvidence = DecimalEvidenceF(sBareNumberF(x.sClose));
    if (xForm.cDecimal.isNull() && NumberOfTextF(x.sClose, u'.') != NumberOfTextF(x.sClose, u',')) {
      Refuse(x.iLine, QStringLiteral("the close \"%1\" may be %2 or %3; choose the decimal mark")
                          .arg(x.sClose, sDecimalReadingF(x.sClose, u'.'), sDecimalReadingF(x.sClose, u',')));
      continue;
    }
    const QChar cDec = xForm.cDecimal.isNull() ? QChar(u'.') : xForm.cDecimal;  // open: the close reads the same either way
    const std::optional<double> dClose =
        fMixed && !cEvidence.isNull() && cEvidence != xForm.cDecimal ? std::nullopt : NumberOfTextF(x.sClose, cDec);
    if (!dClose) {
      Refuse(x.iLine, QStringLiteral("the close \"%1\" is not a number with the decimal mark '%2'").arg(x.sClose, xForm.cDecimal));
      continue;
    }
    const qint64 iDay = static_cast<qint64>(*dt);
    if (const auto it = xDayLine.constFind(iDay); it != xDayLine.cend()) {
      Refuse(x.iLine, QStringLiteral("%1 appears a second time (first in line %2)").arg(sDateToIsoF(*dt)).arg(*it));
      continue;
    }
    xDayLine.insert(iDay, x.iLine);
    TQuoteFileRow xRow{x.iLine, *dt, *dClose};
    if (!fNoValueF(sBareNumberF(x.sAdj)))
      if (!xForm.cDecimal.isNull() || NumberOfTextF(x.sAdj, u'.') == NumberOfTextF(x.sAdj, u','))  // never on a guess
        if (const std::optional<double> dAdj = NumberOfTextF(x.sAdj, cDec)) xRow.dAdjClose = *dAdj;
    r.vRows.push_back(xRow);
  }
  // the thousands mark shown is the one the numbers could use
  const QChar cOther = xForm.cDecimal == u'.' ? QChar(u',') : QChar(u'.');
  for (const TRawRow& x : vRaw)
    if (sBareNumberF(x.sClose).contains(cOther)) {
      xForm.cThousands = cOther;
      break;
    }
  std::sort(r.vRows.begin(), r.vRows.end(), [](const TQuoteFileRow& a, const TQuoteFileRow& b) { return a.dt < b.dt; });
  return r;
}
