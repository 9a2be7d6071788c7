// A long run in the log window: 100,000 lines appended with Autoscroll on
// and the window shown, the last line kept in view.
#include "Application.h"
#include "BenchUtil.h"
#include "KxLogSimple.h"

int main(int argc, char** argv) {
  KxConsoleInitP({"bench"});
  TApplication xApp(argc, argv);
  auto xLog = TfmKxFm::Create<TfmKxLogSimple>(nullptr);
  xLog->ShowP();
  xLog->SetAutoscroll(true);
  xApp.processEvents();
  double dMs = dMedianMsF(1, [&](int) {
    for (int i = 0; i < 100000; ++i) {
      xLog->DoLogP(QStringLiteral("rate [DE000%1]: 12 values").arg(i), -1, 3, {}, nullptr);
      if (i % 1000 == 0) xApp.processEvents();  // the window keeps painting during the run
    }
    xApp.processEvents();
  });
  PrintFigure("append 100,000 lines, autoscroll, window shown", dMs, "ms", "well under 1000 ms");
  std::printf("last line in view: %s\n", xLog->lvw->currentIndex().row() == 99999 ? "yes" : "no");
  return 0;
}
