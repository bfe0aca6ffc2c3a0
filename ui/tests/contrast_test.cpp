// Text contrast: the ratio itself, the nearest readable colour, the device label's gold on
// the panel of each of the eight styles, and every text colour of each style against each
// background it is drawn on (4.5:1, the figure for text of the window's sizes).
#include "ui/contrast.h"
#include "ui/device_label.h"
#include "ui/operation_runner.h"
#include "ui/style_table.h"

#include <QColor>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace haldrix::ui {
namespace {

const QRgb kGold = qRgb(kDeviceLabelColour.r, kDeviceLabelColour.g, kDeviceLabelColour.b);

TEST(ContrastRatioTest, KnownPairs) {
    EXPECT_NEAR(ContrastRatio(qRgb(0, 0, 0), qRgb(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(qRgb(255, 255, 255), qRgb(0, 0, 0)), 21.0, 1e-9); // order does not matter
    EXPECT_NEAR(ContrastRatio(qRgb(0x77, 0x77, 0x77), qRgb(0x77, 0x77, 0x77)), 1.0, 1e-9);
    // #767676 is the lightest grey that reaches 4.5:1 on white.
    EXPECT_NEAR(ContrastRatio(qRgb(0x76, 0x76, 0x76), qRgb(255, 255, 255)), 4.54, 0.01);
    EXPECT_NEAR(ContrastRatio(kGold, qRgb(0xC0, 0xC0, 0xC0)), 1.23, 0.01);
}

TEST(ReadableTextColourTest, KeepsAReadableColourAndOtherwiseMovesAwayFromTheBackground) {
    EXPECT_EQ(ReadableTextColour(kGold, qRgb(0, 0, 0)), kGold);
    const QRgb onWhite = ReadableTextColour(qRgb(0xFF, 0xFF, 0x00), qRgb(255, 255, 255));
    EXPECT_GE(ContrastRatio(onWhite, qRgb(255, 255, 255)), kTextContrast);
    EXPECT_LT(QColor(onWhite).lightnessF(), QColor(Qt::yellow).lightnessF()); // darker on light
    const QRgb onNavy = ReadableTextColour(qRgb(0x00, 0x00, 0x90), qRgb(0x00, 0x00, 0x40));
    EXPECT_GE(ContrastRatio(onNavy, qRgb(0x00, 0x00, 0x40)), kTextContrast);
    EXPECT_GT(QColor(onNavy).lightnessF(), QColor(qRgb(0x00, 0x00, 0x90)).lightnessF()); // lighter on dark
    // Nothing of that hue reaches 21:1 on mid grey: the far end is black or white.
    EXPECT_EQ(ReadableTextColour(kGold, qRgb(0x80, 0x80, 0x80), 21.0), qRgb(0, 0, 0));
}

struct StyleCase {
    int theme;
    bool goldReads; // the device label's gold reaches 4.5:1 on this panel as it is
};

class DeviceLabelOnStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(DeviceLabelOnStyleTest, GoldWhereItReadsAndTheNearestReadableGoldElsewhere) {
    const StyleCase& c = GetParam();
    const QRgb panel = PanelColour(c.theme);
    EXPECT_EQ(ContrastRatio(kGold, panel) >= kTextContrast, c.goldReads);
    const QRgb shown = ReadableTextColour(kGold, panel);
    EXPECT_GE(ContrastRatio(shown, panel), kTextContrast);
    if (c.goldReads) {
        EXPECT_EQ(shown, kGold);
    } else {
        // The same hue, only darker, and no darker than it has to be.
        EXPECT_NEAR(QColor(shown).hslHueF(), QColor(kGold).hslHueF(), 0.02);
        const QColor hsl = QColor::fromRgb(shown).toHsl();
        const QRgb lighter =
            QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), hsl.lightnessF() + 0.02F).rgb();
        EXPECT_LT(ContrastRatio(lighter, panel), kTextContrast);
    }

    // The label in a window of that style draws what ReadableTextColour gives.
    QWidget window;
    auto* label = new DeviceLabel(QStringLiteral("FT900   rev: 2"), &window);
    label->SetTextColour(kGold);
    ASSERT_TRUE(ApplyStyleToWindow(&window, c.theme));
    EXPECT_EQ(label->palette().color(QPalette::Window).rgb(), panel);
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), shown);
}

INSTANTIATE_TEST_SUITE_P(EightStyles, DeviceLabelOnStyleTest,
                         ::testing::Values(StyleCase{0, false}, StyleCase{1, true}, StyleCase{2, false},
                                           StyleCase{3, false}, StyleCase{4, false}, StyleCase{5, false},
                                           StyleCase{6, false}, StyleCase{7, false}),
                         [](const ::testing::TestParamInfo<StyleCase>& row) {
                             return "Theme" + std::to_string(row.param.theme);
                         });

class TextOnStyleTest : public ::testing::TestWithParam<int> {};

TEST_P(TextOnStyleTest, EveryTextReachesTheFigureOnEveryBackground) {
    QWidget window;
    ASSERT_TRUE(ApplyStyleToWindow(&window, GetParam()));
    const QPalette p = window.palette();
    const auto rgb = [&](QPalette::ColorRole role) { return p.color(QPalette::Active, role).rgb(); };
    struct Pair {
        QPalette::ColorRole text;
        QPalette::ColorRole background;
    };
    // Buttons: the face and its lighter shade (the top of the gradient, a hovered face).
    const Pair pairs[] = {
        {QPalette::WindowText, QPalette::Window},      {QPalette::Text, QPalette::Base},
        {QPalette::ButtonText, QPalette::Button},      {QPalette::ButtonText, QPalette::Light},
        {QPalette::ButtonText, QPalette::Midlight},    {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ToolTipText, QPalette::ToolTipBase}};
    for (const Pair& pair : pairs) {
        EXPECT_GE(ContrastRatio(rgb(pair.text), rgb(pair.background)), kTextContrast)
            << "text role " << pair.text << " on role " << pair.background;
    }
}

INSTANTIATE_TEST_SUITE_P(EightStyles, TextOnStyleTest, ::testing::Range(0, 8),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return "Theme" + std::to_string(row.param);
                         });

TEST(DeviceLabelTest, FollowsAStyleChangeAfterTheColourWasSet) {
    QWidget window;
    auto* label = new DeviceLabel(QStringLiteral("Device"), &window);
    ASSERT_TRUE(ApplyStyleToWindow(&window, 1)); // Obsidian: gold reads as it is
    label->SetTextColour(kGold);
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), kGold);
    ASSERT_TRUE(ApplyStyleToWindow(&window, 6)); // Windows 98 grey
    EXPECT_GE(ContrastRatio(label->palette().color(QPalette::WindowText).rgb(), PanelColour(6)),
              kTextContrast);
    ASSERT_TRUE(ApplyStyleToWindow(&window, 1));
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), kGold);
}

} // namespace
} // namespace haldrix::ui
