// Reading what comes from outside: quote files as people have them, the
// chart API's JSON replies and the central bank's reference-rate files.
#include "FxRates.h"
#include "ImportCheck.h"
#include "QuoteFile.h"
#include "QuoteReplyMapped.h"
#include "TestBase.h"
#include <QFile>

namespace {
// Turns a calendar day into the TDateTime that the reader's rows carry, so expected days compare
// directly with row.dt.
TDateTime dtDay(int y, int m, int d) { return EncodeDate(y, m, d); }
// A fixed today keeps the "lies after today" checks stable: 2099-01-02 and 2026-12-14 fall after
// it, and every other day in the tables falls before it.
const TDateTime dtToday = EncodeDate(2026, 12, 13);

// "day=close" pairs of a read, in its order
QStringList RowsOf(const TQuoteFile& r) {
  QStringList x;
  // Printing with 'g' and 12 significant digits drops trailing zeros, so a file's 4850.10 compares
  // as "4850.1". The list follows vRows, which the tables expect in ascending day order whatever
  // order the file has.
  for (const TQuoteFileRow& row : r.vRows) x << sDateToIsoF(row.dt) + "=" + QString::number(row.dClose, 'g', 12);
  return x;
}

QList<TStockValue> ChartRowsF(const QByteArray& x) {
  QList<TStockValue> v;
  // Sends a chart reply through the chart definition and gathers each row the callback hands over.
  // Anything the reader throws passes on to the caller, and chartReplies relies on that.
  ReplyRowsMappedP(ChartApiDefF({}), x, [&](const TStockValue& s) { v << s; });
  return v;
}
}  // namespace

