// The log window and the log file.
#include "KxConsoleWin.h"
#include "KxLogSimple.h"
#include "TestBase.h"
#include <QAccessible>
#include <QScrollBar>
#include <csignal>
#include <sys/resource.h>
#include <QFile>
#include <QClipboard>

namespace {
QByteArray FileBytes(const QString& s) {
  QFile f(s);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}
QString sLogPathF() {
  return sSharedAppDirF() + "/" + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".log";
}
// The text part of a line: what follows number|time|elapsed|
QString sTextOf(const QString& sLine) { return sLine.section('|', 3); }
}  // namespace

class TestLogSimple : public QObject {
  Q_OBJECT
  TfmKxLogSimple* NewLog(bool fDisk) {
    KxConsoleInitP(fDisk ? QStringList{"test", "/log2disk"} : QStringList{"test"});
    auto x = TfmKxFm::Create<TfmKxLogSimple>(nullptr);
    KxConsoleInitP({"test"});
    x->ViewBuildP();  // the widgets, as at the window's first show
    return x;
  }

private slots:
  void init() { ErrorBoxes().clear(); }

  // A log never shown has no widgets and keeps its lines; shown, it lists
  // them with the newest in view, and its Autoscroll box says what was
  // asked for meanwhile.
  void viewMadeAtTheFirstShow_data() {
    QTest::addColumn<bool>("autoscroll");
    QTest::newRow("following") << true;
    QTest::newRow("not following") << false;
  }
  void viewMadeAtTheFirstShow() {
    QFETCH(bool, autoscroll);
    KxConsoleInitP({"test"});
    std::unique_ptr<TfmKxLogSimple> xLog(TfmKxFm::Create<TfmKxLogSimple>(nullptr));
    QVERIFY(!xLog->lvw && !xLog->edFilter && !xLog->cbxAutoscroll);
    for (int i = 0; i < 300; ++i) xLog->DoLogP(QString("line %1").arg(i), -1, 3, {}, nullptr);
    QApplication::processEvents();
    xLog->acCopy->Execute();  // nothing selected anywhere: nothing happens
    xLog->SetAutoscroll(autoscroll);
    QCOMPARE(xLog->Autoscroll(), autoscroll);
    xLog->ShowP();
    QVERIFY(xLog->lvw && xLog->lvw->isVisible());
    QCOMPARE(xLog->cbxAutoscroll->isChecked(), autoscroll);
    QCOMPARE(xLog->MenuItem4->isChecked(), autoscroll);
    QTRY_COMPARE(xLog->lvw->model()->rowCount(), 300);
    const QScrollBar* xBar = xLog->lvw->verticalScrollBar();
    QTRY_VERIFY(xBar->maximum() > 0);
    if (autoscroll)
      QTRY_COMPARE(xBar->value(), xBar->maximum());
    else
      QCOMPARE(xBar->value(), 0);
  }

  void linesAndNumbers() {
    std::unique_ptr<TfmKxLogSimple> xLog(NewLog(false));
    QCOMPARE(xLog->windowTitle(), QString("Quorvane logging"));
    xLog->DoLogP("a\r\nb", -1, 3, {}, nullptr);
    xLog->DoLogP("loading", -1, 3, {}, nullptr);
    const QStringList xParts = xLog->Lines()[0].split('|');
    QCOMPARE(xParts.size(), 4);
    QCOMPARE(xParts[0], QString("1"));
    QVERIFY(QRegularExpression("^\\d\\d.\\d\\d.\\d\\d\\.\\d\\d\\d$").match(xParts[1]).hasMatch());
    QVERIFY(QRegularExpression("^\\d+\\.\\d\\d\\d$").match(xParts[2]).hasMatch());
    QCOMPARE(xParts[3], QString("a b"));
    xLog->DoLogP("done", -1, 3, {loEnd}, nullptr);
    QCOMPARE(xLog->Lines().size(), size_t(2));
    QCOMPARE(sTextOf(xLog->Lines()[1]), QString("loading done"));
    xLog->acClear->Execute();
    QCOMPARE(xLog->Lines().size(), size_t(0));
    xLog->DoLogP("next", -1, 3, {}, nullptr);
    QVERIFY(xLog->Lines()[0].startsWith("3|"));  // numbering goes on after Clear
    xLog->acClear->Execute();
    xLog->DoLogP("x", -1, 3, {loEnd}, nullptr);  // nothing to continue: a new line
    QVERIFY(xLog->Lines()[0].startsWith("4|"));
    QVERIFY(!QFile::exists(sSharedAppDirF()));  // no folder, no file without the switch
  }

