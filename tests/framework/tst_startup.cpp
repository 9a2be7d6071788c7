// Staged start-up, the exception policy by kind and the notification fan-out.
// Whole start-ups run in child processes of this binary (one application
// run per process, and some of them end the process).
#include "KxInitGui.h"
#include "KxRes.h"
#include "SingleRun.h"
#include "TestBase.h"
#include <cstring>
#include <csignal>
#include <unistd.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <sys/socket.h>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

namespace {

// The scenario name picks what a child process does; main treats an empty value as the parent run
// that executes the test slots.
QString sScenario() { return qEnvironmentVariable("QVN_SCENARIO"); }

// Each line is flushed at once, so the parent still reads every line when a halt scenario ends the
// child with exit code 1 without returning through RunScenario.
void Out(const QString& s) {
  std::printf("%s\n", s.toUtf8().constData());
  std::fflush(stdout);
}

// Log sink that turns each log call into one "LOG|subject|level|text" line, e.g. "LOG|3|3|db
// broken", which the tests match exactly or by prefix.
class TStdoutLog : public IKxLog {
public:
  void DoLogP(const QString& sIn, int iIdxLs, int iLogLevel, TLogOptionSet, QObject*) override {
    Out(QStringLiteral("LOG|%1|%2|%3").arg(iIdxLs).arg(iLogLevel).arg(sIn));
  }
  void ShowP() override {}
};

class TScenarioMain : public TfmKxFm {
public:
  using TfmKxFm::TfmKxFm;
  // Adds three actions to the form's action list; each handler throws a different exception kind,
  // so the policy for each kind can be read from the child's output.
  void InitP() override {
    setObjectName("fmMain");
    auto ac = [this](const char* sName, auto fn) {
      auto a = new TAction(al, sName, sName);
      a->OnExecute = fn;
      return a;
    };
    acNonFatal = ac("acNonFatal", [] { throw EOwnNonFatal("quiet failure"); });
    acDialog = ac("acDialog", [] { throw EOwnDialog("tell the user"); });
    acHalt = ac("acHalt", [] { throw EOwnProgramHalt("must stop"); });
  }
  // Prints STARTWORK once the base timer step has run, as the marker that start-up reached its
  // work; in "halt" the line after the trigger must never print, which haltEndsProcess checks.
  void tmInitTimer() override {
    TfmKxFm::tmInitTimer();
    Out("STARTWORK");
    const QString s = sScenario();
    if (s == "policy") {
      acNonFatal->trigger();
      acDialog->trigger();
    } else if (s == "halt") {
      acHalt->trigger();
      Out("NOT REACHED");
    }
    close();
  }
  TAction *acNonFatal, *acDialog, *acHalt;
};

// Start-up form whose stage overrides inject the failures: "dbfail" throws a general error from
// the database stage, "earlyhalt" throws a halt there, and "nomain" never creates the main form.
class TScenarioBoot : public TfmKxInitGui {
public:
  using TfmKxInitGui::TfmKxInitGui;
  // Stays null until FormCreateDescP fills it; xMainF hands it to the framework, and in "nomain"
  // the null must end RunP with an unhandled exception.
  TScenarioMain* xMain = nullptr;

protected:
  // Points the framework's log sink at stdout, so the parent can check both content and order of
  // the stage log lines.
  void LogInitP() override { LogSinkSetP(&xOut); }
  void DbInitP() override {
    if (sScenario() == "dbfail") throw EOwnGeneral("db broken");
    if (sScenario() == "earlyhalt") throw EOwnProgramHalt("halt during start");
  }
  void MainFormInitP() override {
    if (sScenario() != "nomain") FormCreateDescP(xMain);
  }
  QWidget* xMainF() const override { return xMain; }
  TStdoutLog xOut;
};

// Body of a child process: error boxes become "BOX|" lines, and an exception escaping RunP becomes
// an "UNHANDLED|" line with exit code 2; a normal run prints RUNP-RETURNED and returns 0.
int RunScenario(int argc, char** argv) {
  KxConsoleInitP({"test"});
  TApplication xApp(argc, argv);
  xApp.SetTitle("Quorvane");
  TApplication::SetErrorBoxHook([](const QString& s) { Out("BOX|" + s); });
  int iRc = 0;
  try {
    auto xBoot = TfmKxFm::Create<TScenarioBoot>(nullptr);
    xBoot->RunP();
    Out("RUNP-RETURNED");
  } catch (const std::exception& e) {
    Out(QString("UNHANDLED|") + e.what());
    iRc = 2;
  }
  // Clears the sink before components are freed, so log lines written while freeing do not reach
  // xOut, a member of the boot form.
  LogSinkSetP(nullptr);
  xApp.FreeComponents();
  return iRc;
}

// One child run: its exit code and its stdout split into non-empty lines.
struct TChildRun {
  int iExit;
  QStringList xLines;
};

// Starts this same binary with QVN_SCENARIO set, so its main takes the RunScenario path; a child
// still running after 30 s is killed, and exit code and output are read either way.
TChildRun RunChild(const QString& sScenarioName) {
  QProcess p;
  QProcessEnvironment xEnv = QProcessEnvironment::systemEnvironment();
  xEnv.insert("QVN_SCENARIO", sScenarioName);
  p.setProcessEnvironment(xEnv);
  p.start(QCoreApplication::applicationFilePath(), {});
  if (!p.waitForFinished(30000)) p.kill();
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)};
}

