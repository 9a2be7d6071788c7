// What a keystroke in the picker costs: one filter change over a catalogue
// of 10,000 rates, and one locate by ISIN.
#include "BenchUtil.h"
#include "DataMain.h"
#include "KxConsole.h"
#include <QCoreApplication>
#include <QTemporaryDir>

// Builds a 10,000-rate catalogue in a temporary directory, loads it through TdmMain and times, as
// medians, reopening tbRate, the first filter, a filter per keystroke and an ISIN locate. It
// prints the figures only and ends with 0 whatever they are.
int main(int argc, char** argv) {
  QCoreApplication xApp(argc, argv);
  KxConsoleInitP({"bench"});
  QTemporaryDir xTmp;
  const QString sPath = xTmp.path() + "/big.db3";
  BigCatalogueCreateP(sPath, 10000);
  TdmMain dm(nullptr);
  dm.TdmBase::DataModuleCreate();
  dm.LoadDbP(sPath);
  dm.ConnectP();
  double dOpen = dMedianMsF(5, [&](int) {
    dm.tbRate.Close();
    dm.tbRate.Open();
  });
  PrintFigure("open tbRate, 10,000 rows", dOpen, "ms", "part of 50 ms picker open");
  const QStringList xKeys = {"g", "gl", "glo", "glob", "globa", "global", "", "de00000", "DE0000009999", "xyz", ""};
  // Timed alone, in one run, so that the one-time build named in its label stays out of the
  // keystroke median below.
  double dFirst = dMedianMsF(1, [&](int) { dm.FilterP("g", dm.tbRate); });
  PrintFigure("search texts of all rows, built once after the picker shows", dFirst, "ms", "-");
  // 55 runs over the 11 keys use each key five times (i % 11).
  double dKey = dMedianMsF(55, [&](int i) { dm.FilterP(xKeys[i % xKeys.size()], dm.tbRate); });
  PrintFigure("filter change per keystroke, 10,000 rows (median)", dKey, "ms", "< 5 ms");
  dm.FilterP("", dm.tbRate);
  // i runs 0..20, so DE0000009000 to DE0000009020, padded as BigCatalogueCreateP pads them.
  double dLocate = dMedianMsF(21, [&](int i) { dm.tbRate.Locate("ISIN", QStringLiteral("DE%1").arg(9000 + i, 10, 10, QChar(u'0'))); });
  PrintFigure("locate by ISIN near the end, 10,000 rows (median)", dLocate, "ms", "< 5 ms");
  dm.DisconnectP();
  return 0;
}
