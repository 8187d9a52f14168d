#pragma once

#include <QObject>
#include <QString>

namespace navira {

// A text that outlives the fields showing it: the lock screen keeps one per input (identifier,
// password, code, PIN) while its panes come and go, so a phase change loses nothing typed.
class LockTextInput : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        emit changed(m_text);
    }
    void clear() { setText(QString()); }

signals:
    void changed(const QString &text);

private:
    QString m_text;
};

}  // namespace navira
