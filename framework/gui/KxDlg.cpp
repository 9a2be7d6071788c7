/*
 * Builds a dialog on the framework window: a content layout above a fixed 50 px bottom strip that
 * holds OK and Cancel in a QDialogButtonBox. OK runs OnOk and then sets the modal result mrOk,
 * which closes the window. Cancel, Esc and the title-bar close button all pass through closeEvent,
 * where OnCancelAsk may keep the dialog open. The about subclass adds a title panel and a
 * read-only text view, and fills both in FormCreate.
 */
#include "KxDlg.h"
#include "HttpGet.h"
#include "KxConsoleWin.h"
#include "Sqlite.h"
#include <qcustomplot.h>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

TfmKxDlg::TfmKxDlg(QWidget* xOwner) : TfmKxFm(xOwner) {
  // Only the system menu and the close button are requested, so the title bar has no minimise or
  // maximise buttons.
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(482, 266);
  auto xLay = new QVBoxLayout(this);
  xLay->setContentsMargins(0, 0, 0, 0);
  xLay->setSpacing(0);
  // Stretch 1 gives the content all the height that is left over after the fixed-height button
  // strip.
  xBody = new QVBoxLayout;
  xBody->setContentsMargins(0, 0, 0, 0);
  xLay->addLayout(xBody, 1);
  layBtm = new QWidget(this);
  layBtm->setObjectName(QStringLiteral("layBtm"));
  layBtm->setFixedHeight(50);
  auto xBtm = new QHBoxLayout(layBtm);
  xBtm->setContentsMargins(8, 8, 8, 9);
  // the desktop's own order of OK and Cancel
  bbxButtons = new QDialogButtonBox(layBtm);
  bbxButtons->setObjectName(QStringLiteral("bbxButtons"));
  btnOk = bbxButtons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  // As the default button, OK is also the target of the Enter handling in keyPressEvent.
  btnOk->setDefault(true);
  btnCancel = bbxButtons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  for (QPushButton* b : {btnOk, btnCancel}) b->setMinimumSize(80, 33);
  xBtm->addWidget(bbxButtons);
  xLay->addWidget(layBtm);
  // If OnOk throws, SetModalResult(mrOk) is never reached, so the dialog stays open with its
  // entries.
  connect(btnOk, &QPushButton::clicked, this, Guarded(this, [this] {
            if (OnOk) OnOk();
            SetModalResult(mrOk);
          }));
  connect(btnCancel, &QPushButton::clicked, this, Guarded(this, [this] { SetModalResult(mrCancel); }));
  // Esc leaves every dialog, also one that shows no Cancel button
  auto xEsc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(xEsc, &QShortcut::activated, this, Guarded(this, [this] { SetModalResult(mrCancel); }));
  // The base constructor has started the timer. The base's MainLoopStarted hook restarts it only
  // while it is still active, so once it is stopped here tmInitTimer never runs for a dialog.
  tmInit->stop();  // a dialog has no start work
}

