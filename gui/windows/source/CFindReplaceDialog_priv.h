// Internals of the find dialog that white-box tests reach: the search within one row (the
// placement arithmetic is gui/widgets/finddlg.h).
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRegularExpression>
#include <QString>

#include "gui/widgets/finddlg.h"

// The first match starting at column Col or later (forward), or the last one starting before
// Col (backward; Col -1: anywhere in the row). The start column, -1 none; *pLen its length.
int FINDDLG_SearchRow(const QRegularExpression& Re, const QString& Row, int Col, bool Backward,
                      int* pLen);
