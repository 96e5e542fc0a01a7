#pragma once

#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

// How many pictures a piece of rich text would draw.
inline int picturesIn(const QString& richText) {
    QTextDocument document;
    document.setHtml(richText);
    int pictures = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            pictures += fragment.fragment().charFormat().isImageFormat();
        }
    }
    return pictures;
}

// The characters a piece of rich text shows.
inline QString shownAsText(const QString& richText) {
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}
