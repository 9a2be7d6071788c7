#pragma once
// What a screen reader gets beyond Qt's own descriptions of widgets:
//  - the program's dialogs (built on TfmKxDlg, not QDialog) say they are
//    dialogs, with their titles as names;
//  - a widget marked as a pane lists every child widget, also those a
//    scroll area keeps outside its viewport (a pinned header), so that their
//    texts are read;
//  - a checkable tool button of an action that a screen reader toggles or
//    presses runs its action, as a click does (Qt only ticks the button).
#include <QToolButton>

// Installs the descriptions; once per process, any number of calls.
void KxAccessibleInstallP();
// x is described as a pane of all its child widgets.
void KxAccessiblePaneP(QWidget* x);
