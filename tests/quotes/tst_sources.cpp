// Sources described by data: the reply read through a definition (JSON lists,
// rows of objects, rows keyed by day, CSV with its own separator and decimal
// mark), the request address made from the template, and the definition's
// file read strictly.
#include "QuoteReplyMapped.h"
#include "SourceSettings.h"
#include "TestBase.h"

namespace {
// JSON written with ' for " keeps the tables readable.
QByteArray J(const char* s) { return QByteArray(s).replace('\'', '"'); }

// Reads a definition from the compact JSON; DefOfFileF throws EConvertError for a file it does not
// accept.
TSourceDef DefOf(const char* sJson) { return DefOfFileF(J(sJson)); }

// "day=close[/adjusted]" of every row read, or the words of the failure
// ("source: …" for the service's own, "unreadable: …" for a mismatch).
QString sReadF(const TSourceDef& x, const QByteArray& xBody, TReplyMeta* pMeta = nullptr) {
  QStringList v;
  try {
    // Each row prints as day=close, with "/adjusted" only when the adjusted close is finite; 'g'
    // with 12 digits drops trailing zeros.
    ReplyRowsMappedP(x, xBody, [&](const TStockValue& r) {
      v << sDateToIsoF(r.T_date) + u'=' + QString::number(r.d_Close, 'g', 12) +
               (std::isfinite(r.d_CloseAdj) ? u'/' + QString::number(r.d_CloseAdj, 'g', 12) : QString());
    }, {}, pMeta);
  } catch (const EQuoteSourceError& e) {
    // The service's own error is caught first so that it stays apart from a mismatch, which the
    // next catch reports as unreadable.
    return QStringLiteral("source: ") + e.Message();
  } catch (const Exception& e) {
    return QStringLiteral("unreadable: ") + e.Message();
  }
  // A reply without rows gives an empty string.
  return v.join(u' ');
}

// Day and close lists at data.t and data.c in epoch milliseconds, read in a zone nine hours east.
// {FROM:unixms} puts the start into the address.
const char* const sListsMs =
    "{'name':'Lists','url':'https://q.example/h/{SYMBOL}?from={FROM:unixms}','reply':'json',"
    "'dates':'data.t','closes':'data.c','adjCloses':'data.a','dateForm':'unixms','timeZone':'+09:00'}";
// Rows of objects at prices, each with a dd.MM.yyyy day and a nested close at px.last.
// numbersAsText lets closes come as strings, and the error path carries the service's words.
const char* const sRowsText =
    "{'name':'Rows','url':'https://q.example/{ISIN}','reply':'json','rows':'prices','date':'day','close':'px.last',"
    "'numbersAsText':true,'dateForm':'dd.MM.yyyy','error':'error'}";
// An object whose keys are days, each holding the close under "4. close".
const char* const sKeyed =
    "{'name':'Keyed','url':'https://q.example/?s={SYMBOL}','reply':'json','rows':'Time Series (Daily)',"
    "'close':'4. close','numbersAsText':true,'error':'Error Message'}";
// CSV with named columns, ; as the separator and , as the decimal mark.
const char* const sCsvSemicolon =
    "{'name':'Boerse','url':'https://q.example/{ISIN}.csv','reply':'csv','separator':';','decimal':',',"
    "'date':'Datum','close':'Schluss','dateForm':'dd.MM.yyyy'}";
// Headerless CSV that names fields by number from 1. The factor 0.01 scales every close, so 1250
// reads as 12.5.
const char* const sCsvNumbers =
    "{'name':'Plain','url':'https://q.example/{ISIN}','reply':'csv','header':false,'date':'1','close':'3',"
    "'dateForm':'yyyy-MM-dd','factor':0.01,'currency':'GBP'}";
}  // namespace

