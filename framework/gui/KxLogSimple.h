#pragma once
// The log sink: a tool window listing every message of the run as one
// numbered, time-stamped line and, with the switch /log2disk (or
// /logtodisk), the same lines in the log file.
#include "KxFm.h"
#include "KxLog.h"
#include <QAbstractListModel>
#include <QCheckBox>
#include <QLineEdit>
#include <QHeaderView>
#include <QTableView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <vector>

// What a line is to the person reading the log: an error, a message, or a
// detail for the developers (the actions run, traces).
enum class TLogKind : quint8 { Info, Error, Detail };

// Every line of the run, as a table of its parts (number, time, time since
// the line before, kind, message). A line is stored at once and shown to the
// views at the next pass of the event loop, together with the others of that
// pass: a view told of each line apart lays itself out again per line. The
// views see only the lines that hold the filter text (in any letter case)
// and, unless details are shown, no detail lines.
class TLogListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum TColumn { colNo, colTime, colElapsed, colLevel, colMessage, colCount };
  int rowCount(const QModelIndex& xParent = {}) const override;
  int columnCount(const QModelIndex& xParent = {}) const override;
  QVariant data(const QModelIndex& xIdx, int iRole) const override;
  QVariant headerData(int iSection, Qt::Orientation eOrient, int iRole) const override;
  void Append(const QString& s, TLogKind eKind = TLogKind::Info);
  void ReplaceLast(const QString& s);
  void Clear();
  // Tells the views of the lines appended since they were last told.
  void ShowPendingP();
  const std::vector<QString>& Lines() const { return vLines; }
  void SetFilterP(const QString& s);
  void SetDetailsP(bool f);
  bool Details() const { return fDetails; }
  // The whole stored line behind a row of the views.
  const QString& LineOfRowF(int iRow) const;
  // The most characters of a message shown so far (the message column is as wide).
  int MessageCharsMax() const { return iMessageChars; }

private:
  bool fAllShownF() const { return sFilter.isEmpty() && fDetails; }
  bool fMatchF(int i) const {
    return (fDetails || vKinds[i] != TLogKind::Detail) && (sFilter.isEmpty() || vLines[i].contains(sFilter, Qt::CaseInsensitive));
  }
  int LineIndexF(int iRow) const { return fAllShownF() ? iRow : vMatches[iRow]; }
  void MatchesMakeP();
  std::vector<QString> vLines;
  std::vector<TLogKind> vKinds;
  int iShown = 0;  // the lines the views know of
  bool fShowPending = false;
  QString sFilter;
  bool fDetails = false;
  int iMessageChars = 0;
  std::vector<int> vMatches;  // unless all are shown: the lines the views show, of the first iShown
};

class TfmKxLogSimple : public TfmKxFm, public IKxLog {
  Q_OBJECT
public:
  explicit TfmKxLogSimple(QWidget* xOwner = nullptr);
  ~TfmKxLogSimple() override;
  void FormCreate() override;

  void DoLogP(const QString& sIn, int iIdxLs, int iLogLevel, TLogOptionSet seLos, QObject* xParam) override;
  void ShowP() override;

  bool Autoscroll() const { return FAutoscroll; }
  void SetAutoscroll(bool f);
  const std::vector<QString>& Lines() const { return xModel->Lines(); }
  const QString& LogFileName() const { return sLogFn; }
  bool LogToDisk() const { return fLog2Disk; }

  // The name a save asks for; the file dialog unless replaced (tests).
  std::function<QString()> OnAskSaveFileName;

  // The window's widgets, made at its first show (a run that never shows
  // the log pays for none of them; its lines are kept all the same). Null
  // until then.
  void ViewBuildP();
  void setVisible(bool fVisible) override;
  QTableView* lvw = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QCheckBox* cbxAutoscroll = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QMenu* ppm = nullptr;
  QAction* MenuItem4 = nullptr;
  TAction* acCopy;
  TAction* acSaveAs;
  TAction* acClear;
  QLineEdit* edFilter = nullptr;
  QCheckBox* cbxDetails = nullptr;  // line numbers, times between lines and the developers' lines

protected:
  void resizeEvent(QResizeEvent* xEv) override;
  void acCopyExecute();
  void acSaveAsExecute();
  void acClearExecute();
  void cbxAutoscrollChange();

private:
  void ScrollLastP();
  void MessageWidthP();
  void FileWriteP(const QString& sText);
  void FileCreateP(const QString& sDir, const QString& sName);

  bool fDestroying = false;
  bool fLog2Disk = false;
  QString sLogFn;
  int iId = 0;
  TDateTime xDtLast = 0;
  bool FAutoscroll = false;
  QStringList xSlOnce;
  int iFd = -1;
  void FileFailedP(const QString& sWhy);
  QByteArray xByteFs;
  TLogListModel* xModel;
  bool fScrollPending = false;
};

// Writes the whole buffer to a file descriptor; raises EFileError on failure.
void FdWriteAllP(int iFd, const QByteArray& x, const QString& sFileName);
