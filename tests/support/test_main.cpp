#include "support/pooled_threads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

// Widget tests need a QApplication; creating it once here keeps every test executable alike.
// The offscreen platform is forced so tests never need a display.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication app(argc, argv);
        QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
        ::testing::InitGoogleMock(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    // The application's destructor has ended the shared pool's threads; their own clean-up
    // still has to finish before the leak check at exit.
    navira::testing::waitUntilPooledThreadsEnded();
    return result;
}
