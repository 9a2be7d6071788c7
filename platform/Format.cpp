/*
 * Turns numbers into text and back by the program's own format rules. Format walks a printf-like
 * pattern, takes one TFmtArg per placeholder and throws EConvertError through BadFormat on any
 * mismatch of type, index or syntax. FormatFloat applies a picture format of up to three ';'
 * sections, each format parsed once per thread and cached. StrToFloat reads plain numbers on a
 * quick path and the rest through the C locale. Fixed decimals for both Format and FormatFloat
 * come from FixedF, which rounds a 15-significant-digit decimal form, and sFixedTextF, which
 * places the separators of the given TFormatSettings.
 */
#include "Format.h"
#include "Exceptions.h"
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <QHash>

namespace {

[[noreturn]] void BadFormat(const QString& sFmt) {
  throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(sFmt));
}

bool fNonZeroDigitF(const QString& s) {
  for (QChar c : s)
    if (c >= u'1' && c <= u'9') return true;
  return false;
}

// Fixed-point digits of a non-negative value with iDec decimals, rounding
// its 15-significant-digit decimal form half away from zero (so 12.345
// gives 12.35 and 2.25 gives 2.3, as people expect, not the binary
// neighbour): the whole part without leading zeros, and the decimals.
// Plain characters, no QString: legends format a few hundred numbers per
// cursor step.
struct TFixed {
  std::string sInt, sFrac;
};

TFixed FixedF(double v, int iDec) {
  char aBuf[40];
  // Precision 14 in scientific form is 15 significant digits; 12.345 becomes
  // "1.23450000000000e+01".
  const auto r = std::to_chars(aBuf, aBuf + sizeof aBuf, v, std::chars_format::scientific, 14);
  const std::string_view sE(aBuf, static_cast<size_t>(r.ptr - aBuf));  // d.ddddddddddddddde±x
  const size_t iE = sE.find('e');
  int iExp = 0;
  // The '+' is skipped because from_chars does not accept a leading plus sign.
  std::from_chars(sE.data() + iE + (sE[iE + 1] == '+' ? 2 : 1), sE.data() + sE.size(), iExp);
  std::string sDigits = "0";
  int iIntLen = 1;
  if (v != 0) {
    sDigits.assign(1, sE[0]).append(sE.substr(2, iE - 2));
    // For 12.345, sDigits becomes "123450000000000" with iIntLen 2 (exponent 1 plus one).
    iIntLen = iExp + 1;
  }
  if (iIntLen <= 0) {
    // Values below 1 get leading zeros: 0.05 has exponent -2, so two zeros go in front, giving
    // "00500..." with iIntLen 1, that is "0" and "05...".
    sDigits.insert(0, static_cast<size_t>(1 - iIntLen), '0');
    iIntLen = 1;
  }
  const size_t iKeep = static_cast<size_t>(iIntLen + iDec);
  if (iKeep >= sDigits.size()) {
    sDigits.append(iKeep - sDigits.size(), '0');
  } else {
    // Rounding looks at the first dropped digit: 12.345 with two decimals keeps "1234", sees '5'
    // and gives "1235"; a full carry such as 9.995 turns "999" into "000" and then prefixes '1',
    // giving 10.00.
    const bool fUp = sDigits[iKeep] >= '5';
    sDigits.resize(iKeep);
    for (size_t k = iKeep; fUp && k-- > 0;) {
      if (sDigits[k] != '9') {
        ++sDigits[k];
        break;
      }
      sDigits[k] = '0';
      if (k == 0) {
        sDigits.insert(0, 1, '1');
        ++iIntLen;
      }
    }
  }
  TFixed x{sDigits.substr(0, static_cast<size_t>(iIntLen)), sDigits.substr(static_cast<size_t>(iIntLen))};
  // Leading zeros of the whole part go, but at least one digit stays: "00" becomes "0".
  const size_t iLead = std::min(x.sInt.find_first_not_of('0'), x.sInt.size() - 1);
  x.sInt.erase(0, iLead);
  return x;
}

// The number as shown: the whole part (grouped by thousands when asked),
// and the decimals after the decimal separator when there are any.
QString sFixedTextF(const TFixed& x, bool fGroup, const TFormatSettings& fs) {
  QString s;
  s.reserve(static_cast<qsizetype>(x.sInt.size() + x.sInt.size() / 3 + x.sFrac.size() + 1));
  for (size_t i = 0; i < x.sInt.size(); ++i) {
    // A separator goes before each position whose remaining length is a multiple of 3: "1234567"
    // becomes "1,234,567".
    if (fGroup && i > 0 && (x.sInt.size() - i) % 3 == 0) s += fs.ThousandSeparator;
    s += QLatin1Char(x.sInt[i]);
  }
  if (!x.sFrac.empty()) {
    s += fs.DecimalSeparator;
    s += QLatin1StringView(x.sFrac.data(), static_cast<qsizetype>(x.sFrac.size()));
  }
  return s;
}

