#pragma once
// Long-running worker threads of the framework: a named thread that repeats
// one step at an interval until told to stop, logs its life cycle, turns
// exceptions of its step into log lines or into its end, reports a result
// or an error on the main thread when it ends, and can be stopped with a
// time-out. Every such thread is listed in one program-wide list, and each
// registration and removal is announced to all framework windows.
#include "KxConsole.h"
#include "KxLog.h"
#include <QMutex>
#include <QThread>
#include <atomic>
#include <exception>
#include <functional>

class TThreadBase;

enum TThreadExceptionLogic { telLog, telTerminate };
using TThreadResultEvent = std::function<void(QObject* Sender, const QString& S)>;
using TThreadErrorEvent = std::function<void(QObject* Sender, const std::exception& E, bool fTerminated)>;

// Raised by a step, it ends the thread whatever the exception logic says.
class TThreadFatal : public Exception {
public:
  using Exception::Exception;
};

class TNotifyDataThread : public TNotifyData {
public:
  TNotifyDataThread(TThreadBase* xThread_, bool fCreate_) : fCreate(fCreate_), xThread(xThread_) {}
  bool fCreate;
  TThreadBase* xThread;
};

class TThreadBase : public QThread {
  Q_OBJECT
public:
  // Construction, then the start (so a descendant's constructor has set its
  // name and settings before the body runs).
  template <class T, class... A>
  static T* Create(A&&... xArgs) {
    T* x = new T(std::forward<A>(xArgs)...);
    x->AfterConstructionP();
    return x;
  }
  ~TThreadBase() override;

  QString sName = QStringLiteral("Thread");
  QString sResult;
  TThreadResultEvent tOnResult;
  TThreadErrorEvent tOnError;
  int iLoopIntervalMs = 100;
  int iWaitMaxMs = 3000;
  TThreadExceptionLogic tTel = telLog;

  // The message handed over by the log dispatch.
  QString sLogMsg;
  int iLogSubject = 0;
  int iLogLevel = 0;
  TLogOptionSet seLogLos;

  bool Terminated() const { return isInterruptionRequested(); }
  Qt::HANDLE ThreadId() const { return xThreadId.load(); }

  // Stops the thread, waiting at most iWaitMaxMs; the main thread's pending
  // work runs meanwhile, so a thread that ends in time is removed and freed
  // here. One that does not is given up on: removed from the list, left to
  // end by itself, then freed by its end handler, which reports nothing.
  // Main thread only; safe to call again after a time-out.
  void TerminateP(bool fSilent);
  bool GivenUp() const { return fGivenUp; }
  // Runs fn on the main thread and waits until it has run.
  void Synchronize2(const std::function<void()>& fn);
  void LogSynP();

protected:
  TThreadBase();
  virtual void LoopStepP() = 0;
  virtual void OnTerminateP();
  void run() override;  // Execute

private:
  void AfterConstructionP();
  std::atomic<bool> fInitialized{false};
  std::atomic<Qt::HANDLE> xThreadId{nullptr};
  std::exception_ptr xEndException;
  // main-thread state of the stop path
  bool fFreeOnTerminate = true;
  bool fStopping = false;
  bool fGivenUp = false;
  bool fEndHandled = false;
};

class TThreadBaseList {
public:
  TThreadBase* AddP(TThreadBase* xItem);
  bool RemoveF(TThreadBase* xItem);
  TThreadBase* tThreadF(Qt::HANDLE wThreadId) const;
  bool Contains(TThreadBase* xItem) const;
  int Count() const;
  // Stops every listed thread (silently) and waits up to 2 s for the list to empty.
  void ExitP();

private:
  mutable QMutex xMutex;  // lookups come from worker threads as well
  QList<TThreadBase*> xItems;
};

TThreadBaseList& ThreadBaseListF();
