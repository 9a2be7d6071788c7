#include "FxData.h"
#include "HttpData.h"
#include "KxConsole.h"
#include "KxLang.h"
#include "KxLog.h"
#include "KxLook.h"
#include "ZelMain.h"
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QStringList xArgs;
  for (int i = 0; i < argc; ++i) xArgs << QString::fromLocal8Bit(argv[i]);
  KxConsoleInitP(xArgs);
  TApplication xApp(argc, argv);
  xApp.SetTitle(QStringLiteral("Quorvane"));
  xApp.CloseMainFormOnSignals();
  if (fSwitchF(QStringLiteral("dark"))) xApp.setPalette(DarkPaletteF(xApp.palette()));
  int iRc = 0;
  try {
    fmZelMain = TfmKxFm::Create<TfmZelMain>(nullptr);
    fmZelMain->RunP();
  } catch (const std::exception& e) {
    // An exception that leaves the entry: reported here, the main loop never ran.
    std::fprintf(stderr, "Quorvane: unhandled exception: %s\n", e.what());
    iRc = 2;
  }
  // running downloads stop in whatever phase; the database stays consistent
  if (!THttpData::ExitP(5000) || !TFxData::ExitP(2000)) {
    // a worker that still runs may still use the log and language services:
    // they are not freed under it, the process ends here
    std::fprintf(stderr, "Quorvane: downloads did not stop in time\n");
    std::fflush(nullptr);
    std::_Exit(iRc == 0 ? xApp.ExitCode() : iRc);
  }
  if (iRc == 0) iRc = xApp.ExitCode();
  LogSinkSetP(nullptr);
  LangSetP(nullptr);
  xApp.FreeComponents();
  return iRc;
}
