#include "ChartExport.h"
#include "BaseChart.h"
#include "ChartAbs.h"
#include "ChartRel.h"
#include "KxLog.h"
#include <QFileDialog>
#include <QFormLayout>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <cmath>
#include <map>

namespace {
QString sExportItemF(const TfrChartLegend* xRow) { return xRow->Description() + QStringLiteral(": ") + xRow->lbValue->text(); }


// How many legend items stand one under another in a picture iHeight
// high (below its title, within the legend's margins).
int ExportRowsF(const QCPLegend* xLegend, int iHeight) {
  const int iRow = std::max(QFontMetrics(xLegend->font()).height(), xLegend->iconSize().height()) + xLegend->rowSpacing();
  return std::max(1, (iHeight - 60) / iRow);
}
}  // namespace

int iPictureSideWidthF(const TfrBaseChart& f, int iHeight) {
  // the legend's widest item: its text, the line sample and the margins around them
  const QFontMetrics xFm(f.chart->legend->font());
  int iText = 0, nShown = 0;
  for (int i = 1; i < f.chart->graphCount(); ++i)
    if (f.chart->graph(i)->visible()) {
      iText = std::max(iText, xFm.horizontalAdvance(sExportItemF(f.LegendRowF(i))));
      ++nShown;
    }
  const int iRows = ExportRowsF(f.chart->legend, iHeight), iColumns = std::max(1, (nShown + iRows - 1) / iRows);
  return iColumns * (iText + f.chart->legend->iconSize().width() + f.chart->legend->iconTextPadding() + 12) + 28;
}

void PicturePaintP(TfrBaseChart& f, QCPPainter* xPainter, int iWidth, int iHeight, const QString& sTitle, int iSideWidth) {
  // For the picture the plot draws what the widgets over it show on screen:
  // the legend (visible lines with their values) beside the plot, where it
  // covers no line, the cursors, and a title that names their days.
  QList<QPair<QCPGraph*, QString>> xNames;
  QList<QCPAbstractItem*> xItems;
  f.chart->legend->clearItems();
  f.chart->legend->setWrap(ExportRowsF(f.chart->legend, iHeight));  // further names in a column beside
  for (int i = 1; i < f.chart->graphCount(); ++i) {
    QCPGraph* g = f.chart->graph(i);
    if (!g->visible()) continue;
    xNames << qMakePair(g, g->name());
    g->setName(sExportItemF(f.LegendRowF(i)));
    g->addToLegend();
  }
  f.chart->legend->setVisible(!xNames.isEmpty());
  f.chart->legend->setBrush(Qt::NoBrush);
  QCPLayoutGrid* xGrid = f.chart->plotLayout();
  xGrid->insertRow(0);
  auto xTitle = new QCPTextElement(f.chart, sTitle, QFont(f.font().family(), 11, QFont::Bold));
  xGrid->addElement(0, 0, xTitle);
  // beside the plot, at its top, as high and wide as the names need
  auto xSide = new QCPLayoutGrid;
  xGrid->addElement(1, 1, xSide);
  xSide->addElement(0, 0, f.chart->legend);  // taken out of the plot's inset
  xSide->addElement(1, 0, new QCPLayoutElement(f.chart));
  xSide->setRowStretchFactor(0, 0.001);
  xSide->setMinimumSize(iSideWidth, 0);
  xSide->setMaximumSize(iSideWidth, QWIDGETSIZE_MAX);
  xGrid->setColumnStretchFactor(1, 0.001);
  const QPen xBorder = f.chart->legend->borderPen();
  f.chart->legend->setBorderPen(Qt::NoPen);
  for (const auto& c : f.xKxChart->Cursors()) {
    if (!c->Placed() || !c->Bar()->isVisibleTo(f.chart)) continue;
    QColor xColour = QColor::fromRgba(c->AlphaColor());
    xColour.setAlphaF(0.6);
    auto xLine = new QCPItemStraightLine(f.chart);
    xLine->setClipAxisRect(f.chart->axisRect());
    for (QCPItemPosition* p : {xLine->point1, xLine->point2}) p->setAxes(f.chart->xAxis, f.chart->yAxis2);
    xLine->point1->setCoords(c->XValue(), f.chart->yAxis2->range().lower);
    xLine->point2->setCoords(c->XValue(), f.chart->yAxis2->range().upper);
    xLine->setPen(QPen(xColour, 3));
    auto xText = new QCPItemText(f.chart);
    xText->position->setAxes(f.chart->xAxis, f.chart->yAxis2);
    xText->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    xText->position->setAxisRect(f.chart->axisRect());
    xText->position->setCoords(c->XValue(), 0.98);
    xText->setRotation(-90);
    // read upwards left of the line, or right of it where the chart begins
    const bool fAtStart = c->XValue() - f.chart->xAxis->range().lower < f.chart->xAxis->range().size() * 0.04;
    xText->setPositionAlignment(Qt::AlignLeft | (fAtStart ? Qt::AlignTop : Qt::AlignBottom));
    xText->setText(c->TextValue());
    xText->setBrush(QColor(255, 255, 255, 190));  // pictures are drawn on white, whatever the desktop
    xText->setPadding(QMargins(3, 1, 3, 1));
    xItems << xLine << xText;
  }
  f.chart->toPainter(xPainter, iWidth, iHeight);
  for (QCPAbstractItem* x : xItems) f.chart->removeItem(x);
  f.chart->legend->clearItems();
  f.chart->legend->setWrap(0);
  f.chart->legend->setVisible(false);
  f.chart->axisRect()->insetLayout()->addElement(f.chart->legend, Qt::AlignTop | Qt::AlignLeft);
  f.chart->legend->setBorderPen(xBorder);
  xGrid->remove(xSide);
  xGrid->remove(xTitle);
  xGrid->simplify();
  for (const auto& [g, sName] : xNames) g->setName(sName);
  f.ReplotP(QCustomPlot::rpQueuedReplot);  // the screen's layout again
}


