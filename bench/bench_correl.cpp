// The correlation matrix of 200 rates x 30 years of daily closes (each rate
// missing other days), against a plain computation per pair: merge the two
// series' days, collect the paired returns, then two passes (means, then
// co-moments). Both give the same figures; the ratio is the layout of the
// days once for all rates against the merge per pair.
#include "BenchUtil.h"
#include "KxSpan.h"
#include "QuoteSource.h"
#include <QApplication>
#include <cmath>

namespace {
double dPlainCorrelF(const QCPGraphDataContainer& a, const QCPGraphDataContainer& b) {
  std::vector<double> ra, rb;
  double pa = 0, pb = 0;
  auto ia = a.constBegin(), ib = b.constBegin();
  while (ia != a.constEnd() && ib != b.constEnd()) {
    if (ia->key == ib->key) {
      if (ia->value > 0 && ib->value > 0) {
        if (pa > 0) {
          ra.push_back(ia->value / pa - 1);
          rb.push_back(ib->value / pb - 1);
        }
        pa = ia->value;
        pb = ib->value;
      }
      ++ia;
      ++ib;
    } else if (ia->key < ib->key) {
      ++ia;
    } else {
      ++ib;
    }
  }
  if (ra.size() < 20) return std::nan("");
  double ma = 0, mb = 0;
  for (size_t i = 0; i < ra.size(); ++i) ma += ra[i], mb += rb[i];
  ma /= ra.size();
  mb /= rb.size();
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < ra.size(); ++i) {
    sab += (ra[i] - ma) * (rb[i] - mb);
    saa += (ra[i] - ma) * (ra[i] - ma);
    sbb += (rb[i] - mb) * (rb[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication xApp(argc, argv);
  constexpr int nRates = 200;
  const TDateTime dtTo = Date(), dtFrom = IncMonth(dtTo, -12 * 30);
  std::vector<QCPGraphDataContainer> vData(nRates);
  size_t nCloses = 0;
  for (int r = 0; r < nRates; ++r) {
    // every rate misses a few days of its own (holidays of its market)
    for (const TQuote& x : TQuoteSource::DemoSeriesF(QStringLiteral("DE%1").arg(r, 10, 10, QChar(u'0')), dtFrom, dtTo))
      if ((static_cast<int>(x.dt) + r) % 53 != 0) vData[r].add(QCPGraphData(x.dt, x.dClose));
    nCloses += vData[r].size();
  }
  std::vector<const QCPGraphDataContainer*> vSeries;
  for (const auto& d : vData) vSeries.push_back(&d);
  std::printf("%d rates, %zu closes\n", nRates, nCloses);
  std::vector<double> vOurs;
  const double dOurs = dMedianMsF(3, [&](int) { vOurs = CorrelationMatrixF(vSeries, dtFrom, dtTo); });
  std::vector<double> vPlain(nRates * nRates);
  const double dPlain = dMedianMsF(3, [&](int) {
    for (int i = 0; i < nRates; ++i)
      for (int j = i; j < nRates; ++j) vPlain[i * nRates + j] = vPlain[j * nRates + i] = dPlainCorrelF(vData[i], vData[j]);
  });
  double dWorst = 0;
  for (size_t k = 0; k < vOurs.size(); ++k)
    if (!std::isnan(vPlain[k])) dWorst = std::max(dWorst, std::abs(vOurs[k] - std::min(1.0, vPlain[k])));
  std::printf("largest difference between the two: %.3g\n", dWorst);
  const bool fMiss =
      fTableRowF("correl200", "correlation matrix, 200 rates x 30 years", dOurs, dPlain, "ms", TGoal::RatioAtMost, 0.5);
  return fMiss || dWorst > 1e-9 ? 1 : 0;
}
