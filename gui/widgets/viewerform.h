// VIEWERFORM_: the form the console and terminal windows share: a text viewer filling the
// window over a sunken frame that holds an arrow label and a frameless input line. GUI thread
// only.
#pragma once

class CTextViewer;
class QColor;
class QFrame;
class QLabel;
class QLineEdit;
class QWidget;

struct VIEWER_FORM {
  QWidget* pCentralWidget;  // "centralwidget", for the window to set as its central widget
  CTextViewer* pTextViewer; // "textViewer"
  QFrame* pFrameLineEdit;   // "frameLineEdit"
  QLabel* pArrow;           // the arrow left of the input line, named as asked
  QLineEdit* pLineEdit;     // "lineEdit"
};

// The form's widgets under a new widget of pWindow's; the input row's layout and the arrow
// label get the names given.
VIEWER_FORM VIEWERFORM_Build(QWidget* pWindow, const char* sRowLayout, const char* sArrow);

// Gives the input row (the frame) or one of its widgets the background colour through the
// palette; the input line is as high as its text, as it was under a background style sheet.
void VIEWERFORM_SetInputColor(QWidget* pWidget, const QColor& Color);
