// Names that are not valid UTF-8 or hold control characters: shown with a
// replacement character or an escape, on one line, but opened, shown and removed
// by their exact bytes.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "display_text.h"
#include "native_path_qt.h"
#include "temp_tree.h"
#include "window_harness.h"

namespace kestrane::testing {
namespace {

TEST(NativePathQtTest, VariantKeepsEveryByte) {
    const NativeString cases[] = {"/plain/", "/caf\xc3\xa9/", "/bad\xff\xfe/", std::string("/nul\0in/", 8), ""};
    for (const NativeString& path : cases) {
        EXPECT_EQ(NativePathFromVariant(NativePathToVariant(path)), path);
    }
}

// The display text appended after text already there: the text before it stays,
// and what follows is the display text of the path alone.
QString AppendedAfter(const QString& before, NativeStringView path) {
    QString text = before;
    AppendDisplayText(text, path);
    return text;
}

TEST(NativePathQtTest, DisplayTextReplacesWhatIsNotUtf8AsTheCoreDoes) {
    const NativeString cases[] = {"/plain/", "/caf\xc3\xa9/", "/bad\xff\xfe/", "/cut\xe6\x96/", "/\xed\xa0\x80/",
                                  // cut short at the very end, a byte order mark at the start
                                  "/cut\xe6\x96", "/cut\xf0\x9f\x98", "\xef\xbb\xbf" "bom/", "\xef\xbb\xbf", ""};
    for (const NativeString& path : cases) {
        // (Both sides read a leading byte order mark as QString::fromUtf8 does: they drop it.)
        const QString shown = QString::fromStdString(DisplayUtf8(path));
        EXPECT_EQ(DisplayTextOf(path), shown) << path;
        EXPECT_EQ(AppendedAfter(QStringLiteral("/t/a/"), path), QStringLiteral("/t/a/") + shown) << path;
        // A sequence cut short at the end of one path does not run on into the next.
        EXPECT_EQ(AppendedAfter(AppendedAfter({}, path), "\x80/"), shown + DisplayTextOf("\x80/")) << path;
    }
}

TEST(NativePathQtTest, FileUrlNamesTheExactBytes) {
    struct {
        NativeString path;
        const char* encoded;
    } cases[] = {
        {"/srv/data/", "file:///srv/data/"},
        {"/a b/#1?x%/", "file:///a%20b/%231%3Fx%25/"},
        {"/bad\xff/", "file:///bad%FF/"},
        {"/\xe6\x96\x87/", "file:///%E6%96%87/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        const QUrl url = FileUrlOf(c.path);
        EXPECT_EQ(url.toEncoded(), QByteArray(c.encoded));
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()),
                  QByteArray::fromStdString(c.path));
    }
}

TEST(NativePathQtTest, RelativePathBecomesAnAbsoluteUrl) {
    const QUrl url = FileUrlOf("rel/dir/");
    const std::string current = std::filesystem::current_path().native();
    EXPECT_EQ(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()),
              QByteArray::fromStdString(current + "/rel/dir/"));
}

