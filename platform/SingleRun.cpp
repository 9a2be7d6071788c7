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
}  // namespace

TSingleRun::TSingleRun(const QString& sResource, QObject* xParent) : QObject(xParent) {
  xName = "quorvane-" + QCryptographicHash::hash(sResource.toUtf8(), QCryptographicHash::Sha1).toHex();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  sockaddr_un a;
  const socklen_t iLen = AddressOfF(xName, &a);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), iLen) != 0 || ::listen(fd, 4) != 0) {
    fTaken = errno == EADDRINUSE;
    ::close(fd);
    return;
  }
  iListenFd = fd;
  xNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(xNotifier, &QSocketNotifier::activated, this, Guarded(this, [this] {
            // every connection is one request to come to the front
            for (int c; (c = ::accept4(iListenFd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
              ::close(c);
              if (OnRaiseAsked) OnRaiseAsked();
            }
          }));
}

TSingleRun::~TSingleRun() {
  if (iListenFd >= 0) ::close(iListenFd);
}

bool TSingleRun::fRaiseOtherF() const {
  if (!fTaken) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un a;
  const socklen_t iLen = AddressOfF(xName, &a);
  const bool fOk = ::connect(fd, reinterpret_cast<sockaddr*>(&a), iLen) == 0;
  ::close(fd);
  return fOk;
}
