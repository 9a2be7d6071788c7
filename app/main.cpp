#include "HttpData.h"
#include "KxConsole.h"
#include "KxLang.h"
#include "KxLog.h"
#include "ZelMain.h"
#include <cstdio>

int main(int argc, char** argv) {
  QStringList xArgs;
  for (int i = 0; i < argc; ++i) xArgs << QString::fromLocal8Bit(argv[i]);
  KxConsoleInitP(xArgs);
  TApplication xApp(argc, argv);
  xApp.SetTitle(QStringLiteral("Quorvane"));
  xApp.CloseMainFormOnSignals();
  int iRc = 0;
  try {
    fmZelMain = TfmKxFm::Create<TfmZelMain>(nullptr);
    fmZelMain->RunP();
  } catch (const std::exception& e) {
    // An exception that leaves the entry: reported here, the main loop never ran.
    std::fprintf(stderr, "Quorvane: unhandled exception: %s\n", e.what());
    iRc = 2;
  }
  THttpData::ExitP(5000);  // running downloads stop between rows; the database stays consistent
  LogSinkSetP(nullptr);
  LangSetP(nullptr);
  xApp.FreeComponents();
  return iRc;
}