// Data-driven checks of the quote-file reader, the import-level warning, the chart reply mapping
// and the reference-rate reader. Each *_data slot fills a table, and the slot of the same name
// without the suffix runs once for every row of that table.
class TestQuoteFile : public QObject {
  Q_OBJECT

private slots:
  // Each form people have, read close by close.
  void forms_data() {
    // Each row gives a file, the closes expected from it and the number of lines refused; a
    // refused line must never turn into a guessed close.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("unreadable");
    const QStringList xTwo = {"2020-01-02=4829.69", "2020-01-03=4850.1"};
    // The file lists the newest day first, yet the expected rows run oldest first, so the reader
    // orders its rows by day.
    QTest::newRow("service, newest first") << QByteArray("Date,Open,High,Low,Close,Volume,Adj Close\n2020-01-03,1,1,1,4850.1,5,4850.1\n2020-01-02,1,1,1,4829.69,5,4829.69\n") << xTwo << 0;
    // A row of nulls is a day without a close, not an unreadable line, so the refused count stays
    // 0.
    QTest::newRow("later form with null row") << QByteArray("Date,Open,High,Low,Close,Adj Close,Volume\n2020-01-02,1,1,1,4829.69,4829.69,5\n2020-01-01,null,null,null,null,null,null\n2020-01-03,1,1,1,4850.1,4850.1,5\n") << xTwo << 0;
    QTest::newRow("German portal: ; and decimal comma") << QByteArray("Datum;Er\xC3\xB6""ffnung;Hoch;Tief;Schluss;Volumen\n02.01.2020;4.800,00;4.900,00;4.790,00;4.829,69;1.234\n03.01.2020;4.829,69;4.860,00;4.810,00;4.850,10;1.100\n") << xTwo << 0;
    QTest::newRow("German, Schlusskurs, CRLF, BOM") << QByteArray("\xEF\xBB\xBF""Datum;Schlusskurs\r\n03.01.2020;4850,1\r\n02.01.2020;4829,69\r\n") << xTwo << 0;
    QTest::newRow("German Zuletzt, tab") << QByteArray("Datum\tZuletzt\tVol.\n02.01.2020\t4.829,69\t35,02M\n03.01.2020\t4.850,10\t30,1M\n") << xTwo << 0;
    // 01/13/2020 can only be month first, and that settles the ambiguous 01/02 and 01/03. The
    // quoted "$4,829.69" keeps its grouping comma inside the field.
    QTest::newRow("exchange site: Close/Last, $, US dates") << QByteArray("Date,Close/Last,Volume,Open,High,Low\n01/03/2020,$4850.10,35.02M,$1,$1,$1\n01/02/2020,\"$4,829.69\",30.1M,$1,$1,$1\n01/13/2020,$1.5,1M,$1,$1,$1\n") << QStringList{"2020-01-02=4829.69", "2020-01-03=4850.1", "2020-01-13=1.5"} << 0;
    // Here 31/01/2020 settles day first, so 02/01/2020 reads as 2 January.
    QTest::newRow("market portal: Price, quoted thousands, D/M") << QByteArray("\"Date\",\"Price\",\"Open\",\"High\",\"Low\",\"Vol.\",\"Change %\"\n\"02/01/2020\",\"4,829.69\",\"1\",\"1\",\"1\",\"35.02M\",\"0.5%\"\n\"31/01/2020\",\"4,850.10\",\"1\",\"1\",\"1\",\"1M\",\"1%\"\n") << QStringList{"2020-01-02=4829.69", "2020-01-31=4850.1"} << 0;
    // An empty file marks the UTF-16 case, whose bytes forms() builds itself.
    QTest::newRow("spreadsheet: Kurs, UTF-16") << QByteArray() << xTwo << 0;
    QTest::newRow("Adj Close alone is the close") << QByteArray("Date,Adj Close\n2020-01-02,4829.69\n2020-01-03,4850.1\n") << xTwo << 0;
    // Of eight data lines, three are read; 2020-1-6 is read despite its single-digit month and
    // day. The five refused are 1-20-6, the close x, the second 2020-01-03, 2099-01-02 (after
    // today) and 02.01.20 (a two-digit year).
    QTest::newRow("bad rows counted, not guessed") << QByteArray("Date,Close\n2020-01-02,4829.69\n2020-1-6,5\n1-20-6,5\n2020-01-03,4850.1\n2020-01-04,x\n2020-01-03,7\n2099-01-02,1\n02.01.20,5\n") << QStringList{"2020-01-02=4829.69", "2020-01-03=4850.1", "2020-01-06=5"} << 5;
    QTest::newRow("blank lines and a time of day") << QByteArray("\n\nDate,Close\n\n2020-01-02 00:00:00,4829.69\n2020-01-03T00:00:00Z,4850.1\n") << xTwo << 0;
    // In "48,50.1" the comma does not stand before a group of three digits, so the line is refused
    // rather than read as 4850.1.
    QTest::newRow("grouping only where it groups") << QByteArray("Date,Close\n2020-01-02,4829.69\n2020-01-03,\"48,50.1\"\n") << QStringList{"2020-01-02=4829.69"} << 1;
  }
  void forms() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);
    QFETCH(int, unreadable);
    if (file.isEmpty()) {  // UTF-16 with byte-order mark, as a spreadsheet program saves "Unicode text"
      const QString s = "Datum\tKurs\r\n02.01.2020\t4829,69\r\n03.01.2020\t4850,1\r\n";
      // The string's UTF-16 code units are copied two bytes each after the two-byte mark, so the
      // reader has to recognise the encoding from the bytes alone.
      file = QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    }
    // No choice is passed, so the reader settles the date order, the close column and the decimal
    // mark by itself.
    const TQuoteFile r = QuoteFileReadF(file, dtToday);
    QVERIFY2(r.fOk(), qPrintable(r.sError));
    QCOMPARE(RowsOf(r), rows);
    // Prints every problem if the count is wrong; the next line then demands exactly one problem
    // text for each refused line.
    QVERIFY2(r.iUnreadable == unreadable, qPrintable(r.xProblems.join('\n')));
    QCOMPARE(r.xProblems.size(), unreadable);
  }

  // A decimal mark that no number of the file settles is never guessed:
  // numbers that read otherwise by it are refused until it is chosen, with
  // both readings named; numbers that read the same either way are kept.
  void decimalMarkOpen_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("chosen");  // "", "." or ","
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("firstProblem");
    // "2,845" and "2,861" have three digits after the comma, so either mark fits them. 998 has no
    // mark at all and is kept in every case.
    const QByteArray xTab("Date\tClose\n2020-01-02\t2,845\n2020-01-03\t2,861\n2020-01-06\t998\n");
    QTest::newRow("tab, open") << xTab << "" << QStringList{"2020-01-06=998"}
                               << "line 2: the close \"2,845\" may be 2845 or 2.845; choose the decimal mark";
    QTest::newRow("tab, comma chosen") << xTab << "," << QStringList{"2020-01-02=2.845", "2020-01-03=2.861", "2020-01-06=998"} << "";
    QTest::newRow("tab, point chosen") << xTab << "." << QStringList{"2020-01-02=2845", "2020-01-03=2861", "2020-01-06=998"} << "";
    // In a semicolon file, "1.234" is open in the same way. With the comma chosen, the point
    // becomes grouping and 1.234 reads as 1234.
    const QByteArray xSemi("Datum;Schluss\n02.01.2020;1.234\n03.01.2020;1.250\n");
    QTest::newRow("semicolon, open") << xSemi << "" << QStringList{}
                                     << "line 2: the close \"1.234\" may be 1.234 or 1234; choose the decimal mark";
    QTest::newRow("semicolon, comma chosen") << xSemi << "," << QStringList{"2020-01-02=1234", "2020-01-03=1250"} << "";
    // Even in a comma-separated file, the quoted "12,345" stays open.
    const QByteArray xQuoted("Date,Close\n2020-01-02,\"12,345\"\n");
    QTest::newRow("comma file, quoted") << xQuoted << "" << QStringList{}
                                        << "line 2: the close \"12,345\" may be 12345 or 12.345; choose the decimal mark";
    // one number settles it for all
    QTest::newRow("settled by another row") << QByteArray("Date\tClose\n2020-01-02\t2,845\n2020-01-03\t2,86\n") << ""
                                            << QStringList{"2020-01-02=2.845", "2020-01-03=2.86"} << "";
    // 998 holds no mark, so the form reports no open mark and there is no problem.
    QTest::newRow("no mark at all: nothing to choose") << QByteArray("Date;Close\n2020-01-02;998\n") << ""
                                                       << QStringList{"2020-01-02=998"} << "";
  }
  void decimalMarkOpen() {
    QFETCH(QByteArray, file);
    QFETCH(QString, chosen);
    QFETCH(QStringList, rows);
    QFETCH(QString, firstProblem);
    TQuoteFileChoice x;
    // A null cDecimal leaves the mark to the reader; a chosen mark is the first character of the
    // text.
    if (!chosen.isEmpty()) x.cDecimal = chosen[0];
    const TQuoteFile r = QuoteFileReadF(file, dtToday, x);
    QVERIFY2(r.fOk(), qPrintable(r.sError));
    QCOMPARE(RowsOf(r), rows);
    // value(0) gives an empty string when there are no problems, which matches the rows whose
    // expected first problem is "".
    QCOMPARE(r.xProblems.value(0), firstProblem);
    const bool fOpen = !firstProblem.isEmpty();
    // The form keeps the mark null exactly when it stayed open, and the words of the form say
    // which case holds.
    QCOMPARE(r.xForm.cDecimal.isNull(), fOpen);
    QVERIFY(sQuoteFileFormF(r.xForm).contains(fOpen ? "decimal mark open" : "decimal mark '"));
  }

  void problemsNameTheLine() {
    const TQuoteFile r = QuoteFileReadF("Date,Close\n2020-01-02,1\n1-20-6,5\n2099-01-02,1\n2020-01-02,2\n0001-01-03,1\n", dtToday);
    QCOMPARE(r.xProblems, QStringList({"line 3: \"1-20-6\" is not a day (expected e.g. 2020-01-06, 06.01.2020 or 1/6/2020)",
                                       "line 4: 2099-01-02 lies after today",
                                       "line 5: 2020-01-02 appears a second time (first in line 2)",
                                       "line 6: 0001-01-03 lies before 1900"}));
  }

  // Dates like 1/2/2020: a first field above 12 settles day first, a second
  // one month first; nothing settles it: asked, and no row is read on a guess.
  void dateOrder_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("order");  // -1: left open
    QTest::addColumn<int>("rows");
    QTest::addColumn<QDate>("firstDayFirst");  // the first day when the user chooses day first
    // 13/2/2020 can only be day first, which settles 1/2/2020 as 1 February, so both rows are
    // read.
    QTest::newRow("day first settled") << QByteArray("Date,Close\n1/2/2020,1\n13/2/2020,2\n") << int(TDateOrder::DayMonthYear) << 2 << QDate(2020, 2, 1);
    // 2/13/2020 settles month first, so 1/2/2020 reads as 2 January. Forced to day first below,
    // the same line gives 1 February.
    QTest::newRow("month first settled") << QByteArray("Date,Close\n1/2/2020,1\n2/13/2020,2\n") << int(TDateOrder::MonthDayYear) << 2 << QDate(2020, 2, 1);
    // Both dates fit either order, so no row is read and the lines count as unreadable.
    QTest::newRow("open") << QByteArray("Date,Close\n1/2/2020,1\n3/4/2020,2\n") << -1 << 0 << QDate(2020, 2, 1);
    // Each row settles a different order, so the order stays open. Read day first, 13/2/2020 gives
    // 13 February and 2/13/2020 is no day.
    QTest::newRow("contradicting") << QByteArray("Date,Close\n13/2/2020,1\n2/13/2020,2\n") << -1 << 0 << QDate(2020, 2, 13);
  }
  void dateOrder() {
    QFETCH(QByteArray, file);
    QFETCH(int, order);
    QFETCH(int, rows);
    QFETCH(QDate, firstDayFirst);
    const TQuoteFile r = QuoteFileReadF(file, dtToday);
    // Slash dates always need an order, even where the file itself settles it.
    QVERIFY(r.xForm.fDateOrderNeeded);
    QCOMPARE(r.xForm.fDateOrderSettled, order >= 0);
    if (order >= 0) QCOMPARE(int(r.xForm.eDateOrder), order);
    QCOMPARE(int(r.vRows.size()), rows);
    if (order < 0) QVERIFY(r.iUnreadable > 0);
    // the user's choice reads them that way
    const TQuoteFile x = QuoteFileReadF(file, dtToday, {TDateOrder::DayMonthYear, -1, QChar()});
    // vRows.front() is the earliest day read under day first; it is converted from QDate to
    // TDateTime for the comparison.
    QCOMPARE(x.vRows.front().dt, dtDay(firstDayFirst.year(), firstDayFirst.month(), firstDayFirst.day()));
  }

  void closeColumnChosen() {
    // Column indexes count from the date column at 0, so choosing 1 reads Open (1.5) instead of
    // the detected Close (2.5).
    const QByteArray x("Date,Open,Close\n2020-01-02,1.5,2.5\n");
    QCOMPARE(RowsOf(QuoteFileReadF(x, dtToday)), QStringList({"2020-01-02=2.5"}));
    // TDateOrder::Open leaves the date order undecided, and only the column is chosen.
    QCOMPARE(RowsOf(QuoteFileReadF(x, dtToday, {TDateOrder::Open, 1, QChar()})), QStringList({"2020-01-02=1.5"}));
  }

  // A file far from the level of the stored closes around its days is
  // probably of another rate (or in pence for a rate kept in pounds).
  void importLevel_data() {
    QTest::addColumn<QString>("file");    // "day=close", days after 1 Dec 2026
    QTest::addColumn<QString>("stored");  // the same
    QTest::addColumn<QString>("warned");  // a part of the warning, empty: none
    // Closes lie around 100 on both sides, so there is no warning.
    QTest::newRow("the same level") << "10=101 11=102 14=103" << "1=99 2=100 3=98" << "";
    // The file is a hundred times the stored level, as pence set against pounds would be.
    QTest::newRow("pence for pounds") << "10=10100 11=10200 14=10300" << "1=99 2=100 3=98" << "about 102 times the stored closes";
    QTest::newRow("another, cheaper rate") << "10=2.5 11=2.5 14=2.5" << "1=99 2=100 3=98" << "about 1/40 of the stored closes";
    // A factor of 5 passes as a rate's own move while a factor of 6 is warned, so the limit lies
    // between them.
    QTest::newRow("five times is a rate's own move") << "10=500 11=500" << "1=100 2=100" << "";
    QTest::newRow("six times is warned") << "10=600 11=600" << "1=100 2=100" << "about 6 times";
    // Stored days 1 and 2 are too far from file days 20 and 21 to compare, so nothing is warned
    // despite the factor of 100.
    QTest::newRow("stored days far from the file's") << "20=10000 21=10000" << "1=100 2=100" << "";
    // One close a thousand times the others, among four days, does not raise a warning.
    QTest::newRow("one odd day does not decide") << "1=100 2=100000 3=101 4=99" << "1=100 2=100 3=100 4=100" << "";
    QTest::newRow("nothing stored") << "10=100" << "" << "";
  }
  void importLevel() {
    QFETCH(QString, file);
    QFETCH(QString, stored);
    QFETCH(QString, warned);
    std::vector<TQuoteFileRow> vFile;
    std::vector<TStoredClose> vStored;
    for (const QString& p : file.split(' ', Qt::SkipEmptyParts))
      vFile.push_back({0, dtDay(2026, 12, 1) + p.section('=', 0, 0).toInt(), p.section('=', 1).toDouble()});
    for (const QString& p : stored.split(' ', Qt::SkipEmptyParts))
      vStored.push_back({dtDay(2026, 12, 1) + p.section('=', 0, 0).toInt(), p.section('=', 1).toDouble()});
    // The level verdict is turned into words; an empty text means no warning.
    const QString s = sImportLevelWordsF(ImportLevelF(vFile, vStored));
    if (warned.isEmpty())
      QVERIFY2(s.isEmpty(), qPrintable(s));
    else
      QVERIFY2(s.contains(warned) && s.contains("probably another rate"), qPrintable(s));
  }
  // the warning names each of the two closes it compares with its own day
  void importLevelNamesBothDays() {
    // One file close of 10000 on the 8th stands against one stored 100 on the 1st. That is a
    // factor of 100, large enough to be warned, and the days are close enough to compare.
    const QString s = sImportLevelWordsF(ImportLevelF({{0, dtDay(2026, 12, 8), 10000}}, {{dtDay(2026, 12, 1), 100}}));
    // Both days appear through DateToStr, in the form the warning itself uses.
    QVERIFY2(s.contains("(10000 in the file on " + DateToStr(dtDay(2026, 12, 8)) + " against 100 stored on " +
                        DateToStr(dtDay(2026, 12, 1)) + ")"),
             qPrintable(s));
  }

  void notAQuoteFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("web page") << QByteArray("<html><body>Not found</body></html>");
    QTest::newRow("no close column") << QByteArray("Date,Volume\n2020-01-02,5\n");
  }
  void notAQuoteFile() {
    QFETCH(QByteArray, file);
    const TQuoteFile r = QuoteFileReadF(file, dtToday);
    // Each of these files is refused as a whole, and no partial rows are left behind.
    QVERIFY(!r.fOk());
    QVERIFY(r.vRows.empty());
  }

  void realServiceFiles() {
    QFile f(QStringLiteral(QVN_FIXTURES_DIR "/yahoo/Kornkawin_Derivatives_GDAXI_v7.csv"));
    // Without the shared fixtures folder the test is skipped rather than failed.
    if (!f.exists()) QSKIP("the shared fixtures folder is not beside the checkout");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const TQuoteFile r = QuoteFileReadF(f.readAll(), dtToday);
    // The counts pin down the whole reading of a real download. Rows of nulls count as without
    // close, apart from unreadable lines, and the earliest day comes first.
    QCOMPARE(int(r.vRows.size()), 2545);
    QCOMPARE(r.iWithoutClose, 5);
    QCOMPARE(r.iUnreadable, 0);
    QCOMPARE(r.vRows.front().dt, dtDay(2004, 9, 30));
    // The close compares exactly as a double, so it must be read to the last digit the file gives.
    QCOMPARE(r.vRows.front().dClose, 3892.899902);
  }

  // ---- chart API ----

  void chartRecordedReply() {
    QFile f(QStringLiteral(QVN_FIXTURES_DIR "/chart/nvda-5d.json"));
    if (!f.exists()) QSKIP("the shared fixtures folder is not beside the checkout");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<TStockValue> v = ChartRowsF(f.readAll());
    QStringList x;
    // 'f' with 2 decimals rounds each close to cents for the comparison.
    for (const TStockValue& s : v) x << sDateToIsoF(s.T_date) + "=" + QString::number(s.d_Close, 'f', 2);
    // Five trading days; the weekend between the 19th and the 22nd has no rows.
    QCOMPARE(x, QStringList({"2024-01-16=563.82", "2024-01-17=560.53", "2024-01-18=571.07", "2024-01-19=594.91",
                             "2024-01-22=596.54"}));
  }

  // Adjusted closes come along where they line up with the days for
  // certain: none for a day, or a list of another length, gives none.
  void chartAdjustedCloses_data() {
    QTest::addColumn<QString>("adj");   // the adjclose list, or nothing
    QTest::addColumn<QString>("kept");  // per day: the adjusted close read, "-" for none
    QTest::newRow("all days") << "[1.25,2.5]" << "1.25 2.5";
    QTest::newRow("a day without") << "[1.25,null]" << "1.25 -";
    QTest::newRow("another length") << "[1.25]" << "- -";
    QTest::newRow("none given") << "" << "- -";
  }
  void chartAdjustedCloses() {
    QFETCH(QString, adj);
    QFETCH(QString, kept);
    // With adj empty, the reply has no adjclose list at all; otherwise the list sits beside quote
    // inside indicators.
    const QString sAdj = adj.isEmpty() ? QString() : QString(R"(,"adjclose":[{"adjclose":%1}])").arg(adj);
    // Two bars at 86400 and 172800 seconds, one day apart, with offset 0 and closes of 1.5 and 3.
    const QByteArray x = QString(R"({"chart":{"result":[{"meta":{"gmtoffset":0},"timestamp":[86400,172800],"indicators":{"quote":[{"close":[1.5,3]}]%1}}],"error":null}})")
                             .arg(sAdj)
                             .toUtf8();
    QStringList xKept;
    // A NaN d_CloseAdj marks a day without an adjusted close.
    for (const TStockValue& v : ChartRowsF(x)) xKept << (std::isnan(v.d_CloseAdj) ? QString("-") : QString::number(v.d_CloseAdj));
    QCOMPARE(xKept.join(' '), kept);
  }

  void chartDaysAreTheExchangesDays_data() {
    QTest::addColumn<qint64>("stamp");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("day");
    // Sydney closes at 16:00 local = 05:00 UTC; a bar stamped 23:00 UTC on
    // the 15th is the 16th there
    QTest::newRow("east of UTC") << qint64(1705359600) << 39600 << "2024-01-16";
    // 1705415400 is 14:30 UTC on the 16th; five hours west, that is 09:30 the same day.
    QTest::newRow("New York open") << qint64(1705415400) << -18000 << "2024-01-16";
    // 1705363200 is the midnight UTC that starts the 16th, with no offset.
    QTest::newRow("UTC midnight") << qint64(1705363200) << 0 << "2024-01-16";
    // 1705381199 is 04:59:59 UTC on the 16th; less 18000 s, it is 23:59:59 on the 15th, so the day
    // follows local time.
    QTest::newRow("west, just before local midnight") << qint64(1705381199) << -18000 << "2024-01-15";
  }
  void chartDaysAreTheExchangesDays() {
    QFETCH(qint64, stamp);
    QFETCH(int, offset);
    QFETCH(QString, day);
    // %1 takes the offset and %2 the stamp, in the order of the arg calls.
    const QByteArray x = QString(R"({"chart":{"result":[{"meta":{"gmtoffset":%1},"timestamp":[%2],"indicators":{"quote":[{"close":[10.5]}]}}],"error":null}})")
                             .arg(offset)
                             .arg(stamp)
                             .toUtf8();
    const QList<TStockValue> v = ChartRowsF(x);
    // One stamp with one close gives exactly one row.
    QCOMPARE(v.size(), 1);
    QCOMPARE(sDateToIsoF(v[0].T_date), day);
  }

  void chartReplies_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("rows");       // -1: raises
    QTest::addColumn<QString>("error");  // the reason a source error carries
    // A null close drops only its own day; the other two are read.
    QTest::newRow("null closes skipped") << QByteArray(R"({"chart":{"result":[{"meta":{"gmtoffset":0},"timestamp":[86400,172800,259200],"indicators":{"quote":[{"close":[1.5,null,2.5]}]}}],"error":null}})") << 2 << "";
    // Without timestamps the reply holds no trading days, which reads as zero rows rather than as
    // an error.
    QTest::newRow("no trading days: no timestamps") << QByteArray(R"({"chart":{"result":[{"meta":{"gmtoffset":3600},"indicators":{"quote":[{}]}}],"error":null}})") << 0 << "";
    // Only the service's error object gives a message, and that message is its description.
    QTest::newRow("error object") << QByteArray(R"({"chart":{"result":null,"error":{"code":"Not Found","description":"No data found, symbol may be delisted"}}})") << -1 << "No data found, symbol may be delisted";
    // Mismatched list lengths, a close given as text, a missing gmtoffset and text that is no JSON
    // all throw without a source message.
    QTest::newRow("lengths differ") << QByteArray(R"({"chart":{"result":[{"meta":{"gmtoffset":0},"timestamp":[86400,172800],"indicators":{"quote":[{"close":[1.5]}]}}],"error":null}})") << -1 << "";
    QTest::newRow("close is text") << QByteArray(R"({"chart":{"result":[{"meta":{"gmtoffset":0},"timestamp":[86400],"indicators":{"quote":[{"close":["1.5"]}]}}],"error":null}})") << -1 << "";
    QTest::newRow("no offset") << QByteArray(R"({"chart":{"result":[{"meta":{},"timestamp":[86400],"indicators":{"quote":[{"close":[1.5]}]}}],"error":null}})") << -1 << "";
    QTest::newRow("not JSON") << QByteArray("Date,Close\n") << -1 << "";
  }
  void chartReplies() {
    QFETCH(QByteArray, reply);
    QFETCH(int, rows);
    QFETCH(QString, error);
    // n stays -1 whenever the read throws, and the table writes that case as -1.
    int n = -1;
    QString sError;
    try {
      n = static_cast<int>(ChartRowsF(reply).size());
    } catch (const EQuoteSourceError& e) {
      sError = e.Message();
    } catch (const Exception&) {
    }
    QCOMPARE(n, rows);
    QCOMPARE(sError, error);
    // sMappedErrorF must find the same message in the reply without reading rows, and an empty one
    // where the reply carries none.
    QCOMPARE(sMappedErrorF(ChartApiDefF({}), reply), error);
  }

  void chartCurrency() {
    QFile f(QStringLiteral(QVN_FIXTURES_DIR "/chart/nvda-5d.json"));
    if (!f.exists()) QSKIP("the shared fixtures folder is not beside the checkout");
    QVERIFY(f.open(QIODevice::ReadOnly));
    TReplyMeta xMeta;
    // The rows are ignored; xMeta is filled through the pointer.
    ReplyRowsMappedP(ChartApiDefF({}), f.readAll(), [](const TStockValue&) {}, {}, &xMeta);
    QCOMPARE(xMeta.sCurrency, QString("USD"));
    QVERIFY(xMeta.fGmtOffset);
    // -18000 s is five hours west of UTC.
    QCOMPARE(xMeta.iGmtOffsetS, -18000);
  }

  // ---- euro reference rates ----

  // Each file as "currency day=rate" cells read, and what was refused: the
  // history file (a comma after every line, N/A where a currency has no
  // rate), the daily file (blanks after the commas, the day in words), and
  // cells and days that cannot be read for certain.
  void ecbFiles_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rates");
    QTest::addColumn<QStringList>("problems");
    // CYP is N/A on both days and GBP is blank on the second day; both are skipped without a
    // problem, and the trailing comma adds no currency.
    QTest::newRow("history with N/A") << QByteArray("Date,USD,CYP,GBP,\n2026-12-11,1.0500,N/A,0.8450,\n2026-12-10,1.0480,N/A,,\n")
                                      << QStringList{"USD 2026-12-11=1.05", "GBP 2026-12-11=0.845", "USD 2026-12-10=1.048"}
                                      << QStringList{};
    // After the BOM, the blanks after the commas are dropped and "11 December 2026" reads as a
    // day.
    QTest::newRow("daily file, BOM and CRLF") << QByteArray("\xEF\xBB\xBF" "Date, USD, JPY, \r\n11 December 2026, 1.0500, 160.12, \r\n")
                                              << QStringList{"USD 2026-12-11=1.05", "JPY 2026-12-11=160.12"} << QStringList{};
    // With ; as the separator, the decimal mark is the comma, so "1.048" is refused while "#N/A"
    // is skipped like N/A.
    QTest::newRow("saved by a German spreadsheet") << QByteArray("Date;USD;JPY\r\n11.12.2026;1,05;160,12\r\n10.12.2026;1.048;#N/A\r\n")
                                                   << QStringList{"USD 2026-12-11=1.05", "JPY 2026-12-11=160.12"}
                                                   << QStringList{"line 3: USD: \"1.048\" is no rate"};
    QTest::newRow("refused, never guessed")
        << QByteArray("Date,USD,GBP\n2026-12-11,1 05,0.845\n2026-12-10,\"1,05\",0.84\n12/11/2026,1.05,0.84\n2026-12-09,1.04\n2026-12-08,-1,0\n2026-12-07,1.0e0,x\n")
        << QStringList{"GBP 2026-12-11=0.845"}
        << QStringList{"line 2: USD: \"1 05\" is no rate", "line 3: 4 cells where the first line has 3",
                       "line 4: \"12/11/2026\" is no day", "line 5: 2 cells where the first line has 3",
                       "line 6: USD: \"-1\" is no rate", "line 6: GBP: \"0\" is no rate",
                       "line 7: USD: \"1.0e0\" is no rate", "line 7: GBP: \"x\" is no rate"};
    // 2026-12-14 is one day after the fixed today and is refused.
    QTest::newRow("a day after today") << QByteArray("Date,USD\n2026-12-14,1.06\n2026-12-11,1.05\n")
                                       << QStringList{"USD 2026-12-11=1.05"} << QStringList{"line 2: 2026-12-14 lies after today"};
    QTest::newRow("a day twice") << QByteArray("Date,USD,GBP\n2026-12-11,1.05,0.84\n2026-12-10,1.04,0.83\n2026-12-11,1.05,0.84\n"
                                              "2026-12-10,1.06,0.83\n")
                                 << QStringList{"USD 2026-12-11=1.05", "GBP 2026-12-11=0.84"}
                                 << QStringList{"line 5: 2026-12-10 appears a second time with other rates (first in line 3); "
                                                "the day is left out"};
  }
  void ecbFiles() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rates);
    QFETCH(QStringList, problems);
    // The day passed as today is the same fixed day as dtToday.
    const TEcbFile x = EcbFileReadF(file, EncodeDate(2026, 12, 13));
    QVERIFY2(x.fOk(), qPrintable(x.sError));
    QStringList xRead;
    // Each rate names its currency by an index into the file's currency list.
    for (const TEcbRate& r : x.vRates) xRead << x.xCurrencies[r.iCurrency] + " " + sDateToIsoF(r.dt) + "=" + QString::number(r.dPerEuro);
    QCOMPARE(xRead, rates);
    QCOMPARE(x.xProblems, problems);
    // Each problem counts as one unreadable item, even when one line gives two of them.
    QCOMPARE(x.iUnreadable, problems.size());
  }

  void notAnEcbFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty") << QByteArray("\n\n");
    QTest::newRow("a quote file") << QByteArray("Date,Open,High,Low,Close\n2026-12-11,1,1,1,1\n");
    QTest::newRow("no currencies") << QByteArray("Date\n2026-12-11\n");
    // A currency named twice refuses the whole file.
    QTest::newRow("a currency twice") << QByteArray("Date,USD,USD\n2026-12-11,1,1\n");
    // The first header must name the day column.
    QTest::newRow("first column no day") << QByteArray("Day,USD\n2026-12-11,1\n");
  }
  void notAnEcbFile() {
    QFETCH(QByteArray, file);
    const TEcbFile x = EcbFileReadF(file, EncodeDate(2026, 12, 13));
    QVERIFY(!x.fOk());
    QVERIFY(x.vRates.empty());
  }
};

QVN_TEST_MAIN(TestQuoteFile)
#include "tst_quotefile.moc"
