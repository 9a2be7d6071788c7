#include "Format.h"
#include "Exceptions.h"
#include <charconv>
#include <cmath>
#include <limits>

namespace {

[[noreturn]] void BadFormat(const QString& sFmt) {
  throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(sFmt));
}

bool fNonZeroDigitF(const QString& s) {
  for (QChar c : s)
    if (c >= u'1' && c <= u'9') return true;
  return false;
}

// Fixed-point text of a non-negative value with iDec decimals, rounding its
// 15-significant-digit decimal form half away from zero (so 12.345 gives
// 12.35 and 2.25 gives 2.3, as people expect, not the binary neighbour).
QString sFixedF(double v, int iDec) {
  QString sE = QString::number(v, 'e', 14);
  const qsizetype iE = sE.indexOf(u'e');
  int iIntLen = sE.mid(iE + 1).toInt() + 1;
  QString sDigits = sE.left(iE).remove(u'.');
  if (v == 0) {
    sDigits = QStringLiteral("0");
    iIntLen = 1;
  }
  if (iIntLen <= 0) {
    sDigits.prepend(QString(1 - iIntLen, u'0'));
    iIntLen = 1;
  }
  const qsizetype iKeep = iIntLen + iDec;
  if (iKeep >= sDigits.size()) {
    sDigits += QString(iKeep - sDigits.size(), u'0');
  } else {
    const bool fUp = sDigits[iKeep] >= u'5';
    sDigits.truncate(iKeep);
    for (qsizetype k = iKeep - 1; fUp && k >= 0; --k) {
      if (sDigits[k] == u'9') {
        sDigits[k] = u'0';
        if (k == 0) {
          sDigits.prepend(u'1');
          ++iIntLen;
        }
      } else {
        sDigits[k] = QChar(sDigits[k].unicode() + 1);
        break;
      }
    }
  }
  QString sInt = sDigits.left(iIntLen);
  while (sInt.size() > 1 && sInt.startsWith(u'0')) sInt.remove(0, 1);
  return iDec > 0 ? sInt + u'.' + sDigits.mid(iIntLen) : sInt;
}

QString sLocalizeDecimalF(QString s, const TFormatSettings& fs) {
  if (fs.DecimalSeparator != u'.') s.replace(u'.', fs.DecimalSeparator);
  return s;
}

QString sGroupF(const QString& sDigits, QChar cSep) {
  QString s;
  const auto n = sDigits.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) s += cSep;
    s += sDigits[i];
  }
  return s;
}

// %e as "-d.dddE+ddd" with the given count of significant digits.
QString sExpF(double d, int iPrec) {
  QString s = QString::number(d, 'e', std::max(0, iPrec - 1));
  int iE = s.indexOf(u'e');
  if (iE < 0) return s;
  QString sMant = s.left(iE);
  QString sExp = s.mid(iE + 1);
  QChar cSign = sExp[0] == u'-' ? u'-' : u'+';
  if (sExp[0] == u'-' || sExp[0] == u'+') sExp = sExp.mid(1);
  return sMant + u'E' + cSign + sExp.rightJustified(3, u'0');
}

QString sGeneralF(double d, int iPrec) {
  if (std::isnan(d)) return QStringLiteral("NAN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (iPrec <= 0 || iPrec > 15) iPrec = 15;
  if (d == 0) return QStringLiteral("0");
  int iExp = static_cast<int>(std::floor(std::log10(std::fabs(d))));
  QString s;
  if (iExp >= iPrec || iExp < -5) {
    s = QString::number(d, 'e', iPrec - 1);
    int iE = s.indexOf(u'e');
    QString sMant = s.left(iE), sExp = s.mid(iE + 1);
    if (sMant.contains(u'.')) {
      while (sMant.endsWith(u'0')) sMant.chop(1);
      if (sMant.endsWith(u'.')) sMant.chop(1);
    }
    bool fNeg = sExp.startsWith(u'-');
    sExp = QString::number(std::abs(sExp.toInt()));
    return sMant + u'E' + (fNeg ? QStringLiteral("-") : QString()) + sExp;
  }
  s = QString::number(d, 'g', iPrec);
  if (s.contains(u'e')) s = QString::number(d, 'f', std::max(0, iPrec - 1 - iExp));
  if (s.contains(u'.')) {
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
  }
  return s;
}

}  // namespace

QString FloatToStr(double d, const TFormatSettings& fs) { return sLocalizeDecimalF(sGeneralF(d, 15), fs); }

