#include "SingleRun.h"
#include "Application.h"
#include <QCryptographicHash>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// An abstract address: a leading NUL, then the name; no file is made.
socklen_t AddressOfF(const QByteArray& xName, sockaddr_un* a) {
  std::memset(a, 0, sizeof(*a));
  a->sun_family = AF_UNIX;
  const qsizetype n = std::min<qsizetype>(xName.size(), sizeof(a->sun_path) - 1);
  std::memcpy(a->sun_path + 1, xName.constData(), static_cast<size_t>(n));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// An abstract name is open to every local user: only a peer of our own user
// is another copy of ours, or may ask ours to come to the front.
bool fSameUserF(int fd) {
  ucred x{};
  socklen_t n = sizeof x;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &x, &n) == 0 && x.uid == ::geteuid();
}

// A connection to the name; -1 when nobody of our user holds it.
int iConnectOwnF(const QByteArray& xName) {
  // never blocking: a holder whose queue is full (busy, or filled on
  // purpose) is tried a few times over half a second, then taken as none
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_un a;
  const socklen_t iLen = AddressOfF(xName, &a);
  int iRc = -1;
  for (int i = 0; i < 25 && (iRc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), iLen)) != 0 && errno == EAGAIN; ++i) ::usleep(20000);
  if (iRc != 0 || !fSameUserF(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

constexpr int iRaiseGapMs = 250;  // at most four raises a second, whoever asks how often
}  // namespace

TSingleRun::TSingleRun(const QString& sResource, QObject* xParent) : QObject(xParent) {
  // the user is part of the name: two users of one database file are no copies of each other
  xName = "quorvane-" +
          QCryptographicHash::hash(QByteArray::number(::geteuid()) + '/' + sResource.toUtf8(), QCryptographicHash::Sha1).toHex();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  sockaddr_un a;
  const socklen_t iLen = AddressOfF(xName, &a);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), iLen) != 0 || ::listen(fd, 4) != 0) {
    // taken: by a copy of ours, or by someone else (then no copy runs, and
    // this one goes on without the name)
    const bool fInUse = errno == EADDRINUSE;
    ::close(fd);
    if (fInUse) {
      const int c = iConnectOwnF(xName);
      fTaken = c >= 0;
      if (c >= 0) ::close(c);
    }
    return;
  }
  iListenFd = fd;
  xNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(xNotifier, &QSocketNotifier::activated, this, Guarded(this, [this] {
            // every connection is one request to come to the front
            for (int c; (c = ::accept4(iListenFd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
              const bool fOwn = fSameUserF(c);
              ::close(c);
              if (!fOwn || (xLastRaise.isValid() && xLastRaise.elapsed() < iRaiseGapMs)) continue;
              xLastRaise.start();
              if (OnRaiseAsked) OnRaiseAsked();
            }
          }));
}

TSingleRun::~TSingleRun() {
  if (iListenFd >= 0) ::close(iListenFd);
}

bool TSingleRun::fRaiseOtherF() const {
  if (!fTaken) return false;
  const int fd = iConnectOwnF(xName);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}
