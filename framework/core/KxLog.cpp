/*
 * Routes log messages to the one registered sink. LogP calls the sink directly on the main thread
 * and queues the call from any other thread. LogDispatchP passes other threads' messages to the
 * installed worker hook. On the main thread it writes a date line first whenever the time of day
 * has gone back since the previous message.
 */
#include "KxLog.h"
#include "DateTime.h"
#include "Exceptions.h"
#include <QCoreApplication>
#include <QThread>
#include <atomic>

namespace {
std::atomic<IKxLog*> xSinkPtr{nullptr};
double dPrevTimeOfDay = 1.0;  // later than any time of day: the first dispatch writes the date
TWorkerLogHook& WorkerHook() {
  static TWorkerLogHook fn;
  return fn;
}
}  // namespace

IKxLog* xLogF() { return xSinkPtr.load(std::memory_order_acquire); }

void LogSinkSetP(IKxLog* xSink) { xSinkPtr.store(xSink, std::memory_order_release); }

bool fMainThreadF() {
  QCoreApplication* xApp = QCoreApplication::instance();
  return !xApp || QThread::currentThread() == xApp->thread();
}

void LogP(const QString& sIn, int iIdxLs, int iLogLevel, TLogOptionSet seLos, QObject* xParam) {
  IKxLog* xSink = xLogF();
  if (!xSink) return;
  if (fMainThreadF()) {
    xSink->DoLogP(sIn, iIdxLs, iLogLevel, seLos, xParam);
    return;
  }
  // Queued: a worker never waits for a main thread that may be waiting for it.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [=] {
        // The sink is read again when the queued call runs, so a sink cleared in the meantime
        // drops the message.
        if (IKxLog* x = xLogF()) x->DoLogP(sIn, iIdxLs, iLogLevel, seLos, xParam);
      },
      Qt::QueuedConnection);
}

void LogExceptP(const QString& sIn, int iIdxLs, int iLogLevel) {
  std::exception_ptr xEp = std::current_exception();
  if (!xEp) return;
  QString sMsg;
  try {
    std::rethrow_exception(xEp);
  } catch (const std::exception& e) {
    sMsg = sExceptionMessageF(e);
  } catch (...) {
    // An exception not derived from std::exception is not logged at all.
    return;
  }
  LogDispatchP(sIn + QStringLiteral(": ") + sMsg, iIdxLs < 0 ? 3 : iIdxLs, iLogLevel, {}, nullptr);
}

void LogDispatchP(const QString& sIn, int iIdxLs, int iLogLevel, TLogOptionSet seLos, QObject* xParam) {
  IKxLog* xSink = xLogF();
  if (!xSink) return;
  if (!fMainThreadF()) {
    // The hook's result is ignored: without a hook, or when the hook declines, the message is
    // dropped.
    if (WorkerHook()) WorkerHook()(sIn, iIdxLs, iLogLevel, seLos, xParam);
    return;
  }
  TDateTime dtNow = Now();
  double t = TimeOf(dtNow);
  // For example, a previous message at 23:59 (t≈0.999) followed by one at 00:01 (t≈0.0007) is
  // smaller, so the new date is written before the message.
  if (t < dPrevTimeOfDay) xSink->DoLogP(QStringLiteral("Date is: ") + DateToStr(dtNow), 0, 2, {}, nullptr);
  xSink->DoLogP(sIn, iIdxLs, iLogLevel, seLos, xParam);
  dPrevTimeOfDay = t;
}

void LogWorkerHookSetP(TWorkerLogHook fn) { WorkerHook() = std::move(fn); }

void LogDispatchResetP() { dPrevTimeOfDay = 1.0; }