// Returns the index of the first line starting with sStart, or -1; used where text after a fixed
// prefix varies, as in the start line.
int IndexOf(const QStringList& x, const QString& sStart) {
  for (int i = 0; i < x.size(); ++i)
    if (x[i].startsWith(sStart)) return i;
  return -1;
}

// Notification data that reports its own destruction through the flag, so a test sees that NotifyP
// frees it both after a normal fan-out and when a receiver throws.
class TNd : public TNotifyData {
public:
  explicit TNd(bool* pFreed) : pFreed(pFreed) {}
  ~TNd() override { *pFreed = true; }
  bool* pFreed;
};

// Form that counts each notification and, with fRaise set, throws before passing it on to the base
// class.
class TReceiver : public TfmKxFm {
public:
  using TfmKxFm::TfmKxFm;
  void NotificationP(TNotifyData* xNd) override {
    ++iReceived;
    if (fRaise) throw EOwnGeneral("receiver failed");
    TfmKxFm::NotificationP(xNd);
  }
  int iReceived = 0;
  bool fRaise = false;
};

}  // namespace

class TestStartup : public QObject {
  Q_OBJECT
private slots:
  void normalStart() {
    TChildRun r = RunChild("normal");
    QCOMPARE(r.iExit, 0);
    const int iStart = IndexOf(r.xLines, "LOG|-1|3|Start [");
    const int iRes = IndexOf(r.xLines, "LOG|0|3|Init Load resources");
    const int iLogging = IndexOf(r.xLines, "LOG|0|3|Init Init logging");
    // An exact match rather than a prefix, so it cannot hit "Init Init logging", which starts the
    // same way.
    const int iMain = r.xLines.indexOf("LOG|0|3|Init Init ");
    const int iWork = r.xLines.indexOf("STARTWORK");
    QVERIFY2(iStart >= 0 && iStart < iRes && iRes < iLogging && iLogging < iMain && iMain < iWork,
             qPrintable(r.xLines.join('\n')));
    QVERIFY(r.xLines[iStart].endsWith("] V1000"));
    // STARTWORK appears exactly once, so the init timer's work ran a single time.
    QCOMPARE(r.xLines.filter("STARTWORK").size(), 1);
    QVERIFY(r.xLines.filter("BOX|").isEmpty());
    QVERIFY(r.xLines.contains("RUNP-RETURNED"));
  }

