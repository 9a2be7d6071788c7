/*
 * Checks, stores and loads the definitions of quote sources, and turns a definition into a request
 * address. Loading goes DefOfFileF, then DefFromJsonF, which checks every key against the key
 * table before reading the fields of the reply's form, then sDefProblemF. DefToJsonF writes only
 * fields that differ from their defaults, so the reader's defaults fill the rest. One placeholder
 * pattern is shared: sPlaceholderProblemF checks the placeholders, sRequestUrlF fills them in, and
 * sDefProblemF blanks them before parsing the address. The bundled definitions are built in code
 * and marked as built in.
 */
#include "SourceDef.h"
#include "Exceptions.h"
#include "QuoteReply.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <cmath>

namespace {
const QRegularExpression& PlaceholderRe() {
  // Matches {NAME} or {NAME:form}: the name is letters only, and the form is any text without
  // braces, so "{FROM:yyyyMMdd}" captures FROM and yyyyMMdd.
  static const QRegularExpression x(QStringLiteral("\\{([A-Za-z]+)(?::([^{}]*))?\\}"));
  return x;
}

// Checks the day form of the reply's days, not of the address; month0 is not accepted here.
bool fDayFormOkF(const QString& s) {
  if (s == u"unix" || s == u"unixms") return true;
  // a pattern must name year, month and day, and read back what it writes
  if (!s.contains(QStringLiteral("yyyy")) || !s.contains(u'M') || !s.contains(u'd')) return false;
  // A pattern that drops or repeats a part fails this round trip: writing and reading back must
  // give the same day.
  const QDate d(2024, 11, 25);
  return QDate::fromString(d.toString(s), s) == d;
}

// One day or moment in a request's form.
QString sDayInFormF(TDateTime dt, const QString& sForm) {
  // Seconds since the epoch are needed only by the two unix forms; the other forms read the
  // calendar day.
  const qint64 iSecs = DateTimeToQ(dt).toSecsSinceEpoch();
  if (sForm == u"unix") return QString::number(iSecs);
  if (sForm == u"unixms") return QString::number(iSecs * 1000);
  int y, m, d;
  DecodeDate(dt, y, m, d);
  // Months counted from 0: a day in November gives "10".
  if (sForm == u"month0") return QString::number(m - 1);
  // Any other form is a QDate pattern: "d" gives "5" for the fifth, without a leading zero.
  return QDate(y, m, d).toString(sForm);
}

// Returns words for the first wrong placeholder, or empty when all are known.
QString sPlaceholderProblemF(const QString& sUrl) {
  static const QSet<QString> xNames{QStringLiteral("SYMBOL"), QStringLiteral("ISIN"), QStringLiteral("MARKET"),
                                    QStringLiteral("CURRENCY")};
  for (auto it = PlaceholderRe().globalMatch(sUrl); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString sName = m.captured(1), sForm = m.captured(2);
    if (sName == u"FROM" || sName == u"TO") {
      // writing a day in parts is certain: any pattern of year, month or day
      static const QRegularExpression xPattern(QStringLiteral("^[yMd.\\-/ ]*[yMd][yMd.\\-/ ]*$"));
      // The pattern admits only y, M, d and the separators . - / and space, with at least one
      // letter, so a single part such as "d" or "yyyy" passes while "yyyy-MM-ddTHH" fails.
      if (sForm != u"month0" && sForm != u"unix" && sForm != u"unixms" && !xPattern.match(sForm).hasMatch())
        return QStringLiteral("{%1:%2} names no day form (unix, unixms, month0 or a pattern such as yyyy-MM-dd)").arg(sName, sForm);
    } else if (!xNames.contains(sName) || m.capturedLength(2) > 0) {
      // Names are case sensitive and take no form: "{symbol}" and "{SYMBOL:x}" are both refused.
      return QStringLiteral("%1 is no placeholder (SYMBOL, ISIN, MARKET, CURRENCY, FROM:form, TO:form)").arg(m.captured(0));
    }
  }
  return {};
}

// The kinds of the file's keys.
enum class TKey : quint8 { Text, Bool, Number, Headers };
// One entry per key a definition file may hold, with the JSON kind its value must have;
// DefFromJsonF refuses any other key or kind.
struct TKeyDef {
  const char* sKey;
  TKey eKind;
};
constexpr TKeyDef xKeys[] = {{"name", TKey::Text},       {"url", TKey::Text},          {"headers", TKey::Headers},
                             {"reply", TKey::Text},      {"dates", TKey::Text},        {"closes", TKey::Text},
                             {"adjCloses", TKey::Text},  {"rows", TKey::Text},         {"date", TKey::Text},
                             {"close", TKey::Text},      {"adjClose", TKey::Text},     {"currencyAt", TKey::Text},
                             {"error", TKey::Text},      {"utcOffset", TKey::Text},    {"splits", TKey::Text},
                             {"numbersAsText", TKey::Bool}, {"separator", TKey::Text}, {"decimal", TKey::Text},
                             {"header", TKey::Bool},     {"dateForm", TKey::Text},     {"factor", TKey::Number},
                             {"currency", TKey::Text},   {"timeZone", TKey::Text},     {"pauseMs", TKey::Number},
                             {"quorvaneSource", TKey::Number}};

// The three names match the spellings DefFromJsonF accepts for "reply", so a written file reads
// back in the same form.
QString sFormNameF(TReplyForm e) {
  return e == TReplyForm::Json ? QStringLiteral("json") : e == TReplyForm::Csv ? QStringLiteral("csv") : QStringLiteral("quote server");
}
}  // namespace

