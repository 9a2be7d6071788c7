#pragma once
// A frame that hosts two frames, pane A and pane B, and shows A alone, B
// alone, or both with a splitter between them; A sits at one side (top,
// left, bottom or right) and takes a fixed share of the frame.
#include "KxFr.h"
#include <QSplitter>
#include <QToolBar>
#include <functional>

enum class TSide { Top, Left, Bottom, Right };
enum TDualShowStage : quint8 { dssA, dssB, dssBoth };

class TfrKxFrDual : public TfrKx {
  Q_OBJECT
public:
  explicit TfrKxFrDual(QWidget* xOwner);
  void InitP() override;
  void ShowP() override;
  void InitFrP(TfrKx* xFr1, TfrKx* xFr2);

  TDualShowStage DualShowStage() const { return eDss; }
  void SetDualShowStage(TDualShowStage e);
  TSide Side() const { return eSide; }
  void RotateP();
  // Puts back a layout from an earlier run: what is shown, A's side, A's share.
  void SetLayoutP(TDualShowStage e, TSide eSideNew, double dShare);
  // Told after the user changed what is shown, the side or the split.
  std::function<void()> OnLayoutChange;
  // Pane A's share of the frame along the split, in pixels.
  int PaneASize() const;

  TAction* acShowA;
  TAction* acShowB;
  TAction* acShowBoth;
  TAction* acShowRotate;
  QToolBar* tbrFrDual;
  QSplitter* splitter;

  TSide eSide = TSide::Top;
  double dSizeRelation = 0.5;
  bool fShowSplitter = true;

protected:
  void resizeEvent(QResizeEvent* e) override;  // FrameResize

private:
  void LayoutChangedP();
  void BothArrangeP();
  void PaneSizeP();
  void PaneRefreshP(TfrKx* xFr);
  void SplitterShowP(bool f);
  TDualShowStage eDss = dssA;
  TfrKx* xFrA = nullptr;
  TfrKx* xFrB = nullptr;
};
