#pragma once
// A strip of labels painted by one widget: a row of a table-like panel with
// a dozen values per row made as many label widgets, each created, laid out
// and painted on its own — at start-up and again at every change of a
// value. Here the strip holds the texts and paints those that changed.
// Screen readers read each label as static text, named by its text.
#include <QString>
#include <memory>
#include <QWidget>
#include <vector>

class TKxLabelStrip;

// One label of a strip: right-aligned text in a cell of fixed width.
class TKxLabelCell {
public:
  const QString& Name() const { return sName; }
  int Index() const { return iIndex; }  // in the strip, hidden cells counted
  const QString& Text() const { return sText; }
  // Repaints the cell only when the text differs.
  void SetTextP(const QString& s);
  // The cell's own tooltip (empty: the strip's parent's is shown).
  const QString& Tip() const { return sTip; }
  void SetTipP(const QString& s) { sTip = s; }
  bool Hidden() const { return fHidden; }
  void SetShownP(bool fShown);
  int Width() const { return iWidth; }
  void SetWidthP(int i);
  // The cell within the strip's parent (the strip's position added).
  QRect RectInParentF() const;

private:
  friend class TKxLabelStrip;
  TKxLabelStrip* xOwner = nullptr;
  int iIndex = 0;
  QString sName, sText, sTip;
  int iWidth = 0;
  int iLeft = 0;  // within the strip, while shown
  bool fHidden = false;
};

class TKxLabelStrip : public QWidget {
  Q_OBJECT
public:
  // Cells side by side, iSpacing pixels apart; hidden cells take no room.
  TKxLabelStrip(QWidget* xParent, int iHeight, int iSpacing);
  // A new cell at the right end, with its name, text and width.
  TKxLabelCell* CellAddF(const QString& sName, const QString& sText, int iWidth);
  int CellCount() const { return static_cast<int>(vCells.size()); }
  TKxLabelCell* Cell(int i) const { return vCells[static_cast<size_t>(i)].get(); }
  // The cells shown, left to right (what a screen reader walks).
  std::vector<TKxLabelCell*> ShownCellsF() const;
  QRect CellRectF(const TKxLabelCell& c) const { return {c.iLeft, 0, c.iWidth, height()}; }

protected:
  void paintEvent(QPaintEvent* e) override;
  bool event(QEvent* e) override;

private:
  friend class TKxLabelCell;
  // Positions and the strip's width after a cell was shown, hidden or widened.
  void PlaceP();
  void TextChangedP(const TKxLabelCell& c);
  std::vector<std::unique_ptr<TKxLabelCell>> vCells;
  int iSpacing;
};
