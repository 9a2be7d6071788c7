#pragma once
// Loopback ports and reading files, for tests that run servers and programs.
#include <QFile>
#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback port that nothing listens on (bound once, then released).
inline int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

inline QString FileText(const QString& s) {
  QFile f(s);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A loopback port that never answers: with fAccept false a connect to it
// never completes (the listener's queue is kept full), with fAccept true the
// connection is taken but no reply ever comes.
class TSilentListener {
public:
  explicit TSilentListener(bool fAccept) {
    iFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(iFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(iFd, fAccept ? 16 : 0);
    socklen_t n = sizeof a;
    ::getsockname(iFd, reinterpret_cast<sockaddr*>(&a), &n);
    iPort = ntohs(a.sin_port);
    for (int i = 0; !fAccept && i < 4; ++i) {  // fill the queue; later connects hang
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      aFill[i] = c;
    }
  }
  ~TSilentListener() {
    for (int c : aFill)
      if (c >= 0) ::close(c);
    ::close(iFd);
  }
  TSilentListener(const TSilentListener&) = delete;
  TSilentListener& operator=(const TSilentListener&) = delete;
  QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(iPort); }

private:
  int iFd = -1;
  int iPort = 0;
  int aFill[4] = {-1, -1, -1, -1};
};