// Copies the text between placeholders unchanged and query-encodes every value put in, so a symbol
// holding '&' or '=' stays inside its parameter.
QString sRequestUrlF(const TSourceDef& x, const TRateNames& xRate, TDateTime dtStart, TDateTime dtNow) {
  QString s;
  qsizetype iAt = 0;
  for (auto it = PlaceholderRe().globalMatch(x.sUrl); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    s += QStringView(x.sUrl).sliced(iAt, m.capturedStart() - iAt);
    iAt = m.capturedEnd();
    const QString sName = m.captured(1);
    if (sName == u"FROM" || sName == u"TO") {
      // the span from the start of its first day to the moment asked
      s += sQueryEncF(sDayInFormF(sName == u"FROM" ? std::trunc(dtStart) : dtNow, m.captured(2)));
      continue;
    }
    const QString* p = sName == u"SYMBOL" ? &xRate.sSymbol : sName == u"ISIN" ? &xRate.sIsin
                     : sName == u"MARKET" ? &xRate.sMarket : sName == u"CURRENCY" ? &xRate.sCurrency : nullptr;
    // Reached only for a definition that did not pass sDefProblemF: an unknown name raises instead
    // of going out as literal text.
    if (!p) throw EConvertError(QStringLiteral("%1 is no placeholder").arg(m.captured(0)));
    s += sQueryEncF(*p);
  }
  // The text after the last placeholder; with no placeholder, the whole address.
  return s + x.sUrl.mid(iAt);
}

// Only the plain {SYMBOL} and {ISIN} are checked; an empty market or currency still yields an
// address.
bool fCanNameF(const TSourceDef& x, const TRateNames& xRate) {
  return !(x.sUrl.contains(QStringLiteral("{SYMBOL}")) && xRate.sSymbol.isEmpty()) &&
         !(x.sUrl.contains(QStringLiteral("{ISIN}")) && xRate.sIsin.isEmpty());
}