namespace {
void ChartsOrFailP() {
  if (!frChartAbs || !frChartRel) throw EOwnDialog(QStringLiteral("Show the charts first (Ctrl+1)."));
}

// The shortest text that reads back as the same number, without exponent.
QString sNumberF(double v) { return QLocale::c().toString(v + 0.0, 'f', QLocale::FloatingPointShortest); }

// A value worked out from a close (converted, or with dividends worked in):
// to 6 decimals (small ones to 6 significant digits), which is more than the
// exchange rates and adjusted closes behind it carry; the digits of floating
// arithmetic beyond that are noise ("1391.1120879999999").
QString sDerivedF(double v) {
  const double dAbs = std::fabs(v);
  const int iDecimals = dAbs > 0 && dAbs < 1 ? std::min(15, 5 - static_cast<int>(std::floor(std::log10(dAbs))) ) : 6;
  const double dScale = std::pow(10.0, iDecimals);
  return sNumberF(std::round(v * dScale) / dScale);
}


// "reference 03.03.2026, cursor 05.03.2026": the days every value belongs to
QString sCursorDaysF() {
  QStringList x;
  if (frChartRel->xCc100->Placed()) x << QStringLiteral("reference ") + DateToStr(frChartRel->xCc100->XValue());
  if (frChartAbs->xCcIs->Placed()) x << QStringLiteral("cursor ") + DateToStr(frChartAbs->xCcIs->XValue());
  return x.join(QStringLiteral(", "));
}

void BothPaintP(QPaintDevice* xDevice, const QSize& xSize, bool fVector) {
  QCPPainter xPainter(xDevice);
  if (fVector) xPainter.setMode(QCPPainter::pmVectorized);
  const int iTop = xSize.height() / 2;
  const QString sDays = sCursorDaysF();
  auto sTitle = [&](const QString& s) { return sDays.isEmpty() ? s : s + QStringLiteral(" \u2014 ") + sDays; };
  // one width beside both plots: their days stand one over the other
  const int iSide = std::min(std::max(iPictureSideWidthF(*frChartAbs, iTop), iPictureSideWidthF(*frChartRel, xSize.height() - iTop)),
                             xSize.width() / 2);
  const QString sShown = QStringLiteral(" (") + frChartAbs->sShownF() + u')';
  PicturePaintP(*frChartAbs, &xPainter, xSize.width(), iTop, sTitle(QStringLiteral("Prices") + sShown), iSide);
  xPainter.translate(0, iTop);
  PicturePaintP(*frChartRel, &xPainter, xSize.width(), xSize.height() - iTop, sTitle(QStringLiteral("Change in %") + sShown), iSide);
}
}  // namespace

