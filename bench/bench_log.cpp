// A long run in the log window: 100,000 lines appended with Autoscroll on
// and the window shown, the last line kept in view.
#include "Application.h"
#include "BenchUtil.h"
#include "KxLogSimple.h"
#include <QPlainTextEdit>
#include <QScrollBar>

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
  const QScrollBar* xBar = xLog->lvw->verticalScrollBar();
  std::printf("last line in view: %s\n", xLog->lvw->model()->rowCount() == 100000 && xBar->value() == xBar->maximum() ? "yes" : "no");
  // the raw reference: Qt's plain text view of the log window's size, a
  // line appended per call (it keeps the last line in view by itself),
  // painting as often as above
  QPlainTextEdit xView;
  xView.setReadOnly(true);
  xView.resize(xLog->lvw->size());
  xView.show();
  xApp.processEvents();
  const double dRaw = dMedianMsF(1, [&](int) {
    for (int i = 0; i < 100000; ++i) {
      xView.appendPlainText(QStringLiteral("rate [DE000%1]: 12 values").arg(i));
      if (i % 1000 == 0) xApp.processEvents();
    }
    xApp.processEvents();
  });
  const bool fMiss =
      fTableRowF("log", "log window, 100,000 lines appended, last in view", dMs, dRaw, "ms", TGoal::Below, 300);
  return fMiss ? 1 : 0;
}