// Returns the first problem as a sentence, or empty; the placeholders are checked before the
// address is parsed, because the parse blanks them.
QString sDefProblemF(const TSourceDef& x) {
  if (x.sName.trimmed().isEmpty()) return QStringLiteral("The source has no name.");
  if (const QString s = sPlaceholderProblemF(x.sUrl); !s.isEmpty()) return QStringLiteral("Address: ") + s + u'.';
  const QUrl u(QString(x.sUrl).replace(PlaceholderRe(), QStringLiteral("x")));
  if (!u.isValid() || u.host().isEmpty() || (u.scheme() != u"http" && u.scheme() != u"https"))
    return QStringLiteral("\"%1\" is no address: give it as http://host/… or https://host/….").arg(x.sUrl);
  // Each header must stay on one request line: no empty name, no ':' in the name and no line break
  // in the name or the value.
  for (const auto& [sName, sValue] : x.vHeaders)
    if (sName.isEmpty() || sName.contains(u':') || sName.contains(u'\n') || sValue.contains(u'\n') || sValue.contains(u'\r'))
      return QStringLiteral("\"%1\" is no request header.").arg(sName);
  if (x.eForm == TReplyForm::Json) {
    const bool fLists = !x.sDates.isEmpty() || !x.sCloses.isEmpty();
    // The lists form needs both paths, and the rows form needs the rows path and the close field;
    // anything between the two is refused.
    if (fLists && (x.sDates.isEmpty() || x.sCloses.isEmpty()))
      return QStringLiteral("A JSON reply needs the paths of both lists, the days and the closes.");
    if (!fLists && (x.sRows.isEmpty() || x.sCloseField.isEmpty()))
      return QStringLiteral("A JSON reply needs the paths of the days and closes, or of the rows with their close field.");
  }
  if (x.eForm == TReplyForm::Csv) {
    if (x.sDateColumn.isEmpty() || x.sCloseColumn.isEmpty()) return QStringLiteral("A CSV reply needs its day and close columns.");
    if (x.cDecimal != u'.' && x.cDecimal != u',') return QStringLiteral("The decimal mark is . or ,.");
    if (x.cSeparator == x.cDecimal || x.cSeparator == u'"' || x.cSeparator.isNull())
      return QStringLiteral("The separator must be another sign than the decimal mark.");
    // Without a header the columns are numbers: "0" or "Date" reads as 0 through toInt and is
    // refused.
    if (!x.fHeader)
      for (const QString& s : {x.sDateColumn, x.sCloseColumn, x.sAdjColumn})
        if (!s.isEmpty() && s.toInt() < 1) return QStringLiteral("Without a header line the columns are given by number (1 = the first).");
  }
  // The quote server's days come in a fixed form, so its definition carries no day form.
  if (x.eForm != TReplyForm::QuoteServer && !fDayFormOkF(x.sDateForm))
    return QStringLiteral("\"%1\" is no day form: unix, unixms or a pattern such as yyyy-MM-dd.").arg(x.sDateForm);
  if (!std::isfinite(x.dFactor) || x.dFactor <= 0) return QStringLiteral("The factor must be a number above 0.");
  // Asked at the epoch only to test that the zone reads at all; an empty zone counts as UTC and
  // passes.
  if (!ZoneOffsetF(x.sTimeZone, 0))
    return QStringLiteral("\"%1\" is no time zone (UTC, +09:00, Asia/Tokyo).").arg(x.sTimeZone);
  if (x.iPauseMs < 0 || x.iPauseMs > 60000) return QStringLiteral("The pause is 0 to 60000 ms.");
  return {};
}

// Seconds east of UTC at the given moment: "+09:00" gives 32400, "-05:30" gives -19800, and
// "+9:00", being five signs long, is handed to QTimeZone instead.
std::optional<qint64> ZoneOffsetF(const QString& sZone, qint64 iUtcSecs) {
  const QString s = sZone.trimmed();
  if (s.isEmpty() || s.compare(u"UTC", Qt::CaseInsensitive) == 0) return 0;
  if ((s[0] == u'+' || s[0] == u'-') && s.size() == 6 && s[3] == u':') {
    bool fH = false, fM = false;
    const int h = s.mid(1, 2).toInt(&fH), m = s.mid(4, 2).toInt(&fM);
    if (!fH || !fM || h > 14 || m > 59) return std::nullopt;
    return (s[0] == u'-' ? -1 : 1) * (h * 3600 + m * 60);
  }
  const QTimeZone z(s.toUtf8());
  if (!z.isValid()) return std::nullopt;
  // A named zone's offset depends on the moment, so daylight saving is taken into account.
  return z.offsetFromUtc(QDateTime::fromSecsSinceEpoch(iUtcSecs, Qt::UTC));
}

QJsonObject DefToJsonF(const TSourceDef& x) {
  QJsonObject o{{QStringLiteral("quorvaneSource"), 1},
                {QStringLiteral("name"), x.sName},
                {QStringLiteral("url"), x.sUrl},
                {QStringLiteral("reply"), sFormNameF(x.eForm)}};
  if (!x.vHeaders.empty()) {
    QJsonObject h;
    for (const auto& [sName, sValue] : x.vHeaders) h.insert(sName, sValue);
    o.insert(QStringLiteral("headers"), h);
  }
  // Empty texts are left out, so the reader's defaults, which are also empty, take their place.
  const auto Text = [&](const char* sKey, const QString& s) {
    if (!s.isEmpty()) o.insert(QLatin1String(sKey), s);
  };
  if (x.eForm == TReplyForm::Json) {
    Text("dates", x.sDates), Text("closes", x.sCloses), Text("adjCloses", x.sAdjCloses), Text("rows", x.sRows);
    Text("date", x.sDateField), Text("close", x.sCloseField), Text("adjClose", x.sAdjField);
    Text("currencyAt", x.sCurrencyPath), Text("error", x.sErrorPath), Text("utcOffset", x.sOffsetPath), Text("splits", x.sSplitsPath);
    if (x.fNumbersAsText) o.insert(QStringLiteral("numbersAsText"), true);
  } else if (x.eForm == TReplyForm::Csv) {
    // A tab is written as the tab itself; Sign reads it back, since it is a single sign.
    Text("separator", x.cSeparator), Text("decimal", x.cDecimal);
    // Written even when true, because the reader takes a missing header as true.
    o.insert(QStringLiteral("header"), x.fHeader);
    Text("date", x.sDateColumn), Text("close", x.sCloseColumn), Text("adjClose", x.sAdjColumn);
  }
  if (x.eForm != TReplyForm::QuoteServer) Text("dateForm", x.sDateForm);
  if (x.dFactor != 1) o.insert(QStringLiteral("factor"), x.dFactor);
  Text("currency", x.sCurrency), Text("timeZone", x.sTimeZone);
  if (x.iPauseMs != 0) o.insert(QStringLiteral("pauseMs"), x.iPauseMs);
  return o;
}