// Checks sources described by data: replies read through definitions, meta taken from replies,
// request addresses, which rates a source can name, strict definition files, the kept order of
// sources and request pacing.
class TestSources : public QObject {
  Q_OBJECT
private slots:
  // Each reply form through its definition: the rows read, or the words for
  // where the reply does not match (a day or close never guessed).
  void mappedReplies_data() {
    QTest::addColumn<QByteArray>("def");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("read");
    // 15:30 UTC on 15 Jan is 00:30 on the 16th in a zone nine hours east
    QTest::newRow("lists, epoch ms, east of UTC")
        << J(sListsMs) << J("{'data':{'t':[1705332600000,1705419000000],'c':[10.5,11],'a':[10,10.5]}}")
        << "2024-01-16=10.5/10 2024-01-17=11/10.5";
    // A null close drops its day, and with no adjusted list no row carries an adjusted close.
    QTest::newRow("lists, a null close is no day")
        << J(sListsMs) << J("{'data':{'t':[1705332600000,1705419000000],'c':[null,11]}}") << "2024-01-17=11";
    // One day against two adjusted closes: the adjusted list is dropped and the close is kept.
    QTest::newRow("lists, adjusted closes that do not line up are none")
        << J(sListsMs) << J("{'data':{'t':[1705332600000],'c':[10.5],'a':[1,2]}}") << "2024-01-16=10.5";
    // With neither list present, the span had no trading days and gives no rows. Days without
    // closes, in the next row, are an error instead.
    QTest::newRow("lists, a span without trading days") << J(sListsMs) << J("{'data':{}}") << "";
    QTest::newRow("lists, days without closes")
        << J(sListsMs) << J("{'data':{'t':[1705332600000]}}") << "unreadable: no list at data.c";
    QTest::newRow("lists, lengths differ")
        << J(sListsMs) << J("{'data':{'t':[1705332600000,1705419000000],'c':[1]}}") << "unreadable: 1 closes for 2 days";
    // A fraction of a millisecond is refused rather than rounded.
    QTest::newRow("lists, a day in seconds where ms are said")
        << J(sListsMs) << J("{'data':{'t':[1705332600.5],'c':[1]}}") << "unreadable: the day at data.t[0] does not read as unixms";
    // Paths are followed exactly, and the missing data.t is the first failure named.
    QTest::newRow("lists, another path") << J(sListsMs) << J("{'result':{'t':[1],'c':[1]}}")
                                        << "unreadable: no list at data.t";
    // The second close is a plain number, so numbersAsText still accepts numbers.
    QTest::newRow("rows of objects, texts")
        << J(sRowsText) << J("{'prices':[{'day':'02.01.2024','px':{'last':'4829.69'}},{'day':'03.01.2024','px':{'last':12}}]}")
        << "2024-01-02=4829.69 2024-01-03=12";
    // 30.02 matches the shape of the pattern but is no calendar day.
    QTest::newRow("rows, an impossible day")
        << J(sRowsText) << J("{'prices':[{'day':'30.02.2024','px':{'last':'1'}}]}")
        << "unreadable: the day at prices[0] does not read as dd.MM.yyyy";
    QTest::newRow("rows, a day in another form")
        << J(sRowsText) << J("{'prices':[{'day':'2024-01-02','px':{'last':'1'}}]}")
        << "unreadable: the day at prices[0] does not read as dd.MM.yyyy";
    // A close given as text takes only a point; "1,5" is refused.
    QTest::newRow("rows, a close that is no number")
        << J(sRowsText) << J("{'prices':[{'day':'02.01.2024','px':{'last':'1,5'}}]}")
        << "unreadable: the close at prices[0] is no number";
    QTest::newRow("rows, no close field")
        << J(sRowsText) << J("{'prices':[{'day':'02.01.2024','px':{'first':1}}]}") << "unreadable: no px.last at prices[0]";
    // The error path holds an object, and its message becomes the source error.
    QTest::newRow("rows, the service's own words")
        << J(sRowsText) << J("{'error':{'message':'Unknown ISIN'}}") << "source: Unknown ISIN";
    // The days come newest first as keys and are read oldest first.
    QTest::newRow("rows keyed by day")
        << J(sKeyed) << J("{'Meta Data':{},'Time Series (Daily)':{'2024-01-03':{'4. close':'185.64'},'2024-01-02':{'4. close':'184.25'}}}")
        << "2024-01-02=184.25 2024-01-03=185.64";
    QTest::newRow("keyed, an error text") << J(sKeyed) << J("{'Error Message':'Invalid API call.'}") << "source: Invalid API call.";
    // The JSON parser's own reason follows "no JSON:".
    QTest::newRow("keyed, no JSON") << J(sKeyed) << QByteArray("<html>") << "unreadable: no JSON: illegal value";
    // Only the named columns are read; the close "-" on the second row drops that day without an
    // error.
    QTest::newRow("CSV with ; and decimal commas")
        << J(sCsvSemicolon) << QByteArray("\xEF\xBB\xBF" "Datum;Er\xC3\xB6" "ffnung;Schluss\r\n02.01.2024;4.800,00;4.829,69\r\n03.01.2024;1;-\r\n")
        << "2024-01-02=4829.69";
    // With the comma as the mark, "4.82" is refused, while "4.829,69" above reads with the point
    // as grouping.
    QTest::newRow("CSV, a point where the mark is a comma")
        << J(sCsvSemicolon) << QByteArray("Datum;Schluss\n02.01.2024;4.82\n") << "unreadable: line 2: the close \"4.82\" is no number";
    // The error lists the header's columns as found in the reply.
    QTest::newRow("CSV, a column that is not there")
        << J(sCsvSemicolon) << QByteArray("Date;Close\n02.01.2024;4,82\n")
        << "unreadable: no column \"Datum\" in the header (Date, Close)";
    QTest::newRow("CSV, a row cut short")
        << J(sCsvSemicolon) << QByteArray("Datum;X;Schluss\n02.01.2024;1;2\n03.01.2024;2\n")
        << "unreadable: line 3: 2 fields where a row has 3";
    // Field 3 of each line is multiplied by 0.01, so 1262.5 becomes 12.625.
    QTest::newRow("CSV by column numbers, in hundredths")
        << J(sCsvNumbers) << QByteArray("2024-01-02,x,1250\n2024-01-03,y,1262.5\n") << "2024-01-02=12.5 2024-01-03=12.625";
  }
  void mappedReplies() {
    QFETCH(QByteArray, def);
    QFETCH(QByteArray, reply);
    QFETCH(QString, read);
    QCOMPARE(sReadF(DefOfFileF(def), reply), read);
  }

