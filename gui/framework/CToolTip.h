// CToolTip: the rich tool tip's contents (title, text, rows of key and value), one instance
// for the program. The widget that shows it is built with the window framework.
#pragma once

#include <QFont>
#include <QPoint>
#include <QString>
#include <QStringList>

class CToolTip {
public:
  static CToolTip* GetInstance();

  // Empties title, text and rows.
  void Clear();
  // The rows: keys and values, matched by index.
  void SetItems(const QStringList& Keys, const QStringList& Values);
  // Whether the text, in the tool tip's font, is narrower than the larger of the room right
  // of Pos.x() and Pos.x() itself, less 24 widths of the letter x.
  bool FitsWidth(const QPoint& Pos, const QString& Text) const;

  QString sTitle;     // title line, set directly
  QString sText;      // body text
  QStringList Keys;   // row keys
  QStringList Values; // row values
  QFont Font;         // the tool tip's font

private:
  CToolTip() = default;
};