// Keys of another reply form pass the first walk but are never read: "dates" in a CSV file is
// ignored.
TSourceDef DefFromJsonF(const QJsonObject& o) {
  for (auto it = o.begin(); it != o.end(); ++it) {
    const TKeyDef* p = nullptr;
    for (const TKeyDef& k : xKeys)
      if (it.key() == QLatin1String(k.sKey)) p = &k;
    if (!p) throw EConvertError(QStringLiteral("\"%1\" is no key of a source").arg(it.key()));
    const QJsonValue v = it.value();
    const bool fOk = p->eKind == TKey::Text ? v.isString() : p->eKind == TKey::Bool ? v.isBool()
                   : p->eKind == TKey::Number ? v.isDouble() : v.isObject();
    if (!fOk) throw EConvertError(QStringLiteral("\"%1\" holds a value of the wrong kind").arg(it.key()));
  }
  const auto Text = [&](const char* sKey) { return o.value(QLatin1String(sKey)).toString(); };
  TSourceDef x;
  x.sName = Text("name").trimmed();
  x.sUrl = Text("url").trimmed();
  const QString sForm = Text("reply");
  if (sForm == u"json") x.eForm = TReplyForm::Json;
  else if (sForm == u"csv") x.eForm = TReplyForm::Csv;
  else if (sForm == u"quote server") x.eForm = TReplyForm::QuoteServer, x.sDateForm.clear();
  else throw EConvertError(QStringLiteral("\"reply\" is json, csv or quote server, not \"%1\"").arg(sForm));
  const QJsonObject h = o.value(QStringLiteral("headers")).toObject();
  for (auto it = h.begin(); it != h.end(); ++it) {
    if (!it.value().isString()) throw EConvertError(QStringLiteral("header \"%1\" is no text").arg(it.key()));
    x.vHeaders.emplace_back(it.key(), it.value().toString());
  }
  // Reads one sign: the two-sign text \t stands for a tab, empty gives the default, and anything
  // longer raises.
  const auto Sign = [&](const char* sKey, QChar cDefault) {
    const QString s = Text(sKey);
    if (s == u"\\t") return QChar(u'\t');
    if (s.size() > 1) throw EConvertError(QStringLiteral("\"%1\" is one sign, not \"%2\"").arg(QLatin1String(sKey), s));
    return s.isEmpty() ? cDefault : s[0];
  };
  if (x.eForm == TReplyForm::Json) {
    x.sDates = Text("dates"), x.sCloses = Text("closes"), x.sAdjCloses = Text("adjCloses"), x.sRows = Text("rows");
    x.sDateField = Text("date"), x.sCloseField = Text("close"), x.sAdjField = Text("adjClose");
    x.sCurrencyPath = Text("currencyAt"), x.sErrorPath = Text("error"), x.sOffsetPath = Text("utcOffset"), x.sSplitsPath = Text("splits");
    x.fNumbersAsText = o.value(QStringLiteral("numbersAsText")).toBool();
  } else if (x.eForm == TReplyForm::Csv) {
    x.cSeparator = Sign("separator", u',');
    x.cDecimal = Sign("decimal", u'.');
    x.fHeader = o.value(QStringLiteral("header")).toBool(true);
    x.sDateColumn = Text("date"), x.sCloseColumn = Text("close"), x.sAdjColumn = Text("adjClose");
  }
  if (o.contains(QStringLiteral("dateForm")) && x.eForm != TReplyForm::QuoteServer) x.sDateForm = Text("dateForm");
  x.dFactor = o.value(QStringLiteral("factor")).toDouble(1);
  x.sCurrency = Text("currency");
  x.sTimeZone = Text("timeZone");
  const double dPause = o.value(QStringLiteral("pauseMs")).toDouble(0);
  // A pause must be a whole number of milliseconds, so 250.5 and -1 both raise.
  if (dPause != std::trunc(dPause) || dPause < 0 || dPause > 60000) throw EConvertError(QStringLiteral("\"pauseMs\" is 0 to 60000"));
  x.iPauseMs = static_cast<int>(dPause);
  // The loaded definition passes the same checks as one edited by hand, so a file never yields a
  // definition that sDefProblemF refuses.
  if (const QString s = sDefProblemF(x); !s.isEmpty()) throw EConvertError(s);
  return x;
}

