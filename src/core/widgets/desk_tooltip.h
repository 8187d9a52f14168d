#pragma once

#include <QString>

namespace navira {

// A tooltip that shows `text` as it is. Qt reads any tooltip that looks like markup as rich text,
// so a name or a note holding tags would be laid out as a page (images, tables, huge fonts); such
// a text is escaped instead, line breaks kept. A text that does not look like markup is returned
// unchanged. Every tooltip built from data goes through here.
QString deskPlainToolTip(const QString &text);

}  // namespace navira
