#pragma once
// Base of every window: components made in the constructor, a creation step
// (caption "x", then InitP) run right after construction, an init timer for
// start work that waits for the main loop, an action list whose every
// executed action is logged, and a receiver for notifications.
#include "Actions.h"
#include "Application.h"
#include "KxConsole.h"
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class TfmKxFm : public QWidget {
  Q_OBJECT
public:
  // xOwner: the window that owns this one; empty means the application object.
  explicit TfmKxFm(QWidget* xOwner = nullptr);

  // Construction, then the creation handler: the counterpart of a virtual
  // constructor with an OnCreate event. A creation handler that raises is
  // reported through the exception event; the window exists all the same.
  template <class T>
  static T* Create(QWidget* xOwner) {
    T* x = new T(xOwner);
    if (!xOwner)
      if (auto xApp = TApplication::Instance()) xApp->AddComponent(x);
    try {
      x->FormCreate();
    } catch (const std::exception& e) {
      ReportException(x, e);
    }
    return x;
  }
  template <class T>
  static bool fCreateIfNotExistF(T*& pForm, QWidget* xOwner) {
    if (pForm) return false;
    pForm = Create<T>(xOwner);
    return true;
  }
  template <class T>
  static int iCreateShowModalF(T*& pForm, QWidget* xOwner) {
    fCreateIfNotExistF(pForm, xOwner);
    return pForm->ShowModal();
  }

  virtual void FormCreate();
  virtual void InitP() {}
  virtual void NotificationP(TNotifyData* xNd);

  int ShowModal();
  void SetModalResult(int i);
  int ModalResult() const { return iModalResult; }

  TActionList* al;
  TAction* acClose;
  QTimer* tmInit;

protected:
  virtual void tmInitTimer();
  void alExecute(TAction* xAc);
  void closeEvent(QCloseEvent* xEv) override;

private:
  QPointer<QEventLoop> xModalLoop;
  int iModalResult = 0;
};

constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

// "## Exec [" + text + "]", subject 1, level 2: the line every executed
// action of a framework window or frame leaves before its handler runs.
void ActionLogP(TAction* xAc);
