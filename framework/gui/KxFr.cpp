/*
 * Frame base. The constructor builds a client layout with the anchor strip first, an action list
 * that logs through ActionLogP, and a 20 ms init timer that runs only once. Create calls
 * AfterConstructionP after construction, so the virtual InitP runs in the derived class. Every
 * visibility change goes through the setVisible override, which calls OnShowP or OnHideP.
 */
#include "KxFr.h"
#include "Application.h"
#include "KxFm.h"
#include "KxRes.h"
#include <QCoreApplication>
#include <QResizeEvent>

TfrKx::TfrKx(QWidget* xOwner_) : QWidget(xOwner_), xOwner(xOwner_) {
  resize(320, 240);
  xClientLayout = new QVBoxLayout(this);
  xClientLayout->setContentsMargins(0, 0, 0, 0);
  xClientLayout->setSpacing(0);
  al = new TActionList(this);
  al->OnExecute = [](TAction* a) { ActionLogP(a); };
  tmInit = new QTimer(this);
  tmInit->setObjectName(QStringLiteral("tmInit"));
  tmInit->setInterval(20);
  connect(tmInit, &QTimer::timeout, this, Guarded(this, [this] { tmInitTimer(); }));
  tmInit->start();
  layAnchor = new QWidget(this);
  layAnchor->setObjectName(QStringLiteral("layAnchor"));
  layAnchor->resize(320, 50);
  xClientLayout->addWidget(layAnchor);
  QWidget::setVisible(false);  // a frame shows when its host shows it; no hook before it exists
}

void TfrKx::AfterConstructionP() {
  if (TfmKxRes* xRes = xKxResF()) al->SetImages(&xRes->iml32);
  InitP();
  // This replaces the unconditional true from InitP: the strip stays visible only if something was
  // put directly into it.
  layAnchor->setVisible(!layAnchor->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
}

void TfrKx::InitP() { layAnchor->setVisible(true); }

void TfrKx::ShowP() { setVisible(true); }

void TfrKx::HideP() { setVisible(false); }

void TfrKx::setVisible(bool fVisible) {
  QWidget::setVisible(fVisible);
  if (fVisible)
    OnShowP();
  else
    OnHideP();
}

void TfrKx::AnchorRestoreP() {
  layAnchor->setParent(this);
  // Index 0 puts the strip back above the frame's content.
  xClientLayout->insertWidget(0, layAnchor);
}

void TfrKx::tmInitTimer() {
  tmInit->stop();
  // A resize event with equal old and new sizes lets a derived resizeEvent, such as the pane
  // sizing, run once the frame is laid out.
  QResizeEvent xEv(size(), size());
  QCoreApplication::sendEvent(this, &xEv);
}
