// The floor of the benchmarks that set the main window beside a command-line tool: a main window
// of Qt's own widgets only, in the main window's arrangement, that any Qt Widgets program of that
// shape pays for. It has the menu bar's seven menus, a tool bar of eight buttons, a status bar of
// three labels, the source view in the centre (a tab, two combo boxes over a plain text editor)
// and a table of docks: tree views over item models, a console (plain text over a line edit) and a
// plain text view for the memory dump. A step changes each view's model once: the second column
// of every row of the trees it changes, one line appended to the console it changes, the
// highlighted source line one down (through the first 16 lines, in view without a scroll, as a
// step through a loop moves it).
#pragma once

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTextBlock>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

enum QTFLOOR_KIND { QTFLOOR_TREE, QTFLOOR_CONSOLE, QTFLOOR_TEXT };

// One dock of the floor window.
struct QTFLOOR_DOCK {
  const char* sTitle;
  QTFLOOR_KIND Kind;
  Qt::DockWidgetArea Area;
  bool Beside;  // split beside the dock before it (they share the area side by side)
  int NumRows;  // a tree's rows
  int NumLines; // a text view's lines
  bool Stepped; // a step changes its model
};

// The main window at the demonstration project's start (1193 x 960 when the screen has room).
const QTFLOOR_DOCK QTFLOOR_aStartDocks[] = {
    {"Functions", QTFLOOR_TREE, Qt::LeftDockWidgetArea, false, 0, 0, false},
    {"Registers 1", QTFLOOR_TREE, Qt::RightDockWidgetArea, false, 0, 0, false},
    {"Console", QTFLOOR_CONSOLE, Qt::BottomDockWidgetArea, false, 0, 0, false},
    {"Memory 1", QTFLOOR_TEXT, Qt::BottomDockWidgetArea, true, 0, 0, false},
};
const int QTFLOOR_START_WIDTH = 1193, QTFLOOR_START_HEIGHT = 960;

// The main window during the step benchmark's F10 (1200 x 800 when the screen has room): the
// demonstration program's functions, three watched expressions and the row that adds one, the
// console and the memory dump. A step there repaints the watched rows, the console and the
// source view; the functions and the memory stay as they are.
const QTFLOOR_DOCK QTFLOOR_aStepDocks[] = {
    {"Functions", QTFLOOR_TREE, Qt::LeftDockWidgetArea, false, 6, 0, false},
    {"Watched Data 1", QTFLOOR_TREE, Qt::LeftDockWidgetArea, false, 4, 0, true},
    {"Console", QTFLOOR_CONSOLE, Qt::BottomDockWidgetArea, false, 0, 40, true},
    {"Memory 1", QTFLOOR_TEXT, Qt::BottomDockWidgetArea, true, 0, 64, false},
};

class CQtFloorWindow : public QMainWindow {
public:
  // The window of the docks, Width x Height at most the screen's free area.
  template <size_t N> CQtFloorWindow(const QTFLOOR_DOCK (&aDocks)[N], int Width, int Height) {
    for (const char* sMenu : {"&File", "&View", "Fi&nd", "&Debug", "&Tools", "&Window", "&Help"})
      menuBar()->addMenu(QString::fromLatin1(sMenu));
    QToolBar* pBar = addToolBar(QStringLiteral("Debug"));
    pBar->setIconSize(QSize(16, 16));
    for (int i = 0; i < 8; i++)
      pBar->addAction(style()->standardIcon(QStyle::StandardPixmap(QStyle::SP_MediaPlay + i % 4)),
                      QString::number(i));
    for (const char* sText : {"Ready", "Ln 1", "Not connected"})
      statusBar()->addWidget(new QLabel(QString::fromLatin1(sText)), *sText == 'R' ? 1 : 0);
    _MakeSource();
    QDockWidget* pLast = nullptr;
    for (const QTFLOOR_DOCK& d : aDocks)
      pLast = _AddDock(d, pLast);
    m_pStep = new QAction(QStringLiteral("Step Over"), this);
    m_pStep->setShortcut(Qt::Key_F10);
    addAction(m_pStep);
    connect(m_pStep, &QAction::triggered, this, [this] { Step(); });
    QSize Size(Width, Height);
    if (const QScreen* pScreen = QGuiApplication::primaryScreen())
      Size = Size.boundedTo(pScreen->availableGeometry().size());
    resize(Size);
  }

  QPlainTextEdit* Source() const { return m_pSource; }
  int NumSteps() const { return m_NumSteps; }