QByteArray DefFileF(const TSourceDef& x) { return QJsonDocument(DefToJsonF(x)).toJson(QJsonDocument::Indented); }

TSourceDef DefOfFileF(const QByteArray& xBytes) {
  QJsonParseError e{};
  const QJsonDocument d = QJsonDocument::fromJson(xBytes, &e);
  // Both a parse error and a top level that is not an object raise EConvertError, the same as a
  // bad key does.
  if (e.error != QJsonParseError::NoError) throw EConvertError(QStringLiteral("no JSON: ") + e.errorString());
  if (!d.isObject()) throw EConvertError(QStringLiteral("no JSON object"));
  TSourceDef x = DefFromJsonF(d.object());
  return x;
}

// A user's source is named by its name, a bundled one by its form.
QString sSourceNamedF(const TSourceDef& x) {
  if (!x.fBuiltIn) return QStringLiteral("source \"%1\"").arg(x.sName);
  return x.eForm == TReplyForm::QuoteServer ? QStringLiteral("the quote server") : QStringLiteral("the CSV service");
}

namespace {
// Marks the definition as built in and leaves every other field at its default.
TSourceDef BundledF(const QString& sName, TReplyForm eForm, const QString& sUrl) {
  TSourceDef x;
  x.sName = sName;
  x.fBuiltIn = true;
  x.eForm = eForm;
  x.sUrl = sUrl;
  return x;
}
}  // namespace

TSourceDef QuoteServerDefF(const QString& sBase) {
  TSourceDef x = BundledF(QStringLiteral("Quote server"), TReplyForm::QuoteServer,
                          sBase + QStringLiteral("/ratevalue?mo=1&dmin={FROM:yyyyMMdd}&dmax={TO:yyyyMMdd}&isin={ISIN}"));
  // The quote server's form has no day form, as DefFromJsonF makes it on reading.
  x.sDateForm.clear();
  return x;
}

TSourceDef TableFormDefF(const QString& sBase) {
  // month0 writes months from 0, as this request expects, and d writes the day without a leading
  // zero.
  TSourceDef x = BundledF(QStringLiteral("CSV service, table form"), TReplyForm::Csv,
                          sBase + QStringLiteral("/table.csv?s={SYMBOL}&a={FROM:month0}&b={FROM:d}&c={FROM:yyyy}&d={TO:month0}"
                                                 "&e={TO:d}&f={TO:yyyy}&g=d&ignore=.csv"));
  x.sDateColumn = QStringLiteral("Date");
  x.sCloseColumn = QStringLiteral("Close");
  x.sAdjColumn = QStringLiteral("Adj Close");
  x.sCurrency = QStringLiteral("by market");  // London answers in pence without saying so
  return x;
}

// Reads the days and closes as parallel lists under the first result, with the days as unix
// seconds.
TSourceDef ChartApiDefF(const QString& sBase) {
  TSourceDef x = BundledF(QStringLiteral("CSV service, chart API"), TReplyForm::Json,
                          sBase + QStringLiteral("/v8/finance/chart/{SYMBOL}?period1={FROM:unix}&period2={TO:unix}&interval=1d"
                                                 "&events=div,splits"));
  const QString r = QStringLiteral("chart.result[0].");
  x.sDates = r + QStringLiteral("timestamp");
  x.sCloses = r + QStringLiteral("indicators.quote[0].close");
  x.sAdjCloses = r + QStringLiteral("indicators.adjclose[0].adjclose");
  x.sCurrencyPath = r + QStringLiteral("meta.currency");
  // The error path lies outside the result, so a failure with no result still yields the service's
  // own words.
  x.sErrorPath = QStringLiteral("chart.error");
  // a close belongs to the exchange's local day of its timestamp, never to
  // the UTC day: a Sydney close is stamped 23:00 UTC the day before
  x.sOffsetPath = r + QStringLiteral("meta.gmtoffset");
  x.sSplitsPath = r + QStringLiteral("events.splits");
  x.sDateForm = QStringLiteral("unix");
  return x;
}