// Sets HOME for the life of the object.
class HomeSetTo {
public:
    explicit HomeSetTo(const NativeString& home) {
        if (const char* old = std::getenv("HOME")) old_ = old;
        setenv("HOME", home.c_str(), 1);
    }
    ~HomeSetTo() {
        if (old_) {
            setenv("HOME", old_->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    HomeSetTo(const HomeSetTo&) = delete;
    HomeSetTo& operator=(const HomeSetTo&) = delete;

private:
    std::optional<std::string> old_;
};

// A leading "~", alone or before a separator, is the home folder, kept byte for
// byte; anything else is the user's text as it is.
TEST(NativePathQtTest, TypedPathExpandsALeadingTildeToTheHomeFolder) {
    struct Case {
        NativeString home;
        QString typed;
        NativeString path;
    };
    const Case cases[] = {
        {"/h/u", QStringLiteral("~"), "/h/u"},
        {"/h/u", QStringLiteral("~/"), "/h/u/"},
        {"/h/u", QStringLiteral("~/a"), "/h/u/a"},
        {"/h/u", QStringLiteral("~/a/~"), "/h/u/a/~"},
        {"/h/u/", QStringLiteral("~/a"), "/h/u/a"},
        {"/", QStringLiteral("~/a"), "/a"},
        {"/", QStringLiteral("~"), "/"},
        {"/h/bad\xff", QStringLiteral("~/a"), "/h/bad\xff/a"},
        {"/h/u", QStringLiteral("~a"), "~a"},        // another user's home in a shell: not ours to guess
        {"/h/u", QStringLiteral("~~"), "~~"},
        {"/h/u", QStringLiteral("a/~"), "a/~"},
        {"/h/u", QStringLiteral("/x/~/y"), "/x/~/y"},
        {"/h/u", QStringLiteral(" ~"), " ~"},
        {"/h/u", QString(), ""},                     // the root, as ever
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " with HOME " + c.home);
        const HomeSetTo home(c.home);
        EXPECT_EQ(NativePathFromUserText(c.typed), c.path);
    }
}

TEST(NativePathQtTest, WindowScansTheFolderBelowHomeThatTheUserTyped) {
    TempTree tree{"x/", "y/f"};
    const HomeSetTo home(tree.root());
    WindowHarness window;
    window.scan("~/x");
    EXPECT_EQ(window.listedPaths(), std::vector<NativeString>{tree.path("x") + "/"});
    window.scan("~");
    EXPECT_EQ(window.listedPaths(), std::vector<NativeString>{tree.path("x") + "/"});
}

// Control characters show as escapes, so that a name holding a newline or a tab
// stays one entry, one log line, one status text.
TEST(NativePathQtTest, DisplayTextShowsControlCharactersOnOneLine) {
    struct Case {
        NativeString path;
        QString shown;
    };
    const Case cases[] = {
        {"/line\nbreak/", QStringLiteral("/line\\nbreak/")},
        {"/tab\there/", QStringLiteral("/tab\\there/")},
        {"/cr\r/", QStringLiteral("/cr\\r/")},
        {"/esc\x1b[31m/", QStringLiteral("/esc\\x1B[31m/")},
        {std::string("/nul\0/", 6), QStringLiteral("/nul\\x00/")},
        {"/del\x7f/", QStringLiteral("/del\\x7F/")},
        {"/unit sep\x1f/", QStringLiteral("/unit sep\\x1F/")},
        {"/ space~/", QStringLiteral("/ space~/")},  // the ends of printable ASCII, as they are
        {"/next line\xc2\x85/", QStringLiteral("/next line\\u0085/")},  // a C1 control
        {"/line sep\xe2\x80\xa8/", QStringLiteral("/line sep\\u2028/")},
        {"/para sep\xe2\x80\xa9/", QStringLiteral("/para sep\\u2029/")},
        {"/rlo\xe2\x80\xaetxt.exe/", QStringLiteral("/rlo\\u202Etxt.exe/")},  // would show as "exe.txt"
        {"/mark\xe2\x80\x8f/", QStringLiteral("/mark\\u200F/")},
        {"/isolate\xe2\x81\xa6/", QStringLiteral("/isolate\\u2066/")},
        {"/bad\xff\n/", QStringLiteral("/bad\uFFFD\\n/")},
        // Shown as they are: a backslash, a symbol for a newline, a no-break space.
        {"/a\\n\xe2\x90\x8a\xc2\xa0\xe6\x96\x87/", QStringLiteral("/a\\n\u240A\u00A0\u6587/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(DisplayTextOf(c.path), c.shown);
        EXPECT_EQ(AppendedAfter(QStringLiteral("/t/\u6587/"), c.path), QStringLiteral("/t/\u6587/") + c.shown);
    }
}

// A name that is not UTF-8 or holds control characters is shown on one line, in
// the list, the log and panel 0, and opened, shown and removed by its exact bytes.
TEST(NativePathQtTest, WindowActsOnTheExactBytesOfAnAwkwardName) {
    struct Case {
        const char* name;
        NativeString folderName;
        QString shown;  // the end of the folder's display text
    };
    const Case cases[] = {
        {"not UTF-8", "bad\xff", QStringLiteral("/bad\uFFFD/")},
        {"newline", "line\nbreak", QStringLiteral("/line\\nbreak/")},
        {"newline at the end", "end\n", QStringLiteral("/end\\n/")},
        {"tab", "tab\there", QStringLiteral("/tab\\there/")},
        {"newline, tab and a byte that is not UTF-8", "a\n\tb\xfe", QStringLiteral("/a\\n\\tb\uFFFD/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree{c.folderName + "/", "good/f.txt"};
        WindowHarness window;
        window.scan(tree.root());
        const NativeString folder = tree.path(c.folderName) + "/";
        ASSERT_EQ(window.listedPaths(), std::vector<NativeString>{folder});
        const QString shown = window.listedTexts().value(0);
        EXPECT_TRUE(shown.endsWith(c.shown)) << shown.toStdString();
        EXPECT_EQ(window.logLines(), QStringList{shown}) << "one log line, as in the list";

        window.select(0);
        window.child<QAction>("N1")->trigger();
        QTest::mouseDClick(window.list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           window.list()->visualRect(window.list()->model()->index(0, 0)).center());
        EXPECT_EQ(window.shellCalls, (std::vector<ShellCall>{{ShellCall::OpenFolder, folder, {}},
                                                             {ShellCall::ShowInFileManager, folder, {}}}));

        // Refused while it holds a file: panel 0 and the log say so on one line.
        tree.addFile(c.folderName + "/f");
        window.select(0);
        window.child<QAction>("N3")->trigger();
        const QString refused = QStringLiteral("无法删除 ") + shown + QStringLiteral("：文件夹不为空");
        EXPECT_EQ(window.panel(0), refused);
        EXPECT_EQ(window.logLines(), (QStringList{shown, refused}));

        std::filesystem::remove(std::filesystem::path(folder + "f"));
        window.scan(tree.root());
        ASSERT_EQ(window.listedPaths(), std::vector<NativeString>{folder});
        window.select(0);
        window.child<QAction>("N3")->trigger();
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder)));
        EXPECT_TRUE(window.listedPaths().empty());
    }
}

}  // namespace
}  // namespace kestrane::testing
