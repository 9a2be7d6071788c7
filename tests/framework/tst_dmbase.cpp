// The database module base: file location, first connection, counting,
// one-off SQL, the record filter, configuration items, trace output.
#include "DbTestUtil.h"
#include "KxDmBase.h"
#include "IniFile.h"
#include "TestBase.h"
#include <QTemporaryDir>

namespace {
// Makes fDbLocationUser settable from a test through SetUserLocation, so a module can be switched
// to the user-documents location before it loads a database. Everything else, the constructors
// included, is inherited unchanged.
class TdmTest : public TdmBase {
public:
  using TdmBase::TdmBase;
  void SetUserLocation(bool f) { fDbLocationUser = f; }
};
}  // namespace

// Each test builds its own module. All database and settings files go under xTmp, a temporary
// directory that QTemporaryDir removes when the test object is destroyed.
class TestDmBase : public QObject {
  Q_OBJECT
  QTemporaryDir xTmp;

  // DataModuleCreate must run before LoadDbP: designConnection shows that opening without it
  // raises EOwnDialog. A null sDb skips loading. An empty but non-null one still loads the default
  // database, as the "empty" row of locating shows.
  std::unique_ptr<TdmTest> NewModule(const QString& sDb) {
    auto x = std::unique_ptr<TdmTest>(new TdmTest(nullptr));
    x->DataModuleCreate();
    if (!sDb.isNull()) x->LoadDbP(sDb);
    return x;
  }

private slots:
  // The '@' in a row stands for the absolute temporary path and is replaced in locating. Relative
  // dirs lie under sTestDataHomeF(). A name without an extension gets ".db3", and an empty name
  // gets "Quorvane.db3" in the default folder.
  void locating_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dir");   // relative to the data home, or absolute
    QTest::addColumn<QString>("file");
    const QString sDefault = "Brellwick/Quorvane";
    QTest::newRow("empty") << "" << sDefault << "Quorvane.db3";
    QTest::newRow("bare name") << "test" << sDefault << "test.db3";
    QTest::newRow("bare name with extension") << "quotes.sqlite" << sDefault << "quotes.sqlite";
    QTest::newRow("path") << "@/x/y.sqlite" << "@/x" << "y.sqlite";
    QTest::newRow("path without extension") << "@/deep/er/q" << "@/deep/er" << "q.db3";
    // The dot in the folder "a.b" is not taken as an extension, so the file "q" still gets ".db3".
    QTest::newRow("dotted folder") << "@/a.b/q" << "@/a.b" << "q.db3";
  }
  void locating() {
    QFETCH(QString, name);
    QFETCH(QString, dir);
    QFETCH(QString, file);
    const QString sAbs = xTmp.path() + "/abs";
    name.replace("@", sAbs);
    dir.replace("@", sAbs);
    // For example, the relative dir "Brellwick/Quorvane" becomes sTestDataHomeF() +
    // "/Brellwick/Quorvane", while "@/x" has already become an absolute path.
    const QString sDir = dir.startsWith('/') ? dir : sTestDataHomeF() + "/" + dir;
    TLogScope xLog;
    auto dm = NewModule(name);
    QCOMPARE(dm->sDir, sDir);
    QCOMPARE(dm->Db(), file);
    QCOMPARE(dm->DbFull(), sDir + "/" + file);
    QVERIFY(QFileInfo::exists(sDir + "/" + file));  // folders made, file created by the engine
    QCOMPARE(dm->dbConnection.Database(), sDir + "/" + file);
  }

  // The flag is set after DataModuleCreate and before LoadDbP. The folder keeps the same
  // "Brellwick/Quorvane" ending but is not under the test data home.
  void userDocumentsLocation() {
    auto dm = std::unique_ptr<TdmTest>(new TdmTest(nullptr));
    dm->DataModuleCreate();
    dm->SetUserLocation(true);
    dm->LoadDbP("u");
    QVERIFY(dm->sDir.endsWith("/Brellwick/Quorvane"));
    QVERIFY(!dm->sDir.startsWith(sTestDataHomeF()));
    // The connection is closed before the file is removed, because an open database file can be
    // locked. The file lies outside xTmp, so nothing else would delete it.
    dm->dbConnection.Close();
    QFile::remove(dm->DbFull());
  }

  // Loading a new file logs three lines in this order: the connect line, the engine version and
  // the create line. The version is read back from the connection, so the expected text does not
  // depend on the SQLite build.
  void firstConnectionWork() {
    TLogScope xLog;
    const QString sPath = xTmp.path() + "/first.db3";
    auto dm = NewModule(sPath);
    QCOMPARE(xLog.xCapture.Texts(),
             (QStringList{"Connect to: " + sPath, "Sqlite ver " + dm->dbConnection.ScalarF("select sqlite_version()").toString(),
                          "Create DB [" + sPath + "]"}));
    QVERIFY(dm->CreateDb());
    dm->DisconnectP();  // the first DisconnectP closes what LoadDbP opened
    QVERIFY(!dm->dbConnection.Connected());
    // The file is removed and the log cleared, so a second run of the first-connection work would
    // have to log "Create DB" again. The empty log at the next check proves that it does not.
    QFile::remove(sPath);
    xLog.xCapture.xLines.clear();
    dm->ConnectP();
    QVERIFY(xLog.xCapture.xLines.empty());  // first-connection work runs once per run
    dm->DisconnectP();
  }

  // The connection is counted. Traced: LoadDbP leaves 1, DisconnectP gives 0, two ConnectP give 2,
  // and one DisconnectP gives 1, so the connection stays open. The next DisconnectP gives 0 and
  // closes it. The extra DisconnectP at 0 keeps the count at 0.
  void counting() {
    auto dm = NewModule(xTmp.path() + "/count.db3");
    dm->DisconnectP();
    dm->ConnectP();
    dm->ConnectP();
    dm->DisconnectP();
    QVERIFY(dm->dbConnection.Connected());
    QCOMPARE(dm->ConnectCount(), 1);
    dm->DisconnectP();
    QVERIFY(!dm->dbConnection.Connected());
    dm->DisconnectP();
    QCOMPARE(dm->ConnectCount(), 0);
    // a dataset opens the connection by itself
    dm->qWork.SetSql("select 1");
    dm->qWork.Open();
    QVERIFY(dm->dbConnection.Connected());
  }

  // The module is built without DataModuleCreate, so opening raises EOwnDialog. A module that has
  // already loaded one database raises EOwnUnexpected when LoadDbP is called again.
  void designConnection() {
    TdmTest dm(nullptr);  // creation handler not run: no user
    dm.dbConnection.Params["Database"] = xTmp.path() + "/design.db3";
    QVERIFY_THROWS_EXCEPTION(EOwnDialog, dm.dbConnection.Open());
    auto dm2 = NewModule(xTmp.path() + "/design2.db3");
    QVERIFY_THROWS_EXCEPTION(EOwnUnexpected, dm2->LoadDbP("other"));
  }

  // fExecSqlF returns false instead of raising. The log line is "<caption>: <engine message>
  // [<sql>]" with subject 3.
  void execSql() {
    TLogScope xLog;
    auto dm = NewModule(xTmp.path() + "/exec.db3");
    xLog.xCapture.xLines.clear();
    QVERIFY(dm->fExecSqlF("create table t (a integer)", "make t"));
    QVERIFY(!dm->fExecSqlF("create table t (a integer)", "make t again"));
    QCOMPARE(xLog.xCapture.xLines.back().sText, QString("make t again: table t already exists [create table t (a integer)]"));
    QCOMPARE(xLog.xCapture.xLines.back().iSubject, 3);
  }

  // The expected rates are listed in Rate order. A match ignores case and accents ("mun" finds
  // "Münchener") and is tested per field, not on the fields joined together ("siemensde" matches
  // nothing). "4" finds rates 2 and 3 through their ISINs, and rate 4 through both its ISIN and
  // its number.
  void filter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<int>>("rates");
    QTest::newRow("empty shows all") << "" << QList<int>{1, 2, 3, 4, 77};
    QTest::newRow("lower") << "sie" << QList<int>{1, 3};
    QTest::newRow("upper") << "SIE" << QList<int>{1, 3};
    QTest::newRow("isin only") << "de000sie" << QList<int>{3};
    QTest::newRow("umlaut") << "mün" << QList<int>{2};
    QTest::newRow("umlaut in capitals") << "MÜN" << QList<int>{2};
    QTest::newRow("without the accent") << "mun" << QList<int>{2};
    QTest::newRow("digits in any field") << "4" << QList<int>{2, 3, 4};
    QTest::newRow("rate number") << "77" << QList<int>{77};
    QTest::newRow("float field") << "12.5" << QList<int>{4};
    QTest::newRow("date field") << "2019" << QList<int>{1};
    QTest::newRow("no match across fields") << "siemensde" << QList<int>{};
  }
  void filter() {
    QFETCH(QString, filter);
    QFETCH(QList<int>, rates);
    const QString sPath = xTmp.path() + "/filter.db3";
    CatalogueCreateP(sPath, {{1, "DE0007236101", "Siemens AG", "SIE", "DE"},
                             {2, "DE0008430026", "Münchener Rück", "", ""},
                             {3, "DE000SIE0004", "Other", "", ""},
                             {4, "US0000000004", "Four", "", ""},
                             {77, "XS0000000000", "Seventy-seven", "", ""}});
    // A float value and a date are set on a single row each, so the "float field" and "date field"
    // rows expect exactly one match.
    ExecOnP(sPath, "update Rate set KgvE = 12.5 where Rate = 4");
    ExecOnP(sPath, "update Rate set DateMax = '2019-01-01' where Rate = 1");
    auto dm = NewModule(sPath);
    TDataset tb(dm->dbConnection, "tb");
    tb.SetTable("Rate", "Rate");
    tb.Open();
    dm->FilterP(filter, tb);
    // An empty text clears the filter instead of leaving a filter that matches everything.
    QCOMPARE(tb.Filtered(), !filter.isEmpty());
    auto fnSeen = [](TDataset& ds) {
      QList<int> x;
      for (ds.First(); !ds.Eof(); ds.Next()) x << ds.FieldByName("Rate").AsInteger();
      return x;
    };
    QCOMPARE(fnSeen(tb), rates);
    // typed a character at a time (each longer text only tests the rows the
    // shorter one let pass), and back to the first character: the same rows
    // as filtered at once
    TDataset tb2(dm->dbConnection, "tb2");
    tb2.SetTable("Rate", "Rate");
    tb2.Open();
    // For "sie" this applies "s", then "si", then "sie" in turn.
    for (int i = 1; i <= filter.size(); ++i) dm->FilterP(filter.left(i), tb2);
    QCOMPARE(fnSeen(tb2), rates);
    // Going back to a shorter text must widen the rows again. tb2, narrowed and then reset to the
    // first character, must equal tb filtered once to that character, and this can only hold as
    // many rows as the full text or more. tb is then restored for the locate checks.
    if (filter.size() > 1) {
      dm->FilterP(filter.left(1), tb2);
      const QList<int> xBack = fnSeen(tb2);
      dm->FilterP(filter.left(1), tb);
      QCOMPARE(xBack, fnSeen(tb));
      QVERIFY(xBack.size() >= rates.size());
      dm->FilterP(filter, tb);
    }
    // locate searches the filtered rows; the filtered variant falls back to all
    if (!filter.isEmpty() && !rates.contains(2)) {
      // These checks run only where the filter hides rate 2. A plain Locate misses it.
      // fLocateFilteredF finds it and leaves tb unfiltered.
      QVERIFY(!tb.Locate("ISIN", "DE0008430026"));
      QVERIFY(dm->fLocateFilteredF(tb, {"ISIN"}, {"DE0008430026"}, 0));
      QVERIFY(!tb.Filtered());
    }
  }

  void confItems() {
    TLogScope xLog;
    const QString sPath = xTmp.path() + "/conf.db3";
    auto dm = NewModule(sPath);
    // without the table: reading raises (looking up finds nothing), the first write makes it
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, dm->sConfItemGetF("a", "b"));
    QString s;
    // Unlike sConfItemGetF, finding on a missing table returns false without raising.
    QVERIFY(!dm->fConfItemFindF("a", &s));
    dm->ConfItemSetP("a", "b");
    QVERIFY(dm->fConfItemFindF("a", &s));
    QCOMPARE(s, QString("b"));
    // a write that fails is logged, not raised
    QVERIFY(dm->fExecSqlF("drop table INTERNAL", "drop"));
    QVERIFY(dm->fExecSqlF("create table INTERNAL (NAME varchar(64))", "broken"));
    xLog.xCapture.xLines.clear();
    dm->ConfItemSetP("a", "b");
    QCOMPARE(xLog.xCapture.xLines.size(), size_t(1));
    QVERIFY(xLog.xCapture.xLines[0].sText.startsWith("ConfItemSet[a=b]: "));
    QVERIFY(dm->fExecSqlF("drop table INTERNAL", "drop"));
    QVERIFY(dm->fExecSqlF("create table INTERNAL (NAME varchar(64) primary key, VALUE varchar(255))", "internal"));
    xLog.xCapture.xLines.clear();
    // Getting a missing item stores its default and logs "Conf item set". The second get, with a
    // different default, returns the stored "red".
    QCOMPARE(dm->sConfItemGetF("colour", "red"), QString("red"));
    QCOMPARE(xLog.xCapture.Texts(), QStringList{"Conf item set [colour]=[red]"});
    QCOMPARE(dm->sConfItemGetF("colour", "blue"), QString("red"));
    QCOMPARE(dm->iConfItemGetF(cdDbVersionIs, 7), 7);
    dm->ConfItemSetP(cdDbVersionIs, qint64(8));
    QCOMPARE(dm->iConfItemGetF(cdDbVersionIs, 7), 8);
    // Each of these non-empty texts, "false" among them, reads back as true.
    for (const char* s : {"2", "yes", "false"}) {
      dm->ConfItemSetP(cdAppVersionMin, QString(s));
      QVERIFY(dm->fConfItemGetF(cdAppVersionMin, false));
    }
    dm->ConfItemSetP(cdAppVersionMin, false);
    QVERIFY(!dm->fConfItemGetF(cdAppVersionMin, true));
    // An empty value reads as false even when the default is true, and it raises EConvertError
    // when read as an integer.
    dm->ConfItemSetP(cdAppVersionMin, QString());
    QVERIFY(!dm->fConfItemGetF(cdAppVersionMin, true));
    QVERIFY_THROWS_EXCEPTION(EConvertError, dm->iConfItemGetF(cdAppVersionMin, 1));
    // All the reads and writes above leave qInternal closed.
    QVERIFY(!dm->qInternal.Active());
  }

  void traceOutput() {
    TLogScope xLog;
    // fDebugMode is set before DataModuleCreate and LoadDbP, and that alone turns fLogDb on. It is
    // reset right after, so later modules are not traced.
    fDebugMode = true;
    auto dm = std::unique_ptr<TdmTest>(new TdmTest(nullptr));
    dm->setObjectName("dmMain");
    dm->DataModuleCreate();
    dm->fLogToLog = true;
    dm->LoadDbP(xTmp.path() + "/trace.db3");
    QVERIFY(dm->fLogDb);  // the debug switch turns the trace on, nothing else is needed
    fDebugMode = false;
    xLog.xCapture.xLines.clear();
    dm->fExecSqlF("create table tr (a integer)", "tr");
    // A trace line is four blanks, then "DB[", the module's object name, "]", the connection name,
    // ":" and the SQL.
    QVERIFY2(xLog.xCapture.Contains("    DB[dmMain]dbConnection:create table tr (a integer)"),
             qPrintable(xLog.xCapture.Texts().join('\n')));
    // without the switch: no trace
    auto dm2 = std::unique_ptr<TdmTest>(new TdmTest(nullptr));
    dm2->DataModuleCreate();
    // fLogToLog is set here too, so only the debug switch differs from the first module.
    dm2->fLogToLog = true;
    dm2->LoadDbP(xTmp.path() + "/trace2.db3");
    xLog.xCapture.xLines.clear();
    dm2->fExecSqlF("create table tr (a integer)", "tr");
    QCOMPARE(xLog.xCapture.IndexOf("    DB["), -1);
  }

  // What a settings file holds is what the program reads: values verbatim
  // to the end of the line, names without regard to case.
  void settingsValues_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("db");
    QTest::newRow("as written") << QByteArray("[Config]\nDB=x.db3\n") << "x.db3";
    QTest::newRow("lower case names") << QByteArray("[config]\ndb=x.db3\n") << "x.db3";
    QTest::newRow("mixed case names") << QByteArray("[CONFIG]\nDb=x.db3\n") << "x.db3";
    QTest::newRow("semicolon kept") << QByteArray("[Config]\nDB=/data/a;b.db3\n") << "/data/a;b.db3";
    QTest::newRow("comma kept") << QByteArray("[Config]\nDB=/data/a, b.db3\n") << "/data/a, b.db3";
    QTest::newRow("backslashes kept") << QByteArray("[Config]\nDB=C:\\temp\\new.db3\n") << "C:\\temp\\new.db3";
    QTest::newRow("blanks around trimmed") << QByteArray("[Config]\n  DB =  /data/my quotes.db3  \r\n") << "/data/my quotes.db3";
    QTest::newRow("quoted value") << QByteArray("[Config]\nDB=\"/data/a;b.db3\"\n") << "/data/a;b.db3";
    // The byte order mark and the CRLF line ends are dropped, and the multibyte sequence must
    // decode to the umlaut in the expected text.
    QTest::newRow("UTF-8 BOM, CRLF, umlaut") << QByteArray("\xEF\xBB\xBF[Config]\r\nDB=/daten/b\xC3\xB6rse.db3\r\n") << "/daten/börse.db3";
    QTest::newRow("comment lines") << QByteArray("; mine\n# too\n[Config]\n;DB=no.db3\nDB=yes.db3\n") << "yes.db3";
    // The key is only found inside [Config], so an empty expected value means the default is
    // returned.
    QTest::newRow("other section") << QByteArray("[Other]\nDB=no.db3\n[Config]\n") << "";
    QTest::newRow("first of two wins") << QByteArray("[Config]\nDB=first.db3\nDB=second.db3\n") << "first.db3";
    // The empty byte array is a marker. settingsValues builds the real content, a UTF-16 text with
    // a byte order mark.
    QTest::newRow("UTF-16 with BOM") << QByteArray() << "/daten/börse;1.db3";
    QTest::newRow("CR line ends only") << QByteArray("[Config]\rDB=/data/mac.db3\rOther=1\r") << "/data/mac.db3";
    const QString s16 = "[Config]\r\nDB=/daten/börse.db3\r\n";
    // xLe holds the raw UTF-16 code units of s16, two bytes each, and xBe swaps every byte pair.
    // Neither has a byte order mark, so the reader has to detect the encoding itself.
    const QByteArray xLe(reinterpret_cast<const char*>(s16.utf16()), s16.size() * 2);
    QByteArray xBe;
    for (qsizetype i = 0; i < xLe.size(); i += 2) xBe.append(xLe[i + 1]).append(xLe[i]);
    QTest::newRow("UTF-16 LE without BOM") << xLe << "/daten/börse.db3";
    QTest::newRow("UTF-16 BE without BOM") << xBe << "/daten/börse.db3";
  }
  void settingsValues() {
    QFETCH(QByteArray, file);
    QFETCH(QString, db);
    if (file.isEmpty()) {
      const QString s = "[Config]\r\nDB=/daten/börse;1.db3\r\n";
      file = QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    }
    const QString sFile = xTmp.path() + "/values.ini";
    QFile f(sFile);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(file);
    f.close();
    const TIniFile xIniValues(sFile);
    // Every row must parse without an error, including the encodings without a byte order mark.
    QCOMPARE(xIniValues.Error(), QString());
    QCOMPARE(xIniValues.ReadString("Config", "DB", "default"), db.isEmpty() ? QString("default") : db);
    QCOMPARE(xIniValues.ReadString("Config", "Missing", "d"), QString("d"));
  }

  // The byte 0xF6 is not valid UTF-8. The whole file is then reported as an error and its values
  // are ignored, not guessed.
  void settingsFileUnreadable() {
    const QString sFile = xTmp.path() + "/latin1.ini";
    QFile f(sFile);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Config]\nDB=/daten/b\xF6rse.db3\n");  // not UTF-8: no path is guessed from it
    f.close();
    const TIniFile x(sFile);
    QVERIFY(!x.Error().isEmpty());
    QCOMPARE(x.ReadString("Config", "DB", "default"), QString("default"));
    // A file that does not exist gives an empty error, and every read returns its default.
    QCOMPARE(TIniFile(xTmp.path() + "/none.ini").Error(), QString());  // a missing file is no fault
  }

  // SQLite itself ends each statement: a ';' in a comment or a string stays.
  void schemaScriptSplitBySqlite() {
    TSqlConnection c;
    c.Params["Database"] = xTmp.path() + "/script.db3";
    c.ExecScriptP("-- a comment; with a semicolon\n"
                  "create table T (A text); /* block; comment */\n"
                  "insert into T values ('a;b');\n"
                  "insert into T values ('it''s; fine');\n"
                  "-- trailing comment;\n");
    // The '|' separator joins both rows. The doubled quote in the script is read back as a single
    // one.
    QCOMPARE(c.ScalarF("select group_concat(A, '|') from T").toString(), QString("a;b|it's; fine"));
    bool fRaised = false;
    try {
      // The second statement names a missing table. The script call must raise EDatabaseError with
      // the table name in its message.
      c.ExecScriptP("insert into T values ('x'); insert into Missing values (1);");
    } catch (const EDatabaseError& e) {
      fRaised = e.Message().contains("Missing");
    }
    QVERIFY(fRaised);
  }
};

QVN_TEST_MAIN(TestDmBase)
#include "tst_dmbase.moc"