QString sLocalizeDecimalF(QString s, const TFormatSettings& fs) {
  if (fs.DecimalSeparator != u'.') s.replace(u'.', fs.DecimalSeparator);
  return s;
}

// %e as "-d.dddE+ddd" with the given count of significant digits.
QString sExpF(double d, int iPrec) {
  // iPrec counts all significant digits, so one fewer follows the point; the exponent is padded to
  // three digits, so 1234.5 with 3 digits gives "1.23E+003".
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
  // A precision outside 1 to 15 falls back to 15.
  if (iPrec <= 0 || iPrec > 15) iPrec = 15;
  if (d == 0) return QStringLiteral("0");
  int iExp = static_cast<int>(std::floor(std::log10(std::fabs(d))));
  QString s;
  // Scientific form is used when the exponent reaches the precision or falls below -5: 1234567
  // with precision 3 gives "1.23E6".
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
  // Qt's 'g' can still choose an exponent inside this range; then fixed form is used with enough
  // decimals for iPrec significant digits.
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
      // '*' consumes the next argument, which must be an integer; digit runs are capped at 100000
      // so a long run cannot overflow.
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
    // "%1:s" sets the argument index to 1; "%5d" has no ':', so the position and argument counter
    // are rewound and 5 is read again as the width.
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
    // Checked only now because '*' or an index may have moved iArg; each placeholder then advances
    // it, so later ones continue after an indexed argument.
    if (iArg < 0 || iArg >= xArgs.size()) BadFormat(sFmt);  // an index taken by '*' may be negative
    iWidth = std::max(iWidth, 0);
    const TFmtArg& a = xArgs[iArg++];
    QString s;
    switch (cType.unicode()) {
      case 'd':
      case 'u': {
        if (!a.IsInt()) BadFormat(sFmt);
        qint64 v = a.Int();
        // %u of a negative keeps its low 32 bits: -1 gives 4294967295.
        if (cType == u'u' && v < 0) v = static_cast<qint64>(static_cast<quint32>(v));
        // The magnitude is taken in unsigned arithmetic, so the smallest qint64 does not overflow
        // on negation.
        QString sDigits = QString::number(v < 0 ? -static_cast<quint64>(v) : static_cast<quint64>(v));
        // A precision is a minimum digit count, zero-filled after the sign: "%.3d" of -5 gives
        // "-005".
        if (iPrec > 0) sDigits = sDigits.rightJustified(iPrec, u'0');
        s = (v < 0 ? QStringLiteral("-") : QString()) + sDigits;
        break;
      }
      case 'x': {
        if (!a.IsInt()) BadFormat(sFmt);
        // Hexadecimal of the 64-bit pattern in capitals: -1 gives "FFFFFFFFFFFFFFFF".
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
          // Two decimals by default, at most 18; n and m group thousands and m appends the
          // currency after a blank.
          int iDec = iPrec < 0 ? 2 : std::min(iPrec, 18);
          s = sFixedTextF(FixedF(std::fabs(v), iDec), cType != u'f', fs);
          // The minus is written only when a nonzero digit shows, so -0.001 with "%.2f" gives
          // "0.00".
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
    // Width pads with blanks and never cuts; a '-' pads on the right.
    if (s.size() < iWidth) s = fLeft ? s.leftJustified(iWidth, u' ') : s.rightJustified(iWidth, u' ');
    sOut += s;
  }
  return sOut;
}

namespace {
// One section of a number format ("#,##0.00 'EUR'"), read once.
struct TFloatSection {
  QString sRaw;              // as written
  bool fPlaces = false;      // without any, the section is a literal text
  QString sBefore, sAfter;   // the literal texts around the places
  // Example: "#,##0.00" gives iMinInt 1, iMinDec 2, iMaxDec 2 and fGroup; "0.0#" gives iMinDec 1
  // and iMaxDec 2.
  int iMinInt = 0, iMinDec = 0, iMaxDec = 0;
  bool fGroup = false;
};

// Quotes removed, the text between them kept.
QString sLiteralF(const QString& s) {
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
}

TFloatSection FloatSectionF(const QString& sSec) {
  TFloatSection x;
  x.sRaw = sSec;
  bool fPoint = false;
  qsizetype iFirst = -1, iLast = -1;
  QChar cQuote;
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
      x.fGroup = true;
    } else if (fPoint) {
      ++x.iMaxDec;
      if (c == u'0') x.iMinDec = x.iMaxDec;
    } else if (c == u'0') {
      ++x.iMinInt;
    }
  }
  x.fPlaces = iFirst >= 0;
  if (!x.fPlaces) {
    x.sBefore = sLiteralF(sSec);
    return x;
  }
  x.sBefore = sLiteralF(sSec.left(iFirst));
  // Only text before the first and after the last place character is kept; anything between them
  // is not shown.
  x.sAfter = sLiteralF(sSec.mid(iLast + 1));
  return x;
}

