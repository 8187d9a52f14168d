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

private:
    QString m_title;
    QString m_body;
};

}  // namespace navira
