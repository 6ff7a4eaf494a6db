// The focus frame of the theme stands out on every control that takes the focus,
// the empty list included: where the frame meets what lies outside the control and
// where it meets the control's inside, the colours differ by a contrast ratio of
// at least 3:1 (the ratio of relative luminances used for contrast on screens),
// and the focus changes what is drawn there by as much.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <cmath>

#include "theme_manager.h"
#include "window_harness.h"

namespace kestrane::testing {
namespace {

double Luminance(QRgb colour) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far the frame may lie inside the control's edge.
constexpr int kFrameDepth = 4;

// Pixels from just outside the control's edge inwards, at the middle of one side.
struct Side {
    const char* name;
    QPoint outside;  // relative to the control's rect
    QPoint inward;   // one step inwards
};

std::vector<QRgb> Walk(const QImage& image, const QRect& control, const Side& side) {
    std::vector<QRgb> pixels;
    QPoint at = side.outside;
    for (int step = 0; step <= kFrameDepth + 1; ++step, at += side.inward) {
        pixels.push_back(image.pixel(control.topLeft() + at));
    }
    return pixels;
}

class FocusFrameTest : public ::testing::Test {
protected:
    ~FocusFrameTest() override { qApp->setStyleSheet(QString()); }
};

TEST_F(FocusFrameTest, FrameStandsOutOnEveryControlThatTakesTheFocus) {
    ASSERT_TRUE(ThemeManager::TrySetStyle(kStartupThemeName, false));
    WindowHarness window;  // the list stays empty: an empty list shows its focus too
    window.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.form));
    const QImage unfocused = [&] {
        window.child<QWidget>("Label1")->setFocus();  // takes no focus: nothing has it
        window.form.setFocus();
        return window.form.grab().toImage();
    }();

    for (const char* name : {"Button1", "ListBox1", "Button_Stop", "ComboBox_Drive", "Button2", "Button3", "Button4",
                             "Memo1", "Button5", "CheckBox_Nested"}) {
        SCOPED_TRACE(name);
        QWidget* control = window.child<QWidget>(name);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus() || (control->focusProxy() && control->focusProxy()->hasFocus()) ||
                    control->isAncestorOf(QApplication::focusWidget()));
        const QImage focused = window.form.grab().toImage();
        const QRect rect = control->geometry();
        const Side sides[] = {
            {"left", {-1, rect.height() / 2}, {1, 0}},
            {"right", {rect.width(), rect.height() / 2}, {-1, 0}},
            {"top", {rect.width() / 2, -1}, {0, 1}},
            {"bottom", {rect.width() / 2, rect.height()}, {0, -1}},
        };
        for (const Side& side : sides) {
            SCOPED_TRACE(side.name);
            const std::vector<QRgb> now = Walk(focused, rect, side);
            const std::vector<QRgb> before = Walk(unfocused, rect, side);
            // now[0] lies outside the control, now[1] on its edge.
            EXPECT_GE(Contrast(now[1], now[0]), 3.0) << "against what is outside";
            bool changed = false, innerEdge = false;
            for (int depth = 1; depth <= kFrameDepth; ++depth) {
                changed = changed || Contrast(now[depth], before[depth]) >= 3.0;
                innerEdge = innerEdge || (depth >= 2 && Contrast(now[depth], now[depth + 1]) >= 3.0);
            }
            EXPECT_TRUE(changed) << "the focus shows where it was not shown before";
            EXPECT_TRUE(innerEdge) << "against the control's inside" << [&] {
                std::string colours;
                for (QRgb c : now) colours += QColor(c).name().toStdString() + ' ';
                return colours;
            }();
        }
    }
}

}  // namespace
}  // namespace kestrane::testing
