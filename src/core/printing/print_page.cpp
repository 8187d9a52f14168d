/*
 * Builds a right-to-left HTML page from plain text. heading, paragraph, field and table append
 * markup to m_body in call order and return the page for chaining; toHtml wraps that body in a
 * complete document. Values pass through balancedBidi and then escape, so that a direction mark
 * left open in one value does not carry over into the next, while labels and column titles are
 * only escaped.
 */
#include "core/printing/print_page.h"

#include <algorithm>
#include <iterator>

namespace navira {

PrintPage::PrintPage(QString title) : m_title(std::move(title)) {}

QString PrintPage::escape(QStringView text)
{
    // Qt covers &, <, > and "; the apostrophe matters inside single-quoted attributes.
    return text.toString().toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

// Pairs the text's direction controls with a stack: a closer without a matching opener is dropped,
// and whatever is still open at the end is closed there. Other characters pass unchanged.
QString PrintPage::balancedBidi(QStringView text)
{
    constexpr char16_t kLre = 0x202A, kRle = 0x202B, kPdf = 0x202C, kLro = 0x202D, kRlo = 0x202E;
    constexpr char16_t kLri = 0x2066, kRli = 0x2067, kFsi = 0x2068, kPdi = 0x2069;
    // Deeper than any honest text nests; the bidi algorithm stops counting at 125.
    constexpr qsizetype kDeepest = 64;
    // true: an isolate, false: an embedding or override.
    std::vector<bool> open;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == kLre || code == kRle || code == kLro || code == kRlo || code == kLri
            || code == kRli || code == kFsi) {
            // With 64 levels open a further opener is left out of both the stack and the output,
            // so the two stay in step.
            if (qsizetype(open.size()) >= kDeepest)
                continue;
            open.push_back(code == kLri || code == kRli || code == kFsi);
        } else if (code == kPdf) {
            // A PDF cannot close an isolate: after LRI it is dropped and the isolate stays open.
            if (open.empty() || open.back())
                continue;
            open.pop_back();
        } else if (code == kPdi) {
            // Finds the innermost open isolate. With embedding, isolate, embedding on the stack,
            // the erase removes the last two and keeps the first.
            const auto isolate = std::find(open.rbegin(), open.rend(), true);
            if (isolate == open.rend())
                continue;
            // A PDI also ends every embedding opened inside its isolate.
            open.erase(std::prev(isolate.base()), open.end());
        }
        out += c;
    }
    // Closes from the innermost level outwards: RLE then LRI left open are followed by PDI, then
    // PDF.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        out += QChar(*it ? kPdi : kPdf);
    return out;
}

QString PrintPage::isolated(QStringView text)
{
    return QLatin1String("<bdi>") + escape(balancedBidi(text)) + QLatin1String("</bdi>");
}

QString PrintPage::isolatedPlain(QStringView text)
{
    // The title element shows tags as plain text, so the FSI and PDI characters do here what bdi
    // does in the body.
    return QChar(0x2068) + escape(balancedBidi(text)) + QChar(0x2069);
}

PrintPage &PrintPage::heading(const QString &text)
{
    m_body += QLatin1String("<h2>") + isolated(text) + QLatin1String("</h2>\n");
    return *this;
}

PrintPage &PrintPage::paragraph(const QString &text)
{
    m_body += QLatin1String("<p>") + isolated(text) + QLatin1String("</p>\n");
    return *this;
}

PrintPage &PrintPage::field(const QString &label, const QString &value)
{
    m_body += QLatin1String("<p><strong>") + escape(label) + QLatin1String("</strong> ")
              + isolated(value) + QLatin1String("</p>\n");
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
        // Cells are written as they come; a row's length is not checked against the columns.
        for (const QString &cell : row)
            m_body += QLatin1String("<td>") + isolated(cell) + QLatin1String("</td>");
        m_body += QLatin1String("</tr>\n");
    }
    m_body += QLatin1String("</tbody>\n</table>\n");
    return *this;
}

QString PrintPage::toHtml() const
{
    // m_body is only read, so the page can be extended and rendered again.
    return QLatin1String(
               "<!DOCTYPE html>\n<html lang=\"fa\" dir=\"rtl\">\n<head>\n"
               "<meta charset=\"utf-8\">\n<title>")
           + isolatedPlain(m_title)
           + QLatin1String(
               "</title>\n<style>body{font-family:Vazirmatn,Tahoma,sans-serif;margin:16px}"
               "table{border-collapse:collapse;width:100%}th,td{border:1px solid #999;"
               "padding:4px 8px;text-align:right}</style>\n</head>\n<body>\n")
           + m_body + QLatin1String("</body>\n</html>\n");
}

}  // namespace navira
