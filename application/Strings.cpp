// The application's texts by key.
#include "Strings.h"

#include "Resources.h"

#include <QFile>

#include <cstdio>
#include <mutex>

namespace ql {

namespace {

// A cursor over the file's bytes; every read is bounds-checked.
class Reader {
public:
    // Only a reference is kept, so the bytes must outlive the reader.
    explicit Reader(const QByteArray& text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    // Positions past the end read as '\0', so the two-character comment tests need no length check
    // of their own.
    char peek(qsizetype ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
    qsizetype line() const { return line_; }

    // Skips white space and comments.
    void skipBlanks() {
        while (!atEnd()) {
            char c = peek();
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '/' && peek(1) == '*') {
                pos_ += 2;
                // A block comment may span lines, hence advance(), which keeps the line count
                // right.
                while (!atEnd() && !(peek() == '*' && peek(1) == '/'))
                    advance();
                // Steps over the closing mark; the clamp holds the cursor at the end of the text
                // when the comment is never closed.
                pos_ = std::min(pos_ + 2, text_.size());
            } else if (c == '/' && peek(1) == '/') {
                while (!atEnd() && peek() != '\n')
                    ++pos_;
            } else {
                return;
            }
        }
    }

    // Blanks and comments ahead of the expected character are consumed even on a mismatch, but the
    // mismatching character stays unread.
    bool take(char expected) {
        skipBlanks();
        if (peek() != expected) return false;
        ++pos_;
        return true;
    }

    // A quoted text with its escapes resolved; false when it does not close on its line.
    bool quoted(QString* out) {
        if (!take('"')) return false;
        // Raw bytes are gathered and decoded together at the closing quote, so a UTF-8 character
        // of several bytes is not split.
        QByteArray bytes;
        while (!atEnd()) {
            char c = peek();
            if (c == '\n') return false;
            ++pos_;
            if (c == '"') {
                *out = QString::fromUtf8(bytes);
                return true;
            }
            if (c == '\\' && !atEnd()) {
                char e = peek();
                ++pos_;
                // Apart from n and t, an escaped character stands for itself, which covers the
                // quote and the backslash. Taking it here keeps an escaped quote from closing the
                // text.
                bytes += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            } else {
                bytes += c;
            }
        }
        return false;
    }

    qsizetype pos() const { return pos_; }

    // Moves back to `start` and past the end of its line: a broken entry costs its own line only.
    void skipLineFrom(qsizetype start, qsizetype line) {
        pos_ = start;
        line_ = line;
        while (!atEnd() && peek() != '\n')
            ++pos_;
    }

private:
    void advance() {
        if (peek() == '\n') ++line_;
        ++pos_;
    }

    const QByteArray& text_;
    qsizetype pos_ = 0;
    qsizetype line_ = 1;
};

} // namespace

QHash<QString, QString> Strings::parse(const QByteArray& text) {
    QHash<QString, QString> table;
    Reader in(text);
    for (in.skipBlanks(); !in.atEnd(); in.skipBlanks()) {
        // Taken after the blanks are skipped, so both mark the entry's own first character, for
        // the message and for the step back.
        const qsizetype line = in.line();
        const qsizetype start = in.pos();
        QString key, value;
        // The line test rejects an entry whose parts all read well but are spread over several
        // lines, since take() skips newlines on its way.
        if (in.quoted(&key) && in.take('=') && in.quoted(&value) && in.take(';') && in.line() == line) {
            // insert replaces an earlier value, so the last text wins for a key given twice.
            table.insert(key, value);
        } else {
            std::fprintf(stderr,
                         "Strings: line %lld of the strings file does not read as \"KEY\" = \"text\";\n",
                         static_cast<long long>(line));
            // The step back matters when a semicolon is missing: take() has by then skipped into
            // the next line, and that line's entry must still be read.
            in.skipLineFrom(start, line);
        }
    }
    return table;
}

QHash<QString, QString> Strings::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Strings: %s cannot be read; texts show as their keys\n", qPrintable(path));
        return {};
    }
    return parse(file.readAll());
}

QString Strings::filePath() {
    return Resources::path("Localizable.strings");
}

QString Strings::get(const char* key) {
    static std::once_flag once;
    static QHash<QString, QString>* table = nullptr; // read once, kept for the life of the process
    // Concurrent first callers wait here until one load is done. Afterwards the table is only
    // read, so lookups need no lock.
    std::call_once(once, [] { table = new QHash<QString, QString>(load(filePath())); });
    const QString name = QString::fromUtf8(key);
    auto it = table->constFind(name);
    return it == table->constEnd() ? name : *it;
}

} // namespace ql
