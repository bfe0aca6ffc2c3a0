// The window fonts' family lists narrowed to the installed families.
#include "ui/font_families.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace haldrix::ui {
namespace {

TEST(InstalledFamiliesTest, DropsTheMissingAndKeepsTheOrder) {
    const QStringList installed = QFontDatabase::families();
    ASSERT_GE(installed.size(), 2);
    const QString first = installed.at(0);
    const QString second = installed.at(1);
    EXPECT_EQ(
        InstalledFamilies({QStringLiteral("No Such Family"), second, QStringLiteral("Nor This"), first}),
        QStringList({second, first}));
}

TEST(InstalledFamiliesTest, KeepsTheWholeListWhenNoneIsInstalled) {
    const QStringList none{QStringLiteral("No Such Family"), QStringLiteral("Nor This")};
    EXPECT_EQ(InstalledFamilies(none), none); // Qt's own fallbacks then choose
}

} // namespace
} // namespace haldrix::ui
