#pragma once
// Which copy of the program holds a resource (its database file): the first
// copy claims a name, an abstract local socket named after the resource that
// vanishes with the process, however it ends; a later copy finds the name
// taken and can ask the first to bring its window to the front.
#include <QObject>
#include <QString>
#include <functional>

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

private:
  QByteArray xName;
  int iListenFd = -1;
  bool fTaken = false;
  QSocketNotifier* xNotifier = nullptr;
};
