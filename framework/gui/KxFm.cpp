/*
 * Implements the base window. The constructor sets up the action list, the close action and a 1 ms
 * init timer that keeps retrying until the main loop runs. ShowModal runs a nested event loop that
 * closeEvent quits, and SetModalResult closes the window for any result other than mrNone. Closing
 * the main form ends the application.
 */
#include "KxFm.h"
#include "KxAccess.h"
#include "KxFr.h"
#include "KxLog.h"
#include <QCloseEvent>

void ActionLogP(TAction* xAc) {
  if (xAc && !xAc->text().isEmpty()) LogP(QStringLiteral("## Exec [") + xAc->text() + u']', 1, 2);
}

// Qt::Window makes this a top-level window even when it has an owner widget.
TfmKxFm::TfmKxFm(QWidget* xOwner) : QWidget(xOwner, Qt::Window) {
  KxAccessibleInstallP();  // before any widget of a form is described to a screen reader
  setWindowTitle(QStringLiteral("KxFm"));
  resize(640, 480);
  al = new TActionList(this);
  al->OnExecute = [this](TAction* a) { alExecute(a); };
  acClose = new TAction(al, QStringLiteral("acClose"), QStringLiteral("Close"), QStringLiteral("close"),
                        QStringLiteral("Kx"));
  acClose->OnExecute = [this] { close(); };
  tmInit = new QTimer(this);
  tmInit->setObjectName(QStringLiteral("tmInit"));
  tmInit->setInterval(1);
  // Guarded wraps tmInitTimer, so the Abort it raises before the main loop runs does not escape
  // the timer slot.
  connect(tmInit, &QTimer::timeout, this, Guarded(this, [this] { tmInitTimer(); }));
  tmInit->start();
  // the start work runs at the main loop's first pass, not up to a tick later
  if (auto xApp = TApplication::Instance())
    connect(xApp, &TApplication::MainLoopStarted, tmInit, [t = tmInit] {
      // start(0) runs the pending start work at once. The isActive check leaves a timer that is
      // already stopped, such as a dialog's, stopped.
      if (t->isActive()) t->start(0);
    });
}

void TfmKxFm::FormCreate() {
  setWindowTitle(QStringLiteral("x"));
  InitP();
}

void TfmKxFm::tmInitTimer() {
  auto xApp = TApplication::Instance();
  if (!xApp || !xApp->MainLoopRunning()) Abort();  // fires again in 1 ms, silently
  tmInit->stop();
}

void TfmKxFm::alExecute(TAction* xAc) { ActionLogP(xAc); }

void TfmKxFm::NotificationP(TNotifyData* xNd) {
  // Only frames whose Owner is this window are notified; child frames owned by some other widget
  // are skipped.
  for (TfrKx* xFr : findChildren<TfrKx*>())
    if (xFr->Owner() == this) xFr->NotificationP(xNd);
}

int TfmKxFm::ShowModal() {
  // Reset so that a result from an earlier showing is not returned if the loop ends without a new
  // result.
  iModalResult = mrNone;
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();
  QEventLoop xLoop;
  xModalLoop = &xLoop;
  xLoop.exec(QEventLoop::DialogExec);
  // Cleared right after the loop returns, so that a later close does not try to quit a loop that
  // is gone.
  xModalLoop = nullptr;
  setWindowModality(Qt::NonModal);
  return iModalResult;
}

void TfmKxFm::SetModalResult(int i) {
  iModalResult = i;
  if (i != mrNone) close();
}

void TfmKxFm::closeEvent(QCloseEvent* xEv) {
  QWidget::closeEvent(xEv);
  if (xModalLoop) xModalLoop->quit();
  auto xApp = TApplication::Instance();
  // Closing the main form terminates the whole application; other windows only close.
  if (xApp && xApp->MainForm() == this) xApp->Terminate();
}