// The sections split at ';' outside quotes: positive (and all), negative, zero.
std::vector<TFloatSection> FloatFormatF(const QString& sFmt) {
  std::vector<TFloatSection> v;
  QString sCur;
  QChar cQuote;
  for (QChar c : sFmt) {
    if (!cQuote.isNull()) {
      // A ';' inside quotes stays in the section; the quote characters stay too, for FloatSectionF
      // to read.
      if (c == cQuote) cQuote = QChar();
    } else if (c == u'"' || c == u'\'') {
      cQuote = c;
    } else if (c == u';') {
      v.push_back(FloatSectionF(sCur));
      sCur.clear();
      continue;
    }
    sCur += c;
  }
  v.push_back(FloatSectionF(sCur));
  return v;
}

// The same few formats are asked for again and again: each is read once.
const std::vector<TFloatSection>& FloatFormatCachedF(const QString& sFmt) {
  thread_local QHash<QString, std::shared_ptr<const std::vector<TFloatSection>>> xCache;
  thread_local std::shared_ptr<const std::vector<TFloatSection>> xKeep;  // the one in use outlives a clear
  if (auto it = xCache.constFind(sFmt); it != xCache.constEnd()) return **it;
  // When 64 formats are held the whole table is emptied; a reference from an earlier hit stays
  // valid only until such a clear, and xKeep keeps the newest one alive.
  if (xCache.size() >= 64) xCache.clear();
  xKeep = std::make_shared<const std::vector<TFloatSection>>(FloatFormatF(sFmt));
  xCache.insert(sFmt, xKeep);
  return *xKeep;
}

}  // namespace

QString FormatFloat(const QString& sFmt, double d, const TFormatSettings& fs) {
  const std::vector<TFloatSection>& vSec = FloatFormatCachedF(sFmt);
  const TFloatSection* x = &vSec[0];
  bool fSign = d < 0;
  // A non-empty negative section carries its own look, so no minus is added; without one, the
  // first section is used with a leading minus.
  if (d < 0 && vSec.size() >= 2 && !vSec[1].sRaw.isEmpty()) {
    x = &vSec[1];
    fSign = false;
  }
  // A section without places is returned as its literal text, ignoring the value.
  if (!x->fPlaces) return x->sBefore;
  if (!std::isfinite(d)) return sGeneralF(d, 15);
  TFixed xNum = FixedF(std::fabs(d), x->iMaxDec);
  std::string& sInt = xNum.sInt;
  std::string& sFrac = xNum.sFrac;
  while (sFrac.size() > static_cast<size_t>(x->iMinDec) && sFrac.back() == '0') sFrac.pop_back();
  // With no required whole digit ("#.##"), 0.5 shows as ".5".
  if (sInt == "0" && x->iMinInt == 0) sInt.clear();
  if (sInt.size() < static_cast<size_t>(x->iMinInt)) sInt.insert(0, x->iMinInt - sInt.size(), '0');
  const bool fAllZero = sInt.find_first_not_of('0') == std::string::npos && sFrac.find_first_not_of('0') == std::string::npos;
  // The zero section applies only when the value is exactly 0; a value that merely rounds to zero
  // keeps its own section but loses the minus.
  if (fAllZero && vSec.size() >= 3 && !vSec[2].sRaw.isEmpty() && d == 0) {
    const QString sZero = vSec[2].sRaw;  // a format of its own (a copy: the call may clear the cache)
    return FormatFloat(sZero, 0, fs);
  }
  QString sBody = sFixedTextF(xNum, x->fGroup, fs);
  // A value of 0 with "#" leaves nothing, so "0" is shown.
  if (sBody.isEmpty()) sBody = QStringLiteral("0");
  if (fAllZero) fSign = false;
  QString s;
  s.reserve(sBody.size() + x->sBefore.size() + x->sAfter.size() + 1);
  if (fSign) s += u'-';
  return s + x->sBefore + sBody + x->sAfter;
}

double StrToFloat(const QString& s, const TFormatSettings& fs) {
  // The plain form of the quote sources ("-123.45" with the decimal
  // separator of fs) is read directly; everything else goes the long way.
  {
    char a[40];
    qsizetype n = 0, i = 0;
    const qsizetype iLen = s.size();
    // The quick path takes an optional leading '-', digits, and one decimal separator after at
    // least one digit, in fewer than 40 characters; blanks or anything else send the text the long
    // way.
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
    // A trailing separator such as "12," also goes the long way.
    if (fPlain && fDigit && a[n - 1] != '.' && std::from_chars(a, a + n, d).ec == std::errc()) return d;
  }
  QString sT = s.trimmed();
  if (fs.DecimalSeparator != u'.') {
    // With a separator other than '.', any '.' makes the text invalid, so a '.' is never taken as
    // a grouping mark.
    if (sT.contains(u'.')) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    sT.replace(fs.DecimalSeparator, u'.');
  }
  bool ok = false;
  double d = QLocale::c().toDouble(sT, &ok);
  // Text the C locale cannot read, and infinite or NaN results, both throw EConvertError.
  if (!ok || !std::isfinite(d)) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
  return d;
}