  // One step's model changes: the second column of every row of the trees it changes, a line of
  // the console it changes, the source line highlighted one down (from the first again past the
  // 16th).
  void Step() {
    m_NumSteps++;
    const QString Value = QStringLiteral("0x%1").arg(m_NumSteps, 8, 16, QLatin1Char('0'));
    for (QStandardItemModel* pModel : m_apTreeModels) {
      for (int r = 0; r < pModel->rowCount(); r++)
        pModel->item(r, 1)->setText(Value);
    }
    for (QPlainTextEdit* pConsole : m_apConsoles)
      pConsole->appendPlainText(QStringLiteral("Step over: PC = ") + Value);
    _Highlight(m_NumSteps % std::min(16, std::max(1, m_pSource->document()->blockCount())));
  }

private:
  void _MakeSource() {
    QWidget* pCentre = new QWidget(this);
    QVBoxLayout* pLayout = new QVBoxLayout(pCentre);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    QTabBar* pTabs = new QTabBar(pCentre);
    pTabs->setTabsClosable(true);
    pTabs->addTab(QStringLiteral("demo.c"));
    pLayout->addWidget(pTabs);
    QHBoxLayout* pHeader = new QHBoxLayout();
    pHeader->addWidget(new QComboBox(pCentre));
    pHeader->addWidget(new QComboBox(pCentre));
    pLayout->addLayout(pHeader);
    m_pSource = new QPlainTextEdit(pCentre);
    m_pSource->setReadOnly(true);
    m_pSource->setLineWrapMode(QPlainTextEdit::NoWrap);
    pLayout->addWidget(m_pSource);
    setCentralWidget(pCentre);
  }

  QDockWidget* _AddDock(const QTFLOOR_DOCK& d, QDockWidget* pLast) {
    QDockWidget* pDock = new QDockWidget(QString::fromLatin1(d.sTitle), this);
    pDock->setObjectName(QString::fromLatin1(d.sTitle));
    if (d.Kind == QTFLOOR_TREE) {
      QStandardItemModel* pModel = new QStandardItemModel(0, 4, pDock);
      pModel->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value"),
                                         QStringLiteral("Location"), QStringLiteral("Type")});
      for (int r = 0; r < d.NumRows; r++) {
        pModel->appendRow({new QStandardItem(QStringLiteral("item_%1").arg(r)),
                           new QStandardItem(QStringLiteral("0x00000000")),
                           new QStandardItem(QStringLiteral("0x%1").arg(0x20000000 + 4 * r, 0, 16)),
                           new QStandardItem(QStringLiteral("unsigned int"))});
      }
      QTreeView* pView = new QTreeView(pDock);
      pView->setRootIsDecorated(false);
      pView->setUniformRowHeights(true);
      pView->setModel(pModel);
      pDock->setWidget(pView);
      if (d.Stepped) m_apTreeModels.push_back(pModel);
    } else {
      QWidget* pBody = new QWidget(pDock);
      QVBoxLayout* pLayout = new QVBoxLayout(pBody);
      pLayout->setContentsMargins(0, 0, 0, 0);
      pLayout->setSpacing(0);
      QPlainTextEdit* pText = new QPlainTextEdit(pBody);
      pText->setReadOnly(true);
      pText->setLineWrapMode(QPlainTextEdit::NoWrap);
      for (int i = 0; i < d.NumLines; i++) {
        pText->appendPlainText(
            d.Kind == QTFLOOR_CONSOLE
                ? QStringLiteral("Line %1 of the log").arg(i)
                : QStringLiteral("%1  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")
                      .arg(0x20000000 + 16 * i, 8, 16, QLatin1Char('0')));
      }
      pLayout->addWidget(pText);
      if (d.Kind == QTFLOOR_CONSOLE) pLayout->addWidget(new QLineEdit(pBody));
      if (d.Stepped) m_apConsoles.push_back(pText);
      pDock->setWidget(pBody);
    }
    if (d.Beside && pLast != nullptr)
      splitDockWidget(pLast, pDock, Qt::Horizontal);
    else
      addDockWidget(d.Area, pDock);
    return pDock;
  }

  void _Highlight(int Line) {
    QTextEdit::ExtraSelection Row;
    Row.format.setBackground(QColor(255, 255, 160));
    Row.format.setProperty(QTextFormat::FullWidthSelection, true);
    Row.cursor = QTextCursor(m_pSource->document()->findBlockByNumber(Line));
    m_pSource->setExtraSelections({Row});
  }

  QPlainTextEdit* m_pSource = nullptr;
  std::vector<QStandardItemModel*> m_apTreeModels;
  std::vector<QPlainTextEdit*> m_apConsoles; // the text views a step appends to
  QAction* m_pStep = nullptr;
  int m_NumSteps = 0;
};