QString Format(const QString& sFmt, const TFmtArgs& xArgs, const TFormatSettings& fs) {
  QString sOut;
  qsizetype iArg = 0;
  const qsizetype n = sFmt.size();
  qsizetype i = 0;
  while (i < n) {
    QChar c = sFmt[i];
    if (c != u'%') {
      sOut += c;
      ++i;
      continue;
    }
    ++i;
    if (i < n && sFmt[i] == u'%') {
      sOut += u'%';
      ++i;
      continue;
    }
    // %[index:][-][width][.prec]type; '*' takes width or precision from the arguments
    auto readNum = [&](int& iVal) -> bool {
      if (i < n && sFmt[i] == u'*') {
        if (iArg >= xArgs.size() || !xArgs[iArg].IsInt()) BadFormat(sFmt);
        iVal = static_cast<int>(xArgs[iArg++].Int());
        ++i;
        return true;
      }
      bool fAny = false;
      iVal = 0;
      while (i < n && sFmt[i].isDigit()) {
        iVal = std::min(iVal * 10 + sFmt[i].digitValue(), 100000);
        ++i;
        fAny = true;
      }
      return fAny;
    };
    // an index is a number (or '*') followed by ':'; without the ':' it was
    // the width, and a '*' read for it gives its argument back
    int iNum = 0;
    const qsizetype iStart = i, iArgStart = iArg;
    if (readNum(iNum) && i < n && sFmt[i] == u':') {
      iArg = iNum;
      ++i;
    } else {
      i = iStart;
      iArg = iArgStart;
    }
    bool fLeft = false;
    if (i < n && sFmt[i] == u'-') {
      fLeft = true;
      ++i;
    }
    int iWidth = 0, iPrec = -1;
    readNum(iWidth);
    if (i < n && sFmt[i] == u'.') {
      ++i;
      if (!readNum(iPrec)) iPrec = 0;
    }
    if (i >= n) BadFormat(sFmt);
    QChar cType = sFmt[i].toLower();
    ++i;
    if (iArg < 0 || iArg >= xArgs.size()) BadFormat(sFmt);  // an index taken by '*' may be negative
    iWidth = std::max(iWidth, 0);
    const TFmtArg& a = xArgs[iArg++];
    QString s;
    switch (cType.unicode()) {
      case 'd':
      case 'u': {
        if (!a.IsInt()) BadFormat(sFmt);
        qint64 v = a.Int();
        if (cType == u'u' && v < 0) v = static_cast<qint64>(static_cast<quint32>(v));
        QString sDigits = QString::number(v < 0 ? -static_cast<quint64>(v) : static_cast<quint64>(v));
        if (iPrec > 0) sDigits = sDigits.rightJustified(iPrec, u'0');
        s = (v < 0 ? QStringLiteral("-") : QString()) + sDigits;
        break;
      }
      case 'x': {
        if (!a.IsInt()) BadFormat(sFmt);
        s = QString::number(static_cast<quint64>(a.Int()), 16).toUpper();
        if (iPrec > 0) s = s.rightJustified(iPrec, u'0');
        break;
      }
      case 'f':
      case 'n':
      case 'm':
      case 'e':
      case 'g': {
        if (!a.IsFloat()) BadFormat(sFmt);
        double v = a.Float();
        if (cType == u'g') {
          s = sLocalizeDecimalF(sGeneralF(v, iPrec < 0 ? 15 : iPrec), fs);
        } else if (cType == u'e') {
          s = sLocalizeDecimalF(sExpF(v, iPrec < 0 ? 15 : iPrec), fs);
        } else if (!std::isfinite(v)) {
          s = sGeneralF(v, 15);
        } else {
          int iDec = iPrec < 0 ? 2 : std::min(iPrec, 18);
          s = sFixedF(std::fabs(v), iDec);
          QString sInt = s.section(u'.', 0, 0), sFrac = s.section(u'.', 1);
          if (cType != u'f') sInt = sGroupF(sInt, fs.ThousandSeparator);
          s = sInt + (sFrac.isEmpty() ? QString() : fs.DecimalSeparator + sFrac);
          if (v < 0 && fNonZeroDigitF(s)) s.prepend(u'-');
          if (cType == u'm') s += u' ' + fs.CurrencyString;
        }
        break;
      }
      case 's': {
        if (!a.IsText()) BadFormat(sFmt);
        s = a.Text();
        if (iPrec >= 0 && s.size() > iPrec) s.truncate(iPrec);
        break;
      }
      default:
        BadFormat(sFmt);
    }
    if (s.size() < iWidth) s = fLeft ? s.leftJustified(iWidth, u' ') : s.rightJustified(iWidth, u' ');
    sOut += s;
  }
  return sOut;
}

