// libFuzzer target: field cutting, the number and date readers.
#include "KxConsole.h"
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t n) {
  // An empty input has no byte to choose the delimiter from, so nothing runs.
  if (n == 0) return 0;
  const QString s = QString::fromUtf8(reinterpret_cast<const char*>(pData + 1), static_cast<qsizetype>(n - 1));
  // An odd first byte gives ';' and an even one ','; a multiple of three adds "::", so the byte 6
  // gives ",::".
  const QString sDelim = QString(QChar(pData[0] % 2 ? u';' : u',')) + (pData[0] % 3 ? QString() : QStringLiteral("::"));
  QString sText = s, sHead;
  // The cap of 10000 cuts ends the loop even if fTokenCutF never returns false.
  for (int i = 0; i < 10000 && fTokenCutF(sText, sHead, sDelim); ++i) {
    try {
      (void)dStrToFloatF(sHead);
    } catch (const Exception&) {
    }
    try {
      (void)dYmdToDateF(sHead);
      (void)dIsoToDateF(sHead);
    } catch (const Exception&) {
    }
  }
  sText = s;
  // This loop cuts on the delimiter's first character only, under the same cap.
  for (int i = 0; i < 10000 && !sText.isEmpty(); ++i) TokenCutP(sText, sDelim[0], sHead);
  return 0;
}
