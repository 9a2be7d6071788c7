/*
 * Serves GET routes from one poll loop thread plus a pool of worker threads. Each accepted
 * connection moves from Reading to Working to Writing to Draining. The loop thread reads heads and
 * queues each complete one as a job. A worker runs the route, formats the bytes, adds them to the
 * done list and wakes the loop through the eventfd, and the loop then writes and drains them.
 * Jobs, done replies and the workers' end flag are shared under one lock, and sBindF must succeed
 * before Run serves anything.
 */
#include "HttpServer.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

const char* sReasonF(int iStatus) {
  switch (iStatus) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
  }
}

// Status line, the headers a client needs and the body (none for HEAD); the
// connection always closes after it.
std::string sReplyBytesF(const TReply& x, bool fHead) {
  // Content-Length counts the body even for HEAD, which leaves out only the body bytes; closing
  // after every reply means one request per connection.
  std::string s = "HTTP/1.1 " + std::to_string(x.iStatus) + ' ' + sReasonF(x.iStatus) + "\r\nContent-Type: " + x.sType +
                  "\r\nContent-Length: " + std::to_string(x.sBody.size()) + "\r\nConnection: close\r\n";
  if (x.iStatus == 405) s += "Allow: GET, HEAD\r\n";
  if (x.fDemo) s += "X-Quote-Origin: demo\r\n";
  s += "\r\n";
  if (!fHead) s += x.sBody;
  return s;
}

// NI_NUMERICHOST turns the address into text without a name lookup, so accepting never waits on a
// resolver.
std::string sPeerOfF(const sockaddr_storage& xAddr, socklen_t iLen) {
  char sHost[NI_MAXHOST] = "?";
  getnameinfo(reinterpret_cast<const sockaddr*>(&xAddr), iLen, sHost, sizeof sHost, nullptr, 0, NI_NUMERICHOST);
  return sHost;
}

// Turns the errno of a failed socket, bind or listen into advice that names the command-line
// option to change.
std::string sBindErrorF(int iErr) {
  switch (iErr) {
    case EADDRINUSE: return "the port is in use by another program (choose another with --port)";
    case EACCES: return "permission denied (ports below 1024 need extra rights)";
    case EADDRNOTAVAIL: return "this machine has no such address (see --bind)";
    default: return std::strerror(iErr);
  }
}

}  // namespace

// A connection's life: its head is read, a worker works out the reply, the
// reply is written, then the client's side is waited for (briefly) so that a
// close does not reset the connection before the client read the reply.
struct THttpServer::TLoop {
  // Working connections are neither polled nor expired, so a slow handler is never cut off by a
  // deadline.
  enum class EState { Reading, Working, Writing, Draining };
  struct TConn {
    std::string sPeer;
    EState eState = EState::Reading;
    std::string xBuf;        // the head so far, or the reply to write
    // iDrained counts bytes ignored after the reply; past 1 MiB (1u << 20) the connection is
    // closed.
    size_t iWritten = 0, iDrained = 0;
    TClock::time_point tDeadline;
  };
  struct TJob {
    int fd;
    TRequestHead xHead;
    std::string sPeer;
  };
  struct TDone {
    int fd;
    std::string xBytes;
  };

  THttpServer& xSrv;
  // Touched only by the loop thread; workers know a connection only by its fd.
  std::map<int, TConn> xConns;
  // Guards xJobs, xDone and fWorkersEnd, and also keeps log lines from interleaving.
  std::mutex xLock;
  std::condition_variable xHasJob;
  std::deque<TJob> xJobs;
  std::vector<TDone> xDone;
  bool fWorkersEnd = false;
  std::vector<std::thread> xWorkers;

  explicit TLoop(THttpServer& x) : xSrv(x) {
    for (int i = 0; i < xSrv.xLimits.iWorkers; ++i) xWorkers.emplace_back([this] { WorkP(); });
  }
  // Jobs still queued are dropped; join waits for any handler already running, then every
  // remaining socket is closed.
  ~TLoop() {
    {
      std::lock_guard g(xLock);
      fWorkersEnd = true;
    }
    xHasJob.notify_all();
    for (std::thread& t : xWorkers) t.join();
    for (auto& [fd, x] : xConns) close(fd);
  }

  void Log(const TRequestHead& xHead, const TReply& xReply, const std::string& sPeer) {
    if (!xSrv.fnLog) return;
    std::lock_guard g(xLock);  // one line at a time
    xSrv.fnLog(xHead, xReply, sPeer);
  }

