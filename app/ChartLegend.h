#pragma once
// One legend row of a chart frame: colour box, check box with the series'
// description (unchecked hides the series), and the value at the cursor.
#include <QCheckBox>
#include <QLabel>
#include <QWidget>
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

class TfrChartLegend : public QWidget {
  Q_OBJECT
public:
  explicit TfrChartLegend(QWidget* xParent);
  TColorBox* rectColor;
  QCheckBox* cbxVisible;
  QLabel* lbValue;
  int iRate = 0;
  QString sIsin;
  QCPGraph* xSer = nullptr;

  // The series description: shown in the check box, cut by character to fit.
  const QString& Description() const { return sDesc; }
  void SetDescription(const QString& s);
  // The rate's downloads in words (the row's tooltip) and whether its last
  // close is too old (the description is then shown in italics).
  void SetStatus(const QString& sStatus, bool fStale);
  bool Stale() const { return fStale; }

protected:
  void resizeEvent(QResizeEvent* e) override;  // FrameResize
  void cbxVisibleChange();

private:
  void DescriptionShowP();
  QString sDesc = QStringLiteral("cbx");
  QString sStatus;
  bool fStale = false;
};

// prefix + the smallest N >= 0 for which the owner holds no object of that
// name (among the application's components when the owner is null).
QString sComponentNameUniqueF(QObject* xOwner, const QString& sPrefix);
