#include "ui/qt/plain_text.h"

#include <QTextDocument>

namespace {

// A menu entry ends at a tab (what follows is the shortcut column) and shows no control
// character.
QString withoutControlCharacters(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control) {
            c = u' ';
        }
    }
    return text;
}

}  // namespace

// A tool tip is taken as rich text whenever Qt::mightBeRichText guesses so; converted, it always
// is, with every character escaped and the line breaks kept.
QString plainToolTip(const std::string& text) {
    return text.empty() ? QString()
                        : Qt::convertFromPlainText(QString::fromStdString(text), Qt::WhiteSpacePre);
}

// "[*]" stands for the modified mark; doubled, it shows as itself.
QString plainWindowTitle(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QString plainMenuEntry(const std::string& text) {
    return withoutControlCharacters(QString::fromStdString(text))
        .replace(u'&', QStringLiteral("&&"));
}

QString plainLine(std::string_view text) {
    return withoutControlCharacters(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}
