#pragma once
#include <array>
// One legend row of a chart frame: colour box, check box with the series'
// description (unchecked hides the series), and the values at the cursors.
#include "Actions.h"
#include "KxLabels.h"
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <limits>
#include <vector>
#include <qcustomplot.h>

struct TSeriesData {
  int iRate = 0;
  QString sIsin;
  QString sDesc;
  static TSeriesData Create(int iRate, const QString& sIsin, const QString& sDesc) { return {iRate, sIsin, sDesc}; }
};

class TColorBox : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  QColor xColor;

protected:
  void paintEvent(QPaintEvent*) override;
};

// A value column of the legend: the object name of its labels, its header,
// the widest text it is expected to show (its width comes from that), the
// text of the action that shows or hides it (empty: always shown), and
// whether its header names a day (a cursor's) under its title.
struct TLegendColumn {
  TLegendColumn(QString sName_, QString sHeader_, QString sSample_, QString sToggle_, bool fDay_ = false)
      : sName(std::move(sName_)), sHeader(std::move(sHeader_)), sSample(std::move(sSample_)), sToggle(std::move(sToggle_)),
        fDay(fDay_) {}
  QString sName;
  QString sHeader;
  QString sSample;
  QString sToggle;
  bool fDay = false;
  // Measured once per font: every row of a chart asks.
  int WidthF(const QFont& xFont) const;

private:
  mutable QFont xMeasuredFor;
  mutable int iMeasured = -1;
};

class TfrChartLegend : public QWidget {
  Q_OBJECT
public:
  // A row with a label per column, painted by one strip; "lbValue" is the
  // value at the analysis day.
  TfrChartLegend(QWidget* xParent, const QList<TLegendColumn>& xColumns);
  TColorBox* rectColor;
  QCheckBox* cbxVisible;
  TKxLabelStrip* wgValues;
  TKxLabelCell* lbValue = nullptr;
  TKxLabelCell* ColumnF(const QString& sName) const { return xColumnByName.value(sName); }
  // Adds the row's own entries to its context menu (before the column toggles).
  std::function<void(QMenu*)> OnMenu;
  // Ticks or unticks the box and shows or hides the series, without telling.
  void SetShownP(bool fShown);
  // Called after the box was ticked or unticked by the user.
  std::function<void()> OnVisibleChange;
  int iRate = 0;
  QString sIsin;
  QCPGraph* xSer = nullptr;