  // What the reply says beside its rows: the service's own currency wins
  // over none; an offset the reply names makes the exchange's day known.
  void replyMeta() {
    TReplyMeta x;
    TSourceDef d = DefOf(sListsMs);
    QCOMPARE(sReadF(d, J("{'data':{'t':[],'c':[]}}"), &x), QString());
    QVERIFY(x.fGmtOffset);  // from the definition's zone
    // "+09:00" gives 9 × 3600 = 32400 seconds.
    QCOMPARE(x.iGmtOffsetS, 9 * 3600);
    // Paths added to the loaded definition make the reply's own offset and currency be read.
    d.sOffsetPath = "data.off";
    d.sCurrencyPath = "data.cur";
    x = {};
    // The reply's -18000 replaces the zone: 15:30 UTC on the 15th is 10:30 there, so the day is
    // the 15th, not the 16th.
    QCOMPARE(sReadF(d, J("{'data':{'t':[1705332600000],'c':[1],'off':-18000,'cur':'USD'}}"), &x), QString("2024-01-15=1"));
    QCOMPARE(x.iGmtOffsetS, -18000);
    QCOMPARE(x.sCurrency, QString("USD"));
    // Once an offset path is set, a reply without the offset is a mismatch.
    QCOMPARE(sReadF(d, J("{'data':{'t':[1705332600000],'c':[1]}}")), QString("unreadable: no number of seconds at data.off"));
  }

  // The bundled forms described the same way ask exactly as they always did.
  void requestAddresses_data() {
    QTest::addColumn<QByteArray>("def");
    QTest::addColumn<QString>("url");
    const qint64 iFrom = DateTimeToQ(EncodeDate(2024, 1, 2)).toSecsSinceEpoch();
    // Adding 0.5 to a day gives noon, so the end keeps a time of day.
    const qint64 iTo = DateTimeToQ(EncodeDate(2024, 3, 4) + 0.5).toSecsSinceEpoch();
    QTest::newRow("every placeholder, encoded")
        << J("{'name':'a','url':'https://h.example/{SYMBOL}/{ISIN}?m={MARKET}&c={CURRENCY}&f={FROM:yyyy-MM-dd}&t={TO:dd.MM.yyyy}','reply':'json','dates':'d','closes':'c'}")
        << "https://h.example/A%26B.DE/DE0007164600?m=DE&c=EUR&f=2024-01-02&t=04.03.2024";
    // The start is given at +0.7 yet appears as the seconds of its midnight, while the end at noon
    // appears as milliseconds. FROM is cut to its day and TO is not.
    QTest::newRow("epoch seconds and ms")
        << J("{'name':'a','url':'http://h:81/x?p1={FROM:unix}&p2={TO:unixms}','reply':'json','dates':'d','closes':'c'}")
        << QString("http://h:81/x?p1=%1&p2=%2").arg(iFrom).arg(iTo * 1000);
    // month0 counts January as 0, so the January start gives 0 and the March end gives 2; d is the
    // day of the month without a leading zero.
    QTest::newRow("months from 0")
        << J("{'name':'a','url':'http://h/x?a={FROM:month0}&b={FROM:d}&d={TO:month0}','reply':'csv','date':'1','close':'2','header':false}")
        << "http://h/x?a=0&b=2&d=2";
  }
  void requestAddresses() {
    QFETCH(QByteArray, def);
    QFETCH(QString, url);
    // The names are ISIN, symbol, market and currency, in that order; the & in the symbol is
    // encoded as %26.
    QCOMPARE(sRequestUrlF(DefOfFileF(def), {"DE0007164600", "A&B.DE", "DE", "EUR"}, EncodeDate(2024, 1, 2) + 0.7, EncodeDate(2024, 3, 4) + 0.5),
             url);
  }

