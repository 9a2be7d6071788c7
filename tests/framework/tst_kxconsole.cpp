// Switches, the fixed record, text and date routines, version text.
#include "KxConsoleWin.h"
#include "Dataset.h"
#include "Sqlite.h"
#include "TestBase.h"
#include <random>

class TestKxConsole : public QObject {
  Q_OBJECT
private slots:
  // Each row gives fSwitchInF a command line and a switch name. A switch counts as "/" and the
  // name anywhere inside an argument, with ASCII case ignored. A "-" or a bare name does not
  // count, and the first argument, the program path, is never searched.
  void switches_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("on");
    QTest::newRow("none") << QStringList{"prog"} << "debug5" << false;
    QTest::newRow("exact") << QStringList{"prog", "/debug5"} << "debug5" << true;
    QTest::newRow("upper") << QStringList{"prog", "/DEBUG5"} << "debug5" << true;
    QTest::newRow("inside") << QStringList{"prog", "x/Debug5y"} << "debug5" << true;
    QTest::newRow("path") << QStringList{"prog", "path/debug5file"} << "debug5" << true;
    QTest::newRow("dash") << QStringList{"prog", "-debug5"} << "debug5" << false;
    QTest::newRow("bare") << QStringList{"prog", "debug5"} << "debug5" << false;
    // No word end is needed after the name: "log" is found in "/logtodisk".
    QTest::newRow("prefix of longer") << QStringList{"prog", "/logtodisk"} << "log" << true;
    QTest::newRow("program path ignored") << QStringList{"/debug5"} << "debug5" << false;
    // Only ASCII letters are folded, so "/ÄBC" does not match "äbc".
    QTest::newRow("non-ascii untouched") << QStringList{"prog", "/ÄBC"} << "äbc" << false;
    QTest::newRow("empty arg") << QStringList{"prog", ""} << "debug5" << false;
  }
  void switches() {
    QFETCH(QStringList, args);
    QFETCH(QString, name);
    QFETCH(bool, on);
    QCOMPARE(fSwitchInF(args, name), on);
  }

  // KxConsoleInitP sets fDebugMode from the arguments on every call, so the second call clears
  // what the first one set.
  void debugModeFromArgs() {
    KxConsoleInitP({"prog", "/Debug5"});
    QVERIFY(fDebugMode);
    KxConsoleInitP({"prog"});
    QVERIFY(!fDebugMode);
  }

  // What a search compares: letters without case or accents.
  void searchFold_data() {
    // Each row pairs a text with its folded form: lower case, "é" becomes "e", and the "ﬁ"
    // ligature splits into "f" and "i". "Ø" has no base letter and accent to split, so it only
    // loses its case.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("ascii") << "SAP SE" << "sap se";
    QTest::newRow("accent") << QString::fromUtf8("Nestlé") << "nestle";
    QTest::newRow("umlauts, capitals") << QString::fromUtf8("MÜNCHENER RÜCK") << "munchener ruck";
    QTest::newRow("ligature") << QString::fromUtf8("ﬁnance") << "finance";
    QTest::newRow("no letter to take apart") << QString::fromUtf8("Ørsted") << QString::fromUtf8("ørsted");
  }
  void searchFold() {
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(sSearchFoldF(text), folded);
  }

  void intPad_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    // The minus sign counts toward the width, so -5 at width 3 gives "-05". A value wider than the
    // width is never cut: 123 at width 2 stays "123".
    QTest::newRow("pad") << 3 << 5 << "005";
    QTest::newRow("negative") << 3 << -5 << "-05";
    QTest::newRow("longer") << 2 << 123 << "123";
    QTest::newRow("negative wide") << 4 << -7 << "-007";
  }
  void intPad() {
    QFETCH(int, width);
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(sIntPadF(width, value), text);
  }

  void oneLine() {
    // CR LF becomes one blank and a lone CR becomes a blank, while a lone LF is dropped, so
    // "a\rb\r" gives "a b ".
    QCOMPARE(sOneLineF("a\r\nb"), QString("a b"));
    QCOMPARE(sOneLineF("a\nb"), QString("ab"));
    QCOMPARE(sOneLineF("a\rb\r"), QString("a b "));
  }

  void tokenCut() {
    QString sText, sHead = "x";
    // On an empty text the head is cleared as well, even though it held "x" before the call.
    TokenCutP(sText, ';', sHead);
    QCOMPARE(sHead, QString());
    QCOMPARE(sText, QString());
    sText = "a;b;c";
    TokenCutP(sText, ';', sHead);
    QCOMPARE(sHead, QString("a"));
    QCOMPARE(sText, QString("b;c"));
    sText = " x ;y";
    TokenCutP(sText, ';', sHead);
    QCOMPARE(sHead, QString(" x "));  // nothing trimmed

    // the walk of a delimited list
    sText = " x ;y";
    // Unlike TokenCutP, fTokenCutF trims the head. It returns true while there is text to cut, so
    // a loop on its result visits each item once.
    QVERIFY(fTokenCutF(sText, sHead, ";"));
    QCOMPARE(sHead, QString("x"));
    QCOMPARE(sText, QString("y"));
    QVERIFY(fTokenCutF(sText, sHead, ";"));
    QCOMPARE(sHead, QString("y"));
    QCOMPARE(sText, QString());
    // The previous cut emptied the text, so the walk stops here.
    QVERIFY(!fTokenCutF(sText, sHead, ";"));
    sText = "a::b";
    // The delimiter may be several characters long.
    QVERIFY(fTokenCutF(sText, sHead, "::"));
    QCOMPARE(sHead, QString("a"));
    QCOMPARE(sText, QString("b"));
    sText = "\t\r\n;rest";  // a head of control characters trims to empty, the rest keeps it going
    QVERIFY(fTokenCutF(sText, sHead, ";"));
    QCOMPARE(sHead, QString());
  }

  // The sources' day forms: a part that is not all digits, or a text of
  // another length, is no day (it once read as 1 and was stored on a wrong day).
  void dates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("iso");
    QTest::addColumn<QDate>("date");  // invalid: refused
    // A day in ymd form must be exactly eight digits. A year alone, letters, a sign, a blank or a
    // ninth digit is refused.
    QTest::newRow("ymd") << "20160104" << false << QDate(2016, 1, 4);
    QTest::newRow("ymd year only") << "2016" << false << QDate();
    QTest::newRow("ymd letters in month") << "2026ab15" << false << QDate();
    QTest::newRow("ymd signed day") << "201601+4" << false << QDate();
    QTest::newRow("ymd blank") << "2016 104" << false << QDate();
    QTest::newRow("ymd too long") << "201601041" << false << QDate();
    // The ISO form needs four, two and two digits joined by the same separator, "-" or "/", both
    // times. A digit in the separator's place, a one-digit day or trailing text is refused.
    QTest::newRow("iso") << "2016-01-04" << true << QDate(2016, 1, 4);
    QTest::newRow("iso slashes") << "2016/02/29" << true << QDate(2016, 2, 29);
    QTest::newRow("iso letters in month") << "2026-xx-05" << true << QDate();
    QTest::newRow("iso mixed signs") << "2016-02/29" << true << QDate();
    QTest::newRow("iso short") << "2011" << true << QDate();
    QTest::newRow("iso one-digit day") << "2016-01-4" << true << QDate();
    QTest::newRow("iso trailing text") << "2016-01-04x" << true << QDate();
    QTest::newRow("iso digit as sign") << "2016101104" << true << QDate();
  }
  void dates() {
    QFETCH(QString, text);
    QFETCH(bool, iso);
    QFETCH(QDate, date);
    // An invalid expected date marks a text that the chosen parser must refuse with EConvertError;
    // the row ends there.
    if (!date.isValid()) {
      QVERIFY_THROWS_EXCEPTION(EConvertError, iso ? dIsoToDateF(text) : dYmdToDateF(text));
      return;
    }
    // A date that reads is also written back with sDateToYmdF, so "2016/02/29" must come out as
    // "20160229".
    TDateTime dt = iso ? dIsoToDateF(text) : dYmdToDateF(text);
    QCOMPARE(DateTimeToQ(dt).date(), date);
    QCOMPARE(sDateToYmdF(dt), date.toString("yyyyMMdd"));
  }

  // The stored key text of a day: every day of a leap year and the ends of
  // the four-digit years, against Qt's own ISO text.
  // Stored values written by other programs: a date that does not read is
  // false, never an exception, and is shown as it stands.
  void malformedStoredDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    // A date may carry a time after a blank or "T", with seconds optional and a fraction and "Z"
    // allowed. A sign, a blank, hour 24, a cut time, trailing text or month 13 each make it fail.
    QTest::newRow("date") << "2016-01-04" << true;
    QTest::newRow("date and time") << "2016-01-04 10:30:05" << true;
    QTest::newRow("T, fraction, Z") << "2016-01-04T10:30:05.5Z" << true;
    QTest::newRow("minutes only") << "2016-01-04 10:30" << true;
    QTest::newRow("negative hour") << "2016-01-04 -1:00" << false;
    QTest::newRow("negative second") << "2016-01-04 10:30:-5" << false;
    QTest::newRow("hour 24") << "2016-01-04 24:00" << false;
    QTest::newRow("signed month") << "2016-+1-04" << false;
    QTest::newRow("blank in day") << "2016-01- 4" << false;
    QTest::newRow("trailing junk") << "2016-01-04x" << false;
    QTest::newRow("cut time") << "2016-01-04 1" << false;
    QTest::newRow("month 13") << "2016-13-04" << false;
  }
  void malformedStoredDates() {
    QFETCH(QString, text);
    QFETCH(bool, reads);
    TDateTime dt = 0;
    QCOMPARE(TryIsoToDateTime(text, dt), reads);
    // a dataset shows and searches such a value without raising
    TSqlConnection c;
    // An in-memory SQLite database gives each row a fresh table holding just that row's value.
    c.Params["Database"] = ":memory:";
    c.ExecSql("create table T (D datetime)");
    TSqlStatement q(c, "insert into T values (:d)");
    // The text goes in through a bound parameter, so the dataset meets the value as another
    // program stored it.
    q.BindText("d", text);
    q.Execute();
    TDataset ds(c, "ds");
    ds.SetSql("select D from T");
    ds.Open();
    const QString sShown = ds.FieldByName("D").DisplayText();
    // A value that does not read must be shown exactly as stored. For one that reads, only the
    // absence of an exception is checked.
    if (!reads) QCOMPARE(sShown, text);
    QVERIFY(ds.RecordSearchTextF().size() > 0);
  }

  void isoDateText() {
    // The list holds year 1, year 999 (which needs a leading zero), 1899-12-30 (day 0 for
    // EncodeDate) and 9999-12-31. Every day of the leap year 2024 is added after them.
    QList<QDate> xDays = {QDate(1, 1, 1), QDate(999, 12, 31), QDate(1899, 12, 30), QDate(9999, 12, 31)};
    for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1)) xDays << d;
    // Each day goes through EncodeDate and sDateToIsoF and must match Qt's yyyy-MM-dd text.
    for (const QDate& d : xDays) QCOMPARE(sDateToIsoF(EncodeDate(d.year(), d.month(), d.day())), d.toString(Qt::ISODate));
  }

  void impossibleDates_data() {
    QTest::addColumn<QString>("text");
    // These texts are well-formed, but no such day exists, so each one must throw.
    QTest::newRow("month 13") << "20161301";
    QTest::newRow("31 April") << "20160431";
    QTest::newRow("29 Feb non-leap") << "20150229";
  }
  void impossibleDates() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(EConvertError, dYmdToDateF(text));
  }

  void numbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    // The fixed record reads "." as the decimal point and drops "," as a thousands separator
    // wherever it stands, so "12,5" is 125.
    QTest::newRow("thousands") << "1,234.50" << 1234.5;
    QTest::newRow("comma is not decimal") << "12,5" << 125.0;
    QTest::newRow("plain") << "10.3" << 10.3;
    QTest::newRow("negative") << "-0.5" << -0.5;
    QTest::newRow("exponent") << "1E3" << 1000.0;
  }
  void numbers() {
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(dStrToFloatF(text), value);
  }
  void badNumbers_data() {
    QTest::addColumn<QString>("text");
    // Empty text, words, two points, infinity, NaN and an exponent beyond a double's range must
    // all throw. Each row is named by its own text.
    for (const char* s : {"", "null", "abc", "1.2.3", "inf", "nan", "1e999"}) QTest::newRow(s) << QString(s);
  }
  void badNumbers() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(EConvertError, dStrToFloatF(text));
  }

  void plainNumbersReadAsBefore() {
    // the direct reading of plain decimals gives exactly what the general one gives
    std::mt19937 xGen(42);
    for (int k = 0; k < 20000; ++k) {
      // Every third text, where k % 3 is 0, gets a leading minus.
      QString s = k % 3 ? QString() : QStringLiteral("-");
      // Texts have one to nine integer digits, leading zeros possible, and zero to nine decimals.
      // With zero decimals no point is written.
      const int iInt = 1 + static_cast<int>(xGen() % 9), iDec = static_cast<int>(xGen() % 10);
      for (int i = 0; i < iInt; ++i) s += QChar(char16_t(u'0' + xGen() % 10));
      if (iDec) s += u'.';
      for (int i = 0; i < iDec; ++i) s += QChar(char16_t(u'0' + xGen() % 10));
      bool ok = false;
      // The C locale's reading is the reference, and the result must equal it exactly.
      const double dWant = QLocale::c().toDouble(s, &ok);
      QVERIFY(ok);
      QCOMPARE(dStrToFloatF(s), dWant);
    }
    QCOMPARE(dStrToFloatF(" 7.5 "), 7.5);  // blanks still go the long way
    // A plus sign or a missing integer part falls outside the generated pattern and must still
    // read.
    QCOMPARE(dStrToFloatF("+7.5"), 7.5);
    QCOMPARE(dStrToFloatF(".5"), 0.5);
  }

  void numbersIgnoreUserLocale() {
    // a record with a decimal comma must not change the fixed reading
    TFormatSettings fsComma = xFsFixed;
    fsComma.DecimalSeparator = u',';
    fsComma.ThousandSeparator = u'.';
    // With an explicit record, "." groups thousands and "," marks decimals, so "1.234,5" reads as
    // 1234.5.
    QCOMPARE(dStrToFloatF("1.234,5", fsComma), 1234.5);
    // Without a record the fixed reading applies, unaffected by the record edited above.
    QCOMPARE(dStrToFloatF("1,234.50"), 1234.5);
  }

  void durations_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isShort");
    // Under a minute, a duration is seconds with three decimals and the function returns true.
    // From 60 seconds on it is h:mm:ss, and hours are not capped at 24.
    QTest::newRow("4.075") << 4.075 << "4.075" << true;
    QTest::newRow("59.999") << 59.999 << "59.999" << true;
    QTest::newRow("one minute") << 60.0 << "0:01:00" << false;
    QTest::newRow("1:02:03") << 3723.0 << "1:02:03" << false;
    QTest::newRow("27 hours") << (27 * 3600.0 + 5) << "27:00:05" << false;
    QTest::newRow("negative") << -4.075 << "-4.075" << true;
    QTest::newRow("zero") << 0.0 << "0.000" << true;
  }
  void durations() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QFETCH(bool, isShort);
    QString s;
    // The function takes days, as TDateTime does, so the seconds are divided by 86400. It writes
    // into s and returns whether the short form was used.
    QCOMPARE(fDurationTextF(s, seconds / 86400.0), isShort);
    QCOMPARE(s, text);
    // sDurationF gives the same text, bracketed in the long form: 3723 seconds gives "[1:02:03]".
    QCOMPARE(sDurationF(seconds / 86400.0), isShort ? text : "[" + text + "]");
  }

  void fixedRecord() {
    QCOMPARE(xFsFixed.DecimalSeparator, QChar('.'));
    QCOMPARE(xFsFixed.ThousandSeparator, QChar(','));
    QCOMPARE(xFsFixed.DateSeparator, QChar('.'));
    QCOMPARE(xFsFixed.ShortDateFormat, QString("yyyymmdd"));
    // Index 2 of the short month names is the third month, and index 0 of the day names is Sunday.
    QCOMPARE(xFsFixed.ShortMonthNames[2], QString("Mrz"));
    QCOMPARE(xFsFixed.LongDayNames[0], QString("Sonntag"));
    QCOMPARE(xFsFixed.CurrencyString, QString("€"));
  }

  void localeSettings_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QChar>("dateSep");
    QTest::addColumn<QChar>("decimal");
    QTest::addColumn<QString>("shortDate");
    // The short date follows each locale's own pattern, and the C locale writes the month as a
    // word.
    QTest::newRow("German") << "de_DE" << QChar('.') << QChar(',') << "04.01.16";
    QTest::newRow("US") << "en_US" << QChar('/') << QChar('.') << "1/4/16";
    QTest::newRow("C") << "C" << QChar('/') << QChar('.') << "4 Jan 2016";
  }
  void localeSettings() {
    QFETCH(QString, locale);
    QFETCH(QChar, dateSep);
    QFETCH(QChar, decimal);
    QFETCH(QString, shortDate);
    const TFormatSettings fs = FormatSettingsFromLocale(QLocale(locale));
    QCOMPARE(fs.DateSeparator, dateSep);
    QCOMPARE(fs.DecimalSeparator, decimal);
    QCOMPARE(DateToStr(EncodeDate(2016, 1, 4), fs), shortDate);
    // In these patterns "nn" is minutes, and each field is padded to two digits in every locale.
    QCOMPARE(FormatDateTime("hh:nn:ss", EncodeTime(9, 8, 7, 0), fs), QString("09:08:07"));
  }

  void versionText_data() {
    QTest::addColumn<bool>("has");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QString>("text");
    // When all four parts are below 10 they run together after "V". A part of two digits switches
    // to the dotted form. Without a version, the numbers are ignored.
    QTest::newRow("short") << true << QList<int>{2, 1, 0, 7} << "V2107";
    QTest::newRow("long") << true << QList<int>{2, 10, 0, 7} << "V2.10.0.7";
    QTest::newRow("long build") << true << QList<int>{1, 0, 12, 3} << "V1.0.12.3";
    QTest::newRow("none") << false << QList<int>{0, 0, 0, 0} << "V????";
  }
  void versionText() {
    QFETCH(bool, has);
    QFETCH(QList<int>, numbers);
    QFETCH(QString, text);
    std::array<quint16, 4> a{};
    for (int i = 0; i < 4; ++i) a[i] = static_cast<quint16>(numbers[i]);
    QCOMPARE(sVersionTextF(has, a), text);
  }
  void versionOfRunningProgram() {
    // The test program reads as "V1000". fFileVersionF finds no version in /bin/sh and returns
    // false. The user name only needs to be non-empty.
    QCOMPARE(sVersionF(), QString("V1000"));
    std::array<quint16, 4> a{};
    QVERIFY(!fFileVersionF("/bin/sh", a));
    QVERIFY(!sUserNameF().isEmpty());
  }

  void componentNameTail_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tail");
    // The lower-case prefix before the first capital after the first character is dropped: "frCl0"
    // gives "Cl0". A name with no such capital is kept whole.
    QTest::newRow("frame") << "frConfRate" << "ConfRate";
    QTest::newRow("module") << "dmMain" << "Main";
    QTest::newRow("timer") << "tmInit" << "Init";
    QTest::newRow("boot") << "fmZelMain" << "ZelMain";
    QTest::newRow("digit") << "frCl0" << "Cl0";
    QTest::newRow("lower only") << "abc" << "abc";
    QTest::newRow("first char not examined") << "Xyz" << "Xyz";
  }
  void componentNameTail() {
    QFETCH(QString, name);
    QFETCH(QString, tail);
    QObject x;
    x.setObjectName(name);
    QCOMPARE(sComponentNameTailF(&x), tail);
    // A null object gives an empty text.
    QCOMPARE(sComponentNameTailF(nullptr), QString());
  }

  void dateArithmetic() {
    // dt is 31 Jan 2016 at 13:14:15. IncMonth keeps the time and clamps the day to the month's
    // length, so one month on gives 29 Feb in the leap year 2016, and the same step in 2015 gives
    // 28 Feb.
    TDateTime dt = EncodeDate(2016, 1, 31) + EncodeTime(13, 14, 15, 0);
    QCOMPARE(DateTimeToQ(IncMonth(dt, 1)), QDateTime(QDate(2016, 2, 29), QTime(13, 14, 15)));
    QCOMPARE(DateTimeToQ(IncMonth(EncodeDate(2016, 5, 31), -3)).date(), QDate(2016, 2, 29));
    QCOMPARE(DateTimeToQ(IncMonth(EncodeDate(2015, 5, 31), -3)).date(), QDate(2015, 2, 28));
    QCOMPARE(DateTimeToQ(IncMonth(EncodeDate(2016, 1, 15), -60)).date(), QDate(2011, 1, 15));
    // Day 0 is 30 Dec 1899, so 4 Jan 2016 is day 42373, and the time of day is the fraction.
    QCOMPARE(EncodeDate(1899, 12, 30), 0.0);
    QCOMPARE(EncodeDate(2016, 1, 4), 42373.0);
    QCOMPARE(FormatDateTime("hh:nn:ss.zzz", dt, xFsFixed), QString("13:14:15.000"));
    // "mm" right after "hh" means minutes and otherwise means month. "/" prints the record's date
    // separator ".", and "dddd" and "mmmm" take the record's day and month names.
    QCOMPARE(FormatDateTime("dd/mm/yyyy hh:mm", dt, xFsFixed), QString("31.01.2016 13:14"));
    QCOMPARE(FormatDateTime("dddd, d. mmmm yyyy", dt, xFsFixed), QString("Sonntag, 31. Januar 2016"));
    QCOMPARE(DateTimeFromQ(DateTimeToQ(dt)), dt);
    // The gap in days times 86400 gives seconds, and Now must agree with Qt's clock to within two.
    QVERIFY(std::abs(Now() - DateTimeFromQ(QDateTime::currentDateTime())) * 86400 < 2);
  }
};

QVN_TEST_MAIN(TestKxConsole)
#include "tst_kxconsole.moc"
