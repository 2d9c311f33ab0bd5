// Shared entry point of the test programs: a Qt application object for the
// code under test and a quiet, display-free environment.
#include <gtest/gtest.h>

#include <cstdlib>

#ifdef ORVANTO_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    // Widget tests run without a display unless a test starts its own X server.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef ORVANTO_TEST_SCALE_FACTOR
    // The tests of this program look at a screen of that device pixel ratio.
    setenv("QT_SCALE_FACTOR", ORVANTO_TEST_SCALE_FACTOR, 1);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
