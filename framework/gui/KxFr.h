#pragma once
// Base of every frame: an anchor strip at the top that holds the frame's tool
// bar (hosts move it into their own top panel while the frame is active), an
// action list with the shared icons whose actions are logged, a one-shot init
// timer that re-runs the layout once the frame is placed, and the show/hide
// protocol whose hooks run on every visibility change.
#include "Actions.h"
#include "KxConsole.h"
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

class TfrKx : public QWidget {
  Q_OBJECT
public:
  explicit TfrKx(QWidget* xOwner);

  // Construction, icon list, InitP, then the anchor strip visible exactly
  // when it holds something.
  template <class T>
  static T* Create(QWidget* xOwner) {
    T* x = new T(xOwner);
    x->AfterConstructionP();
    return x;
  }

  virtual void InitP();
  virtual void ShowP();
  virtual void HideP();
  virtual void OnShowP() {}
  virtual void OnHideP() {}
  void setVisible(bool fVisible) override;
  void NotificationP(TNotifyData*) {}

  QWidget* Owner() const { return xOwner; }
  // The frame's content goes below the anchor strip.
  QVBoxLayout* ClientLayout() const { return xClientLayout; }
  // Puts the anchor strip back at the top of this frame.
  void AnchorRestoreP();

  TActionList* al;
  QTimer* tmInit;
  QWidget* layAnchor;

protected:
  virtual void tmInitTimer();

private:
  void AfterConstructionP();
  QPointer<QWidget> xOwner;
  QVBoxLayout* xClientLayout;
};
