// Linked into the desk program for the start-up benchmark: prints "painted" on stdout when the
// lock screen is first painted. Installed by a Qt start-up routine, which runs as soon as the
// engine creates the application object, so the program's own code is left as it is.
#include <QCoreApplication>
#include <QEvent>

#include <cstdio>

namespace {

class LockScreenPaintProbe : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->inherits("navira::LockScreen")) {
            m_seen = true;
            // After this paint is done, so the line marks a drawn screen.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fputs("painted\n", stdout);
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_seen = false;
};

void installLockScreenPaintProbe()
{
    QCoreApplication::instance()->installEventFilter(
        new LockScreenPaintProbe);  // lives as long as the process
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installLockScreenPaintProbe)