void ChartsCheckP(const QString& sFile, const QSize& xSize) {
  ChartsOrFailP();
  const QString sExt = QFileInfo(sFile).suffix().toLower();
  if (sExt != QStringLiteral("png") && sExt != QStringLiteral("svg") && sExt != QStringLiteral("pdf"))
    throw EOwnDialog(QStringLiteral("Choose a file name ending in .png, .svg or .pdf."));
  if (xSize.width() < 200 || xSize.height() < 200) throw EOwnDialog(QStringLiteral("A picture needs at least 200 x 200 pixels."));
}

void ChartsExportP(const QString& sFile, const QSize& xSize) {
  ChartsCheckP(sFile, xSize);
  const QString sExt = QFileInfo(sFile).suffix().toLower();
  FileWriteP(sFile, [&](QSaveFile& xFile) {
    if (sExt == QStringLiteral("png")) {
      QImage xImage(xSize, QImage::Format_ARGB32_Premultiplied);
      xImage.fill(Qt::white);
      BothPaintP(&xImage, xSize, false);
      if (!xImage.save(&xFile, "PNG")) throw EOwnDialog(sFile + QStringLiteral(" could not be written."));
    } else if (sExt == QStringLiteral("svg")) {
      QSvgGenerator xSvg;
      xSvg.setOutputDevice(&xFile);
      xSvg.setSize(xSize);
      xSvg.setViewBox(QRect(QPoint(0, 0), xSize));
      xSvg.setTitle(QStringLiteral("Quorvane charts"));
      BothPaintP(&xSvg, xSize, true);
    } else {
      QPdfWriter xPdf(&xFile);
      xPdf.setResolution(96);  // one pixel of the chosen size is one pixel on a common screen
      xPdf.setPageSize(QPageSize(QSizeF(xSize) * 72.0 / 96.0, QPageSize::Point));
      xPdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      xPdf.setTitle(QStringLiteral("Quorvane charts"));
      BothPaintP(&xPdf, xSize, true);
    }
  });
  LogP(QStringLiteral("charts exported to ") + sFile);
}

QString sDataCsvF(TExportSpan eSpan) {
  ChartsOrFailP();
  const TChartCursor* xIs = frChartAbs->xCcIs;
  const TChartCursor* xRef = frChartRel->xCc100;
  double dFrom = 0, dTo = 0;
  if (eSpan == TExportSpan::Cursors && xIs->Placed() && xRef->Placed()) {
    dFrom = std::min(xIs->XValue(), xRef->XValue());
    dTo = std::max(xIs->XValue(), xRef->XValue());
  } else {
    const QCPRange r = frChartAbs->chart->xAxis->range();
    dFrom = std::ceil(r.lower);
    dTo = std::floor(r.upper);
  }
  const QString sRef = xRef->Placed() ? sDateToIsoF(xRef->XValue()) : QString();
  QStringList xHeader = {QStringLiteral("Date")};
  std::vector<std::map<double, double>> vCloses;  // per exported rate: day -> close in the span
  std::vector<double> vBase;
  std::vector<bool> vDerived;
  std::map<double, bool> xDays;
  for (int i = 1; i < frChartAbs->SeriesCount(); ++i) {
    // the prices chart holds every rate's closes, shown or not
    const QCPGraph* g = frChartAbs->chart->graph(i);
    const bool fRelTicked = i < frChartRel->SeriesCount() && frChartRel->chart->graph(i)->visible();
    if (!g->visible() && !fRelTicked) continue;
    // what the numbers are: price or total return (where the rate has
    // adjusted closes), and in which currency
    const TfrChartLegend* xRow = frChartAbs->LegendRowF(i);
    // (no comma: the names stay unquoted in the file)
    const QString sName = xRow->Description() + QStringLiteral(" (%1 in %2)").arg(
                              !frChartAbs->TotalReturn() ? QStringLiteral("price")
                              : xRow->PriceOnly()        ? QStringLiteral("price only")
                                                         : QStringLiteral("total return"),
                              xRow->Currency().isEmpty() ? QStringLiteral("an unknown currency") : xRow->Currency());
    xHeader << sCsvFieldF(sName) << sCsvFieldF(sName + QStringLiteral(" % since ") + sRef);
    // closes as stored; what was worked out from them without noise
    vDerived.push_back(!frChartAbs->ShowIn().isEmpty() || (frChartAbs->TotalReturn() && !xRow->PriceOnly()));
    double dBase = 0;
    vBase.push_back(xRef->Placed() && !xRow->fNoRateAtF(xRef->XValue()) && TKxChart::fSerValueAtF(g, xRef->XValue(), &dBase) &&
                            dBase > 0
                        ? dBase
                        : 0);
    std::map<double, double>& xMap = vCloses.emplace_back();
    for (auto it = g->data()->findBegin(dFrom, false); it != g->data()->constEnd() && it->key < dTo + 1; ++it) {
      const double dDay = std::floor(it->key);
      if (dDay < dFrom || std::isnan(it->value)) continue;
      xMap[dDay] = it->value;
      xDays[dDay] = true;
    }
  }
  QString s = xHeader.join(u',') + u'\n';
  for (const auto& [dDay, f] : xDays) {
    s += sDateToIsoF(dDay);
    for (size_t k = 0; k < vCloses.size(); ++k) {
      const auto it = vCloses[k].find(dDay);
      s += u',';
      if (it != vCloses[k].end()) s += vDerived[k] ? sDerivedF(it->second) : sNumberF(it->second);
      s += u',';
      if (it != vCloses[k].end() && vBase[k] > 0) s += sNumberF(std::round((it->second * 100 / vBase[k] - 100) * 1e4) / 1e4);
    }
    s += u'\n';
  }
  return s;
}

