// The quote server's HTTP side against clients that send too much, too
// slowly or not at all: the request head reader's limits, answers to others
// while bad clients hold connections, and the server's memory under them.
#include "HttpServer.h"
#include "QuoteSource.h"
#include "NetTestUtil.h"
#include <QtTest>
#include <QProcess>
#include <poll.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A client speaking raw bytes, so that it can misbehave.
class TRawClient {
public:
  // Connects to 127.0.0.1:iPort from sFrom (another loopback address is
  // another client to the server).
  TRawClient(int iPort, const char* sFrom = "127.0.0.1") {
    iFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, sFrom, &a.sin_addr);
    ::bind(iFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    a.sin_port = htons(static_cast<uint16_t>(iPort));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    fConnected = ::connect(iFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~TRawClient() { ::close(iFd); }
  TRawClient(const TRawClient&) = delete;
  TRawClient& operator=(const TRawClient&) = delete;

  bool fSend(const std::string& s) { return fConnected && ::send(iFd, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size()); }
  // Everything until the server closes, or what came within iMs.
  std::string sReadAllF(int iMs) {
    std::string s;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMs);
    for (;;) {
      const auto iLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - std::chrono::steady_clock::now()).count();
      pollfd p{iFd, POLLIN, 0};
      if (iLeft <= 0 || ::poll(&p, 1, int(iLeft)) <= 0) return s;
      char a[4096];
      const ssize_t n = ::recv(iFd, a, sizeof a, 0);
      if (n <= 0) return s;
      s.append(a, size_t(n));
    }
  }
  // The status of the reply, 0 when none came within iMs.
  int iStatusF(int iMs) {
    const std::string s = sReadAllF(iMs);
    return s.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(s.substr(9, 3)) : 0;
  }

private:
  int iFd = -1;
  bool fConnected = false;
};

// A server of one route in a thread of the test, with small limits.
class TTestServer {
public:
  explicit TTestServer(const TServerLimits& x) : xSrv(x) {
    iPort = FreePort();
    xSrv.Get("/q", [](const TRequestHead& r, TReply& res) { res.sBody = "ok " + r.sParam("k"); });
    if (!xSrv.sBindF("127.0.0.1", iPort).empty()) iPort = 0;
    xThread = std::thread([this] { xSrv.Run(); });
  }
  ~TTestServer() {
    xSrv.Stop();
    xThread.join();
  }
  int iPort = 0;

private:
  THttpServer xSrv;
  std::thread xThread;
};

qint64 iRssKbF(qint64 iPid) {
  const QString s = FileText(QStringLiteral("/proc/%1/status").arg(iPid));
  const qsizetype i = s.indexOf(QStringLiteral("VmRSS:"));
  return i < 0 ? -1 : s.mid(i + 6).section(u'k', 0, 0).trimmed().toLongLong();
}

}  // namespace

