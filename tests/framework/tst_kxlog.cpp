// The log calls: sink registration, the date line of the dispatch, subjects
// of exception lines, worker threads.
#include "TestBase.h"
#include <thread>
#include <QThread>

namespace {
// The log reads this time through the clock that init installs. ClockAt moves it to an hour and
// minute of one fixed day.
TDateTime dtClock = 0;
void ClockAt(int h, int m) { dtClock = EncodeDate(2026, 3, 14) + EncodeTime(h, m, 0, 0); }
}  // namespace

class TestKxLog : public QObject {
  Q_OBJECT
private slots:
  void init() {
    // Resetting the dispatch makes the first exception line of each test bring a date line again.
    LogDispatchResetP();
    SetClock([] { return dtClock; });
    ClockAt(10, 0);
  }
  // An empty function puts the real clock back for the tests that follow.
  void cleanup() { SetClock({}); }

  void noSinkDoesNothing() {
    TLogCapture xCapture;
    LogSinkSetP(nullptr);
    LogP("x");
    try {
      throw Exception("m");
    } catch (...) {
      LogExceptP("ins");
    }
    // Lines logged with no sink, also from a worker thread, are dropped rather than kept, as the
    // sink attached below shows.
    std::thread([] { LogP("from a worker"); }).join();
    // nothing was kept back for a sink that comes later
    LogSinkSetP(&xCapture);
    QCoreApplication::processEvents();
    LogSinkSetP(nullptr);
    QVERIFY(xCapture.xLines.empty());
  }

  void exceptLinesAndDateLine() {
    TLogScope xLog;
    try {
      throw EConvertError("M");
    } catch (...) {
      LogExceptP("ins");
    }
    // The first exception line brings a "Date is: " line before it, with subject 0 and level 2.
    // The exception line reads "ins: M", with subject 3 and level 3 unless a subject is passed.
    QCOMPARE(xLog.xCapture.xLines.size(), size_t(2));
    QVERIFY(xLog.xCapture.xLines[0].sText.startsWith("Date is: "));
    QCOMPARE(xLog.xCapture.xLines[0].iSubject, 0);
    QCOMPARE(xLog.xCapture.xLines[0].iLevel, 2);
    QCOMPARE(xLog.xCapture.xLines[1].sText, QString("ins: M"));
    QCOMPARE(xLog.xCapture.xLines[1].iSubject, 3);
    QCOMPARE(xLog.xCapture.xLines[1].iLevel, 3);

    ClockAt(11, 0);  // same day: no date line
    try {
      throw std::runtime_error("R");
    } catch (...) {
      LogExceptP("again", 5);
    }
    QCOMPARE(xLog.xCapture.xLines.size(), size_t(3));
    QCOMPARE(xLog.xCapture.xLines[2].sText, QString("again: R"));
    QCOMPARE(xLog.xCapture.xLines[2].iSubject, 5);

    // The date line returns when the time of day falls below the last one, so this call adds two
    // lines.
    ClockAt(0, 1);  // after midnight: the time of day went down
    try {
      throw Exception("N");
    } catch (...) {
      LogExceptP("late");
    }
    QCOMPARE(xLog.xCapture.xLines.size(), size_t(5));
    QVERIFY(xLog.xCapture.xLines[3].sText.startsWith("Date is: "));
  }

  void logPNeverWritesDate() {
    TLogScope xLog;
    for (int i = 0; i < 3; ++i) LogP("plain");
    QCOMPARE(xLog.xCapture.Texts(), (QStringList{"plain", "plain", "plain"}));
    // LogP defaults to subject -1 and level 3, and LogDebugP adds nothing here.
    QCOMPARE(xLog.xCapture.xLines[0].iSubject, -1);
    QCOMPARE(xLog.xCapture.xLines[0].iLevel, 3);
    LogDebugP("never");
    QCOMPARE(xLog.xCapture.xLines.size(), size_t(3));
  }

  void exceptOutsideHandlerOrForeign() {
    TLogScope xLog;
    // Outside a handler, or for an exception not derived from std::exception, LogExceptP writes
    // nothing, not even the date line.
    LogExceptP("outside");
    try {
      throw 42;
    } catch (...) {
      LogExceptP("not a std::exception");
    }
    QVERIFY(xLog.xCapture.xLines.empty());
  }

  void workerThreads() {
    TLogScope xLog;
    std::unique_ptr<QThread> xT(QThread::create([] {
      LogP("from worker", 7, 4, {loOnce});
      try {
        throw Exception("W");
      } catch (...) {
        LogExceptP("dropped");  // a plain thread is no framework worker
      }
    }));
    xT->start();
    QVERIFY(xT->wait(5000));
    // The worker's line may arrive after the thread ends, so the compare polls. The dropped
    // exception leaves exactly one line.
    QTRY_COMPARE(xLog.xCapture.xLines.size(), size_t(1));
    const TLogLine& l = xLog.xCapture.xLines[0];
    QCOMPARE(l.sText, QString("from worker"));
    QCOMPARE(l.iSubject, 7);
    QCOMPARE(l.iLevel, 4);
    QVERIFY(l.seLos.Contains(loOnce));
    QVERIFY(!l.seLos.Contains(loEnd));
  }
};

QVN_TEST_MAIN(TestKxLog)
#include "tst_kxlog.moc"
