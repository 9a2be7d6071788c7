// The quote database module: QvnTree, master-detail, locks, bad files.
#include "DataMain.h"
#include "DbTestUtil.h"
#include "TestBase.h"
#include <QThread>
#include <QElapsedTimer>
#include <sqlite3.h>
#include <unistd.h>

namespace {
// A module whose creation handler is pointed at a file it cannot open.
struct TdmBad : TdmMain {
  using TdmMain::TdmMain;
  // Runs only the base creation step and then loads whatever path sBad holds, so the failure path
  // of creation can be provoked.
  void DataModuleCreate() override {
    TdmBase::DataModuleCreate();
    LoadDbP(sBad);
  }
  // Static, so it must be set before TdmBase::Create builds the module, which reads it inside its
  // creation handler.
  inline static QString sBad;
};
}  // namespace

class TestDataMain : public QObject {
  Q_OBJECT
  QTemporaryDir xTmp;

  // Creates the module, runs only TdmBase's creation step, then loads the given file; the caller
  // owns the result.
  std::unique_ptr<TdmMain> Open(const QString& sPath) {
    auto x = std::unique_ptr<TdmMain>(new TdmMain(nullptr));
    x->TdmBase::DataModuleCreate();
    x->LoadDbP(sPath);
    return x;
  }

private slots:
  // Error boxes collect across tests, so each test starts from an empty list and counts only its
  // own.
  void init() { ErrorBoxes().clear(); }

  void qvnTreeCreatedOnce() {
    TLogScope xLog;
    const QString sPath = xTmp.path() + "/tree.db3";
    CatalogueCreateP(sPath, {});
    auto dm = Open(sPath);
    QCOMPARE(ScalarOnF(sPath, "select sql from sqlite_master where name = 'QvnTree'").toString(),
             TdmMain::sCreateQvnTree.chopped(1));  // the engine keeps the statement without its ';'
    dm->DisconnectP();
    dm->ConnectP();  // a later opening finds the table and leaves it
    QCOMPARE(ScalarOnF(sPath, "select count(*) from sqlite_master where name like 'qvntree'").toInt(), 1);
    QCOMPARE(xLog.xCapture.IndexOf("create qvntree"), -1);
    // the key: one row per parent and rate
    dm->fExecSqlF("insert into QvnTree values ('', 5, 'A')", "ins");
    // A second row with the same parent and rate breaks the key; fExecSqlF reports that by
    // returning false instead of throwing.
    QVERIFY(!dm->fExecSqlF("insert into QvnTree values ('', 5, 'B')", "dup"));
  }

  // A database of an older version gains the columns of adjusted closes and
  // of where each close came from, and the table of origins, once; what it
  // holds stays as it was (its rows of unknown origin).
  void adjustedClosesColumnAdded() {
    TLogScope xLog;
    const QString sPath = xTmp.path() + "/old.db3";
    CatalogueCreateP(sPath, {});
    ExecOnP(sPath, "insert into RateValue (Rate, Date, Close) values (1, '2020-01-02', 5.5)");
    QVERIFY(!ScalarOnF(sPath, "select group_concat(name) from pragma_table_info('RateValue')").toString().contains("AdjClose"));
    auto dm = Open(sPath);
    dm->ConnectP();
    // The new columns come after the old ones, in the order AdjClose, Origin.
    QCOMPARE(ScalarOnF(sPath, "select group_concat(name) from pragma_table_info('RateValue')").toString(),
             QString("Rate,Date,Open,High,Low,Close,Volume,AdjClose,Origin"));
    QCOMPARE(ScalarOnF(sPath, "select Close || '/' || coalesce(AdjClose, 'none') || '/' || coalesce(Origin, 'none') from RateValue").toString(),
             QString("5.5/none/none"));
    QCOMPARE(ScalarOnF(sPath, "select count(*) from QvnOrigin").toInt(), 0);
    dm->DisconnectP();
    dm->ConnectP();  // found the second time
    QCOMPARE(xLog.xCapture.IndexOf("add adjclose"), -1);
    QCOMPARE(xLog.xCapture.IndexOf("add origin"), -1);
    QCOMPARE(xLog.xCapture.IndexOf("create qvnorigin"), -1);
  }