QString FormatFloat(const QString& sFmt, double d, const TFormatSettings& fs) {
  // Split into sections outside quotes.
  QStringList xSections;
  QString sCur;
  QChar cQuote;
  for (QChar c : sFmt) {
    if (!cQuote.isNull()) {
      if (c == cQuote) cQuote = QChar();
      sCur += c;
    } else if (c == u'"' || c == u'\'') {
      cQuote = c;
      sCur += c;
    } else if (c == u';') {
      xSections << sCur;
      sCur.clear();
    } else {
      sCur += c;
    }
  }
  xSections << sCur;

  QString sSec = xSections[0];
  double dAbs = std::fabs(d);
  bool fSign = d < 0;
  if (d < 0 && xSections.size() >= 2 && !xSections[1].isEmpty()) {
    sSec = xSections[1];
    fSign = false;
  }
  // Layout of the chosen section.
  int iMinInt = 0, iMinDec = 0, iMaxDec = 0;
  bool fGroup = false, fPoint = false;
  qsizetype iFirst = -1, iLast = -1;
  cQuote = QChar();
  for (qsizetype k = 0; k < sSec.size(); ++k) {
    QChar c = sSec[k];
    if (!cQuote.isNull()) {
      if (c == cQuote) cQuote = QChar();
      continue;
    }
    if (c == u'"' || c == u'\'') {
      cQuote = c;
      continue;
    }
    bool fPlace = c == u'0' || c == u'#' || c == u'.' || c == u',';
    if (!fPlace) continue;
    if (iFirst < 0) iFirst = k;
    iLast = k;
    if (c == u'.') {
      fPoint = true;
    } else if (c == u',') {
      fGroup = true;
    } else if (fPoint) {
      ++iMaxDec;
      if (c == u'0') iMinDec = iMaxDec;
    } else if (c == u'0') {
      ++iMinInt;
    }
  }
  auto literal = [](const QString& s) {
    QString r;
    QChar q;
    for (QChar c : s) {
      if (!q.isNull()) {
        if (c == q)
          q = QChar();
        else
          r += c;
      } else if (c == u'"' || c == u'\'') {
        q = c;
      } else {
        r += c;
      }
    }
    return r;
  };
  if (iFirst < 0) return literal(sSec);
  if (!std::isfinite(d)) return sGeneralF(d, 15);
  QString sNum = sFixedF(dAbs, iMaxDec);
  QString sInt = sNum.section(u'.', 0, 0), sFrac = sNum.section(u'.', 1);
  while (sFrac.size() > iMinDec && sFrac.endsWith(u'0')) sFrac.chop(1);
  if (sInt == u"0" && iMinInt == 0) sInt.clear();
  if (sInt.size() < iMinInt) sInt = sInt.rightJustified(iMinInt, u'0');
  if (fGroup) sInt = sGroupF(sInt, fs.ThousandSeparator);
  QString sBody = sInt + (sFrac.isEmpty() ? QString() : fs.DecimalSeparator + sFrac);
  if (sBody.isEmpty()) sBody = QStringLiteral("0");
  bool fAllZero = !fNonZeroDigitF(sBody);
  if (fAllZero) fSign = false;
  if (fAllZero && xSections.size() >= 3 && !xSections[2].isEmpty() && d == 0) return FormatFloat(xSections[2], 0, fs);
  return (fSign ? QStringLiteral("-") : QString()) + literal(sSec.left(iFirst)) + sBody + literal(sSec.mid(iLast + 1));
}

double StrToFloat(const QString& s, const TFormatSettings& fs) {
  // The plain form of the quote sources ("-123.45" with the decimal
  // separator of fs) is read directly; everything else goes the long way.
  {
    char a[40];
    qsizetype n = 0, i = 0;
    const qsizetype iLen = s.size();
    bool fPlain = iLen > 0 && iLen < qsizetype(sizeof a), fDigit = false, fSep = false;
    if (fPlain && s[0] == u'-') a[n++] = '-', i = 1;
    for (; fPlain && i < iLen; ++i) {
      const QChar c = s[i];
      if (c >= u'0' && c <= u'9') {
        a[n++] = static_cast<char>(c.unicode());
        fDigit = true;
      } else if (c == fs.DecimalSeparator && !fSep && fDigit) {
        a[n++] = '.';
        fSep = true;
      } else {
        fPlain = false;
      }
    }
    double d = 0;
    if (fPlain && fDigit && a[n - 1] != '.' && std::from_chars(a, a + n, d).ec == std::errc()) return d;
  }
  QString sT = s.trimmed();
  if (fs.DecimalSeparator != u'.') {
    if (sT.contains(u'.')) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    sT.replace(fs.DecimalSeparator, u'.');
  }
  bool ok = false;
  double d = QLocale::c().toDouble(sT, &ok);
  if (!ok || !std::isfinite(d)) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
  return d;
}