  void WorkP() {
    for (;;) {
      std::unique_lock g(xLock);
      // fWorkersEnd is tested before the queue, so ending wins over pending jobs.
      xHasJob.wait(g, [this] { return fWorkersEnd || !xJobs.empty(); });
      if (fWorkersEnd) return;
      TJob x = std::move(xJobs.front());
      xJobs.pop_front();
      g.unlock();
      TReply xReply;
      const auto it = xSrv.xRoutes.find(x.xHead.sPath);
      if (it == xSrv.xRoutes.end()) {
        xReply = {404, "text/plain", "not found\n"};
      } else {
        // A throwing handler becomes a 500 reply instead of ending the worker thread.
        try {
          it->second(x.xHead, xReply);
        } catch (const std::exception& e) {
          xReply = {500, "text/plain", std::string("internal error: ") + e.what() + '\n'};
        } catch (...) {
          xReply = {500, "text/plain", "internal error\n"};
        }
      }
      Log(x.xHead, xReply, x.sPeer);
      std::string xBytes = sReplyBytesF(xReply, x.xHead.sMethod == "HEAD");
      {
        std::lock_guard g2(xLock);
        xDone.push_back({x.fd, std::move(xBytes)});
      }
      // One eventfd write per reply; the loop reads once and swaps out the whole list, so one wake
      // can carry several replies.
      const uint64_t iOne = 1;
      (void)!write(xSrv.iWake, &iOne, sizeof iOne);
    }
  }

  void WriteP(int fd, std::string xBytes) {
    // The fd is still in xConns: a Working connection cannot expire, and one from Accept was just
    // inserted.
    TConn& x = xConns[fd];
    x.eState = EState::Writing;
    x.xBuf = std::move(xBytes);
    x.iWritten = 0;
    x.tDeadline = TClock::now() + std::chrono::seconds(xSrv.xLimits.iWriteSeconds);
    // If the reply does not fit, Run polls POLLOUT for the rest.
    Writable(fd, x);  // most replies fit the socket's buffer at once
  }

  void Refuse(int fd, TConn& x, const TRequestHead& xHead, int iStatus, std::string sWhy) {
    TReply xReply{iStatus, "text/plain", sWhy + '\n'};
    Log(xHead, xReply, x.sPeer);
    WriteP(fd, sReplyBytesF(xReply, false));
  }

