#pragma once
// What leaves the charts: both charts as one picture (PNG, SVG or PDF), the
// closes behind them as CSV, and the legends as a table for the clipboard.
#include "KxDlg.h"
#include "KxFileWrite.h"
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <functional>


class TfrBaseChart;
class QCPPainter;
// Draws a chart with its visible lines, legend and cursors at the size
// given, for a picture file. iSideWidth: the room beside the plot for the
// legend, one for both charts so that their days stand one over the other.
void PicturePaintP(TfrBaseChart& f, QCPPainter* xPainter, int iWidth, int iHeight, const QString& sTitle, int iSideWidth);
// The legend's width in a picture iHeight high: a table of names and the
// shown columns' values, or several side by side where one would run past
// the bottom.
int iPictureSideWidthF(const TfrBaseChart& f, int iHeight);
// Where that legend puts each row (line sample, name, values) in the room xArea.
QList<QRect> PictureLegendRowsF(const TfrBaseChart& f, int iHeight, const QRect& xArea);

// The days a data export covers.
enum class TExportSpan { Cursors, Visible };
// How a data export writes its fields: comma and decimal point, or (for
// spreadsheet programs set to a European language) semicolon and decimal comma.
enum class TCsvForm { Comma, Semicolon };

// Both charts, prices above performance, at iWidth x iHeight pixels (a PDF:
// one landscape page of A4, or Letter where the system uses US paper), each
// titled with both cursors' days and its legend beside the plot as a table
// of the columns shown; the format follows the file's extension (.png, .svg,
// .pdf). The file is replaced only once the picture is complete.
void ChartsExportP(const QString& sFile, const QSize& xSize);
// What ChartsExportP refuses (no charts, an unknown ending, a tiny size).
void ChartsCheckP(const QString& sFile, const QSize& xSize);

// CSV (UTF-8, ISO dates) of the rates ticked in either chart: a row per day
// with a close of any of them in the span, per rate its close and its change
// in percent since the reference day; empty cells where a rate has no close
// that day (or no close to compare with).
QString sDataCsvF(TExportSpan eSpan, TCsvForm eForm = TCsvForm::Comma);
void DataExportP(const QString& sFile, TExportSpan eSpan, TCsvForm eForm = TCsvForm::Comma);

// Both legends as tab-separated text: a header row, then per rate its name,
// ISIN and every shown value as the legend shows it, but the risk figures
// and those against a benchmark at full precision, and the drawdown's peak,
// trough and recovery day beside it.
QString sLegendTsvF();

// Asks where to and how (size, or span) to export.
class TfmExport : public TfmKxDlg {
  Q_OBJECT
public:
  enum TKind { ekCharts, ekData };
  TfmExport(QWidget* xOwner, TKind eKind);
  void FormCreate() override;
  // The file field takes the keys, its name (without folder and ending)
  // selected so that typing replaces it.
  void FileFieldFocusP();
  // Writes the file the dialog names; a file that exists is replaced only
  // when the user says so (else EAbort: the dialog stays open).
  void ExportP();
  // Where a new dialog proposes to write: the folder of the last file either
  // dialog wrote (in this run or, kept in the database, an earlier one) while
  // it exists, else Documents where the account has it, else the home folder.
  static QString sFolderProposedF();
  static const QString sConfFolder, sConfCsvForm;

  QLineEdit* edFile;
  QPushButton* btnBrowse;
  QSpinBox* spnWidth = nullptr;
  QSpinBox* spnHeight = nullptr;
  QRadioButton* rbCursors = nullptr;
  QRadioButton* rbVisible = nullptr;
  QComboBox* cbxCsvForm = nullptr;  // TCsvForm in its data

private:
  void BrowseP();
  TKind eKind;
};