  void qvnTreeOtherCase() {
    const QString sPath = xTmp.path() + "/lower.db3";
    CatalogueCreateP(sPath, {});
    // The table already exists under a lower-case name; SQLite's LIKE ignores ASCII case, so the
    // count below proves no second table was made.
    ExecOnP(sPath, "create table qvntree (Parent varchar(12), Rate integer, Name varchar(44))");
    auto dm = Open(sPath);
    QCOMPARE(ScalarOnF(sPath, "select count(*) from sqlite_master where type = 'table' and name like 'qvntree'").toInt(), 1);
    dm->tbQvnTree.Open();
    QVERIFY(dm->tbQvnTree.IsEmpty());
  }

  void settingsName() {
    // a bare name from the settings file lands in the default folder
    auto dm = std::unique_ptr<TdmMain>(new TdmMain(nullptr));
    dm->TdmBase::DataModuleCreate();
    dm->LoadDbP("fromini");
    // A name with no folder is put into the default data folder and given the .db3 extension.
    QCOMPARE(dm->DbFull(), sTestDataHomeF() + "/Brellwick/Quorvane/fromini.db3");
  }

  void masterDetail() {
    const QString sPath = xTmp.path() + "/md.db3";
    CatalogueCreateP(sPath, {{3, "XS0000000003", "Three", "", ""}, {7, "XS0000000007", "Seven", "", ""}});
    ExecOnP(sPath, "insert into RateValue (Rate, Date, Close) values (7, '2016-01-05', 2.0), (3, '2016-01-04', 9.0), "
                   "(7, '2016-01-04', 1.0), (7, '2016-01-06', 3.5)");
    auto dm = Open(sPath);
    dm->tbRate.Open();
    dm->tbRateValue.Open();
    // Locating the master row filters tbRateValue to that rate; the closes come back sorted by
    // date (1.0, 2.0, 3.5), not in insert order.
    QVERIFY(dm->tbRate.Locate("Rate", 7));
    QList<double> xCloses;
    QList<QDate> xDates;
    for (dm->tbRateValue.First(); !dm->tbRateValue.Eof(); dm->tbRateValue.Next()) {
      QCOMPARE(dm->tbRateValueRate.AsInteger(), 7);
      xCloses << dm->tbRateValueClose.AsFloat();
      xDates << DateTimeToQ(dm->tbRateValueDate.AsDateTime()).date();
    }
    QCOMPARE(xCloses, (QList<double>{1.0, 2.0, 3.5}));
    QCOMPARE(xDates.first(), QDate(2016, 1, 4));
    QVERIFY(dm->tbRate.Locate("Rate", 3));
    // Moving to rate 3 re-filters the detail: it has a single close.
    QCOMPARE(dm->tbRateValue.RecordCount(), 1);
    // an appended detail row takes the master's key
    dm->tbRateValue.Append();
    dm->tbRateValueDate().SetAsDateTime(EncodeDate(2016, 1, 5));
    dm->tbRateValueClose().SetAsFloat(9.5);
    dm->tbRateValue.Post();
    QCOMPARE(ScalarOnF(sPath, "select Close from RateValue where Rate = 3 and Date = '2016-01-05'").toDouble(), 9.5);
  }

  void editAndOrder() {
    const QString sPath = xTmp.path() + "/edit.db3";
    CatalogueCreateP(sPath, {});
    auto dm = Open(sPath);
    TDataset& t = dm->tbQvnTree;
    t.Open();
    for (auto [p, r, n] : {std::tuple{"", 5, "A"}, std::tuple{"", 3, "B"}, std::tuple{"G", 1, "C"}}) {
      t.Append();
      dm->tbQvnTreeParent().SetAsString(p);
      dm->tbQvnTreeRate().SetAsInteger(r);
      dm->tbQvnTreeName().SetAsString(n);
      t.Post();
    }
    QStringList xNames;
    for (t.First(); !t.Eof(); t.Next()) xNames << dm->tbQvnTreeName.AsString();
    // No ordering column exists, so the rows read back as appended: A, B, C.
    QCOMPARE(xNames, (QStringList{"A", "B", "C"}));  // the order written, which is the user's
    QVERIFY(t.Locate("Name", "A"));
    t.Edit();
    dm->tbQvnTreeName().SetAsString("A2");
    t.Post();
    t.Refresh();
    QVERIFY(t.Locate("Name", "A2"));
    t.Delete();
    // After renaming A to A2 and deleting it, only B and C remain.
    QCOMPARE(ScalarOnF(sPath, "select group_concat(Name) from (select Name from QvnTree order by Parent, Rate)").toString(),
             QString("B,C"));
    // a key violation raises and leaves the table as it was
    t.Append();
    dm->tbQvnTreeParent().SetAsString("");
    dm->tbQvnTreeRate().SetAsInteger(3);
    // ('', 3) duplicates row B's key, so Post raises; Cancel then drops the pending row and the
    // count stays 2.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.Post());
    t.Cancel();
    QCOMPARE(t.RecordCount(), 2);
  }

