#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace navira {

// A right-to-left printout built from plain texts. Every text given here is data (a patient's
// name is never markup): it is escaped before it enters the page.
class PrintPage
{
public:
    explicit PrintPage(QString title);

    PrintPage &heading(const QString &text);
    PrintPage &paragraph(const QString &text);
    // A label and its value on one line.
    PrintPage &field(const QString &label, const QString &value);
    PrintPage &table(const QStringList &columns, const std::vector<QStringList> &rows);

    // The whole self-contained page, UTF-8, right to left.
    QString toHtml() const;

    // &, <, >, " and ' as character references.
    static QString escape(QStringView text);
    // A data text (a name, a note) escaped and set apart from the text around it: direction
    // marks inside it cannot turn the rest of its line around. For the body of a page.
    static QString isolated(QStringView text);
    // The same for a place where no markup is read (the page's title): between FSI and PDI.
    static QString isolatedPlain(QStringView text);
    // The text with every embedding, override and isolate it opens closed at its end, and every
    // closing mark without its opening dropped.
    static QString balancedBidi(QStringView text);

private:
    QString m_title;
    QString m_body;
};

}  // namespace navira
