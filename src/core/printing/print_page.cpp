#include "core/printing/print_page.h"

namespace navira {

PrintPage::PrintPage(QString title) : m_title(std::move(title)) {}

QString PrintPage::escape(QStringView text)
{
    // Qt covers &, <, > and "; the apostrophe matters inside single-quoted attributes.
    return text.toString().toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

PrintPage &PrintPage::heading(const QString &text)
{
    m_body += QLatin1String("<h2>") + escape(text) + QLatin1String("</h2>\n");
    return *this;
}

PrintPage &PrintPage::paragraph(const QString &text)
{
    m_body += QLatin1String("<p>") + escape(text) + QLatin1String("</p>\n");
    return *this;
}

PrintPage &PrintPage::field(const QString &label, const QString &value)
{
    m_body += QLatin1String("<p><strong>") + escape(label) + QLatin1String("</strong> ")
              + escape(value) + QLatin1String("</p>\n");
    return *this;
}

PrintPage &PrintPage::table(const QStringList &columns, const std::vector<QStringList> &rows)
{
    m_body += QLatin1String("<table>\n<thead><tr>");
    for (const QString &column : columns)
        m_body += QLatin1String("<th>") + escape(column) + QLatin1String("</th>");
    m_body += QLatin1String("</tr></thead>\n<tbody>\n");
    for (const QStringList &row : rows) {
        m_body += QLatin1String("<tr>");
        for (const QString &cell : row)
            m_body += QLatin1String("<td>") + escape(cell) + QLatin1String("</td>");
        m_body += QLatin1String("</tr>\n");
    }
    m_body += QLatin1String("</tbody>\n</table>\n");
    return *this;
}

QString PrintPage::toHtml() const
{
    return QLatin1String(
               "<!DOCTYPE html>\n<html lang=\"fa\" dir=\"rtl\">\n<head>\n"
               "<meta charset=\"utf-8\">\n<title>")
           + escape(m_title)
           + QLatin1String(
               "</title>\n<style>body{font-family:Vazirmatn,Tahoma,sans-serif;margin:16px}"
               "table{border-collapse:collapse;width:100%}th,td{border:1px solid #999;"
               "padding:4px 8px;text-align:right}</style>\n</head>\n<body>\n")
           + m_body + QLatin1String("</body>\n</html>\n");
}

}  // namespace navira