  void busyWait() {
    const QString sPath = xTmp.path() + "/busy.db3";
    CatalogueCreateP(sPath, {});
    auto dm = Open(sPath);
    // another connection holds the write lock for a while, then lets go
    std::unique_ptr<QThread> xHolder(QThread::create([sPath] {
      TSqlConnection c;
      c.Params["Database"] = sPath;
      c.StartTransaction();
      c.ExecSql("insert into QvnTree values ('', 1, 'held')");
      QThread::msleep(600);
      c.Commit();
    }));
    xHolder->start();
    // The pause lets the holder take the lock first, so the start below has to wait about 500 ms;
    // the check asks for 300 ms to leave slack.
    QThread::msleep(100);
    QElapsedTimer t;
    t.start();
    dm->dbConnection.StartTransaction();  // waits for the lock
    QVERIFY(t.elapsed() >= 300);
    dm->dbConnection.Commit();
    xHolder->wait();

    // held past the time-out: a clear busy error, nothing changed
    dm->dbConnection.Close();
    // Set while closed so the limit applies when the connection next opens; without it the wait
    // would outlast the holder.
    dm->dbConnection.Params["BusyTimeout"] = "300";
    TSqlConnection xOther;
    xOther.Params["Database"] = sPath;
    xOther.StartTransaction();
    try {
      // xOther's open transaction keeps the lock for good, so after 300 ms this must fail with
      // SQLITE_BUSY.
      dm->dbConnection.StartTransaction();
      QFAIL("no busy error");
    } catch (const EDatabaseError& e) {
      QCOMPARE(e.Code(), SQLITE_BUSY);
      QVERIFY(e.Message().contains("locked"));
    }
    // Releases the lock taken by xOther.
    xOther.Rollback();
  }

