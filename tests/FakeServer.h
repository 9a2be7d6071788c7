#pragma once
// A small HTTP server on a free loopback port for download tests: it records
// every request target and answers through a handler the test sets.
#include <httplib.h>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <thread>

class TFakeServer {
public:
  using THandler = std::function<void(const httplib::Request&, httplib::Response&)>;
  explicit TFakeServer(THandler fn) : fnHandler(std::move(fn)) {
    auto h = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> l(xMutex);
        xTargets << QString::fromStdString(req.target);
      }
      fnHandler(req, res);
    };
    xSvr.Get(".*", h);
    iPort = xSvr.bind_to_any_port("127.0.0.1");
    xThread = std::thread([this] { xSvr.listen_after_bind(); });
    while (!xSvr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TFakeServer() {
    xSvr.stop();
    xThread.join();
  }
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(iPort); }
  QStringList Targets() {
    std::lock_guard<std::mutex> l(xMutex);
    return xTargets;
  }
  int iPort = 0;

private:
  THandler fnHandler;
  httplib::Server xSvr;
  std::thread xThread;
  std::mutex xMutex;
  QStringList xTargets;
};
