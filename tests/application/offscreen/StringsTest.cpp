// The strings file: every key the code uses and every key of the pages has a text; the parser.
#include "Strings.h"
#include "QtPrinters.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Keys as the code writes them: arguments of Strings::get and showKeys, and the literals of the key
// tables ("D_..." descriptions, "QL_..._IN_PROGRESS" alerts).
QSet<QString> keysUsedByTheCode() {
    // The first pattern takes one key, the second two, the third any matching quoted literal
    // wherever it stands. \s* lets a key stand on the line after the bracket. A key passed in a
    // variable is seen only if its literal fits the third pattern. For example,
    // "QL_SCAN_IN_PROGRESS" in a table is found without any call near it.
    const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"re(Strings::get\(\s*"([^"]+)")re")),
        QRegularExpression(QStringLiteral(R"re(showKeys\([^,]+,\s*"([^"]+)",\s*"([^"]+)")re")),
        QRegularExpression(QStringLiteral(R"re("(D_[A-Za-z]+|QL_[A-Z0-9_]+)")re")),
    };
    // A set, because the same literal can match two patterns and appear in several sources.
    QSet<QString> keys;
    QDirIterator files(QStringLiteral(QUENLO_SOURCE_DIR "/application"),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // An unreadable source is passed over silently; the minimum count in the test below
        // catches a scan that found too little.
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (const QRegularExpression& pattern : patterns) {
            auto matches = pattern.globalMatch(source);
            while (matches.hasNext()) {
                auto match = matches.next();
                // Group 0 is the whole match, so the keys start at 1. The upper bound lets one
                // loop serve patterns with one and with two groups.
                for (int i = 1; i <= match.lastCapturedIndex(); ++i)
                    keys.insert(match.captured(i));
            }
        }
    }
    return keys;
}

TEST(StringsFile, HasATextForEveryKeyTheCodeUses) {
    const auto table = ql::Strings::load(ql::Strings::filePath());
    const QSet<QString> keys = keysUsedByTheCode();
    // Without this minimum, a wrong source folder would give an empty set and the loop below would
    // pass without checking anything.
    ASSERT_GE(keys.size(), 13) << "the scan finds the home descriptions and the quit alerts";
    for (const QString& key : keys) {
        EXPECT_TRUE(table.contains(key)) << key.toStdString() << " is used but not in the strings file";
        // An entry may exist and still be blank, which the check for presence alone would accept.
        EXPECT_FALSE(table.value(key).trimmed().isEmpty()) << key.toStdString();
    }
}

// This list is fixed by hand and does not depend on the scan, so these keys stay required even
// where the patterns do not find them.
TEST(StringsFile, HasATextForEveryKeyOfThePages) {
    const char* keys[] = {"D_ScanDescription",
                          "D_AdvScanDescription",
                          "D_ToolDescription",
                          "D_HelpDescription",
                          "D_ExitDescription",
                          "QL_SCAN_IN_PROGRESS",
                          "QL_SCAN_IN_PROGRESS_DETAIL",
                          "QL_SAVE_IN_PROGRESS",
                          "QL_SAVE_IN_PROGRESS_DETAIL",
                          "QL_SEARCH_IN_PROGRESS",
                          "QL_SEARCH_IN_PROGRESS_DETAIL",
                          "QL_WIPE_IN_PROGRESS",
                          "QL_WIPE_IN_PROGRESS_DETAIL",
                          "Enter_save_path",
                          "Invalid_path",
                          "Enter_invalid_path_expln",
                          "Enter_save_path_expln",
                          "FORMAT",
                          "FORMAT_EXPLN"};
    const auto table = ql::Strings::load(ql::Strings::filePath());
    for (const char* key : keys) {
        EXPECT_FALSE(table.value(QString::fromLatin1(key)).trimmed().isEmpty()) << key;
        // Strings::get answers the key itself when there is no text, so a different answer proves
        // that the lookup found one. It follows that no text of these keys may equal its key.
        EXPECT_NE(ql::Strings::get(key), QString::fromLatin1(key)) << key;
    }
}

TEST(StringsFile, AMissingKeyShowsAsTheKey) {
    EXPECT_EQ(ql::Strings::get("NO_SUCH_KEY_ANYWHERE"), QStringLiteral("NO_SUCH_KEY_ANYWHERE"));
}

TEST(StringsParser, ReadsEntriesEscapesAndCommentsAndSkipsBrokenLines) {
    // A raw string: the backslashes reach the parser as written, so \" and \n arrive as two
    // characters each and the parser has to turn them into one.
    const QByteArray text = R"(/* a comment
   over two lines with "quotes" = "inside"; */
"PLAIN" = "text";
"TIGHT"="no spaces";
	"TABS"	=	"tabbed"	;
// "COMMENTED" = "out";
"ESCAPES" = "say \"hi\"\nand \\ done";
"UTF8" = "Größe – ok";
"BROKEN" = "no end
"AFTER" = "still read";
"NOSEMI" = "x"
"LAST" = "y";
)";
    const auto table = ql::Strings::parse(text);
    EXPECT_EQ(table.value("PLAIN"), QStringLiteral("text"));
    EXPECT_EQ(table.value("TIGHT"), QStringLiteral("no spaces"));
    EXPECT_EQ(table.value("TABS"), QStringLiteral("tabbed"));
    // The line comment hides a complete, valid entry.
    EXPECT_FALSE(table.contains("COMMENTED"));
    EXPECT_EQ(table.value("ESCAPES"), QStringLiteral("say \"hi\"\nand \\ done"));
    EXPECT_EQ(table.value("UTF8"), QStringLiteral("Größe – ok"));
    // The text has no closing quote on its line. If it ran on over the line end, it would close at
    // the quote that opens "AFTER" and that entry would be lost as well.
    EXPECT_FALSE(table.contains("BROKEN"));
    EXPECT_EQ(table.value("AFTER"), QStringLiteral("still read"));
    // An entry without its semicolon is dropped, but the next line is read afresh.
    EXPECT_FALSE(table.contains("NOSEMI"));
    EXPECT_EQ(table.value("LAST"), QStringLiteral("y"));
}

// The inputs stop inside a comment, inside a text, after the equals sign, after a lone quote and
// after a lone backslash. What was complete before the break must be kept.
TEST(StringsParser, AnUnterminatedCommentOrTextEndsTheFileWithoutReadingPastIt) {
    for (const char* text :
         {"\"A\" = \"x\"; /* open", "\"A\" = \"x\"; \"B\" = \"y", "\"A\" = \"x\"; \"B\" =", "\"", "\\"}) {
        SCOPED_TRACE(text);
        const auto table = ql::Strings::parse(QByteArray(text));
        // The last two inputs contain no entry at all, so there is no A to expect.
        if (QByteArray(text).startsWith("\"A\"")) {
            EXPECT_EQ(table.value("A"), QStringLiteral("x"));
        }
        EXPECT_FALSE(table.contains("B"));
    }
}

} // namespace
