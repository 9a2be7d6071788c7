// Framework worker threads: the loop and its pause, exception logic, the
// end on the main thread, stopping with and without a time-out, the list
// and its announcements, and log lines from a worker.
#include "KxInitGui.h"
#include "KxThreads.h"
#include "TestBase.h"
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <thread>

namespace {

// What a worker is given before its thread starts.
struct TSetup {
  QString sName = QStringLiteral("Thread");
  // Pause between loop steps in ms; pauseGrain expects no measurable pause for 0 and 99 and one of
  // about the interval for 100 and 250.
  int iLoopIntervalMs = 100;
  TThreadExceptionLogic tTel = telLog;
  // How long a stop waits for the thread before it gives up, as the stopping test does with 300.
  int iWaitMaxMs = 3000;
  // Runs on the worker thread once per loop step; may be empty.
  std::function<void(class TWorker*)> fnStep;
};

// Worker that records the start time of each step under m, so the main thread can read the count
// and the gaps while the thread runs.
class TWorker : public TThreadBase {
public:
  std::function<void(TWorker*)> fnStep;
  // Milliseconds since construction at the start of each step; guarded by m because the worker
  // appends while the main thread reads.
  QList<qint64> xStarts;
  QElapsedTimer t;
  QMutex m;
  // everything the thread reads is set here, before Create() starts it
  explicit TWorker(const TSetup& x = {}) : fnStep(x.fnStep) {
    sName = x.sName;
    iLoopIntervalMs = x.iLoopIntervalMs;
    tTel = x.tTel;
    iWaitMaxMs = x.iWaitMaxMs;
    t.start();
  }
  int Steps() {
    QMutexLocker l(&m);
    return static_cast<int>(xStarts.size());
  }

protected:
  // The time is recorded before fnStep runs, so each gap between entries includes the step's own
  // run time.
  void LoopStepP() override {
    {
      QMutexLocker l(&m);
      xStarts << t.elapsed();
    }
    if (fnStep) fnStep(this);
  }
};

// Form that collects fCreate of each thread notification and notes whether every notification
// arrived on the main thread.
struct TNotes : TfmKxFm {
  using TfmKxFm::TfmKxFm;
  QList<bool> xCreates;
  bool fAllOnMain = true;
  void NotificationP(TNotifyData* xNd) override {
    // Other notification kinds add nothing to xCreates but still count for the main-thread check.
    if (auto x = dynamic_cast<TNotifyDataThread*>(xNd)) xCreates << x->fCreate;
    fAllOnMain = fAllOnMain && fMainThreadF();
  }
};

// Polls fn until it returns true or iMs passes, handling events between polls so queued calls to
// the main thread (results, announcements, log lines) can run; returns false on time-out.
bool fWaitF(const std::function<bool()>& fn, int iMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!fn()) {
    if (t.elapsed() > iMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

}  // namespace

class TestThreads : public QObject {
  Q_OBJECT
private slots:
  void pauseGrain_data() {
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("gapMin");
    QTest::addColumn<int>("gapMax");
    QTest::newRow("0") << 0 << 0 << 60;
    QTest::newRow("99") << 99 << 0 << 60;
    QTest::newRow("100") << 100 << 90 << 250;  // upper bounds leave room for a loaded machine
    QTest::newRow("250") << 250 << 190 << 340;
  }
  void pauseGrain() {
    QFETCH(int, interval);
    QFETCH(int, gapMin);
    QFETCH(int, gapMax);
    // A 5 ms step makes each gap the pause plus about 5 ms.
    auto w = TThreadBase::Create<TWorker>(TSetup{.iLoopIntervalMs = interval, .fnStep = [](TWorker*) { QThread::msleep(5); }});
    // Four steps give at least three gaps.
    QVERIFY(fWaitF([&] { return w->Steps() >= 4; }));
    QList<qint64> x;
    {
      // Copied before TerminateP, which frees the worker together with its list.
      QMutexLocker l(&w->m);
      x = w->xStarts;
    }
    w->TerminateP(true);  // frees the thread object
    // the gaps between steps: the pause plus the 5 ms step
    QList<qint64> xGaps;
    for (int i = 1; i < x.size(); ++i) xGaps << x[i] - x[i - 1];
    std::sort(xGaps.begin(), xGaps.end());
    // The middle of the sorted gaps, index 1 for three gaps, so one late step on a loaded machine
    // does not move it.
    const qint64 iMedian = xGaps[xGaps.size() / 2];
    QVERIFY2(iMedian >= gapMin && iMedian <= gapMax, qPrintable(QString::number(iMedian)));
  }

  void exceptionLogic_data() {
    QTest::addColumn<int>("tel");
    QTest::addColumn<bool>("fatal");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("log: logged, goes on") << int(telLog) << false << true;
    QTest::newRow("terminate: ends") << int(telTerminate) << false << false;
    QTest::newRow("fatal ends even under log") << int(telLog) << true << false;
  }
  // Steps 1 to 3 throw (Steps() counts the current step), and step 4 sets the result and asks the
  // thread to stop; the result is reached only when each exception is logged and the loop goes on.
  void exceptionLogic() {
    QFETCH(int, tel);
    QFETCH(bool, fatal);
    QFETCH(bool, goesOn);
    TLogScope xLog;
    QString sError;
    bool fOnMain = false, fResult = false;
    auto w = TThreadBase::Create<TWorker>(TSetup{.sName = "Probe",
                                                 .iLoopIntervalMs = 0,
                                                 .tTel = TThreadExceptionLogic(tel),
                                                 .fnStep = [fatal](TWorker* x) {
                                                   if (x->Steps() > 3) {
                                                     x->sResult = "done";
                                                     x->requestInterruption();
                                                     return;
                                                   }
                                                   if (fatal) throw TThreadFatal("fatal step");
                                                   throw EOwnGeneral("step failed");
                                                 }});
    // fOnMain needs the callback on the main thread, and for an error also that the thread was
    // ended by it.
    w->tOnError = [&](QObject*, const std::exception& e, bool fTerminated) {
      sError = sExceptionMessageF(e);
      fOnMain = fMainThreadF() && fTerminated;
    };
    w->tOnResult = [&](QObject*, const QString& s) {
      fResult = s == "done";
      fOnMain = fMainThreadF();
    };
    QVERIFY(fWaitF([&] { return fResult || !sError.isEmpty(); }));
    QVERIFY(fOnMain);
    QCOMPARE(fResult, goesOn);
    QCOMPARE(sError.isEmpty(), goesOn);
    if (goesOn) {
      QVERIFY(xLog.xCapture.Contains("Probe: step failed"));
      const auto it = std::find_if(xLog.xCapture.xLines.begin(), xLog.xCapture.xLines.end(),
                                   [](const TLogLine& l) { return l.sText == "Probe: step failed"; });
      // A logged step exception is written as "name: message" with subject 2.
      QCOMPARE(it->iSubject, 2);
    } else {
      QCOMPARE(sError, fatal ? QString("fatal step") : QString("step failed"));
    }
    QVERIFY(xLog.xCapture.Contains("Probe initialize"));
    QVERIFY(xLog.xCapture.Contains("Probe execute"));
    // The end line can come after the callbacks, so it is waited for.
    QVERIFY(fWaitF([&] { return xLog.xCapture.Contains("Probe terminated"); }));
    // An ended thread is no longer in the list.
    QCOMPARE(ThreadBaseListF().Count(), 0);
  }

  void stopping_data() {
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("stuck");
    QTest::newRow("in time") << false << false;
    QTest::newRow("in time, silent") << true << false;
    QTest::newRow("time-out") << false << true;
    QTest::newRow("time-out, silent") << true << true;
  }
  void stopping() {
    QFETCH(bool, silent);
    QFETCH(bool, stuck);
    TLogScope xLog;
    std::atomic<bool> fRelease{false};
    TSetup x{.sName = "Stop", .iWaitMaxMs = 300, .fnStep = {}};
    if (stuck)
      x.fnStep = [&fRelease](TWorker*) {
        while (!fRelease) QThread::msleep(5);  // ignores the request
      };
    // QPointer lets the test see that the worker was deleted without touching freed memory.
    QPointer<TWorker> w = TThreadBase::Create<TWorker>(x);
    bool fReported = false;
    w->tOnResult = [&](QObject*, const QString&) { fReported = true; };
    w->tOnError = [&](QObject*, const std::exception&, bool) { fReported = true; };
    QVERIFY(fWaitF([&] { return w->Steps() >= 1; }));
    // Drops the start-up lines, so only lines written by the stop are checked.
    xLog.xCapture.xLines.clear();
    // Returns once the thread ended or iWaitMaxMs (300 ms) passed.
    w->TerminateP(silent);
    const QStringList xAfter = xLog.xCapture.Texts();
    QCOMPARE(xAfter.contains("Stop termination request"), !silent);
    QCOMPARE(xAfter.contains("Stop termination timeout. Thread left to end by itself."), !silent && stuck);
    // The list is empty after either outcome, even when the stop gave up on a running thread.
    QCOMPARE(ThreadBaseListF().Count(), 0);
    if (!stuck) {
      QVERIFY(!w);  // ended in time: freed by the stop
      QVERIFY(fReported);
      return;
    }
    // given up: a second stop neither waits nor frees the running thread
    QVERIFY(w && w->GivenUp() && w->isRunning());
    w->TerminateP(false);
    QVERIFY(w && w->isRunning());
    // its late end frees it and tells nobody anything
    fRelease = true;
    QVERIFY(fWaitF([&] { return w.isNull(); }));
    QVERIFY(!fReported);
    QVERIFY(!xLog.xCapture.Contains("Stop terminated"));
  }

  void listAndAnnouncements() {
    auto xBoot = TfmKxFm::Create<TfmKxInitGui>(nullptr);
    auto xForm = TfmKxFm::Create<TNotes>(nullptr);
    // a thread made on another thread is announced on the main thread
    TWorker* xFar = nullptr;
    // Created on another thread; the creation notice still reaches the form on the main thread
    // once fWaitF handles events.
    std::thread xMaker([&] { xFar = TThreadBase::Create<TWorker>(); });
    xMaker.join();
    QVERIFY(fWaitF([&] { return xForm->xCreates == QList<bool>{true}; }));
    xFar->TerminateP(true);
    QVERIFY(xForm->fAllOnMain);
    xForm->xCreates.clear();
    // Created on the main thread, the notice arrives at once, without handling events.
    auto w = TThreadBase::Create<TWorker>();
    QCOMPARE(xForm->xCreates, QList<bool>{true});
    QCOMPARE(ThreadBaseListF().Count(), 1);
    // ThreadId stays null until the thread runs, so it is waited for.
    QVERIFY(fWaitF([&] { return w->ThreadId() != nullptr; }));
    QCOMPARE(ThreadBaseListF().tThreadF(w->ThreadId()), w);
    // The main thread is no listed worker, so the lookup gives null.
    QCOMPARE(ThreadBaseListF().tThreadF(QThread::currentThreadId()), nullptr);
    // ExitP empties the list and announces the removal with false.
    ThreadBaseListF().ExitP();
    QCOMPARE(ThreadBaseListF().Count(), 0);
    QCOMPARE(xForm->xCreates, (QList<bool>{true, false}));
    // an unlisted thread: announced all the same, and false
    auto w2 = TThreadBase::Create<TWorker>();
    w2->TerminateP(true);
    TWorker* xGone = TThreadBase::Create<TWorker>();
    // Removing an unlisted thread returns false and is still announced with false.
    ThreadBaseListF().RemoveF(xGone);
    xForm->xCreates.clear();
    QVERIFY(!ThreadBaseListF().RemoveF(xGone));
    QCOMPARE(xForm->xCreates, QList<bool>{false});
    // No longer listed, the thread is stopped and waited for here.
    xGone->requestInterruption();
    xGone->wait();
    QVERIFY(fWaitF([&] { return true; }));
    delete xForm;
    delete xBoot;
  }

  // A worker logs a caught exception with subject 4, level 6; the line "save: disk full" reaches
  // the capture on the main thread while fWaitF handles events.
  void workerLogReachesTheSink() {
    TLogScope xLog;
    std::atomic<bool> fDone{false};
    TThreadBase::Create<TWorker>(TSetup{.iLoopIntervalMs = 0, .fnStep = [&fDone](TWorker* x) {
                                          // Later steps do nothing until the interruption ends the
                                          // loop.
                                          if (fDone) return;
                                          try {
                                            throw EOwnGeneral("disk full");
                                          } catch (...) {
                                            LogExceptP("save", 4, 6);  // the worker waits until the main thread wrote it
                                          }
                                          fDone = true;
                                          x->requestInterruption();
                                        }});
    QVERIFY(fWaitF([&] { return fDone.load(); }));
    QVERIFY(fWaitF([&] { return xLog.xCapture.Contains("save: disk full"); }));
    const auto it = std::find_if(xLog.xCapture.xLines.begin(), xLog.xCapture.xLines.end(),
                                 [](const TLogLine& l) { return l.sText == "save: disk full"; });
    QCOMPARE(it->iSubject, 4);
    QCOMPARE(it->iLevel, 6);
    // The worker leaves the list after its end.
    QVERIFY(fWaitF([&] { return ThreadBaseListF().Count() == 0; }));
  }
};

QVN_TEST_MAIN(TestThreads)
#include "tst_threads.moc"