class TestQuoteServer : public QObject {
  Q_OBJECT

private slots:
  void requestHead_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("state");  // 0 incomplete, 1 read, else the status refused with
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("param");  // k's value
    const QByteArray sLong(9000, 'a');
    QByteArray sManyHeaders = "GET /q HTTP/1.1\r\n";
    for (int i = 0; i < 101; ++i) sManyHeaders += "X-A: 1\r\n";
    QTest::newRow("plain") << QByteArray("GET /q?k=DE1&x=2 HTTP/1.1\r\nHost: a\r\n\r\n") << 1 << "/q" << "DE1";
    QTest::newRow("LF only, HEAD") << QByteArray("HEAD /q?k=1 HTTP/1.0\n\n") << 1 << "/q" << "1";
    QTest::newRow("escapes") << QByteArray("GET /%71?k=%41+b%2B HTTP/1.1\r\n\r\n") << 1 << "/q" << "A b+";
    QTest::newRow("first of a repeated key") << QByteArray("GET /q?k=1&k=2 HTTP/1.1\r\n\r\n") << 1 << "/q" << "1";
    QTest::newRow("empty body said") << QByteArray("GET /q HTTP/1.1\r\nContent-Length: 0\r\n\r\n") << 1 << "/q" << "";
    QTest::newRow("head not ended") << QByteArray("GET /q HTTP/1.1\r\nHost: a\r\n") << 0 << "" << "";
    QTest::newRow("line not ended") << QByteArray("GET /q?k=") << 0 << "" << "";
    QTest::newRow("broken escape") << QByteArray("GET /q?k=%4 HTTP/1.1\r\n\r\n") << 400 << "" << "";
    QTest::newRow("decoded NUL") << QByteArray("GET /q%00 HTTP/1.1\r\n\r\n") << 400 << "" << "";
    QTest::newRow("no version") << QByteArray("GET /q\r\n\r\n") << 400 << "" << "";
    QTest::newRow("absolute target") << QByteArray("GET http://a/q HTTP/1.1\r\n\r\n") << 400 << "" << "";
    QTest::newRow("folded header") << QByteArray("GET /q HTTP/1.1\r\nA: 1\r\n 2\r\n\r\n") << 400 << "" << "";
    QTest::newRow("two lengths") << QByteArray("GET /q HTTP/1.1\r\nContent-Length: 0\r\ncontent-length: 00\r\n\r\n") << 400 << "" << "";
    QTest::newRow("post, before its body") << QByteArray("POST /q HTTP/1.1\r\n") << 405 << "" << "";
    QTest::newRow("a body") << QByteArray("GET /q HTTP/1.1\r\nContent-Length: 1500000000\r\n") << 413 << "" << "";
    QTest::newRow("chunked body") << QByteArray("GET /q HTTP/1.1\r\nTransfer-Encoding: chunked\r\n") << 413 << "" << "";
    QTest::newRow("long line, no end yet") << "GET /" + sLong << 414 << "" << "";
    QTest::newRow("long header line") << "GET /q HTTP/1.1\r\nX: " + sLong << 431 << "" << "";
    QTest::newRow("too many header lines") << sManyHeaders << 431 << "" << "";
    QTest::newRow("HTTP/2") << QByteArray("GET /q HTTP/2.0\r\n\r\n") << 505 << "" << "";
  }
  void requestHead() {
    QFETCH(QByteArray, head);
    QFETCH(int, state);
    QFETCH(QString, path);
    QFETCH(QString, param);
    const TRequestHead x = RequestHeadReadF(std::string_view(head.constData(), size_t(head.size())));
    const int iGot = x.eState == EHeadState::Incomplete ? 0 : x.eState == EHeadState::Done ? 1 : x.iStatus;
    QCOMPARE(iGot, state);
    if (state != 1) return;
    QCOMPARE(QString::fromStdString(x.sPath), path);
    QCOMPARE(QString::fromStdString(x.sParam("k")), param);
  }

  // Slow, endless and oversized senders hold connections while an ordinary
  // request is answered; each of them gets its refusal in words.
  void badClientsDoNotStarveOthers() {
    TServerLimits xLimits;
    xLimits.iHeadSeconds = 3;
    xLimits.iPerClientMax = 12;
    TTestServer xSrv(xLimits);
    QVERIFY(xSrv.iPort);
    std::vector<std::unique_ptr<TRawClient>> xSlow;
    for (int i = 0; i < 12; ++i) {
      xSlow.push_back(std::make_unique<TRawClient>(xSrv.iPort));
      QVERIFY(xSlow.back()->fSend("GET /q?k="));
    }
    std::atomic<int> iBody{0}, iHeaders{0};
    std::thread xBody([&] {
      TRawClient c(xSrv.iPort, "127.0.0.3");
      c.fSend("GET /q HTTP/1.1\r\nContent-Length: 1500000000\r\n\r\n");
      const std::string sChunk(1 << 20, 'x');
      for (int i = 0; i < 64 && c.fSend(sChunk); ++i) {
      }
      iBody = c.iStatusF(5000);
    });
    std::thread xHeaders([&] {
      TRawClient c(xSrv.iPort, "127.0.0.4");
      c.fSend("GET /q HTTP/1.1\r\n");
      const std::string sLine = "X-A: " + std::string(8000, 'a') + "\r\n";
      for (int i = 0; i < 60000 && c.fSend(sLine); ++i) {
      }
      iHeaders = c.iStatusF(5000);
    });
    // the slow clients' address is full; another address is answered at once
    TRawClient xOneTooMany(xSrv.iPort);
    QCOMPARE(xOneTooMany.iStatusF(2000), 503);
    TRawClient xOther(xSrv.iPort, "127.0.0.2");
    QVERIFY(xOther.fSend("GET /q?k=DE1 HTTP/1.1\r\n\r\n"));
    const std::string sReply = xOther.sReadAllF(2000);
    QVERIFY2(sReply.rfind("HTTP/1.1 200 OK\r\n", 0) == 0, sReply.c_str());
    QVERIFY(sReply.find("\r\n\r\nok DE1") != std::string::npos);
    xBody.join();
    xHeaders.join();
    QCOMPARE(iBody.load(), 413);
    QCOMPARE(iHeaders.load(), 431);
    // and a head that never ends is answered when its time is up
    for (auto& c : xSlow) QCOMPARE(c->iStatusF(6000), 408);
  }

  // A huge body and endless header lines cost the real server next to
  // nothing, and it answers afterwards.
  // The demo series stand where shares of their currency stand, pay a
  // yearly payout that the adjusted closes count, and are the same whatever
  // range is asked for; the demo reference rates lie near the real ones.
  void demoQuotesLookLikeTheMarket_data() {
    QTest::addColumn<QChar>("currency");
    QTest::addColumn<double>("low");  // the band of the close at the start of 2026
    QTest::addColumn<double>("high");
    QTest::newRow("pence") << QChar('P') << 150.0 << 4000.0;
    QTest::newRow("Danish kroner") << QChar('K') << 80.0 << 2000.0;
    QTest::newRow("dollars") << QChar('U') << 20.0 << 450.0;
    QTest::newRow("euros") << QChar('E') << 12.0 << 250.0;
    QTest::newRow("an index, in points") << QChar('I') << 3000.0 << 25000.0;
  }
  void demoQuotesLookLikeTheMarket() {
    QFETCH(QChar, currency);
    QFETCH(double, low);
    QFETCH(double, high);
    const TDateTime dtToday = std::trunc(Now());
    int iPaying = 0;
    for (int k = 0; k < 20; ++k) {
      const QString sSeed = QStringLiteral("XX%1").arg(k, 10, 10, QChar(u'0'));
      const std::vector<TQuote> v = TQuoteSource::DemoSeriesF(sSeed, EncodeDate(2016, 1, 1), dtToday, currency);
      QVERIFY(!v.empty());
      const auto itAnchor = std::find_if(v.begin(), v.end(), [](const TQuote& q) { return q.dt >= EncodeDate(2026, 1, 2); });
      QVERIFY(itAnchor != v.end());
      QVERIFY2(itAnchor->dClose >= low * 0.98 && itAnchor->dClose <= high * 1.02, qPrintable(QString::number(itAnchor->dClose)));
      // a short range asked for: the same days, the same closes and adjusted closes
      const std::vector<TQuote> vShort = TQuoteSource::DemoSeriesF(sSeed, dtToday - 40, dtToday - 10, currency);
      QVERIFY(!vShort.empty());
      for (const TQuote& q : vShort) {
        const auto it = std::find_if(v.begin(), v.end(), [&q](const TQuote& x) { return x.dt == q.dt; });
        QVERIFY(it != v.end());
        QCOMPARE(it->dClose, q.dClose);
        QCOMPARE(it->dAdjClose, q.dAdjClose);
      }
      // adjusted closes: ten years back they stand lower than the closes when it pays
      QVERIFY(v.front().dAdjClose <= v.front().dClose);
      QCOMPARE(v.back().dAdjClose, v.back().dClose);  // no payout after the last day
      iPaying += v.front().dAdjClose < v.front().dClose * 0.9;
    }
    if (currency == QChar('I'))
      QCOMPARE(iPaying, 0);  // a performance index pays into itself
    else
      QVERIFY2(iPaying >= 10, qPrintable(QString::number(iPaying)));  // most pay
  }

  void demoReferenceRatesNearTheRealOnes() {
    const QStringList xLines = TQuoteSource::DemoReferenceRatesF(EncodeDate(2026, 6, 30)).split(u'\n', Qt::SkipEmptyParts);
    const QStringList xHead = xLines[0].split(u',');
    const auto dRateF = [&](const QString& sDay, const QString& sCode) {
      for (const QString& s : xLines)
        if (s.startsWith(sDay)) return s.split(u',').value(xHead.indexOf(sCode)).toDouble();
      return 0.0;
    };
    QVERIFY(qAbs(dRateF("2026-06-30", "USD") - 1.15) < 0.12);
    QVERIFY(qAbs(dRateF("2026-06-30", "GBP") - 0.86) < 0.06);
    QVERIFY(qAbs(dRateF("2026-06-30", "DKK") - 7.46) < 0.03);  // pegged
    QVERIFY(qAbs(dRateF("2008-06-30", "USD") - 1.5) < 0.15);
    QVERIFY(qAbs(dRateF("2012-06-29", "JPY") - 100) < 15);
  }

  void quoteServerMemoryIsBounded() {
    const int iPort = FreePort();
    QProcess xSrv;
    xSrv.setProcessChannelMode(QProcess::ForwardedChannels);
    xSrv.start(QStringLiteral(QVN_BUILD_DIR "/quorvane-quoted"), {"--port", QString::number(iPort), "--demo", QStringLiteral(QVN_BUILD_DIR "/Quorvane.db3")});
    QVERIFY(xSrv.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(TRawClient(iPort).fSend("GET /ratevalue HTTP/1.1\r\n\r\n"), 10000);
    const qint64 iBefore = iRssKbF(xSrv.processId());
    {
      TRawClient c(iPort);
      c.fSend("POST /ratevalue HTTP/1.1\r\nContent-Length: 1500000000\r\n\r\n");
      const std::string sChunk(1 << 20, 'x');
      for (int i = 0; i < 256 && c.fSend(sChunk); ++i) {
      }
      QCOMPARE(c.iStatusF(5000), 405);
    }
    {
      TRawClient c(iPort);
      c.fSend("GET /ratevalue HTTP/1.1\r\n");
      const std::string sLine = "X-A: " + std::string(8000, 'a') + "\r\n";
      for (int i = 0; i < 60000 && c.fSend(sLine); ++i) {
      }
      QCOMPARE(c.iStatusF(5000), 431);
    }
    const qint64 iAfter = iRssKbF(xSrv.processId());
    QVERIFY2(iAfter - iBefore < 20 * 1024, qPrintable(QStringLiteral("%1 kB before, %2 kB after").arg(iBefore).arg(iAfter)));
    TRawClient c(iPort);
    c.fSend("GET /ratevalue?mo=1&dmin=20260105&dmax=20260105&isin=DE0007164600 HTTP/1.1\r\n\r\n");
    const std::string sReply = c.sReadAllF(5000);
    QVERIFY(sReply.find("\r\n\r\nDE0007164600;20260105;") != std::string::npos);
    QVERIFY(sReply.find("\r\nX-Quote-Origin: demo\r\n") != std::string::npos);  // made-up quotes say so
    xSrv.terminate();
    QVERIFY(xSrv.waitForFinished(5000));
  }
};

QTEST_GUILESS_MAIN(TestQuoteServer)
#include "tst_quoteserver.moc"