  // The first copy on a database holds its name; a later one finds it taken
  // and can call the first to the front; the name is free again once the
  // first is gone, and another database is another name.
  void singleRun() {
    QTemporaryDir xDir;
    const QString sDb = xDir.path() + "/Quorvane.db3";
    auto xFirst = std::make_unique<TSingleRun>(sDb);
    QVERIFY(xFirst->fFirstF());
    int iRaised = 0;
    xFirst->OnRaiseAsked = [&] { ++iRaised; };
    TSingleRun xSecond(sDb);
    QVERIFY(!xSecond.fFirstF());
    // A temporary on another path is first at once; it gives its name up when the full expression
    // ends.
    QVERIFY(TSingleRun(xDir.path() + "/Other.db3").fFirstF());
    QVERIFY(xSecond.fRaiseOtherF());
    // The raise reaches the first copy through events, so QTRY_COMPARE keeps processing events
    // until the count matches or times out.
    QTRY_COMPARE(iRaised, 1);
    // asked for over and over: a few raises a second, not one per ask
    QElapsedTimer t;
    t.start();
    int iAsked = 0;
    // Asks for about 600 ms while handling events; the check below then expects more than 20 asks
    // but only 2 to 5 raises, the first one included.
    while (t.elapsed() < 600) {
      QVERIFY(xSecond.fRaiseOtherF());
      ++iAsked;
      QCoreApplication::processEvents();
    }
    // Lets raises still under way arrive before they are counted.
    QTest::qWait(300);
    QVERIFY2(iAsked > 20 && iRaised >= 2 && iRaised <= 5, qPrintable(QString("%1 of %2").arg(iRaised).arg(iAsked)));
    // Destroying the first copy frees the name: a raise request then finds nobody, and a new copy
    // on the same path is first again.
    xFirst.reset();
    QVERIFY(!xSecond.fRaiseOtherF());  // nobody answers any more
    QVERIFY(TSingleRun(sDb).fFirstF());
  }

