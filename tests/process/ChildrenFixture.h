#pragma once
// A test of child jobs in a folder of its own that ends with every child it
// started reaped: no zombie of the test's, nothing of it still running.
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>

class ChildrenFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void TearDown() override {
        int status = 0;
        errno = 0;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};
