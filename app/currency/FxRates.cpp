#include "FxRates.h"
#include "QuoteFile.h"
#include "QuoteReply.h"
#include <QDate>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int iProblemsShown = 20;

// The day of a line: ISO as the history file has it, the daily file's
// "11 December 2026" (English month names whatever the user's language), or
// "11.12.2026" as a spreadsheet program saves it (dotted days come day first).
bool fDayF(QStringView s, TDateTime& dt) {
  QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid() || s.size() != 10) d = QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
  if (!d.isValid() || s.size() != 10) d = QLocale::c().toDate(s.toString(), QStringLiteral("d MMMM yyyy"));
  if (!d.isValid()) return false;
  dt = EncodeDate(static_cast<quint16>(d.year()), static_cast<quint16>(d.month()), static_cast<quint16>(d.day()));
  return true;
}

// A rate as the bank writes it: digits with one decimal mark and nothing
// else (no grouping: "1.050" in a file of decimal commas is no rate).
bool fRateF(QStringView s, QChar cDecimal, double& d) {
  int iMarks = 0;
  for (QChar c : s) {
    if (c == cDecimal) ++iMarks;
    else if (c < u'0' || c > u'9') return false;
  }
  if (s.isEmpty() || iMarks > 1 || s.size() == iMarks) return false;
  bool fOk = false;
  d = QLocale::c().toDouble(QString(s.toString()).replace(cDecimal, u'.'), &fOk);
  return fOk && std::isfinite(d) && d > 0;
}

}  // namespace

TEcbFile EcbFileReadF(const QByteArray& xBytes, TDateTime dtToday) {
  TEcbFile x;
  const QString sText = sFileTextF(xBytes);
  const QList<QStringView> xLines = QStringView(sText).split(u'\n');
  auto fnProblem = [&](qsizetype iLine, const QString& sWhy) {
    ++x.iUnreadable;
    if (x.xProblems.size() < iProblemsShown) x.xProblems << QStringLiteral("line %1: %2").arg(iLine + 1).arg(sWhy);
  };
  qsizetype iHeader = 0;
  while (iHeader < xLines.size() && xLines[iHeader].trimmed().isEmpty()) ++iHeader;
  if (iHeader == xLines.size()) {
    x.sError = QStringLiteral("the file is empty");
    return x;
  }
  // the bank's comma, or what a spreadsheet program saves: a semicolon with
  // decimal commas (as in Germany), or tabs
  const QStringView sHeadLine = xLines[iHeader];
  const QChar cSep = sHeadLine.contains(u'\t') ? QChar(u'\t') : sHeadLine.contains(u';') ? QChar(u';') : QChar(u',');
  const QChar cDecimal = cSep == u';' ? QChar(u',') : QChar(u'.');
  QList<QStringView> xHead = sHeadLine.split(cSep);
  // the bank ends every line with a comma: an empty last column is none
  if (xHead.size() > 1 && xHead.back().trimmed().isEmpty()) xHead.removeLast();
  if (xHead.isEmpty() || xHead[0].trimmed().compare(u"Date", Qt::CaseInsensitive) != 0 || xHead.size() < 2) {
    x.sError = QStringLiteral("this is no file of euro reference rates (its first line must be Date, then currency codes)");
    return x;
  }
  for (qsizetype i = 1; i < xHead.size(); ++i) {
    const QStringView s = xHead[i].trimmed();
    if (!fCurrencyCodeF(s) || x.xCurrencies.contains(s.toString())) {
      x.sError = QStringLiteral("this is no file of euro reference rates (column %1 of its first line, \"%2\", is no currency "
                                "code or comes twice)")
                     .arg(i + 1)
                     .arg(s.left(20).toString());
      x.xCurrencies.clear();
      return x;
    }
    x.xCurrencies << s.toString();
  }
  const qsizetype nCells = xHead.size();
  struct TDayCells {
    qsizetype iLine;
    size_t iAt, iCount;  // its rates in x.vRates
  };
  QHash<qint64, TDayCells> xDays;
  x.vRates.reserve(static_cast<size_t>(std::max<qsizetype>(0, xLines.size() - iHeader)) * 4);
  for (qsizetype iLine = iHeader + 1; iLine < xLines.size(); ++iLine) {
    if (xLines[iLine].trimmed().isEmpty()) continue;
    QList<QStringView> f = xLines[iLine].split(cSep);
    if (f.size() == nCells + 1 && f.back().trimmed().isEmpty()) f.removeLast();
    if (f.size() != nCells) {
      fnProblem(iLine, QStringLiteral("%1 cells where the first line has %2").arg(f.size()).arg(nCells));
      continue;
    }
    TDateTime dt = 0;
    if (!fDayF(f[0].trimmed(), dt)) {
      fnProblem(iLine, QStringLiteral("\"%1\" is no day").arg(f[0].trimmed().left(20).toString()));
      continue;
    }
    if (dt > std::trunc(dtToday) || dt < dtFirstCloseDay) {
      fnProblem(iLine, QStringLiteral("%1 lies %2").arg(sDateToIsoF(dt), dt < dtFirstCloseDay ? QStringLiteral("before 1900")
                                                                                                : QStringLiteral("after today")));
      continue;
    }
    const size_t iFirst = x.vRates.size();
    for (qsizetype i = 1; i < nCells; ++i) {
      const QStringView s = f[i].trimmed();
      // the bank's "N/A", as a spreadsheet program shows it too ("#N/A")
      if (s.isEmpty() || s.compare(u"N/A", Qt::CaseInsensitive) == 0 || s.compare(u"#N/A", Qt::CaseInsensitive) == 0) continue;
      double d = 0;
      if (fRateF(s, cDecimal, d))
        x.vRates.push_back({dt, static_cast<int>(i - 1), d});
      else
        fnProblem(iLine, QStringLiteral("%1: \"%2\" is no rate").arg(x.xCurrencies[i - 1], s.left(20).toString()));
    }
    // A day given twice: the same rates again are no fault; other rates
    // leave the day without any (which of the two is right cannot be told).
    const qint64 iDay = static_cast<qint64>(dt);
    const auto it = xDays.constFind(iDay);
    if (it == xDays.cend()) {
      xDays.insert(iDay, {iLine, iFirst, x.vRates.size() - iFirst});
      ++x.iDays;
      continue;
    }
    // (no structured binding: a lambda cannot take one in every compiler)
    const qsizetype iFirstLine = it->iLine;
    const size_t iAt = it->iAt, iCount = it->iCount;
    auto fnSame = [&] {
      if (x.vRates.size() - iFirst != iCount) return false;
      for (size_t k = 0; k < iCount; ++k)
        if (x.vRates[iAt + k].iCurrency != x.vRates[iFirst + k].iCurrency || x.vRates[iAt + k].dPerEuro != x.vRates[iFirst + k].dPerEuro)
          return false;
      return true;
    };
    if (!fnSame()) {
      fnProblem(iLine, QStringLiteral("%1 appears a second time with other rates (first in line %2); the day is left out")
                           .arg(sDateToIsoF(dt))
                           .arg(iFirstLine + 1));
      for (size_t k = 0; k < iCount; ++k) x.vRates[iAt + k].dPerEuro = 0;  // taken out below
    }
    x.vRates.resize(iFirst);
  }
  x.vRates.erase(std::remove_if(x.vRates.begin(), x.vRates.end(), [](const TEcbRate& r) { return r.dPerEuro == 0; }), x.vRates.end());
  return x;
}

