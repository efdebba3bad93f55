// SRCDOC_: a source document as the source window shows it, from the file's bytes to its
// lines. Needs no widgets, so the fuzz build compiles it by itself. Any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include "core/types.h"

// One line of a document text.
struct SRCDOC_LINE {
  I32 Start;        // offset of its first character in the text
  I32 Len;          // characters, without the line feed
  I32 CommentState; // SYNTAX_STATE carried into the line
};

// The document text of a file's bytes: decoded (system codec, byte-order-mark fallback;
// invalid bytes become replacement characters) with LF line endings.
QString SRCDOC_DecodeText(const QByteArray& Bytes);

// The lines of a document text: one per line feed, plus the last line's; none for an empty
// text (a text ending in a line feed ends in an empty line).
QList<SRCDOC_LINE> SRCDOC_GetLines(QStringView Text);
