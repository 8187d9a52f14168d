#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

// Widget tests need a QApplication; creating it once here keeps every test executable alike.
// The offscreen platform is forced so tests never need a display.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
