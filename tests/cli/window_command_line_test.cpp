// The window's command line, run as a user runs it: --version and --help answer
// where no display can be reached, Qt's own options are left to Qt, and anything
// else is a usage error, told where no display can be reached as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kestrane_version.h"
#include "run_program_posix.h"

namespace kestrane {
namespace {

using testing::RunProgram;

const std::string kWindow = KESTRANE_WINDOW_EXE;

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// No X server, no Wayland compositor, no platform chosen: QApplication cannot start.
class WindowCommandLine : public ::testing::Test {
protected:
    ScopedEnv noX_{"DISPLAY", std::nullopt};
    ScopedEnv noWayland_{"WAYLAND_DISPLAY", std::nullopt};
    ScopedEnv noPlatform_{"QT_QPA_PLATFORM", std::nullopt};
};

TEST_F(WindowCommandLine, AnswersVersionAndHelpWithoutADisplay) {
    // Without these options the program really cannot start here; otherwise the
    // cases below would prove nothing.
    const auto plain = RunProgram(kWindow, {});
    ASSERT_NE(plain.exitCode, 0) << "the window started without a display";

    const std::string version = std::string("kestrane ") + kProgramVersion + "\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;  // all of standard output, or for help a part of it
        bool exact;
    };
    const Case cases[] = {
        {"--version", {"--version"}, version, true},
        {"-v", {"-v"}, version, true},
        {"beside Qt's own options", {"-platform", "offscreen", "-reverse", "--version"}, version, true},
        {"--help", {"--help"}, "--version", false},
        {"-h", {"-h"}, "Usage: ", false},
        {"--help-all", {"--help-all"}, "--help-all", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunProgram(kWindow, c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (c.exact) {
            EXPECT_EQ(run.out, c.out);
        } else {
            EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        }
    }
}

// Refused alike where the window could start (the offscreen platform) and where
// no display can be reached: the refusal comes before any is needed.
TEST_F(WindowCommandLine, RefusesWhatIsNotItsOwnOrQts) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string inErr;
    };
    const Case cases[] = {
        {"unknown option", {"--bogus"}, "Unknown option 'bogus'"},
        // "-reverse" is Qt's: taken by QApplication, and not read as "-r -e -v ...".
        {"after Qt's own options", {"-platform", "offscreen", "-reverse", "--bogus"}, "Unknown option 'bogus'"},
        {"after Qt's options with values", {"-style", "fusion", "-stylesheet=x.qss", "--qwindowtitle", "t", "--bogus"},
         "Unknown option 'bogus'"},
        {"a folder", {"/tmp"}, "unexpected argument '/tmp'"},
        {"a folder after a Qt option's value", {"-style", "fusion", "/tmp"}, "unexpected argument '/tmp'"},
    };
    for (const bool display : {true, false}) {
        std::optional<ScopedEnv> offscreen;
        if (display) offscreen.emplace("QT_QPA_PLATFORM", "offscreen");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (display ? ", offscreen" : ", no display"));
            const auto run = RunProgram(kWindow, c.args);
            EXPECT_EQ(run.exitCode, 64) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("reverse"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("platform'"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("style"), std::string::npos) << run.err;
        }
    }
    // An option that only the xcb platform takes, given on another: QApplication
    // leaves it, and it is refused then.
    const ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    const auto run = RunProgram(kWindow, {"-display", ":0"});
    EXPECT_EQ(run.exitCode, 64) << run.err;
    EXPECT_NE(run.err.find("Unknown option 'display'"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kestrane
