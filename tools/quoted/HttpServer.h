#pragma once
// The quote server's HTTP side: GET routes only, built to stay answering while
// clients send slowly, endlessly or too much. One thread does all socket work
// without ever waiting on a client (each connection has a deadline for its
// head and one for taking its reply, and one address may hold only so many
// connections); worker threads only work out replies from complete requests.
#include "RequestHead.h"
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct TServerLimits {
  TRequestLimits xHead;
  int iHeadSeconds = 10;     // from connecting to the head's blank line
  int iWriteSeconds = 10;    // to take the whole reply
  int iPerClientMax = 32;    // open connections of one address
  int iConnectionsMax = 512;
  int iWorkers = 8;
};

struct TReply {
  int iStatus = 200;
  std::string sType = "text/plain";
  std::string sBody;
  bool fDemo = false;  // made-up demo data: an "X-Quote-Origin: demo" header says so
};

class THttpServer {
public:
  using THandler = std::function<void(const TRequestHead&, TReply&)>;
  // Every answered or refused request once, with the client's address; a
  // refused head has only as much method and target as was read.
  using TLogger = std::function<void(const TRequestHead&, const TReply&, const std::string& sPeer)>;

  explicit THttpServer(const TServerLimits& xLimits = {});
  ~THttpServer();
  void Get(const std::string& sPath, THandler fn) { xRoutes[sPath] = std::move(fn); }
  void SetLogger(TLogger fn) { fnLog = std::move(fn); }
  // Listens on ADDR:PORT (the port is not shared with another program);
  // empty when it does, else why not in words.
  std::string sBindF(const std::string& sHost, int iPort);
  // Serves until Stop(); returns at once when Stop() came first.
  void Run();
  // From any thread, also before Run().
  void Stop();

private:
  struct TLoop;
  TServerLimits xLimits;
  std::map<std::string, THandler> xRoutes;
  TLogger fnLog;
  int iListen = -1, iWake = -1;
  std::atomic<bool> fStop{false};
};