void TfmKxDlg::showEvent(QShowEvent* xEv) {
  TfmKxFm::showEvent(xEv);
  // centred on the window it belongs to, else on the main window
  QWidget* xOver = parentWidget() ? parentWidget()->window() : nullptr;
  if (!xOver && TApplication::Instance()) xOver = TApplication::Instance()->MainForm();
  // Example: an owner at QRect(0,0,1000,800) has the centre (499,399); a 482x266 dialog is then
  // moved to (258,266).
  if (xOver && xOver != this) move(xOver->frameGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TfmKxDlg::keyPressEvent(QKeyEvent* xEv) {
  // Masking out KeypadModifier lets the keypad Enter count as plain Enter. Enter with Shift, Ctrl
  // or another modifier goes to the base handler.
  if ((xEv->key() == Qt::Key_Return || xEv->key() == Qt::Key_Enter) && (xEv->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (btnOk->isVisible() && btnOk->isEnabled()) btnOk->click();
    // Enter is consumed even when OK is hidden or disabled, so it never reaches the base handler.
    return;
  }
  TfmKxFm::keyPressEvent(xEv);
}

void TfmKxDlg::closeEvent(QCloseEvent* xEv) {
  bool fStay = false;
  // After OK no question is asked. Cancel and Esc have set mrCancel, and the close button leaves
  // mrNone; all of these consult OnCancelAsk.
  if (ModalResult() != mrOk && OnCancelAsk) Guard(this, [&] { fStay = !OnCancelAsk(); });
  if (fStay) {
    // Resetting to mrNone stops a later close from returning a stale mrCancel. Because the base
    // closeEvent is skipped, ShowModal's loop keeps running.
    SetModalResult(mrNone);
    xEv->ignore();
    return;
  }
  TfmKxFm::closeEvent(xEv);
}

void TfmKxDlg::FormCreate() {
  TfmKxFm::FormCreate();
  // This runs after the base FormCreate, so it replaces the "x" caption with the application
  // title.
  if (auto xApp = TApplication::Instance()) setWindowTitle(xApp->Title());
  // the common look comes from the application's style; nothing to copy here
}

QStringList TfmKxDlgAbout::LicenceLinesF() {
  // The version strings are read each time this is called, from the libraries linked into the
  // running program.
  return {QStringLiteral("Proprietary software \u00A9 Brellwick Software GmbH"), QString(),
          QStringLiteral("Made with these libraries, under their own licences:"),
          QStringLiteral("Qt %1 (LGPL-3.0)").arg(QString::fromLatin1(qVersion())),
          QStringLiteral("QCustomPlot %1 (GPL-3.0)").arg(QStringLiteral(QCUSTOMPLOT_VERSION_STR)),
          QStringLiteral("SQLite %1 (public domain)").arg(sSqliteVersionF()),
          QStringLiteral("cpp-httplib %1 (MIT)").arg(sHttpLibVersionF())};
}

const QStringList& TfmKxDlgAbout::ContactLines() {
  // The static local is built on the first call; every later call returns the same list by
  // reference.
  static const QStringList x = {QStringLiteral("Brellwick Software GmbH"), QStringLiteral("Hafenstraße 12"),
                                QStringLiteral("20457 Hamburg"), QStringLiteral("Germany"), QString(),
                                QStringLiteral("support@brellwick.example")};
  return x;
}

TfmKxDlgAbout::TfmKxDlgAbout(QWidget* xOwner) : TfmKxDlg(xOwner) {
  setObjectName(QStringLiteral("fmAbout"));
  // The fixed size replaces the 482x266 that the base dialog set.
  setFixedSize(400, 400);
  pnlTop = new QWidget(this);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  pnlTop->setFixedHeight(49);
  auto xTop = new QVBoxLayout(pnlTop);
  xTop->setContentsMargins(0, 4, 0, 0);
  xTop->setSpacing(0);
  lbTitle = new QLabel(pnlTop);
  lbTitle->setObjectName(QStringLiteral("lbTitle"));
  lbTitle->setAlignment(Qt::AlignCenter);
  QFont xF = lbTitle->font();
  xF.setPointSizeF(xF.pointSizeF() * 1.5);
  xF.setBold(true);
  lbTitle->setFont(xF);
  lbVersion = new QLabel(pnlTop);
  lbVersion->setObjectName(QStringLiteral("lbVersion"));
  lbVersion->setAlignment(Qt::AlignCenter);
  lbVersion->setFixedHeight(17);
  // With stretch 1 the title takes what the 49 px panel leaves after the 4 px top margin and the
  // 17 px version line, which is 28 px.
  xTop->addWidget(lbTitle, 1);
  xTop->addWidget(lbVersion);
  mmoAbout = new QTextEdit(this);
  mmoAbout->setObjectName(QStringLiteral("mmoAbout"));
  mmoAbout->setReadOnly(true);
  mmoAbout->setFrameShape(QFrame::NoFrame);
  mmoAbout->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mmoAbout->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  xBody->addWidget(pnlTop);
  xBody->addWidget(mmoAbout, 1);
  // With Cancel hidden, Esc still leaves through the shortcut and Enter still clicks the visible
  // OK.
  btnCancel->setVisible(false);
}

void TfmKxDlgAbout::FormCreate() {
  TfmKxDlg::FormCreate();
  // This replaces the application title that TfmKxDlg::FormCreate has just set.
  setWindowTitle(QStringLiteral("About"));
  lbTitle->setText(QStringLiteral("Quorvane"));
  lbVersion->setText(sVersionWordsF());
  // The empty string inserted between the two lists leaves one blank line between the contact
  // block and the licence block.
  mmoAbout->setPlainText((ContactLines() + QStringList{QString()} + LicenceLinesF()).join(u'\r'));
  // setPlainText gives every paragraph the default format, so each block is centred one by one
  // through a cursor placed on it.
  for (QTextBlock b = mmoAbout->document()->begin(); b.isValid(); b = b.next()) {
    QTextCursor c(b);
    QTextBlockFormat f = b.blockFormat();
    f.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(f);
  }
}