  // The view is told of a pass's lines together: it shows every line with
  // its last text, also one continued before it was shown, and nothing of
  // what was cleared.
  void viewShowsTheLines() {
    std::unique_ptr<TfmKxLogSimple> xLog(NewLog(false));
    const QAbstractItemModel* m = xLog->lvw->model();
    const auto Shown = [&] {
      QStringList x;
      for (int i = 0; i < m->rowCount(); ++i) x << m->index(i, TLogListModel::colMessage).data().toString();
      return x;
    };
    xLog->DoLogP("one", -1, 3, {}, nullptr);
    xLog->DoLogP("two", -1, 3, {}, nullptr);
    xLog->DoLogP("done", -1, 3, {loEnd}, nullptr);
    QTRY_COMPARE(Shown(), QStringList({"one", "two done"}));
    xLog->DoLogP("again", -1, 3, {loEnd}, nullptr);  // a line the view shows already
    QCOMPARE(Shown(), QStringList({"one", "two done again"}));
    xLog->DoLogP("gone", -1, 3, {}, nullptr);
    xLog->acClear->Execute();
    xLog->DoLogP("three", -1, 3, {}, nullptr);
    QTRY_COMPARE(Shown(), QStringList({"three"}));
    QTest::qWait(20);
    QCOMPARE(Shown(), QStringList({"three"}));
  }