  void notADatabase() {
    const QString sPath = xTmp.path() + "/junk.db3";
    QFile f(sPath);
    f.open(QIODevice::WriteOnly);
    // 4096 bytes of 'x' cannot begin with an SQLite header, so opening the file as a database
    // fails.
    const QByteArray xJunk(4096, 'x');
    f.write(xJunk);
    f.close();
    TLogScope xLog;
    TdmMain* dm = TdmBase::Create<TdmMain>(nullptr);  // reads no settings: default file
    dm->dbConnection.Close();
    dm->dbConnection.Params["Database"] = sPath;
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, dm->ConnectP());
    QVERIFY(!dm->dbConnection.Connected());
    QFile g(sPath);
    g.open(QIODevice::ReadOnly);
    // The failed connect must not write to or truncate the file.
    QCOMPARE(g.readAll(), xJunk);  // untouched
    delete dm;
  }

  void creationFailureIsReportedAndModuleExists() {
    const QString sBlocker = xTmp.path() + "/blocked";
    // With a plain file at this path, no folder "blocked/sub" can be made, so SQLite cannot open
    // the database below it.
    QFile f(sBlocker);  // a file where a folder should be
    f.open(QIODevice::WriteOnly);
    f.close();
    TdmBad::sBad = sBlocker + "/sub/x.db3";
    TdmBad* dmBad = nullptr;
    // Create hands the module out through the pointer even though its creation handler failed; the
    // failure appears as one error box.
    TdmBase::Create<TdmBad>(nullptr, &dmBad);
    QVERIFY(dmBad);
    QCOMPARE(ErrorBoxes().size(), 1);
    QVERIFY2(ErrorBoxes()[0].contains("unable to open database file"), qPrintable(ErrorBoxes()[0]));
    QVERIFY(!dmBad->dbConnection.Connected());
    QVERIFY(QFileInfo(sBlocker).isFile());
    delete dmBad;
  }

  void datesReadStraight_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<double>("date");
    QTest::newRow("ISO date") << "select '2016-01-04'" << EncodeDate(2016, 1, 4);
    QTest::newRow("ISO date-time") << "select '2016-01-04 12:00:00'" << EncodeDate(2016, 1, 4) + 0.5;
    // A number is taken as a day number with its fraction as the time of day.
    QTest::newRow("a number") << "select 42000.25" << 42000.25;
    // NULL reads as 0, not as an error.
    QTest::newRow("NULL") << "select null" << 0.0;
    // A negative expected value marks rows that must throw EConvertError; 30 February is rejected,
    // not rolled over.
    QTest::newRow("an impossible day") << "select '2016-02-30'" << -1.0;
    QTest::newRow("text") << "select 'soon'" << -1.0;
  }
  void datesReadStraight() {
    QFETCH(QString, sql);
    QFETCH(double, date);
    TSqlConnection c;
    // An in-memory database is enough, since every statement only selects literals.
    c.Params["Database"] = ":memory:";
    c.Open();
    TSqlStatement q(c, sql);
    QVERIFY(q.Step());
    if (date < 0)
      QVERIFY_THROWS_EXCEPTION(EConvertError, q.ColumnDateF(0));
    else
      QCOMPARE(q.ColumnDateF(0), date);
  }

  void newFileStartsFromTheCatalogue() {
    TLogScope xLog;
    const QString sPath = xTmp.path() + "/new.db3";
    // The path does not exist yet, so opening it builds a new file filled from the built catalogue
    // database.
    auto dm = Open(sPath);
    QVERIFY(xLog.xCapture.Contains("Create DB [" + sPath + "]"));
    QVERIFY(xLog.xCapture.IndexOf("Catalogue from [") >= 0);
    QCOMPARE(ScalarOnF(sPath, "select count(*) from Rate").toInt(),
             ScalarOnF(QVN_BUILD_DIR "/Quorvane.db3", "select count(*) from Rate").toInt());
    QCOMPARE(ScalarOnF(sPath, "select count(*) from QvnTree").toInt(), 0);
    QVERIFY(ErrorBoxes().isEmpty());
  }

  void fileWithoutCatalogue() {
    // a file that is no database of this program is named, not met with SQL errors
    const QString sPath = xTmp.path() + "/other.db3";
    // The file is a valid SQLite database with no Rate table.
    ExecOnP(sPath, "create table Other (x)");
    auto dm = std::unique_ptr<TdmMain>(new TdmMain(nullptr));
    dm->TdmBase::DataModuleCreate();
    try {
      dm->LoadDbP(sPath);
      QFAIL("opened");
    } catch (const EOwnProgramHalt& e) {
      QVERIFY2(e.Message().contains("The database " + sPath + " holds no catalogue of rates"), qPrintable(e.Message()));
    }
    QCOMPARE(ScalarOnF(sPath, "select group_concat(name) from sqlite_master").toString(), QString("Other"));  // untouched
  }

  void readOnlyFile() {
    // Root ignores file permissions, so the read-only setup would prove nothing.
    if (geteuid() == 0) QSKIP("running as root: file permissions do not apply");
    const QString sPath = xTmp.path() + "/ro.db3";
    CatalogueCreateP(sPath, {});
    ExecOnP(sPath, "create table QvnTree (Parent varchar(12), Rate integer, Name varchar(44))");
    // Owner read only: the file can still be opened and read, but every write is refused.
    QFile::setPermissions(sPath, QFile::ReadOwner);
    auto dm = Open(sPath);
    // The refused insert comes back as false rather than as an exception.
    QVERIFY(!dm->fExecSqlF("insert into QvnTree values ('', 1, 'x')", "ro"));
  }
};

QVN_TEST_MAIN(TestDataMain)
#include "tst_datamain.moc"
