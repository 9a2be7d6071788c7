/*
 * A frame that holds two child frames, A and B, in a splitter. The show stage picks A, B or both,
 * and eSide sets the side where A sits, cycling through four values when rotated. dSizeRelation
 * holds A's share of the room, so that resizes keep the split. Tool-bar actions in the anchor
 * strip switch the stage and rotate, and every layout change calls OnLayoutChange.
 */
#include "KxFrDual.h"
#include "Application.h"
#include <QToolButton>

TfrKxFrDual::TfrKxFrDual(QWidget* xOwner) : TfrKx(xOwner) {
  setObjectName(QStringLiteral("frKxFrDual"));
  acShowA = new TAction(al, QStringLiteral("acShowA"), QStringLiteral("Show A"));
  acShowB = new TAction(al, QStringLiteral("acShowB"), QStringLiteral("Show B"));
  acShowBoth = new TAction(al, QStringLiteral("acShowBoth"), QStringLiteral("Show dual"));
  acShowRotate = new TAction(al, QStringLiteral("acShowRotate"), QStringLiteral("Show rotate"));
  acShowA->OnExecute = [this] { SetDualShowStage(dssA); };
  acShowB->OnExecute = [this] { SetDualShowStage(dssB); };
  acShowBoth->OnExecute = [this] { SetDualShowStage(dssBoth); };
  acShowRotate->OnExecute = [this] { RotateP(); };
  acShowA->SetHelpP(QStringLiteral("Show the first pane only"), QKeySequence(Qt::ALT | Qt::Key_A));
  acShowB->SetHelpP(QStringLiteral("Show the second pane only"), QKeySequence(Qt::ALT | Qt::Key_B));
  acShowBoth->SetHelpP(QStringLiteral("Show both panes"), QKeySequence(Qt::ALT | Qt::Key_D));
  acShowRotate->SetHelpP(QStringLiteral("Rotate the panes"), QKeySequence(Qt::ALT | Qt::Key_R));
  layAnchor->setFixedHeight(38);
  auto xAnchorLay = new QHBoxLayout(layAnchor);
  xAnchorLay->setContentsMargins(0, 0, 0, 0);
  tbrFrDual = new QToolBar(layAnchor);
  tbrFrDual->setObjectName(QStringLiteral("tbrFrDual"));
  tbrFrDual->setIconSize(QSize(32, 32));
  for (TAction* a : {acShowA, acShowB, acShowBoth, acShowRotate}) {
    tbrFrDual->addAction(a);
    // 44x38 buttons fill the strip's fixed 38 px height.
    if (auto b = qobject_cast<QToolButton*>(tbrFrDual->widgetForAction(a))) b->setFixedSize(44, 38);
  }
  xAnchorLay->addWidget(tbrFrDual);
  xAnchorLay->addStretch(1);
  splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName(QStringLiteral("splitter"));
  splitter->setHandleWidth(14);
  // Neither pane can be dragged down to nothing.
  splitter->setChildrenCollapsible(false);
  ClientLayout()->addWidget(splitter, 1);
  // the user's split is kept as a share, so a resize keeps it
  connect(splitter, &QSplitter::splitterMoved, this, Guarded(this, [this] {
            const int iTotal =
                (splitter->orientation() == Qt::Vertical ? splitter->height() : splitter->width()) - splitter->handleWidth();
            if (iTotal > 0 && xFrA && xFrB && xFrA->isVisibleTo(this) && xFrB->isVisibleTo(this))
              dSizeRelation = std::clamp(PaneASize() / static_cast<double>(iTotal), 0.05, 0.95);
            LayoutChangedP();
          }));
}

void TfrKxFrDual::InitP() {
  TfrKx::InitP();
  // InitP runs from Create, so every new frame starts with an even split.
  dSizeRelation = 0.5;
  fShowSplitter = true;
  acShowBoth->SetImageIndex(10);
  acShowRotate->SetImageIndex(9);
}