const QStringList& ShowInCodesF() {
  static const QStringList x = {QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP"), QStringLiteral("CHF"),
                                QStringLiteral("JPY"), QStringLiteral("DKK"), QStringLiteral("SEK"), QStringLiteral("NOK"),
                                QStringLiteral("CAD"), QStringLiteral("AUD")};
  return x;
}

namespace {
// The weekdays after dFrom up to and including dTo, counted up to iMax + 1.
int iWeekdaysAfterF(double dFrom, double dTo, int iMax) {
  int n = 0;
  for (double d = std::floor(dFrom) + 1; d <= dTo && n <= iMax; d += 1)
    if (DayOfWeek(d) != 1 && DayOfWeek(d) != 7) ++n;
  return n;
}
}  // namespace

double CurrencyConvertP(const QVector<double>& vX, QVector<double>& vY, double dScale, const TFxSeries& xFrom,
                        const TFxSeries& xTo, std::vector<double>* pStale) {
  constexpr double dNone = std::numeric_limits<double>::quiet_NaN();
  constexpr double dInf = std::numeric_limits<double>::infinity();
  auto fnFirst = [&](const TFxSeries& s) { return s.fEuro ? -dInf : s.v.empty() ? dInf : s.v.front().first; };
  // each series walked once beside the days: the rate of a day is the last
  // one on or before it, and only while it is recent enough
  size_t iFrom = 0, iTo = 0;
  auto fnRate = [](const TFxSeries& s, size_t& i, double dDay, bool& fOld) {
    if (s.fEuro) return 1.0;
    while (i < s.v.size() && s.v[i].first <= dDay) ++i;
    if (i == 0) return dNone;
    fOld = fOld || iWeekdaysAfterF(s.v[i - 1].first, dDay, iFxAgeMax) > iFxAgeMax;
    return s.v[i - 1].second;
  };
  if (pStale) pStale->clear();
  const qsizetype n = std::min(vX.size(), vY.size());
  for (qsizetype k = 0; k < n; ++k) {
    const double dDay = std::floor(vX[k]);
    bool fOld = false;
    const double dF = fnRate(xFrom, iFrom, dDay, fOld), dT = fnRate(xTo, iTo, dDay, fOld);
    if (std::isnan(dF) || std::isnan(dT)) {
      vY[k] = dNone;
    } else if (fOld) {
      if (pStale && !std::isnan(vY[k])) pStale->push_back(vX[k]);
      vY[k] = dNone;
    } else {
      vY[k] = vY[k] * dScale * dT / dF;
    }
  }
  return std::max(fnFirst(xFrom), fnFirst(xTo));
}