  void Accept() {
    for (;;) {
      sockaddr_storage xAddr{};
      socklen_t iLen = sizeof xAddr;
      // Nonblocking, so the loop never blocks on a client; the loop takes every waiting connection
      // until accept4 fails.
      const int fd = accept4(xSrv.iListen, reinterpret_cast<sockaddr*>(&xAddr), &iLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;  // none waiting (or the table of files is full: tried again on the next wake)
      const std::string sPeer = sPeerOfF(xAddr, iLen);
      // Counted before the new entry is added: with iPerClientMax 32, an address holding 32
      // connections has its 33rd refused.
      const auto iSame = std::count_if(xConns.begin(), xConns.end(), [&](const auto& c) { return c.second.sPeer == sPeer; });
      TConn& x = xConns[fd];
      x.sPeer = sPeer;
      x.tDeadline = TClock::now() + std::chrono::seconds(xSrv.xLimits.iHeadSeconds);
      // The size includes the new connection: with 512 allowed, the 513th is refused. A refused
      // connection keeps its slot until its reply is written and drained.
      if (static_cast<int>(xConns.size()) > xSrv.xLimits.iConnectionsMax)
        Refuse(fd, x, {}, 503, "too many connections; try again later");
      else if (iSame >= xSrv.xLimits.iPerClientMax)
        Refuse(fd, x, {}, 503, "too many connections from " + sPeer + "; try again later");
    }
  }

  void Readable(int fd, TConn& x) {
    char a[8192];
    const ssize_t n = recv(fd, a, sizeof a, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Zero is an orderly close; any other error also ends the connection.
    if (n <= 0) return Close(fd);  // the client went
    if (x.eState == EState::Draining) {
      x.iDrained += static_cast<size_t>(n);
      if (x.iDrained > (1u << 20)) Close(fd);
      return;
    }
    const std::string_view sNew(a, static_cast<size_t>(n));
    x.xBuf.append(sNew);
    // read again only when a line ended or a limit may be passed: a client
    // sending a byte at a time costs no more than one sending whole lines
    if (sNew.find('\n') == std::string_view::npos && x.xBuf.size() <= xSrv.xLimits.xHead.iLineMax) return;
    // Parses the whole buffer each time, so Incomplete just waits for more bytes.
    TRequestHead xHead = RequestHeadReadF(x.xBuf, xSrv.xLimits.xHead);
    if (xHead.eState == EHeadState::Refused) return Refuse(fd, x, xHead, xHead.iStatus, xHead.sWhy);
    if (xHead.eState == EHeadState::Incomplete) return;
    x.eState = EState::Working;
    // Bytes after the head are dropped, so no request body is kept.
    x.xBuf.clear();
    {
      std::lock_guard g(xLock);
      xJobs.push_back({fd, std::move(xHead), x.sPeer});
    }
    xHasJob.notify_one();
  }

  void Writable(int fd, TConn& x) {
    while (x.iWritten < x.xBuf.size()) {
      const ssize_t n = send(fd, x.xBuf.data() + x.iWritten, x.xBuf.size() - x.iWritten, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      if (n <= 0) return Close(fd);
      x.iWritten += static_cast<size_t>(n);
    }
    // The FIN tells the client the reply is complete; reading continues until the client closes,
    // sends 1 MiB more, or one second passes.
    shutdown(fd, SHUT_WR);
    x.eState = EState::Draining;
    x.xBuf = std::string();
    x.tDeadline = TClock::now() + std::chrono::seconds(1);
  }

  // Erases the entry, so a caller must not use its TConn reference afterwards.
  void Close(int fd) {
    close(fd);
    xConns.erase(fd);
  }

  void Expire() {
    const auto tNow = TClock::now();
    // Due fds are collected first because Refuse and Close change xConns, which would break the
    // iteration.
    std::vector<int> xDue;
    for (const auto& [fd, x] : xConns)
      if (x.eState != EState::Working && x.tDeadline <= tNow) xDue.push_back(fd);
    for (int fd : xDue) {
      TConn& x = xConns[fd];
      // Only a connection still reading its head gets a 408 reply; one writing or draining is
      // simply closed.
      if (x.eState == EState::Reading)
        Refuse(fd, x, {}, 408, "the request did not arrive within " + std::to_string(xSrv.xLimits.iHeadSeconds) + " s");
      else
        Close(fd);
    }
  }

  void Run() {
    while (!xSrv.fStop) {
      // Slot 0 is the wake fd and slot 1 the listener; connections start at slot 2, as the loop
      // below relies on.
      std::vector<pollfd> xPoll{{xSrv.iWake, POLLIN, 0}, {xSrv.iListen, POLLIN, 0}};
      auto tNext = TClock::now() + std::chrono::seconds(60);
      for (const auto& [fd, x] : xConns) {
        if (x.eState == EState::Working) continue;
        xPoll.push_back({fd, static_cast<short>(x.eState == EState::Writing ? POLLOUT : POLLIN), 0});
        tNext = std::min(tNext, x.tDeadline);
      }
      // One extra millisecond keeps poll from waking just short of a deadline and spinning: 2.4 ms
      // left truncates to 2, so it waits 3.
      const auto iWait = std::chrono::duration_cast<std::chrono::milliseconds>(tNext - TClock::now()).count();
      if (poll(xPoll.data(), xPoll.size(), static_cast<int>(std::clamp<long long>(iWait + 1, 0, 60000))) < 0 && errno != EINTR)
        return;
      if (xPoll[0].revents) {
        uint64_t i = 0;
        (void)!read(xSrv.iWake, &i, sizeof i);
        std::vector<TDone> xReady;
        {
          std::lock_guard g(xLock);
          xReady.swap(xDone);
        }
        for (TDone& x : xReady) WriteP(x.fd, std::move(x.xBytes));
      }
      for (size_t i = 2; i < xPoll.size(); ++i) {
        const auto it = xConns.find(xPoll[i].fd);
        if (!xPoll[i].revents || it == xConns.end()) continue;
        // The state is read now rather than from the poll request, since handling earlier entries
        // may have changed it.
        if (it->second.eState == EState::Writing)
          Writable(it->first, it->second);
        else
          Readable(it->first, it->second);
      }
      // Accepting after the connection loop keeps a newly accepted socket that reuses a closed fd
      // number from picking up that number's stale revents.
      if (xPoll[1].revents) Accept();
      Expire();
    }
  }
};

// A nonblocking eventfd, so a worker's or Stop's wake write never blocks.
THttpServer::THttpServer(const TServerLimits& x) : xLimits(x), iWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

THttpServer::~THttpServer() {
  if (iListen >= 0) close(iListen);
  if (iWake >= 0) close(iWake);
}

std::string THttpServer::sBindF(const std::string& sHost, int iPort) {
  addrinfo xHints{};
  xHints.ai_family = AF_UNSPEC;
  xHints.ai_socktype = SOCK_STREAM;
  xHints.ai_flags = AI_PASSIVE;
  addrinfo* pList = nullptr;
  if (const int e = getaddrinfo(sHost.c_str(), std::to_string(iPort).c_str(), &xHints, &pList); e != 0)
    return std::string("the address cannot be resolved (") + gai_strerror(e) + ')';
  // Reported when resolution yields no address at all; otherwise the last failure's errno is
  // reported.
  int iErr = EADDRNOTAVAIL;
  // Stops at the first address that binds and listens.
  for (addrinfo* a = pList; a && iListen < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      iErr = errno;
      continue;
    }
    // the port is ours alone: SO_REUSEPORT would let a second server (another
    // copy, the installed user service) share it and answer half the requests
    const int iOne = 1;
    // SO_REUSEADDR lets a restarted server bind while old connections linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &iOne, sizeof iOne);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 128) == 0) {
      iListen = fd;
    } else {
      iErr = errno;
      close(fd);
    }
  }
  freeaddrinfo(pList);
  return iListen >= 0 ? std::string() : sBindErrorF(iErr);
}

void THttpServer::Run() {
  if (iListen < 0 || fStop) return;
  // The workers live only as long as this temporary TLoop: they are started here and joined when
  // it returns.
  TLoop(*this).Run();
}

void THttpServer::Stop() {
  // The flag comes before the wake, so the poll loop, once woken, sees it on its next test.
  fStop = true;
  const uint64_t iOne = 1;
  (void)!write(iWake, &iOne, sizeof iOne);
}
