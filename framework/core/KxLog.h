#pragma once
// The program's log calls. Every message goes to one registered sink; with
// no sink a call costs one atomic load. Calls on other threads reach the
// sink on the main thread, queued, with the same five values.
#include <QObject>
#include <QString>
#include <functional>

enum TLogOption : quint8 { loOnce = 0, loStart = 1, loEnd = 2 };

class TLogOptionSet {
public:
  constexpr TLogOptionSet() = default;
  constexpr TLogOptionSet(std::initializer_list<TLogOption> xOpts) {
    for (auto o : xOpts) bBits = static_cast<quint8>(bBits | (1u << o));
  }
  constexpr bool Contains(TLogOption o) const { return bBits & (1u << o); }
  constexpr bool IsEmpty() const { return bBits == 0; }
  constexpr quint8 Bits() const { return bBits; }
  constexpr bool operator==(const TLogOptionSet&) const = default;

private:
  quint8 bBits = 0;
};

class IKxLog {
public:
  virtual ~IKxLog() = default;
  virtual void DoLogP(const QString& sIn, int iIdxLs, int iLogLevel, TLogOptionSet seLos, QObject* xParam) = 0;
  virtual void ShowP() = 0;
};

// The registered sink; it is not owned here.
IKxLog* xLogF();
void LogSinkSetP(IKxLog* xSink);

bool fMainThreadF();

void LogP(const QString& sIn, int iIdxLs = -1, int iLogLevel = 3, TLogOptionSet seLos = {}, QObject* xParam = nullptr);
// Inside a catch block: sIn + ": " + the current exception's message, subject 3.
void LogExceptP(const QString& sIn, int iIdxLs = -1, int iLogLevel = 3);
// The debug trace: writes nothing.
inline void LogDebugP(const QString&) {}
void LogDispatchP(const QString& sIn, int iIdxLs, int iLogLevel, TLogOptionSet seLos, QObject* xParam);

// The framework's worker threads take their own messages to the main thread;
// they install this hook. It returns false for a thread that is not theirs.
using TWorkerLogHook =
    std::function<bool(const QString& sIn, int iIdxLs, int iLogLevel, TLogOptionSet seLos, QObject* xParam)>;
void LogWorkerHookSetP(TWorkerLogHook fn);

// Forgets the time of the previous dispatched message, as at program start.
void LogDispatchResetP();
