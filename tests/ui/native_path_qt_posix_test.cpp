// Names that are not valid UTF-8: shown with a replacement character, but opened,
// shown and removed by their exact bytes.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include <filesystem>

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

TEST(NativePathQtTest, DisplayTextReplacesWhatIsNotUtf8AsTheCoreDoes) {
    const NativeString cases[] = {"/plain/", "/caf\xc3\xa9/", "/bad\xff\xfe/", "/cut\xe6\x96/", "/\xed\xa0\x80/", ""};
    for (const NativeString& path : cases) {
        EXPECT_EQ(DisplayTextOf(path), QString::fromStdString(DisplayUtf8(path))) << path;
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

TEST(NativePathQtTest, WindowActsOnTheExactBytesOfANameThatIsNotUtf8) {
    TempTree tree{"bad\xff/", "good/f.txt"};
    WindowHarness window;
    window.scan(tree.root());
    const NativeString folder = tree.path("bad\xff") + "/";
    ASSERT_EQ(window.listedPaths(), std::vector<NativeString>{folder});
    EXPECT_TRUE(window.listedTexts().value(0).endsWith(QStringLiteral("/bad\uFFFD/")));

    window.select(0);
    window.child<QAction>("N1")->trigger();
    QTest::mouseDClick(window.list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                       window.list()->visualRect(window.list()->model()->index(0, 0)).center());
    EXPECT_EQ(window.shellCalls, (std::vector<ShellCall>{{ShellCall::OpenFolder, folder, {}},
                                                         {ShellCall::ShowInFileManager, folder, {}}}));

    window.select(0);
    window.child<QAction>("N3")->trigger();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder)));
    EXPECT_TRUE(window.listedPaths().empty());
}

}  // namespace
}  // namespace kestrane::testing