void DataExportP(const QString& sFile, TExportSpan eSpan) {
  CsvFileWriteP(sFile, sDataCsvF(eSpan));
  LogP(QStringLiteral("data exported to ") + sFile);
}

QString sLegendTsvF() {
  ChartsOrFailP();
  QStringList xHeader = {QStringLiteral("Rate (%1)").arg(frChartAbs->sShownF()), QStringLiteral("ISIN")};
  const TChartCursor* xRef = frChartRel->xCc100;
  const TChartCursor* xIs = frChartAbs->xCcIs;
  auto sDay = [](const TChartCursor* c) { return c->Placed() ? u' ' + DateToStr(c->XValue()) : QString(); };
  for (const TfrBaseChart* f : frChartAbs->PairF())
    for (const TLegendColumn& c : f->LegendColumns()) {
      if (!f->ColumnShownF(c.sName)) continue;
      // the price columns say which day they are of
      xHeader << (f != frChartAbs || c.sName == QStringLiteral("lbCurrency") ? c.sHeader
                  : c.sHeader + (c.sName == QStringLiteral("lbRef") ? sDay(xRef) : sDay(xIs)));
    }
  QString s = xHeader.join(u'\t') + u'\n';
  for (int i = 1; i < std::min(frChartAbs->SeriesCount(), frChartRel->SeriesCount()); ++i) {
    const TfrChartLegend* xLegend = frChartAbs->LegendRowF(i);
    QStringList xRow = {xLegend->Description() + (xLegend->PriceOnly() ? TfrChartLegend::sPriceOnlyMark : QString()),
                        xLegend->sIsin};
    for (const TfrBaseChart* f : frChartAbs->PairF())
      for (const TLegendColumn& c : f->LegendColumns())
        if (f->ColumnShownF(c.sName)) xRow << f->LegendRowF(i)->ColumnF(c.sName)->text();
    for (QString& x : xRow) x.replace(u'\t', u' ').replace(u'\n', u' ');
    s += xRow.join(u'\t') + u'\n';
  }
  return s;
}

namespace {
QString sLastFolder;  // of the last file written by either dialog, for this run
}  // namespace

QString TfmExport::sFolderProposedF() {
  if (!sLastFolder.isEmpty() && QDir(sLastFolder).exists()) return sLastFolder;
  // Documents where the account has one (a new account often has none)
  const QString sDocs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QDir(sDocs).exists() ? sDocs : QDir::homePath();
}

