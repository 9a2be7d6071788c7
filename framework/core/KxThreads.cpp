#include "KxThreads.h"
#include <QCoreApplication>
#include "Application.h"
#include <QElapsedTimer>

namespace {

// Windows hear of threads on the main thread only, whichever thread made,
// ended or gave up on one.
void AnnounceP(TThreadBase* xThread, bool fCreate) {
  if (fMainThreadF() || !QCoreApplication::instance()) {
    NotifyAllP(new TNotifyDataThread(xThread, fCreate));
    return;
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [xThread, fCreate] { Guard(nullptr, [&] { NotifyAllP(new TNotifyDataThread(xThread, fCreate)); }); },
      Qt::QueuedConnection);
}

// Waits iMs while the main thread's queued work goes on running.
void WaitProcessingP(int iMs) {
  if (fMainThreadF() && QCoreApplication::instance())
    QCoreApplication::processEvents(QEventLoop::AllEvents, iMs);
  QThread::msleep(static_cast<unsigned long>(iMs));
}

// The worker branch of the log dispatch: a framework worker's message is
// delivered on the main thread, the worker waiting until it is written.
bool WorkerLogP(const QString& sIn, int iIdxLs, int iLogLevel, TLogOptionSet seLos, QObject* xParam) {
  TThreadBase* xThread = qobject_cast<TThreadBase*>(xParam);
  if (!xThread) xThread = ThreadBaseListF().tThreadF(QThread::currentThreadId());
  if (!xThread) return false;
  xThread->sLogMsg = sIn;
  xThread->iLogSubject = iIdxLs;
  xThread->iLogLevel = iLogLevel;
  xThread->seLogLos = seLos;
  xThread->Synchronize2([xThread] { xThread->LogSynP(); });
  return true;
}

}  // namespace

TThreadBaseList& ThreadBaseListF() {
  static TThreadBaseList* x = [] {
    LogWorkerHookSetP(WorkerLogP);
    return new TThreadBaseList;  // never freed: threads may still look it up at exit
  }();
  return *x;
}

// ---- thread ----

TThreadBase::TThreadBase() = default;

TThreadBase::~TThreadBase() {
  requestInterruption();
  wait();
}

void TThreadBase::AfterConstructionP() {
  ThreadBaseListF().AddP(this);
  // the end is handled on the main thread; then the thread frees itself. A
  // thread that was given up on is only freed: whoever waited for it has
  // gone, and it was announced as removed already.
  connect(this, &QThread::finished, QCoreApplication::instance(), [this] {
    if (!fGivenUp) {
      Guard(nullptr, [this] { OnTerminateP(); });
      fEndHandled = true;
    }
    if (fFreeOnTerminate) deleteLater();
  }, Qt::QueuedConnection);
  start();
  fInitialized = true;
}

void TThreadBase::run() {
  xThreadId = QThread::currentThreadId();
  sResult.clear();
  LogP(sName + QStringLiteral(" initialize"), 0, 5);
  while (!fInitialized && !Terminated()) QThread::msleep(20);
  LogP(sName + QStringLiteral(" execute"), 0, 5);
  try {
    while (!Terminated()) {
      try {
        LoopStepP();
      } catch (const TThreadFatal&) {
        throw;
      } catch (const std::exception& e) {
        if (tTel == telTerminate) throw;
        LogP(sName + QStringLiteral(": ") + sExceptionMessageF(e), 2, 3);
      }
      // the pause has a grain of 100 ms
      for (int i = 0; i < iLoopIntervalMs / 100 && !Terminated(); ++i) QThread::msleep(100);
    }
  } catch (...) {
    xEndException = std::current_exception();
  }
}

void TThreadBase::OnTerminateP() {
  LogP(sName + QStringLiteral(" terminated"), 0, 5);
  ThreadBaseListF().RemoveF(this);
  if (xEndException) {
    if (!tOnError) return;
    try {
      std::rethrow_exception(xEndException);
    } catch (const std::exception& e) {
      tOnError(this, e, true);
    } catch (...) {
      tOnError(this, Exception(QStringLiteral("Unknown exception")), true);
    }
  } else if (tOnResult) {
    tOnResult(this, sResult);
  }
}

void TThreadBase::TerminateP(bool fSilent) {
  // a second call (after a time-out, or from within the wait) changes nothing
  if (fGivenUp || fStopping) return;
  fStopping = true;
  if (!fSilent) LogP(sName + QStringLiteral(" termination request"));
  fFreeOnTerminate = false;  // freed here once it has ended
  QElapsedTimer t;
  t.start();
  requestInterruption();
  while (!fEndHandled && t.elapsed() < iWaitMaxMs) WaitProcessingP(20);
  if (fEndHandled) {
    wait();  // past its end already: returns at once
    delete this;
    return;
  }
  // Ending a thread by force would corrupt the process here: the thread is
  // dropped from the list and left to end by itself; its end handler frees it.
  if (!fSilent) LogP(sName + QStringLiteral(" termination timeout. Thread left to end by itself."));
  fGivenUp = true;
  fFreeOnTerminate = true;
  ThreadBaseListF().RemoveF(this);
}

void TThreadBase::Synchronize2(const std::function<void()>& fn) {
  if (fMainThreadF()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&fn] { Guard(nullptr, fn); }, Qt::BlockingQueuedConnection);
}

void TThreadBase::LogSynP() {
  if (IKxLog* x = xLogF()) x->DoLogP(sLogMsg, iLogSubject, iLogLevel, seLogLos, nullptr);
}

// ---- list ----

TThreadBase* TThreadBaseList::AddP(TThreadBase* xItem) {
  {
    QMutexLocker l(&xMutex);
    xItems.append(xItem);
  }
  AnnounceP(xItem, true);
  return xItem;
}

bool TThreadBaseList::RemoveF(TThreadBase* xItem) {
  AnnounceP(xItem, false);
  QMutexLocker l(&xMutex);
  return xItems.removeAll(xItem) > 0;
}

TThreadBase* TThreadBaseList::tThreadF(Qt::HANDLE wThreadId) const {
  QMutexLocker l(&xMutex);
  for (TThreadBase* x : xItems)
    if (x->ThreadId() == wThreadId) return x;
  return nullptr;
}

bool TThreadBaseList::Contains(TThreadBase* xItem) const {
  QMutexLocker l(&xMutex);
  return xItems.contains(xItem);
}

int TThreadBaseList::Count() const {
  QMutexLocker l(&xMutex);
  return static_cast<int>(xItems.size());
}

void TThreadBaseList::ExitP() {
  QList<TThreadBase*> x;
  {
    QMutexLocker l(&xMutex);
    x = xItems;
  }
  for (TThreadBase* t : x)
    if (Contains(t)) t->TerminateP(true);
  QElapsedTimer e;
  e.start();
  while (Count() > 0 && e.elapsed() <= 2000) WaitProcessingP(10);
}
