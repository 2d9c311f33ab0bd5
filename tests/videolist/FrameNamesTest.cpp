// The rows' names: "Frmppnl" and the number counted when the record was
// added, counted again from 0 only for records added after a restart.
#include "videolist/FrameNames.h"

#include <gtest/gtest.h>

using namespace orv;

TEST(FrameNames, EachRecordKeepsTheNumberItWasCountedWith) {
    FrameNames names;
    names.Restart(7);
    names.Added(0);
    names.Added(1);
    EXPECT_EQ(QStringLiteral("Frmppnl7"), names.Of(0));
    EXPECT_EQ(QStringLiteral("Frmppnl8"), names.Of(1));
    // Asked again, or after a restart, a counted record keeps its name;
    // the next record is counted from the restart.
    names.Restart();
    EXPECT_EQ(QStringLiteral("Frmppnl7"), names.Of(0));
    names.Added(2);
    EXPECT_EQ(QStringLiteral("Frmppnl0"), names.Of(2));
    // A record asked for before it was told is counted then, in list order.
    EXPECT_EQ(QStringLiteral("Frmppnl2"), names.Of(4));
    EXPECT_EQ(QStringLiteral("Frmppnl1"), names.Of(3));
}