  // The series description: shown in the check box, cut by character to fit.
  const QString& Description() const { return sDesc; }
  void SetDescription(const QString& s);
  // The rate's downloads in words (the row's tooltip) and whether its last
  // close is too old (the description is then shown in italics).
  void SetStatus(const QString& sStatus, bool fStale);
  const QString& Status() const { return sStatus; }
  // Shown with total return although the rate has no adjusted closes: its
  // line is of closes, and the row says so.
  void SetPriceOnlyP(bool f);
  static const QString sPriceOnlyMark;
  bool PriceOnly() const { return fPriceOnly; }
  // The currency the row's values are in (empty: not known), the first day
  // on which exchange rates turn its closes into it (-inf: every day, no
  // exchange needed; +inf: none), and the later close days whose rates are
  // too old to be used (ascending).
  void SetCurrencyP(const QString& s, double dFrom, std::vector<double> vStaleDays = {}) {
    sCurrency = s;
    dRateFrom = dFrom;
    vStale = std::move(vStaleDays);
  }
  const QString& Currency() const { return sCurrency; }
  double RateFrom() const { return dRateFrom; }
  // True when the row has a close on or before the day, and the close that
  // counts there (the last one) has no exchange rate into the row's
  // currency, or one too old: its value there is "no rate", never an older
  // close's.
  bool fNoRateAtF(double dDay) const;
  // Why, in words, for the value's tooltip.
  QString sNoRateWhyF() const;
  // A value label of the row shows s; "no rate" says why in its tooltip.
  void ValueTextP(TKxLabelCell* lb, const QString& s) const;
  bool Stale() const { return fStale; }
  // The width at which the description (up to iNameMax pixels of it) and
  // every shown column fit.
  int WidthWantedF(int iNameMax = std::numeric_limits<int>::max()) const;
  // The row without its value columns, with up to iNameMax pixels of the name.
  int BaseWidthF(int iNameMax = std::numeric_limits<int>::max()) const;
  // The pixels of the name's first iChars characters (and the "…" after them).
  int NameWidthF(int iChars) const;
  // Columns hidden for want of room: their values go into the row's tooltip.
  void SqueezedSetP(const QStringList& xNames) { xSqueezed = xNames; }
  // The days (peak, trough, recovery; -1 none, -2 no figure) a tooltip of the
  // row names: worded again only when they change, not at every drag step.
  std::array<double, 3> xTipDays{-2, -2, -2};

protected:
  bool event(QEvent* xEv) override;
  bool eventFilter(QObject* xWatched, QEvent* xEv) override;
  void changeEvent(QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void cbxVisibleChange();

private:
  void DescriptionShowP();
  void ShownLookP();
  // The name's widths in the box's font: every fit of the legend asks for
  // every row's, so they are measured again only when the name or the font
  // changed (or another count of characters is asked for).
  struct TNameWidths {
    bool fMeasured = false;
    QFont xFont;
    QString sDesc;
    int iWhole = 0, iMark = 0;
    int iChars = -1, iShort = 0;
  };
  mutable TNameWidths xWidths;
  const TNameWidths& NameWidthsF(int iChars) const;
  QHash<QString, TKxLabelCell*> xColumnByName;  // asked for at every cursor step, by every row
  QStringList xColumnHeaders;
  QStringList xSqueezed;
  QString sDesc = QStringLiteral("cbx");
  QString sStatus;
  bool fStale = false;
  bool fPriceOnly = false;
  QString sCurrency;
  double dRateFrom = -std::numeric_limits<double>::infinity();
  std::vector<double> vStale;
};

// The legend beside a chart: its rows scroll under a header of the columns
// that stays in place (40 rates need more than the window's height) and
// moves sideways with them, so each header stands over its column; each
// column that may be hidden has an action in the rows' and the header's
// context menus.
class TLegendPanel : public QScrollArea {
  Q_OBJECT
public:
  explicit TLegendPanel(QWidget* xParent);
  QWidget* layLegend;  // the rows
  // The header over the names and columns, and the columns' actions (in al);
  // fnToggle is told when the user shows or hides a column.
  void HeaderBuildP(const QList<TLegendColumn>& xColumns, TActionList* al,
                    const std::function<void(const QString& sName, bool fShown)>& fnToggle);
  const QList<TLegendColumn>& Columns() const { return xColumns; }
  // Shown: not hidden by the user, and with something to show now.
  bool ColumnShownF(const QString& sName) const { return !xHidden.contains(sName) && !xUnused.contains(sName); }
  bool ColumnHiddenByUserF(const QString& sName) const { return xHidden.contains(sName); }
  // Columns with nothing to show now (those against a benchmark while there
  // is none): hidden and their toggles off, the user's choice kept.
  void ColumnsUnusedP(const QSet<QString>& xNames);
  // Columns the user shows that are hidden for want of room (a mark in the
  // header names them; each row's tooltip has their values); empty: none.
  void SqueezeP(const QStringList& xNames);
  const QStringList& Squeezed() const { return xSqueezed; }
  // Whether a row stands (partly) within the visible part of the panel.
  bool fRowInViewF(const QWidget* xRow) const;
  // The width of the value columns the user shows, without those in xLeftOut.
  int ColumnsWidthF(const QStringList& xLeftOut) const;
  // A column's title (what its values are) from now on.
  void ColumnTitleP(const QString& sName, const QString& sTitle);
  // The day a column's header names under its title (its cursor's); empty: none.
  void HeaderDayP(const QString& sName, const QString& sDay);
  // A column header's tooltip (what its figures are over).
  void HeaderTipP(const QString& sName, const QString& sTip);
  // A column's header as shown (title, and the day on a second line).
  QString HeaderTextF(const QString& sName) const;
  // A column's show/hide action; null for no such column and one always shown.
  TAction* ColumnActionF(const QString& sName) const;
  // The column's header and action follow (the rows' labels are the caller's).
  void ColumnShownSetP(const QString& sName, bool fShown);
  void HeaderWidthSetP(const QString& sName, int iWidth);
  // The header over the names says what the lines are ("price, own currency").
  void RateHeaderP(const QString& sShown);
  void HeaderTextColourSetP(const QColor& x);
  // A new row below the others, its hidden columns hidden.
  TfrChartLegend* RowAddF();

protected:
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* xWatched, QEvent* xEv) override;

private:
  void HeaderPlaceP();
  // Each row's and header's column shown when the user shows it and the room allows.
  void ColumnsApplyP();
  QWidget* wgLegendHeader = nullptr;
  QLabel* hdSqueezed = nullptr;
  QStringList xSqueezed;
  QVBoxLayout* xRowsLayout;
  QList<TLegendColumn> xColumns;
  QSet<QString> xHidden;
  QSet<QString> xUnused;
  QList<TAction*> xActions;
};

// prefix + the smallest N >= 0 for which the owner holds no object of that
// name (among the application's components when the owner is null).
QString sComponentNameUniqueF(QObject* xOwner, const QString& sPrefix);