  // The name as another local user sees it: held by them, it is no other
  // copy of ours; their connections to ours raise nothing.
  void singleRunAgainstAnotherUser() {
    if (::geteuid() != 0) QSKIP("needs root to act as a second user (nobody) in a child process");
    QTemporaryDir xDir;
    const QString sDb = xDir.path() + "/Quorvane.db3";
    // Forks a child that switches to user and group 65534 and runs fnChild with the write end of a
    // pipe; the parent blocks until the child writes 'r' and returns its pid, or -1 when the pipe
    // fails or the child ends without writing (exit 3 if the switch fails).
    auto fnAsNobody = [](const std::function<void(int)>& fnChild) {
      int aPipe[2];
      if (::pipe(aPipe) != 0) return pid_t(-1);
      const pid_t p = ::fork();
      if (p == 0) {
        ::close(aPipe[0]);
        // The group is changed first, because after setuid to a non-root user the process may no
        // longer change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        fnChild(aPipe[1]);
        ::_exit(0);
      }
      ::close(aPipe[1]);
      char c = 0;
      if (::read(aPipe[0], &c, 1) != 1) c = 0;  // the child is ready
      ::close(aPipe[0]);
      return c == 'r' ? p : pid_t(-1);
    };
    // The name is taken from a temporary that frees it when the statement ends, so the children
    // can use the same name.
    const QByteArray xName = TSingleRun(sDb).Name();  // ours, released again at once
    // 1. another user takes our name first
    const pid_t pSquat = fnAsNobody([&](int iReady) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::memcpy(a.sun_path + 1, xName.constData(), static_cast<size_t>(xName.size()));
      // For a name of n bytes the length is offsetof(sun_path) + 1 + n, so no bytes past the name
      // become part of it.
      if (::bind(fd, reinterpret_cast<sockaddr*>(&a), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + xName.size())) != 0 ||
          ::listen(fd, 4) != 0)
        ::_exit(4);
      (void)::write(iReady, "r", 1);
      ::sleep(5);  // ended by the parent before
    });
    QVERIFY(pSquat > 0);
    {
      // With the name held by another user, ours still counts as first and has no copy of ours to
      // raise.
      TSingleRun x(sDb);
      QVERIFY(x.fFirstF());          // no copy of ours runs
      QVERIFY(!x.fRaiseOtherF());    // and none is raised
    }
    ::kill(pSquat, SIGKILL);
    ::waitpid(pSquat, nullptr, 0);
    // 2. another user knocks 3,000 times on ours
    TSingleRun xOurs(sDb);
    QVERIFY(xOurs.fFirstF());
    int iRaised = 0;
    xOurs.OnRaiseAsked = [&] { ++iRaised; };
    // The child signals readiness first, then opens 3,000 non-blocking connections, closing each
    // one at once.
    const pid_t pKnock = fnAsNobody([&](int iReady) {
      (void)::write(iReady, "r", 1);
      for (int i = 0; i < 3000; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path + 1, xName.constData(), static_cast<size_t>(xName.size()));
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&a), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + xName.size()));
        ::close(fd);
        if (i % 100 == 0) ::usleep(1000);  // room for ours to take them
      }
    });
    QVERIFY(pKnock > 0);
    while (::waitpid(pKnock, nullptr, WNOHANG) == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Handles events a little longer after the child ended, so a late raise would still be counted
    // before the check.
    QTest::qWait(200);
    QCOMPARE(iRaised, 0);
  }

  // A throwing start-up stage is logged with subject 3, level 3, shown in exactly one box, and
  // start-up still goes on to STARTWORK with exit code 0.
  void failingLevelShowsOneBoxAndGoesOn() {
    TChildRun r = RunChild("dbfail");
    QCOMPARE(r.iExit, 0);
    QCOMPARE(r.xLines.filter("BOX|").size(), 1);
    QVERIFY(r.xLines.contains("BOX|db broken"));
    QVERIFY(r.xLines.contains("LOG|3|3|db broken"));
    QVERIFY(r.xLines.contains("STARTWORK"));
  }

  // After start-up both exception kinds are logged, but only the dialog kind shows a box; the
  // action's "## Exec" line comes before the failure's log line.
  void policyAfterStartup() {
    TChildRun r = RunChild("policy");
    QCOMPARE(r.iExit, 0);
    QVERIFY(r.xLines.contains("LOG|3|3|quiet failure"));
    QVERIFY(r.xLines.contains("LOG|3|3|tell the user"));
    QCOMPARE(r.xLines.filter("BOX|"), QStringList{"BOX|tell the user"});
    const int iExec = r.xLines.indexOf("LOG|1|2|## Exec [acNonFatal]");
    QVERIFY(iExec >= 0 && iExec < r.xLines.indexOf("LOG|3|3|quiet failure"));
  }

  // Halt after start-up is logged without a box, halt during start-up shows a box too; both end
  // the process with exit code 1 before RunP returns.
  void haltEndsProcess_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("boxShown");
    QTest::newRow("after start-up") << "halt" << false;
    QTest::newRow("during start-up") << "earlyhalt" << true;
  }
  void haltEndsProcess() {
    QFETCH(QString, scenario);
    QFETCH(bool, boxShown);
    TChildRun r = RunChild(scenario);
    QCOMPARE(r.iExit, 1);
    const QString sMsg = scenario == "halt" ? "must stop" : "halt during start";
    QVERIFY(r.xLines.contains("LOG|3|3|" + sMsg));
    QCOMPARE(r.xLines.contains("BOX|" + sMsg), boxShown);
    QVERIFY(!r.xLines.contains("NOT REACHED"));
    QVERIFY(!r.xLines.contains("RUNP-RETURNED"));
  }

  // Without a main form RunP throws; RunScenario turns that into the UNHANDLED line and exit code
  // 2, and the init timer's work never starts.
  void noMainWindow() {
    TChildRun r = RunChild("nomain");
    QCOMPARE(r.iExit, 2);
    QVERIFY(r.xLines.contains("UNHANDLED|Unerwarteter Programmzustand: Main unassigned"));
    QVERIFY(!r.xLines.contains("STARTWORK"));
  }

  // NotifyP hands the data to the forms and frees it afterwards; when xA throws, the exception
  // leaves NotifyP, the data is still freed and xB is not reached.
  void notifyFreesNotification() {
    auto xA = TfmKxFm::Create<TReceiver>(nullptr);
    auto xB = TfmKxFm::Create<TReceiver>(nullptr);
    auto xBoot = TfmKxFm::Create<TfmKxInitGui>(nullptr);
    bool fFreed = false;
    xBoot->NotifyP(new TNd(&fFreed));
    QVERIFY(fFreed);
    QCOMPARE(xA->iReceived, 1);
    QCOMPARE(xB->iReceived, 1);
    xA->fRaise = true;
    fFreed = false;
    QVERIFY_THROWS_EXCEPTION(EOwnGeneral, xBoot->NotifyP(new TNd(&fFreed)));
    QVERIFY(fFreed);
    QCOMPARE(xB->iReceived, 1);  // the fan-out stopped at the raising receiver
    delete xA;
    delete xB;
    delete xBoot;
  }

  // The first call creates the form into the null pointer and returns true; the second finds it
  // set, returns false and keeps the same pointer.
  void createIfNotExist() {
    TReceiver* xF = nullptr;
    QVERIFY(TfmKxFm::fCreateIfNotExistF(xF, nullptr));
    TReceiver* xKeep = xF;
    QVERIFY(!TfmKxFm::fCreateIfNotExistF(xF, nullptr));
    QCOMPARE(xF, xKeep);
    QCOMPARE(xF->windowTitle(), QString("x"));
    delete xF;
  }

  // The action logs its caption, not its name, before its handler runs, so the handler already
  // sees one captured line.
  void actionLoggedBeforeHandler() {
    TLogScope xLog;
    TReceiver* xF = TfmKxFm::Create<TReceiver>(nullptr);
    int iSeenLines = -1;
    auto a = new TAction(xF->al, "acTest", "5 years");
    a->OnExecute = [&] { iSeenLines = static_cast<int>(xLog.xCapture.xLines.size()); };
    a->trigger();
    QCOMPARE(xLog.xCapture.Texts(), QStringList{"## Exec [5 years]"});
    QCOMPARE(xLog.xCapture.xLines[0].iSubject, 1);
    QCOMPARE(xLog.xCapture.xLines[0].iLevel, 2);
    QCOMPARE(iSeenLines, 1);
    delete xF;
  }

  // Without a main loop the init timer stays active and the form's init work does not run: no log
  // lines and no error boxes after 30 ms.
  void initTimerWaitsForMainLoop() {
    TLogScope xLog;
    TReceiver* xF = TfmKxFm::Create<TReceiver>(nullptr);
    QTest::qWait(30);  // no main loop in this process: the timer keeps firing silently
    QVERIFY(xF->tmInit->isActive());
    QVERIFY(xLog.xCapture.xLines.empty());
    QVERIFY(ErrorBoxes().isEmpty());
    delete xF;
  }
};

// A set scenario makes this process a child that only runs it; otherwise the test slots run with
// XDG_DATA_HOME in a temporary directory and error boxes collected by ErrorBoxes instead of shown.
int main(int argc, char** argv) {
  if (!sScenario().isEmpty()) return RunScenario(argc, argv);
  QTemporaryDir xDataHome;
  qputenv("XDG_DATA_HOME", xDataHome.path().toUtf8());
  KxConsoleInitP({"test"});
  TApplication xApp(argc, argv);
  TApplication::SetErrorBoxHook([](const QString& s) { ErrorBoxes() << s; });
  TestStartup xTest;
  return QTest::qExec(&xTest, argc, argv);
}
#include "tst_startup.moc"
