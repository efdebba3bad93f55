// The About dialog: its form, its logo (drawn here) and the filling of the text template.
#include "app/CAboutDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/appinfo.h"
#include "core/styleids.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"

namespace {

// The body text is 9 points, the product line 11; FillTemplate replaces both sizes.
const char _sTemplate[] =
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:11pt;\">Tavio</span></p>"
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:9pt;\">The Yelkin Debugger</span></p>"
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:9pt;\"><br /></span></p>"
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:9pt; font-weight:700;\">Version</span></p>"
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:9pt;\"><br /></span></p>"
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:9pt;\">Compiled on:</span></p>"
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:9pt;\"><br /></span></p>"
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:9pt; font-weight:700;\">Date</span></p>"
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:9pt;\">Time</span></p>"
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:9pt;\"><br /></span></p>"
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:9pt;\">Software for debugging </span></p>"
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:9pt;\">Arm and RISC-V </span></p>"
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:9pt;\">applications</span></p>"
    "<p align=\"center\" style=\"margin:0px;\"><span style=\" font-family:'MS Shell Dlg 2'; "
    "font-size:9pt;\"><br /></span></p>";

// The maker's logo: a rounded badge with the product's initial and a stylised probe line.
QPixmap _DrawLogo() {
  QPixmap Pixmap(240, 96);
  // The pixels of a new pixmap are undefined, so it is cleared before painting; a transparent
  // ground lets the frame's colour show around the badge.
  Pixmap.fill(Qt::transparent);
  QPainter Painter(&Pixmap);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(QColor(0x1f, 0x5f, 0x9f));
  Painter.drawRoundedRect(QRectF(4, 4, 88, 88), 18, 18);
  Painter.setPen(QPen(QColor(0xf0, 0xa0, 0x30), 6, Qt::SolidLine, Qt::RoundCap));
  // The line starts at the badge's right edge (4 + 88 = 92) and at its mid-height (4 + 44 = 48).
  // The round caps of the 6-wide pen add 3 at each end, so it ends at 233, inside the 240-wide
  // pixmap.
  Painter.drawLine(QPointF(92, 48), QPointF(230, 48));
  Painter.setPen(Qt::white);
  QFont Font("Sans Serif", 44, QFont::Bold);
  Painter.setFont(Font);
  Painter.drawText(QRectF(4, 4, 88, 88), Qt::AlignCenter, QStringLiteral("T"));
  Painter.setPen(QColor(0x1f, 0x5f, 0x9f));
  Painter.setFont(QFont("Sans Serif", 18, QFont::Bold));
  // The box starts at y 54, just under the line, whose lower edge is at 48 + 3 = 51.
  Painter.drawText(QRectF(100, 54, 136, 40), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Tavio"));
  return Pixmap;
}

// Replaces the text of the span that a match of Span captured (group 1).
QString _ReplaceSpanText(const QString& Html, const QRegularExpressionMatch& Match,
                         const QString& Text) {
  // Without a match there is no valid position to replace at, so the text goes back unchanged.
  if (!Match.hasMatch()) return Html;
  QString Result = Html;
  // The positions are valid only in the very string that was matched, so Html must not have
  // changed since. The value is escaped because it lands in markup: a "<" in it would otherwise
  // start a tag.
  return Result.replace(Match.capturedStart(1), Match.capturedLength(1), Text.toHtmlEscaped());
}

} // namespace

// Builds the form and fills in the struct's pointers. Each widget gets a parent and each layout is
// installed on its widget, so Qt's ownership tree deletes them all with the dialog.
void Ui_AboutDialog::setupUi(QDialog* pDialog) {
  // A name that the caller has already set is kept.
  if (pDialog->objectName().isEmpty()) pDialog->setObjectName("AboutDialog");
  pDialog->resize(400, 550);
  pDialog->setModal(true);
  pDialog->setWindowIcon(GetIcon("applications.png"));
  pDialog->setWindowTitle("About Tavio");
  QVBoxLayout* pLayout = new QVBoxLayout(pDialog);
  pLayout->setObjectName("verticalLayout");
  pLayout->setSpacing(7);
  pLayout->setContentsMargins(6, 6, 6, 7);
  frame = new QFrame(pDialog);
  frame->setObjectName("frame");
  frame->setAutoFillBackground(true);
  frame->setFrameShape(QFrame::Box);
  frame->setFrameShadow(QFrame::Sunken);
  frame->setLineWidth(1);
  frame->setMidLineWidth(0);
  QVBoxLayout* pFrameLayout = new QVBoxLayout(frame);
  pFrameLayout->setObjectName("verticalLayout_2");
  pFrameLayout->setSpacing(9);
  pFrameLayout->setContentsMargins(1, 1, 1, 1);
  frame_2 = new QFrame(frame);
  frame_2->setObjectName("frame_2");
  frame_2->setFrameShape(QFrame::NoFrame);
  frame_2->setFrameShadow(QFrame::Raised);
  QHBoxLayout* pLogoLayout = new QHBoxLayout(frame_2);
  pLogoLayout->setObjectName("horizontalLayout");
  pLogoLayout->setSpacing(0);
  pLogoLayout->setContentsMargins(0, 4, 0, 0);
  // This expanding spacer and its twin after the label share the spare width, which centres the
  // logo.
  pLogoLayout->addItem(new QSpacerItem(14, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  labelKorvan = new QLabel(frame_2);
  labelKorvan->setObjectName("labelKorvan");
  labelKorvan->setMaximumSize(300, 150);
  labelKorvan->setPixmap(_DrawLogo());
  // The pixmap is stretched to the label without keeping its proportions. At its preferred size,
  // 240 by 96 plus the margin of 10 on each side, the label is 260 by 116 and stays within its
  // maximum of 300 by 150.
  labelKorvan->setScaledContents(true);
  labelKorvan->setAlignment(Qt::AlignCenter);
  labelKorvan->setMargin(10);
  pLogoLayout->addWidget(labelKorvan);
  pLogoLayout->addItem(new QSpacerItem(15, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  pFrameLayout->addWidget(frame_2);
  textEdit = new QTextEdit(frame);
  textEdit->setObjectName("textEdit");
  textEdit->setReadOnly(true);
  // Has to follow setReadOnly, which sets interaction flags of its own and would make the text
  // selectable again.
  textEdit->setTextInteractionFlags(Qt::NoTextInteraction);
  textEdit->setFocusPolicy(Qt::NoFocus);
  textEdit->setFrameShape(QFrame::NoFrame);
  textEdit->setLineWidth(0);
  textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textEdit->setMaximumHeight(1000);
  // Still the raw template, with the words Version, Date and Time as placeholders; the constructor
  // reads it back and fills it.
  textEdit->setHtml(QString::fromUtf8(_sTemplate));
  pFrameLayout->addWidget(textEdit);
  pLayout->addWidget(frame);
  pLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
  widget = new QWidget(pDialog);
  widget->setObjectName("widget");
  QHBoxLayout* pButtonLayout = new QHBoxLayout(widget);
  pButtonLayout->setObjectName("horizontalLayout_2");
  pButtonLayout->setSpacing(0);
  pButtonLayout->setContentsMargins(0, 0, 0, 0);
  pButtonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  buttonClose = new QPushButton("  OK  ", widget);
  buttonClose->setObjectName("buttonClose");
  pButtonLayout->addWidget(buttonClose);
  pLayout->addWidget(widget);
}

QString CAboutDialog::GetTemplate() {
  return QString::fromUtf8(_sTemplate);
}

// Works on unfilled text only: a second run over its own result would expand the product name
// again. Sizes and family come first, then version, date and time in document order, because each
// search starts where the previous value ended.
QString CAboutDialog::FillTemplate(const QString& Html, const QFont& Font, const QString& Version,
                                   const QString& Date, const QString& Time) {
  // pointSize() is -1 for a font whose size was set in pixels; 8 then stands in, giving sizes 8
  // and 10.
  const int Size = Font.pointSize() > 0 ? Font.pointSize() : 8;
  // One pass: a size written for "9pt" is never taken for "11pt" and grown again.
  static const QRegularExpression SizeRx("(?<![0-9.])(9|11)pt");
  QString Text;
  int From = 0;
  // The matches are found in Html while the result grows in Text. With an 11-point font 9pt
  // becomes 11pt and 11pt becomes 13pt. The lookbehind leaves sizes such as 19pt or 8.9pt alone.
  QRegularExpressionMatchIterator It = SizeRx.globalMatch(Html);
  while (It.hasNext()) {
    const QRegularExpressionMatch Match = It.next();
    Text += Html.mid(From, Match.capturedStart() - From);
    Text += QString::number(Match.captured(1) == QLatin1String("9") ? Size : Size + 2) + "pt";
    From = Match.capturedEnd();
  }
  // The rest after the last size; the whole of Html when no size was found.
  Text += Html.mid(From);
  QString Family = Font.family().toHtmlEscaped();
  // The family stands between single quotes inside a double-quoted attribute. Escaping takes care
  // of double quotes but leaves apostrophes, and one of those would end the CSS string early.
  Family.remove(QLatin1Char('\''));
  Text.replace(QLatin1String("MS Shell Dlg 2"), Family);
  // Accepts several spellings of bold, since the weight that toHtml() writes depends on the Qt
  // version. The group takes plain text only, so a span holding a line break is passed over.
  static const QRegularExpression BoldRx("<span style=\"[^\"]*font-weight:(?:700|600|bold)[^\"]*\">"
                                         "([^<]*)</span>");
  static const QRegularExpression SpanRx("<span[^>]*>([^<]*)</span>");
  const QRegularExpressionMatch VersionMatch = BoldRx.match(Text);
  Text = _ReplaceSpanText(Text, VersionMatch, Version);
  // The end of the inserted version, counted in its escaped length: "1&2" has 3 characters but
  // takes up 7 as "1&amp;2". Starting there keeps the date from matching the version's span again.
  // If no bold span was found, the search from 0 finds none either.
  const int AfterVersion = VersionMatch.hasMatch()
                               ? VersionMatch.capturedStart(1) + (int)Version.toHtmlEscaped().size()
                               : 0;
  const QRegularExpressionMatch DateMatch = BoldRx.match(Text, AfterVersion);
  Text = _ReplaceSpanText(Text, DateMatch, Date);
  // The time has no mark of its own and is found only by following the date, so without a date
  // span it is left out.
  if (DateMatch.hasMatch()) {
    const int AfterDate = DateMatch.capturedStart(1) + (int)Date.toHtmlEscaped().size();
    // Takes the next span with plain or no text, so a template must not put another such span
    // between date and time.
    Text = _ReplaceSpanText(Text, SpanRx.match(Text, AfterDate), Time);
  }
  // Replaces each occurrence, also within the values inserted above.
  Text.replace(QLatin1String("Tavio"), QLatin1String("Tavio (x64) "));
  return Text;
}

CAboutDialog::CAboutDialog(QWidget* pParent) : QDialog(pParent) {
  // Must come first: the pointers in m_Ui are null until the form is built.
  m_Ui.setupUi(this);
  ACTION_LinkWidgetActions(this);
  InitDialogAppearance(this);
  // The input is the HTML as the text edit writes it out again, not the literal itself, so the
  // patterns in FillTemplate have to fit Qt's own output.
  const QString Html = FillTemplate(m_Ui.textEdit->toHtml(), GetAppFont(FONT_APP),
                                    APP_GetVersionText(), APP_GetBuildDate(), APP_GetBuildTime());
  m_Ui.textEdit->setHtml(Html);
  SetWidgetBackgroundRole(m_Ui.textEdit, QPalette::Window);
}

// Nothing to delete by hand: m_Ui holds plain pointers to widgets that the dialog owns as their
// ancestor.
CAboutDialog::~CAboutDialog() = default;
