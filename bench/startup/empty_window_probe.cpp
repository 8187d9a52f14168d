// The baseline of the start-up benchmark: a Qt Widgets program with one empty window of the
// desk's size that prints "painted" on stdout after its first paint.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace {

class EmptyWindow : public QWidget
{
protected:
    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        if (!m_painted && event->type() == QEvent::Paint) {
            m_painted = true;
            // Queued as the desk's probe does, so both lines come after the paint is done.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fputs("painted\n", stdout);
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
        }
        return handled;
    }

private:
    bool m_painted = false;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    EmptyWindow window;
    window.resize(1280, 800);
    window.show();
    return application.exec();
}