  // What a person reads: time, level and message in words, errors marked,
  // the developers' lines and fields only with "Details"; a long message
  // scrolls sideways. The stored lines (and the file) stay whole.
  void readForPeople() {
    std::unique_ptr<TfmKxLogSimple> xLog(NewLog(false));
    xLog->show();
    const QAbstractItemModel* m = xLog->lvw->model();
    xLog->DoLogP("rate [DE0007164600]: 12 values", -1, 3, {}, nullptr);
    xLog->DoLogP("## Exec [acChart]", 1, 2, {}, nullptr);
    xLog->DoLogP("rate get: connection refused", 3, 3, {}, nullptr);
    xLog->DoLogP("a long message " + QString(600, 'x'), -1, 3, {}, nullptr);
    const auto Shown = [&](int iCol) {
      QStringList x;
      for (int i = 0; i < m->rowCount(); ++i) x << m->index(i, iCol).data().toString();
      return x;
    };
    QTRY_COMPARE(m->rowCount(), 3);
    QCOMPARE(Shown(TLogListModel::colLevel), QStringList({"Info", "Error", "Info"}));
    QCOMPARE(Shown(TLogListModel::colMessage)[1], QString("rate get: connection refused"));
    QCOMPARE(Shown(TLogListModel::colTime)[0], xLog->Lines()[0].section('|', 1, 1));
    QVERIFY(m->index(1, TLogListModel::colMessage).data(Qt::ForegroundRole).isValid());  // marked
    QVERIFY(!m->index(0, TLogListModel::colMessage).data(Qt::ForegroundRole).isValid());
    // the column labels are read out with the values
    QAccessibleInterface* xTable = QAccessible::queryAccessibleInterface(xLog->lvw);
    QStringList xHeads;
    for (int c = 0; c < xTable->tableInterface()->columnCount(); ++c)
      if (!xLog->lvw->isColumnHidden(c))
        xHeads << xTable->tableInterface()->cellAt(0, c)->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Name);
    QCOMPARE(xHeads, QStringList({"Time", "Level", "Message"}));
    QVERIFY(xLog->lvw->isColumnHidden(TLogListModel::colNo));
    // the long message: wider than the view, reached by the sideways scroll bar
    QTRY_VERIFY(xLog->lvw->horizontalScrollBar()->maximum() > 0);
    xLog->cbxDetails->setChecked(true);
    QCOMPARE(m->rowCount(), 4);
    QCOMPARE(Shown(TLogListModel::colLevel)[1], QString("Detail"));
    QCOMPARE(Shown(TLogListModel::colMessage)[1], QString("## Exec [acChart]"));
    QVERIFY(!xLog->lvw->isColumnHidden(TLogListModel::colNo));
    xLog->edFilter->setText("exec");  // the filter and the details together
    QCOMPARE(m->rowCount(), 1);
    xLog->cbxDetails->setChecked(false);
    QCOMPARE(m->rowCount(), 0);
    QCOMPARE(xLog->Lines().size(), size_t(4));
  }

  void once() {
    std::unique_ptr<TfmKxLogSimple> xLog(NewLog(false));
    xLog->DoLogP("Hello", -1, 3, {loOnce}, nullptr);
    xLog->DoLogP("HELLO", -1, 3, {loOnce}, nullptr);
    xLog->DoLogP("Hello", -1, 3, {}, nullptr);
    xLog->DoLogP("Hello", -1, 3, {}, nullptr);
    QCOMPARE(xLog->Lines().size(), size_t(3));
  }

  void logFile() {
    std::unique_ptr<TfmKxLogSimple> xLog(NewLog(true));
    QVERIFY(xLog->LogToDisk());
    QCOMPARE(xLog->LogFileName(), sLogPathF());
    QCOMPARE(FileBytes(sLogPathF()), QByteArray("\xEF\xBB\xBF"));
    xLog->DoLogP("loading", -1, 3, {}, nullptr);
    xLog->DoLogP("done", -1, 3, {loEnd}, nullptr);
    xLog->DoLogP("zwei\tÄ\x01", -1, 3, {}, nullptr);
    const QString sLone = QString("bad ") + QChar(0xD800) + " surrogate";
    xLog->DoLogP(sLone, -1, 3, {}, nullptr);
    xLog->DoLogP(QString(1 << 20, 'x'), -1, 3, {}, nullptr);
    const QByteArray x = FileBytes(sLogPathF());
    QVERIFY(x.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> xLines = x.mid(3).split('\n');
    QCOMPARE(xLines.size(), 5);  // four lines, each ended by CR LF, and nothing after the last
    QVERIFY(xLines[0].endsWith("|loading done\r"));
    QVERIFY(xLines[1].endsWith(QString("|zwei\tÄ\x01\r").toUtf8()));
    QCOMPARE(xLines[1].left(2), QByteArray("2|"));
    QVERIFY(xLines[2].contains("bad ") && xLines[2].endsWith(" surrogate\r"));
    QCOMPARE(xLines[3].size(), (1 << 20) + 1 + xLines[3].indexOf("xxx"));
    QVERIFY(xLines[4].isEmpty());
    QVERIFY(!QString::fromUtf8(x).contains(QChar::ReplacementCharacter) || xLines[2].contains("\xEF\xBF\xBD"));
    // the whole file is valid UTF-8
    QStringDecoder xDec(QStringDecoder::Utf8);
    (void)QString(xDec(x));
    QVERIFY(!xDec.hasError());
  }

  void fullDiskStopsOnlyTheFile() {
    // writes beyond a few KB fail as on a full disk
    std::unique_ptr<TfmKxLogSimple> xLog(NewLog(true));
    LogSinkSetP(xLog.get());
    const auto xOldSig = std::signal(SIGXFSZ, SIG_IGN);
    rlimit xOld{};
    ::getrlimit(RLIMIT_FSIZE, &xOld);
    rlimit xSmall = xOld;
    xSmall.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &xSmall);
    int iRuns = 0;
    TAction* a = xLog->acCopy;
    a->OnExecute = [&] { ++iRuns; };
    for (int i = 0; i < 200; ++i) a->Execute();  // each writes "## Exec [Copy]" first
    ::setrlimit(RLIMIT_FSIZE, &xOld);
    std::signal(SIGXFSZ, xOldSig);
    LogSinkSetP(nullptr);
    QCOMPARE(iRuns, 200);  // every action ran
    QVERIFY(!xLog->LogToDisk());
    int iReports = 0;
    for (const QString& l : xLog->Lines()) iReports += sTextOf(l).startsWith("The log file is no longer written: ");
    QCOMPARE(iReports, 1);  // said once
    QCOMPARE(sTextOf(xLog->Lines().back()), QString("## Exec [Copy]"));
    QVERIFY(FileBytes(sLogPathF()).size() <= 4096);
  }

  // A file that fails while a line is continued: the continuation stays on
  // its own line, the failure is reported on a line after it, and no line's
  // time goes back.
  void continuedLineWithAFailingFile() {
    std::unique_ptr<TfmKxLogSimple> xLog(NewLog(true));
    xLog->DoLogP("loading", -1, 3, {}, nullptr);
    const auto xOldSig = std::signal(SIGXFSZ, SIG_IGN);
    rlimit xOld{};
    ::getrlimit(RLIMIT_FSIZE, &xOld);
    rlimit xSmall = xOld;
    xSmall.rlim_cur = static_cast<rlim_t>(FileBytes(sLogPathF()).size() + 8);
    ::setrlimit(RLIMIT_FSIZE, &xSmall);
    xLog->DoLogP(QString(200, 'd'), -1, 3, {loEnd}, nullptr);
    xLog->DoLogP("next", -1, 3, {}, nullptr);
    ::setrlimit(RLIMIT_FSIZE, &xOld);
    std::signal(SIGXFSZ, xOldSig);
    QVERIFY(!xLog->LogToDisk());
    QCOMPARE(xLog->Lines().size(), size_t(3));
    QCOMPARE(sTextOf(xLog->Lines()[0]), "loading " + QString(200, 'd'));
    QVERIFY2(sTextOf(xLog->Lines()[1]).startsWith("The log file is no longer written: "), qPrintable(xLog->Lines()[1]));
    QCOMPARE(sTextOf(xLog->Lines()[2]), QString("next"));
    for (size_t i = 0; i < xLog->Lines().size(); ++i) {
      QCOMPARE(xLog->Lines()[i].section('|', 0, 0).toInt(), int(i + 1));
      if (i > 0) QVERIFY(xLog->Lines()[i].section('|', 1, 1) >= xLog->Lines()[i - 1].section('|', 1, 1));
    }
  }

  void secondCopyCannotTakeTheFile() {
    std::unique_ptr<TfmKxLogSimple> xFirst(NewLog(true));
    xFirst->DoLogP("first run", -1, 3, {}, nullptr);
    const QByteArray xBefore = FileBytes(sLogPathF());
    std::unique_ptr<TfmKxLogSimple> xSecond(NewLog(true));  // reported, goes on without a file
    QCOMPARE(ErrorBoxes().size(), 1);
    QVERIFY2(ErrorBoxes()[0].contains("in use by another running copy"), qPrintable(ErrorBoxes()[0]));
    QVERIFY(!xSecond->LogToDisk());
    xSecond->DoLogP("second run", -1, 3, {}, nullptr);
    QCOMPARE(xSecond->Lines().size(), size_t(1));
    QCOMPARE(FileBytes(sLogPathF()), xBefore);  // the first copy's file is untouched
  }

  void folderCannotBeCreated() {
    QTemporaryDir xTmp;
    QFile f(xTmp.path() + "/Brellwick");  // a file where the folder should be
    f.open(QIODevice::WriteOnly);
    f.close();
    const QByteArray xOld = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", xTmp.path().toUtf8());
    std::unique_ptr<TfmKxLogSimple> xLog(NewLog(true));
    qputenv("XDG_DATA_HOME", xOld);
    QCOMPARE(ErrorBoxes().size(), 1);
    QVERIFY(ErrorBoxes()[0].startsWith("Cannot create the log folder"));
    QVERIFY(!xLog->LogToDisk());
    xLog->DoLogP("still works", -1, 3, {}, nullptr);
    QCOMPARE(xLog->Lines().size(), size_t(1));
  }

  void saveCopy() {
    QTemporaryDir xTmp;
    std::unique_ptr<TfmKxLogSimple> xLog(NewLog(false));
    xLog->OnAskSaveFileName = [&] { return xTmp.path() + "/empty"; };
    xLog->acSaveAs->Execute();
    QCOMPARE(FileBytes(xTmp.path() + "/empty.txt"), QByteArray("\xEF\xBB\xBF"));
    xLog->DoLogP("one", -1, 3, {}, nullptr);
    xLog->DoLogP("two", -1, 3, {}, nullptr);
    xLog->OnAskSaveFileName = [&] { return xTmp.path() + "/copy.log"; };
    xLog->acSaveAs->Execute();
    const QByteArray x = FileBytes(xTmp.path() + "/copy.log");
    QCOMPARE(x.count("\r\n"), 2);
    QVERIFY(x.startsWith("\xEF\xBB\xBF" "1|"));
    xLog->OnAskSaveFileName = [] { return QString(); };  // cancelled
    xLog->acSaveAs->Execute();
    xLog->OnAskSaveFileName = [&] { return xTmp.path() + "/no/such/folder/x.txt"; };
    QVERIFY_THROWS_EXCEPTION(EFileError, xLog->acSaveAs->Execute());
  }

  // The log follows its newest line without taking the user's selection;
  // many lines are copied at once; a filter shows the lines with a text,
  // also those that come later, and a copy takes the filtered lines whole.
  void copyFilterAndAutoscroll() {
    std::unique_ptr<TfmKxLogSimple> xLog(NewLog(false));
    QVERIFY(xLog->Autoscroll() && xLog->MenuItem4->isChecked());  // on from the start
    for (const char* s : {"rate [A] get", "first", "rate [B] get", "second"}) xLog->DoLogP(s, -1, 3, {}, nullptr);
    QApplication::clipboard()->setText("unchanged");
    xLog->acCopy->Execute();  // nothing selected
    QCOMPARE(QApplication::clipboard()->text(), QString("unchanged"));
    const QAbstractItemModel* m = xLog->lvw->model();
    QTRY_COMPARE(m->rowCount(), 4);
    auto fnSelect = [&](QList<int> xRows) {
      xLog->lvw->clearSelection();
      for (int i : xRows) xLog->lvw->selectionModel()->select(m->index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    auto fnCopied = [&] {
      QStringList x;
      for (const QString& s : QApplication::clipboard()->text().split('\n')) x << sTextOf(s);
      return x;
    };
    fnSelect({3, 1});
    xLog->acCopy->Execute();
    QCOMPARE(fnCopied(), QStringList({"first", "second"}));
    xLog->DoLogP("third", -1, 3, {}, nullptr);
    QTRY_COMPARE(m->rowCount(), 5);
    QCOMPARE(xLog->lvw->selectionModel()->selectedRows().size(), 2);  // following the log kept the selection
    xLog->edFilter->setText("RATE [");
    QCOMPARE(m->rowCount(), 2);
    xLog->DoLogP("rate [C] get", -1, 3, {}, nullptr);
    xLog->DoLogP("fourth", -1, 3, {}, nullptr);
    QTRY_COMPARE(m->rowCount(), 3);
    fnSelect({0, 2});
    xLog->acCopy->Execute();
    QCOMPARE(fnCopied(), QStringList({"rate [A] get", "rate [C] get"}));
    QVERIFY(QApplication::clipboard()->text().startsWith("1|"));  // the whole stored line
    xLog->edFilter->clear();
    QCOMPARE(m->rowCount(), 7);
    xLog->MenuItem4->setChecked(false);
    QVERIFY(!xLog->Autoscroll());
  }

  void actionsAreLogged() {
    std::unique_ptr<TfmKxLogSimple> xLog(NewLog(false));
    LogSinkSetP(xLog.get());
    xLog->acClear->Execute();
    QCOMPARE(xLog->Lines().size(), size_t(0));  // the "## Exec [Clear]" line came first and was cleared
    xLog->acCopy->Execute();
    QCOMPARE(sTextOf(xLog->Lines().back()), QString("## Exec [Copy]"));
    LogSinkSetP(nullptr);
  }
};

QVN_TEST_MAIN(TestLogSimple)
#include "tst_logsimple.moc"