// SetDualShowStage and BothArrangeP use xFrA and xFrB without checking them, so this must run
// before any stage or rotate action.
void TfrKxFrDual::InitFrP(TfrKx* xFr1, TfrKx* xFr2) {
  xFrA = xFr1;
  xFrB = xFr2;
  splitter->addWidget(xFrA);
  splitter->addWidget(xFrB);
  BothArrangeP();
}

void TfrKxFrDual::ShowP() {
  TfrKx::ShowP();
  PaneRefreshP(xFrA);
  PaneRefreshP(xFrB);
}

void TfrKxFrDual::SplitterShowP(bool f) {
  // Handle 1 is the one between the two panes; a QSplitter never shows handle 0.
  if (splitter->count() > 1) splitter->handle(1)->setVisible(f);
}

void TfrKxFrDual::BothArrangeP() {
  xFrA->ShowP();
  xFrB->ShowP();
  // pane A at its side, the splitter always between A and B
  const bool fVertical = eSide == TSide::Top || eSide == TSide::Bottom;
  splitter->setOrientation(fVertical ? Qt::Vertical : Qt::Horizontal);
  const bool fAFirst = eSide == TSide::Top || eSide == TSide::Left;
  // Inserting a widget that is already in the splitter moves it. For eSide Bottom, A goes to index
  // 1 of a vertical splitter.
  splitter->insertWidget(fAFirst ? 0 : 1, xFrA);
  PaneSizeP();
}

int TfrKxFrDual::PaneASize() const {
  return splitter->orientation() == Qt::Vertical ? xFrA->height() : xFrA->width();
}

void TfrKxFrDual::PaneSizeP() {
  if (!xFrA || !xFrB || !xFrA->isVisibleTo(this) || !xFrB->isVisibleTo(this)) return;
  // the share of the room the splitter really has (the anchor strip sits in
  // the main window's top panel, not above the panes)
  const int iTotal = (splitter->orientation() == Qt::Vertical ? splitter->height() : splitter->width()) - splitter->handleWidth();
  if (iTotal <= 0) return;
  // Example: 586 usable pixels and a share of 0.5 give 293 and 293.
  const int iA = static_cast<int>(std::lround(iTotal * dSizeRelation));
  const int iB = std::max(0, iTotal - iA);
  const bool fAFirst = splitter->indexOf(xFrA) == 0;
  splitter->setSizes(fAFirst ? QList<int>{iA, iB} : QList<int>{iB, iA});
}

void TfrKxFrDual::SetDualShowStage(TDualShowStage e) {
  eDss = e;
  // The handle shows only when both panes are shown and fShowSplitter allows it.
  SplitterShowP(e == dssBoth && fShowSplitter);
  switch (e) {
    case dssA:
      xFrA->ShowP();
      xFrB->HideP();
      break;
    case dssB:
      xFrA->HideP();
      xFrB->ShowP();
      break;
    case dssBoth:
      BothArrangeP();
      break;
  }
  LayoutChangedP();
}

void TfrKxFrDual::RotateP() {
  // eSide advances to the next of its four values and wraps after the last.
  eSide = static_cast<TSide>((static_cast<int>(eSide) + 1) % 4);
  BothArrangeP();
  LayoutChangedP();
}

void TfrKxFrDual::SetLayoutP(TDualShowStage e, TSide eSideNew, double dShare) {
  eSide = eSideNew;
  // Same bounds as a drag, so a stored layout cannot hide a pane entirely.
  dSizeRelation = std::clamp(dShare, 0.05, 0.95);
  SetDualShowStage(e);
}

void TfrKxFrDual::LayoutChangedP() {
  if (OnLayoutChange) OnLayoutChange();
}

void TfrKxFrDual::PaneRefreshP(TfrKx* xFr) {
  if (!xFr) return;
  // The pane is passed through ShowP so its show hook runs, then its earlier visibility is
  // restored; a hidden pane gets its hide hook again.
  const bool fWasVisible = xFr->isVisibleTo(this);
  xFr->ShowP();
  xFr->setVisible(fWasVisible);
}

void TfrKxFrDual::resizeEvent(QResizeEvent* e) {
  TfrKx::resizeEvent(e);
  // Every resize applies the stored share again to the new size.
  Guard(this, [this] { PaneSizeP(); });
}
