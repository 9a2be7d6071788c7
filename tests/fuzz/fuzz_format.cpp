// libFuzzer target: the formatter with an untrusted format text, and the
// picture format for numbers.
#include "Format.h"
#include "KxConsole.h"
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t n) {
  const QString sFmt = QString::fromUtf8(reinterpret_cast<const char*>(pData), static_cast<qsizetype>(n));
  double d = 0;
  if (n >= sizeof d) std::memcpy(&d, pData, sizeof d);
  (void)sFormatF(sFmt, {QStringLiteral("text"), 42, d, -7, 1e300});
  try {
    (void)FormatFloat(sFmt, d);
  } catch (const Exception&) {
  }
  return 0;
}