TfmExport::TfmExport(QWidget* xOwner, TKind eKind_) : TfmKxDlg(xOwner), eKind(eKind_) {
  setObjectName(eKind == ekCharts ? QStringLiteral("fmExportCharts") : QStringLiteral("fmExportData"));
  auto xForm = new QFormLayout;
  xForm->setContentsMargins(12, 12, 12, 4);
  auto xFileRow = new QHBoxLayout;
  edFile = new QLineEdit(QDir(sFolderProposedF()).filePath(eKind == ekCharts ? QStringLiteral("quorvane-charts.png")
                                                                              : QStringLiteral("quorvane-data.csv")),
                         this);
  edFile->setObjectName(QStringLiteral("edFile"));
  edFile->setAccessibleName(QStringLiteral("File"));
  btnBrowse = new QPushButton(QStringLiteral("Browse\u2026"), this);
  btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
  connect(btnBrowse, &QPushButton::clicked, this, Guarded(this, [this] { BrowseP(); }));
  xFileRow->addWidget(edFile, 1);
  xFileRow->addWidget(btnBrowse);
  xForm->addRow(QStringLiteral("File:"), xFileRow);
  if (eKind == ekCharts) {
    auto xSpin = [this](const char* sName, const char* sAccessible, int iValue) {
      auto x = new QSpinBox(this);
      x->setObjectName(QString::fromLatin1(sName));
      x->setAccessibleName(QString::fromLatin1(sAccessible));
      x->setRange(200, 10000);
      x->setSuffix(QStringLiteral(" px"));
      x->setValue(iValue);
      return x;
    };
    spnWidth = xSpin("spnWidth", "Width", 1600);
    spnHeight = xSpin("spnHeight", "Height", 1200);
    xForm->addRow(QStringLiteral("Width:"), spnWidth);
    xForm->addRow(QStringLiteral("Height:"), spnHeight);
    xForm->addRow(new QLabel(QStringLiteral("PNG, SVG or PDF, after the file name's ending."), this));
  } else {
    rbCursors = new QRadioButton(QStringLiteral("Days between the cursors"), this);
    rbCursors->setObjectName(QStringLiteral("rbCursors"));
    rbVisible = new QRadioButton(QStringLiteral("Every day in view"), this);
    rbVisible->setObjectName(QStringLiteral("rbVisible"));
    rbCursors->setChecked(true);
    xForm->addRow(QStringLiteral("Days:"), rbCursors);
    xForm->addRow(QString(), rbVisible);
  }
  xBody->addLayout(xForm);
  xBody->addStretch(1);
  resize(520, eKind == ekCharts ? 240 : 200);
}

void TfmExport::FormCreate() {
  TfmKxDlg::FormCreate();
  setWindowTitle(eKind == ekCharts ? QStringLiteral("Export charts") : QStringLiteral("Export data"));
  setTabOrder(edFile, btnBrowse);
}

void TfmExport::FileFieldFocusP() {
  edFile->setFocus();
  const QString s = edFile->text();
  const qsizetype iStart = std::max(s.lastIndexOf(u'/'), s.lastIndexOf(QDir::separator())) + 1;
  const qsizetype iDot = s.lastIndexOf(u'.');
  edFile->setSelection(static_cast<int>(iStart), static_cast<int>((iDot > iStart ? iDot : s.size()) - iStart));
}

void TfmExport::ExportP() {
  const QString sFile = edFile->text().trimmed();
  if (sFile.isEmpty()) throw EOwnDialog(QStringLiteral("Give the file to write to."));
  if (QFileInfo(sFile).isDir()) throw EOwnDialog(QDir::toNativeSeparators(sFile) + QStringLiteral(" is a folder; give a file name."));
  if (!QFileInfo(sFile).absoluteDir().exists())
    throw EOwnDialog(QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(QFileInfo(sFile).absolutePath())));
  if (eKind == ekCharts) ChartsCheckP(sFile, QSize(spnWidth->value(), spnHeight->value()));
  if (QFileInfo::exists(sFile) &&
      !TApplication::fAskF(QStringLiteral("%1 already exists. Replace it?").arg(QDir::toNativeSeparators(sFile)),
                           QStringLiteral("Replace"), QStringLiteral("Cancel")))
    Abort();
  if (eKind == ekCharts)
    ChartsExportP(sFile, QSize(spnWidth->value(), spnHeight->value()));
  else
    DataExportP(sFile, rbVisible->isChecked() ? TExportSpan::Visible : TExportSpan::Cursors);
  sLastFolder = QFileInfo(sFile).absolutePath();
}

void TfmExport::BrowseP() {
  const QString sFilter = eKind == ekCharts ? QStringLiteral("PNG picture (*.png);;SVG drawing (*.svg);;PDF document (*.pdf)")
                                            : QStringLiteral("CSV files (*.csv)");
  const QString s = QFileDialog::getSaveFileName(this, windowTitle(), edFile->text(), sFilter);
  if (!s.isEmpty()) edFile->setText(s);
}