  // A source that needs a name the rate lacks skips it.
  void sourcesThatCanNameARate() {
    const TSourceDef x = DefOf(sKeyed);
    // The address of sKeyed uses {SYMBOL}, so a rate without a symbol cannot be named.
    QVERIFY(fCanNameF(x, {"DE0007164600", "SAP.DE", "DE", "EUR"}));
    QVERIFY(!fCanNameF(x, {"DE0007164600", "", "", "EUR"}));
    // sRowsText needs only the ISIN.
    QVERIFY(fCanNameF(DefOf(sRowsText), {"DE0007164600", "", "", "EUR"}));
    // A symbol is joined with its market only when there is a symbol: SAP and DE give SAP.DE.
    QCOMPARE(RateNamesOfF("X", "", "DE", "E").sSymbol, QString());  // no ".DE" for a rate without a symbol
    QCOMPARE(RateNamesOfF("X", "SAP", "DE", "E").sSymbol, QString("SAP.DE"));
  }

  // A definition written to its file and read back is the same; a file from
  // elsewhere is read strictly, with words for what is wrong.
  void definitionFiles_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("problem");  // empty: reads, and comes back the same
    // Each bundled constant becomes a row named by its own JSON and must come back unchanged after
    // writing and reading.
    for (const char* s : {sListsMs, sRowsText, sKeyed, sCsvSemicolon, sCsvNumbers}) QTest::newRow(s) << J(s) << "";
    QTest::newRow("with headers")
        << J("{'name':'H','url':'https://h.example/{ISIN}','headers':{'Accept':'application/json','X-Key':'k1'},'reply':'json','dates':'d','closes':'c','pauseMs':500}")
        << "";
    QTest::newRow("unknown key") << J("{'name':'a','url':'https://h/{ISIN}','reply':'json','dates':'d','closes':'c','close2':'x'}")
                                 << "\"close2\" is no key of a source";
    QTest::newRow("wrong kind") << J("{'name':'a','url':'https://h/{ISIN}','reply':'json','dates':'d','closes':'c','factor':'0.01'}")
                                << "\"factor\" holds a value of the wrong kind";
    QTest::newRow("unknown placeholder") << J("{'name':'a','url':'https://h/{TICKER}','reply':'json','dates':'d','closes':'c'}")
                                         << "Address: {TICKER} is no placeholder (SYMBOL, ISIN, MARKET, CURRENCY, FROM:form, TO:form).";
    // The day form in the address is checked, and hh is no day form.
    QTest::newRow("day form in the address") << J("{'name':'a','url':'https://h/?f={FROM:hh}','reply':'json','dates':'d','closes':'c'}")
                                             << "Address: {FROM:hh} names no day form (unix, unixms, month0 or a pattern such as yyyy-MM-dd).";
    QTest::newRow("no address") << J("{'name':'a','url':'ftp://h/x','reply':'json','dates':'d','closes':'c'}")
                                << "\"ftp://h/x\" is no address: give it as http://host/… or https://host/….";
    QTest::newRow("lists half given") << J("{'name':'a','url':'https://h/{ISIN}','reply':'json','dates':'d'}")
                                      << "A JSON reply needs the paths of both lists, the days and the closes.";
    // A pattern with a two-digit year is refused as a day form.
    QTest::newRow("day form") << J("{'name':'a','url':'https://h/{ISIN}','reply':'csv','date':'D','close':'C','dateForm':'dd.MM.yy'}")
                              << "\"dd.MM.yy\" is no day form: unix, unixms or a pattern such as yyyy-MM-dd.";
    QTest::newRow("separator is the mark") << J("{'name':'a','url':'https://h/{ISIN}','reply':'csv','date':'D','close':'C','separator':','"
                                                ",'decimal':','}")
                                           << "The separator must be another sign than the decimal mark.";
    QTest::newRow("time zone") << J("{'name':'a','url':'https://h/{ISIN}','reply':'json','dates':'d','closes':'c','timeZone':'Mars/Olympus'}")
                               << "\"Mars/Olympus\" is no time zone (UTC, +09:00, Asia/Tokyo).";
    QTest::newRow("factor") << J("{'name':'a','url':'https://h/{ISIN}','reply':'json','dates':'d','closes':'c','factor':0}")
                            << "The factor must be a number above 0.";
    QTest::newRow("reply form") << J("{'name':'a','url':'https://h/{ISIN}','reply':'xml'}") << "\"reply\" is json, csv or quote server, not \"xml\"";
    QTest::newRow("no JSON") << QByteArray("name=a") << "no JSON: illegal value";
  }
  void definitionFiles() {
    QFETCH(QByteArray, file);
    QFETCH(QString, problem);
    try {
      const TSourceDef x = DefOfFileF(file);
      // Reaching this line means no exception was thrown, so the row must expect no problem.
      QCOMPARE(QString(), problem);
      // Writing the definition with DefFileF and reading it back must give an equal definition.
      QCOMPARE(DefOfFileF(DefFileF(x)), x);
    } catch (const EConvertError& e) {
      // The exception text is the whole problem, word for word.
      QCOMPARE(e.Message(), problem);
    }
  }

  // The sources' order as kept: the bundled ones by name, the user's whole;
  // where nothing is kept, the CSV service first, then the quote server.
  void keptOrder() {
    // Empty text gives the default order: three bundled sources, with the chart API one off.
    const std::vector<TSourceEntry> v0 = TSourceSettings::SourcesOfTextF({});
    QStringList xNames;
    for (const TSourceEntry& e : v0) xNames << e.xDef.sName + (e.fOn ? "+" : "-");
    QCOMPARE(xNames, QStringList({"CSV service, table form+", "CSV service, chart API-", "Quote server+"}));
    // Two user sources stand around the bundled quote server, and the second user source is off.
    std::vector<TSourceEntry> v{{DefOf(sKeyed), true}, v0[2], {DefOf(sCsvSemicolon), false}};
    const std::vector<TSourceEntry> vBack = TSourceSettings::SourcesOfTextF(TSourceSettings::sSourcesTextF(v));
    QCOMPARE(vBack.size(), size_t(5));  // the bundled ones not kept stand at the end, off
    // The three kept entries come back first, in their order and with their on flags.
    for (size_t i = 0; i < v.size(); ++i) {
      QCOMPARE(vBack[i].xDef, v[i].xDef);
      QCOMPARE(vBack[i].fOn, v[i].fOn);
    }
    QVERIFY(!vBack[3].fOn && !vBack[4].fOn);
    // Text that is JSON but not a list is refused with EConvertError.
    QVERIFY_THROWS_EXCEPTION(EConvertError, TSourceSettings::SourcesOfTextF("{\"not\":\"a list\"}"));
  }

  // Requests to one source spaced by its pause; another source waits for none.
  void pacedRequests() {
    // The first request to a source goes at once and books the next slot at 1000 + 500.
    QCOMPARE(TRequestPacer::iWaitMsF("paced", 500, 1000), 0);
    // A request at 1100 waits until 1500, which is 400 ms, and books 2000.
    QCOMPARE(TRequestPacer::iWaitMsF("paced", 500, 1100), 400);
    // At 1200 the next free slot is 2000, 800 ms away.
    QCOMPARE(TRequestPacer::iWaitMsF("paced", 500, 1200), 800);
    // Slots are kept per source name, so another name waits for none.
    QCOMPARE(TRequestPacer::iWaitMsF("other", 500, 1200), 0);
    QCOMPARE(TRequestPacer::iWaitMsF("paced", 500, 5000), 0);  // long after: at once
  }
};

QVN_TEST_MAIN(TestSources)
#include "tst_sources.moc"
