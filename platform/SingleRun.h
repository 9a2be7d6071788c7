#pragma once
// Which copy of the program holds a resource (its database file): the first
// copy claims a name, an abstract local socket named after the user and the
// resource that vanishes with the process, however it ends; a later copy
// finds the name taken and can ask the first to bring its window to the
// front. Such names are open to every local user: only a peer of the same
// user (SO_PEERCRED) counts — a name held by someone else is no other copy,
// and another user's connections raise nothing. Raises come at most four
// times a second, however often they are asked for.
#include <QObject>
#include <QString>
#include <functional>

#include <QElapsedTimer>

class QSocketNotifier;

class TSingleRun : public QObject {
  Q_OBJECT
public:
  TSingleRun(const QString& sResource, QObject* xParent = nullptr);
  ~TSingleRun() override;
  // True when this copy holds the name (also when the system offers no such
  // names at all: then nobody can be warned, and nobody is kept from running).
  bool fFirstF() const { return iListenFd >= 0 || !fTaken; }
  // Asks the copy that holds the name to show itself; false when none answers.
  bool fRaiseOtherF() const;
  // Runs in the first copy when a later one asks it to show itself.
  std::function<void()> OnRaiseAsked;
  // The abstract name (without its leading NUL).
  const QByteArray& Name() const { return xName; }

private:
  QByteArray xName;
  int iListenFd = -1;
  bool fTaken = false;
  QSocketNotifier* xNotifier = nullptr;
  QElapsedTimer xLastRaise;
};
